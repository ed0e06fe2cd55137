// SPDX-License-Identifier: MIT
#include "viewer/SourceWeatherStrip.h"

#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "shared/PlatformExtensions.h"
#include "shared/StandardColors.h"
#include "shared/StartOfDay.h"
#include "shared/ViewerTexts.h"
#include "shared/widgets/CursorButton.h"
#include "shared/widgets/FlexibleBackgroundView.h"
#include "viewer/SidebarColors.h"
#include "viewer/WeatherNotifications.h"
#include "viewer/WeatherStripView.h"
#include "weather/VLWeather.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace {

// A button shows "&" as the mark of a shortcut key; texts from outside show as they are.
QString asButtonText(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

}

SourceWeatherStrip::SourceWeatherStrip(VLWeather *service, QWidget *owner)
    : QObject(owner)
    , m_owner(owner)
    , m_weather(service)
{
    m_weatherView = new WeatherStripView(owner);
    m_weatherView->setObjectName(QStringLiteral("weatherView"));
    m_weatherView->useSolidColorAppearanceWithColor(Qt::transparent);
    const auto makeButton = [this](const QString &name, const QString &accessibleName) {
        auto *button = new CursorButton(m_weatherView);
        button->setObjectName(name);
        button->setFlat(true);
        button->setFocusPolicy(Qt::NoFocus);
        // The band draws the focus ring: the button draws none of its own.
        button->setStyleSheet(
            QStringLiteral("QPushButton { border: none; text-align: left; padding: 0px; outline: none; }"));
        button->setButtonCursor(QCursor(Qt::PointingHandCursor));
        button->setAccessibleName(accessibleName);
        connect(button, &QPushButton::clicked, this, &SourceWeatherStrip::openWeatherPopover);
        return button;
    };
    m_weatherImageButton = makeButton(QStringLiteral("weatherImageButton"),
        ViewerTexts::viewer("weather-strip.icon.accessibility-label", "Today's weather"));
    m_weatherImageButton->setIconSize(QSize(32, 32));
    m_weatherImageButton->setFixedSize(36, 36);
    // The band is one stop of the Tab order: its icon, which tells screen readers what the band shows;
    // Return, Enter or Space opens the popover as a click does.
    m_weatherImageButton->setFocusPolicy(Qt::TabFocus);
    m_weatherImageButton->installEventFilter(this);
    m_weather1Button = makeButton(QStringLiteral("weather1Button"),
        ViewerTexts::viewer("weather-strip.figures.accessibility-label", "Today's temperatures"));
    m_weather2Button = makeButton(QStringLiteral("weather2Button"),
        ViewerTexts::viewer("weather-strip.summary.accessibility-label", "Today's forecast"));
    QFont small = owner->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    // The two text buttons share the column's width; their texts never widen it.
    for (CursorButton *button : { m_weather1Button, m_weather2Button }) {
        button->setFont(small);
        SidebarColors::setTextColor(button, StandardColors::gray85());
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    // The cut takes its room from the figures button and shows in the summary button: either one's
    // new size redoes it, whichever a layout pass sizes first.
    m_weather1Button->installEventFilter(this);
    m_weather2Button->installEventFilter(this);
    m_weatherView->installEventFilter(this);
    m_weatherView->setCursor(Qt::PointingHandCursor);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(m_weather1Button);
    texts->addWidget(m_weather2Button);
    auto *strip = new QHBoxLayout(m_weatherView);
    strip->setContentsMargins(10, 6, 10, 4);
    strip->setSpacing(6);
    strip->addWidget(m_weatherImageButton);
    strip->addLayout(texts, 1);

    weather();
    updateWeatherUI();
}

VLWeather &SourceWeatherStrip::weather() const
{
    return m_weather ? *m_weather : VLWeather::sharedWeather();
}

void SourceWeatherStrip::updateWeatherUI()
{
    const std::optional<QVariantMap> today = weather().weatherDict();
    if (!today) {
        // No forecast for today (no network, no place yet): say so where it would be.
        m_weatherImageButton->setIcon(QIcon());
        m_weather1Button->setText(QString());
        m_weather1Button->setAccessibleDescription(QString());
        m_weatherSummaryStr.reset();
        const QString unavailable = ViewerTexts::viewer("weather-strip.unavailable", "Weather unavailable");
        m_weather2Button->setText(asButtonText(unavailable));
        m_weather2Button->setAccessibleDescription(unavailable);
        describeWeather();
        return;
    }
    const QVariant icon = today->value(VLWeatherSummaryKeys::icon);
    if (icon.metaType() == QMetaType::fromType<QImage>() && !icon.value<QImage>().isNull())
        m_weatherImageButton->setIcon(QIcon(QPixmap::fromImage(icon.value<QImage>())));
    const QVariant data = today->value(VLWeatherSummaryKeys::data);
    if (data.metaType() == QMetaType::fromType<QString>()) {
        m_weather1Button->setText(asButtonText(data.toString()));
        m_weather1Button->setAccessibleDescription(data.toString());
    }
    const QVariant summary = today->value(VLWeatherSummaryKeys::summary);
    if (summary.metaType() == QMetaType::fromType<QString>()) {
        m_weatherSummaryStr = summary.toString();
        truncateWeatherButtonTitle();
    }
    describeWeather();
}

void SourceWeatherStrip::describeWeather()
{
    QStringList parts;
    for (const CursorButton *button : { m_weather1Button, m_weather2Button }) {
        if (!button->accessibleDescription().isEmpty())
            parts << button->accessibleDescription();
    }
    m_weatherImageButton->setAccessibleDescription(parts.join(QStringLiteral(" \u2014 ")));
}

void SourceWeatherStrip::truncateWeatherButtonTitle()
{
    if (!m_weatherSummaryStr)
        return;
    const qreal room = m_weather1Button->width() - 10.0;
    m_weather2Button->setText(
        asButtonText(truncateStringToWidth(*m_weatherSummaryStr, m_weather2Button->font(), room)));
    m_weather2Button->setAccessibleDescription(*m_weatherSummaryStr);
}

QString SourceWeatherStrip::truncateStringToWidth(const QString &text, const QFont &font, qreal width)
{
    const QFontMetricsF metrics(font);
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // The places where a character ends, so that a cut never splits one.
    QList<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        ends.append(at);
    if (ends.size() < 2)
        return text;
    const QString ellipsis(QChar(0x2026));
    // Each step drops one more character; the widths grow with the length, so search.
    qsizetype low = 0;
    qsizetype high = ends.size() - 2; // keeping all but the last character
    qsizetype kept = -1;
    while (low <= high) {
        const qsizetype middle = (low + high) / 2;
        if (metrics.horizontalAdvance(text.left(ends[middle]) + ellipsis) <= width) {
            kept = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return kept < 0 ? ellipsis : text.left(ends[kept]) + ellipsis;
}

void SourceWeatherStrip::openWeatherPopover()
{
    const QRect bounds = m_weatherImageButton->rect();
    const QVariantMap userInfo {
        { VLWeatherUserInfoKeys::weatherDate, startOfDay(Clock::shared().now()) },
        { VLWeatherUserInfoKeys::weatherRect, stringFromRect(bounds) },
        { VLWeatherUserInfoKeys::parentView, QVariant::fromValue<QObject *>(m_weatherImageButton) },
    };
    NotificationCenter::defaultCenter().post(WeatherNotifications::OpenWeatherPopover, m_owner, userInfo);
}

bool SourceWeatherStrip::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_weather1Button || watched == m_weather2Button) && event->type() == QEvent::Resize)
        truncateWeatherButtonTitle();
    if (watched == m_weatherImageButton && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            openWeatherPopover();
            return true;
        }
    }
    // The whole band opens the popover, its margins too.
    if (watched == m_weatherView && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
        && m_weatherView->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint())) {
        openWeatherPopover();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

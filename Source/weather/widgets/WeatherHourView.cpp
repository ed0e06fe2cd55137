// SPDX-License-Identifier: MIT
#include "weather/widgets/WeatherHourView.h"

#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "weather/Hour.h"
#include "weather/VLWeather.h"
#include "weather/widgets/HourBar.h"
#include "weather/widgets/HourBarPictures.h"
#include "weather/widgets/WeatherDayView.h"
#include "weather/widgets/WeatherPopoverKit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using Kit = WeatherPopoverKit;

namespace {

// Builds the expanded hour page and drives it through the hour bar borrowed from WeatherDayView.
// takeHourBar moves the day view's hour view into this page's placeholder. update then sets the
// bar's knob range, images and knob position, the red now-marker and the day-step buttons.
// showHourAtKnob writes the details of the hour under the knob. m_shownHour caches the last hour
// written, so knob moves within one hour skip the refill. The marker is 11 pixels wide.
constexpr int indicatorWidth = 11;

// A red triangle of 11 × 12 pixels, with its tip at the top middle (5.5, 2) and its base on the
// bottom edge. The rest is transparent so the bar shows around it.
QImage timeIndicatorImage()
{
    QImage image(indicatorWidth, 12, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xd0, 0x30, 0x30));
    painter.drawPolygon(QPolygonF({ QPointF(0, 12), QPointF(indicatorWidth, 12), QPointF(indicatorWidth / 2.0, 2) }));
    return image;
}

}

// dayView is held by reference and must outlive this object.
WeatherHourView::WeatherHourView(VLWeather &weather, QWidget *container, WeatherDayView &dayView, QObject *parent)
    : QObject(parent)
    , m_weather(weather)
    , m_dayView(dayView)
{
    m_view = new QWidget(container);
    m_view->setObjectName(QStringLiteral("expandedHourView"));
    auto *layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(10, 8, 10, 10);
    layout->setSpacing(6);

    auto *header = new QHBoxLayout;
    m_prevDateButton2 = Kit::arrowButton(m_view, Qt::LeftArrow, tr("Previous Day"));
    m_nextDateButton2 = Kit::arrowButton(m_view, Qt::RightArrow, tr("Next Day"));
    m_dateText2 = Kit::label(m_view, QStringLiteral("dateText2"), 0, true);
    m_dateText2->setAlignment(Qt::AlignCenter);
    header->addWidget(m_prevDateButton2);
    header->addWidget(m_dateText2, 1);
    header->addWidget(m_nextDateButton2);
    for (QToolButton *button : { m_prevDateButton2, m_nextDateButton2 }) {
        QSizePolicy policy = button->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        button->setSizePolicy(policy);
    }
    layout->addLayout(header);

    m_hourViewPlaceholder = new QWidget(m_view);
    m_hourViewPlaceholder->setObjectName(QStringLiteral("hourViewPlaceholder"));
    // 816 × 68, the full bar with its labels, so the whole day fits without scrolling.
    m_hourViewPlaceholder->setFixedSize(WeatherDayView::barWidth,
                                        WeatherDayView::barHeight + WeatherDayView::hourLabelsHeight);
    m_currentTimeIndicator = Kit::label(m_hourViewPlaceholder, QStringLiteral("currentTimeIndicator"));
    m_currentTimeIndicator->setPixmap(QPixmap::fromImage(timeIndicatorImage()));
    // y=34 puts the marker over the lower part of the 46-pixel bar.
    m_currentTimeIndicator->setGeometry(0, 34, indicatorWidth, 12);
    m_currentTimeIndicator->setAccessibleName(tr("Now"));
    layout->addWidget(m_hourViewPlaceholder);

    auto *details = new QHBoxLayout;
    m_iconView2 = Kit::label(m_view, QStringLiteral("iconView2"));
    m_iconView2->setFixedSize(48, 48);
    m_tempText2 = Kit::label(m_view, QStringLiteral("tempText2"), 28);
    m_summaryText2 = Kit::label(m_view, QStringLiteral("summaryText2"), 13);
    details->addWidget(m_iconView2);
    details->addWidget(m_tempText2);
    details->addWidget(m_summaryText2, 1);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    const auto addDetail = [&](int index, const QString &title, const QString &name) {
        return Kit::detail(m_view, grid, index, 3, title, name);
    };
    m_apparentTempText2 = addDetail(0, tr("Feels like"), QStringLiteral("apparentTempText2"));
    m_popText2 = addDetail(1, tr("Precipitation"), QStringLiteral("popText2"));
    m_windText2 = addDetail(2, tr("Wind"), QStringLiteral("windText2"));
    m_humidityText2 = addDetail(3, tr("Humidity"), QStringLiteral("humidityText2"));
    m_pressureText2 = addDetail(4, tr("Pressure"), QStringLiteral("pressureText2"));
    m_cloudCoverText2 = addDetail(5, tr("Clouds"), QStringLiteral("cloudCoverText2"));
    details->addLayout(grid);
    layout->addLayout(details);
    // 816 plus the two 10-pixel side margins gives 836.
    m_view->setFixedSize(WeatherDayView::barWidth + 20, layout->sizeHint().height());
}

void WeatherHourView::showDate(const QDateTime &date)
{
    m_dateText2->setText(Kit::fullDate(date));
}

void WeatherHourView::takeHourBar()
{
    QWidget *hourView = m_dayView.hourView();
    // Reparenting moves the hour view, with its bar and labels, into this page.
    hourView->setParent(m_hourViewPlaceholder);
    // The hour view is widened from 306 to the full 816 pixels.
    hourView->setGeometry(0, 0, m_hourViewPlaceholder->width(), m_hourViewPlaceholder->height());
    hourView->show();
    // The hour view was just reparented and now sits above the marker, so the marker is raised
    // back over it.
    m_currentTimeIndicator->raise();
    // A zero range pins the content at offset 0, so the bar's x lines up with the placeholder's.
    // fillHourSection keeps this while the view is borrowed.
    m_dayView.hourScrollView()->horizontalScrollBar()->setRange(0, 0);
    HourBar *bar = m_dayView.hourBar();
    // Expanded mode with a knob lets the bar pick an hour.
    bar->setExpanded(true);
    bar->cell().setDrawKnob(true);
}

void WeatherHourView::update(const QDateTime &date, const QVariantList &hours)
{
    HourBar *bar = m_dayView.hourBar();
    // The knob range comes from the hours given; the bar's own scale is 0–24 hours.
    const auto [low, high] = HourBarPictures::knobRangeForHours(hours);
    bar->cell().setOurMinValue(low);
    bar->cell().setOurMaxValue(high);
    bar->setMinValue(0);
    bar->setMaxValue(24);
    const QSize size = bar->size();
    bar->cell().setBarImage(HourBarPictures::hourBarImageForRect(hours, size, false));
    // The magnified image is 4/3 of the bar's width, for example 1088 pixels for 816.
    bar->cell().setBarImageMagnified(
        HourBarPictures::hourBarImageForRect(hours, QSize(size.width() * 4 / 3, size.height()), true));

    double value;
    const QDateTime now = Clock::shared().now().toLocalTime();
    if (date == Kit::startOfDay(now)) {
        const int hour = now.time().hour();
        const int minute = now.time().minute();
        // The marker's centre is put at the current time; +0.5 then floor rounds to the nearest
        // pixel. For example, at 14:30 with the bar at x=0: 476 + 17 − 5.5 + 0.5 = 488.
        const int x = int(std::floor(bar->x() + WeatherDayView::hourWidth * hour
                                     + WeatherDayView::hourWidth * minute / 60.0
                                     - m_currentTimeIndicator->width() / 2.0 + 0.5));
        m_currentTimeIndicator->move(x, 34);
        m_currentTimeIndicator->show();
        m_currentTimeIndicator->raise();
        // Whole hours since the date start, by integer division, plus the minute fraction; 14:30
        // gives 14.5.
        value = double(date.secsTo(now) / 3600) + minute / 60.0;
    } else {
        m_currentTimeIndicator->hide();
        // On other days the knob sits in the middle of the start hour.
        value = m_weather.defaults().integerValue(QStringLiteral("DayStartHour")) + 0.5;
    }
    {
        // The bar's signals are blocked while the knob is set here, so this setting does not reach
        // their handlers.
        const QSignalBlocker blocker(bar);
        bar->setDoubleValue(std::clamp(value, low, high));
    }
    bar->update();

    // A step button shows when the neighbouring date has a non-empty hour list, unlike the range
    // rule in the day view.
    const auto hasHours = [this, &date](int days) {
        const auto hours = m_weather.hoursForDate(Kit::dayAfter(date, days));
        return hours && !hours->isEmpty();
    };
    m_prevDateButton2->setVisible(hasHours(-1));
    m_nextDateButton2->setVisible(hasHours(1));
    // The reset makes the next showHourAtKnob refill the texts even if the hour index did not
    // change.
    m_shownHour = -1;
    showHourAtKnob(hours);
}

void WeatherHourView::showHourAtKnob(const QVariantList &hours)
{
    const HourBar *bar = m_dayView.hourBar();
    const HourBarCell &cell = bar->cell();
    // Clamped to the knob range, then floored; 14.5 gives hour 14.
    const int index = int(std::floor(std::clamp(bar->doubleValue(), cell.ourMinValue(), cell.ourMaxValue())));
    // Steps within the hour shown change no text.
    if (index == m_shownHour)
        return;
    const QVariant entry = hours.value(index);
    // Skipped entries leave m_shownHour and the previous texts unchanged.
    if (entry.typeId() == QMetaType::QString || !entry.canConvert<Hour>())
        return;
    m_shownHour = index;
    const Hour hour = entry.value<Hour>();
    const QString summary = hour.summary.value_or(QString());
    const auto unit = [this](const char *dataType) { return Kit::unit(m_weather, QString::fromLatin1(dataType)); };
    m_iconView2->setPixmap(Kit::pixmapOf(HourBarPictures::iconForHourSummary(summary), 48));
    m_iconView2->setAccessibleName(summary);
    m_summaryText2->setText(summary);
    // The temperature takes only the first character of the unit text; the feels-like value below
    // takes all of it.
    m_tempText2->setText(Kit::number(hour.temperature) + unit("temperatureMax").left(1));
    m_apparentTempText2->setText(Kit::number(hour.apparentTemperature) + unit("temperatureMax"));
    m_popText2->setText(Kit::percent(hour.precipProbability));
    m_humidityText2->setText(Kit::percent(hour.humidity));
    m_windText2->setText(Kit::windText(m_weather, hour.windSpeed, hour.windBearing));
    m_pressureText2->setText(QStringLiteral("%1 %2").arg(Kit::number(hour.pressure), unit("pressure")));
    m_cloudCoverText2->setText(
        QStringLiteral("%1 (%2)").arg(Kit::cloudWord(hour.cloudCover), Kit::percent(hour.cloudCover)));
}

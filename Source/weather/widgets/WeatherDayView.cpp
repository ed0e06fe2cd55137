// SPDX-License-Identifier: MIT
#include "weather/widgets/WeatherDayView.h"

#include "library/StringExtensions.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "weather/Day.h"
#include "weather/Hour.h"
#include "weather/VLWeather.h"
#include "weather/widgets/HourBar.h"
#include "weather/widgets/HourBarPictures.h"
#include "weather/widgets/WeatherPopoverKit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using Kit = WeatherPopoverKit;

namespace {

// Builds the popover's day page once as fixed-size widgets and fills it later. showDay writes the
// date, the day's figures and the step buttons; fillHourSection paints the hour bar, sets the
// temperatures under it and scrolls it. The hour view is the piece WeatherHourView::takeHourBar
// moves into its own page, and fillHourSection checks the hour view's parent to tell when that has
// happened. Every figure is read from the VLWeather reference held for the object's life. The page
// is 400 pixels wide, and the widths below subtract its two 12-pixel side margins.
constexpr int dayViewWidth = 400;

}

WeatherDayView::WeatherDayView(VLWeather &weather, QWidget *container, QObject *parent)
    : QObject(parent)
    , m_weather(weather)
{
    // Every widget exists once this returns; the outlet getters return null until then.
    build(container);
}

void WeatherDayView::build(QWidget *container)
{
    // The page is a child of container, so Qt parenting deletes it and every label created below
    // on it.
    m_view = new QWidget(container);
    m_view->setObjectName(QStringLiteral("weatherView"));
    auto *layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    // Both arrows start visible; showDay decides whether each one stays shown.
    m_prevDateButton = Kit::arrowButton(m_view, Qt::LeftArrow, tr("Previous Day"));
    m_nextDateButton = Kit::arrowButton(m_view, Qt::RightArrow, tr("Next Day"));
    m_dateText = Kit::label(m_view, QStringLiteral("dateText"), 0, true);
    m_dateText->setAlignment(Qt::AlignCenter);
    header->addWidget(m_prevDateButton);
    header->addWidget(m_dateText, 1);
    header->addWidget(m_nextDateButton);
    layout->addLayout(header);
    // Keeps the date centred and the row's height when a button hides.
    for (QToolButton *button : { m_prevDateButton, m_nextDateButton }) {
        QSizePolicy policy = button->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        button->setSizePolicy(policy);
    }

    auto *main = new QHBoxLayout;
    main->setContentsMargins(0, 6, 0, 6);
    m_iconView = Kit::label(m_view, QStringLiteral("iconView"));
    // Fixed at 64 to match the 64-pixel pixmap that fillTexts puts in it.
    m_iconView->setFixedSize(64, 64);
    m_tempMaxText = Kit::label(m_view, QStringLiteral("tempMaxText"), 34);
    m_tempMinText = Kit::label(m_view, QStringLiteral("tempMinText"), 16);
    m_tempMinText->setAlignment(Qt::AlignBottom | Qt::AlignLeft);
    m_popText = Kit::label(m_view, QStringLiteral("popText"), 16);
    m_popText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_popTextTitle = Kit::label(m_view, QStringLiteral("popTextTitle"), 7);
    m_popTextTitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    main->addWidget(m_iconView);
    main->addSpacing(8);
    main->addWidget(m_tempMaxText);
    main->addWidget(m_tempMinText);
    main->addStretch(1);
    main->addWidget(m_popText);
    main->addWidget(m_popTextTitle);
    layout->addLayout(main);

    m_summaryText = Kit::label(m_view, QStringLiteral("summaryText"));
    m_summaryText->setWordWrap(true);
    m_summaryText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A fixed height keeps longer or shorter summaries from changing the page height recorded in
    // m_fullHeight.
    m_summaryText->setFixedHeight(72);
    layout->addWidget(m_summaryText);

    auto *details = new QGridLayout;
    details->setContentsMargins(0, 4, 0, 8);
    details->setHorizontalSpacing(8);
    details->setVerticalSpacing(2);
    // Each detail is a title and value pair placed by index in the grid; the returned label is the
    // value label that fillTexts writes.
    const auto addDetail = [&](int index, const QString &title, const QString &name) {
        return Kit::detail(m_view, details, index, 4, title, name);
    };
    m_apparentTempText = addDetail(0, tr("Feels like"), QStringLiteral("apparentTempText"));
    m_windText = addDetail(1, tr("Wind"), QStringLiteral("windText"));
    m_humidityText = addDetail(2, tr("Humidity"), QStringLiteral("humidityText"));
    m_pressureText = addDetail(3, tr("Pressure"), QStringLiteral("pressureText"));
    m_cloudCoverText = addDetail(4, tr("Clouds"), QStringLiteral("cloudCoverText"));
    m_visibilityText = addDetail(5, tr("Visibility"), QStringLiteral("visibilityText"));
    m_dewPointText = addDetail(6, tr("Dew point"), QStringLiteral("dewPointText"));
    // The spare width goes to columns 1 and 3.
    details->setColumnStretch(1, 1);
    details->setColumnStretch(3, 1);
    layout->addLayout(details);

    // The hour section: the bar in a scroll view showing nine hours, with a temperature under every second one.
    m_hourViewBox = new QWidget(m_view);
    m_hourViewBox->setObjectName(QStringLiteral("hourViewBox"));
    auto *boxLayout = new QVBoxLayout(m_hourViewBox);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    m_hourComboView = new QWidget(m_hourViewBox);
    // 46 for the bar, 22 for the labels and 8 more gives 76, leaving 4 pixels above and below the
    // hour view placed at y=4.
    m_hourComboView->setFixedHeight(barHeight + hourLabelsHeight + 8);
    boxLayout->addWidget(m_hourComboView);
    m_hourView = new QWidget(m_hourComboView);
    m_hourView->setObjectName(QStringLiteral("hourView"));
    // Centres the nine-hour window in the inner width: (400 − 24 − 9·34) / 2 = 35, with a
    // 306-pixel-wide view. The view is placed by geometry inside the combo view, which has no
    // layout.
    m_hourView->setGeometry((dayViewWidth - 24 - visibleHours * hourWidth) / 2, 4, visibleHours * hourWidth,
                            barHeight + hourLabelsHeight);
    auto *hourLayout = new QVBoxLayout(m_hourView);
    hourLayout->setContentsMargins(0, 0, 0, 0);
    m_hourScroll = new QScrollArea(m_hourView);
    m_hourScroll->setFrameShape(QFrame::NoFrame);
    m_hourScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_hourScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content keeps its fixed 816-pixel width instead of shrinking to the viewport, which
    // leaves the scroll bar a range to move over.
    m_hourScroll->setWidgetResizable(false);
    hourLayout->addWidget(m_hourScroll);
    auto *hourContent = new QWidget;
    // 24 · 34 = 816 pixels wide and 46 + 22 = 68 tall, the bar plus its label row.
    hourContent->setFixedSize(barWidth, barHeight + hourLabelsHeight);
    m_hourBar = new HourBar(hourContent);
    m_hourBar->setGeometry(0, 0, barWidth, barHeight);
    // Twelve labels, one for each even hour 0, 2, … 22; fillHourSection fills label k from hour
    // 2k.
    for (int k = 0; k < 12; ++k) {
        QLabel *temperature = Kit::label(hourContent, QStringLiteral("hourTemp%1").arg(k), 15);
        // Each label is centred under its hour; the first starts at the bar's left edge.
        temperature->setGeometry(k == 0 ? 0 : 2 * k * hourWidth + hourWidth / 2 - hourWidth, barHeight,
                                 2 * hourWidth, hourLabelsHeight);
        // The list position is k, which both hourTemp(index) and fillHourSection rely on.
        m_hourTemps.append(temperature);
    }
    m_hourScroll->setWidget(hourContent);
    layout->addWidget(m_hourViewBox);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(0, 4, 0, 0);
    m_locationText = Kit::label(m_view, QStringLiteral("locationText"), 9);
    m_locationText->setWordWrap(true);
    m_locationText->setFixedWidth(170);
    m_changeLocationButton = new QPushButton(tr("Change Location…"), m_view);
    m_onlineForecastButton = new QPushButton(tr("Forecast Online"), m_view);
    footer->addWidget(m_locationText);
    footer->addStretch(1);
    footer->addWidget(m_changeLocationButton);
    footer->addWidget(m_onlineForecastButton);
    layout->addLayout(footer);

    // The width is fixed before the size hint is taken, so the word-wrapped summary is measured at
    // its final 376 pixels.
    m_summaryText->setFixedWidth(dayViewWidth - 24);
    // Measured while the hour section is still in this page, so this is the full height, and the
    // page is fixed to it.
    m_fullHeight = layout->sizeHint().height();
    m_view->setFixedSize(dayViewWidth, m_fullHeight);
}

void WeatherDayView::showDay(const QDateTime &date, const Day *day)
{
    // The date is written even when there is no day for it.
    m_dateText->setText(Kit::fullDate(date));
    fillTexts(day);
    const auto &range = m_weather.weatherRange();
    if (day && range) {
        // A step is offered only while the neighbouring day stays within the range's start and end
        // dates, both inclusive. Hidden buttons keep their size, as set up in build.
        m_prevDateButton->setVisible(Kit::dayAfter(date, -1) >= range->startDate());
        m_nextDateButton->setVisible(Kit::dayAfter(date, 1) <= range->endDate());
    } else {
        // Nothing to step through.
        m_prevDateButton->hide();
        m_nextDateButton->hide();
    }
}

void WeatherDayView::fillTexts(const Day *day)
{
    // Both lambdas look up unit text by data-type name in m_weather.
    const auto unit = [this](const char *dataType) { return Kit::unit(m_weather, QString::fromLatin1(dataType)); };
    const auto firstOfUnit = [this](const char *dataType) {
        return Kit::firstOfUnit(m_weather, QString::fromLatin1(dataType));
    };
    const QString dash = QStringLiteral("-");
    if (!day) {
        // No forecast for the date: no figures that would read as one.
        m_iconView->clear();
        // All ten figure labels get a dash; the summary gets a sentence instead.
        for (QLabel *text : { m_tempMaxText, m_tempMinText, m_popText, m_apparentTempText, m_windText, m_humidityText,
                              m_pressureText, m_cloudCoverText, m_visibilityText, m_dewPointText })
            text->setText(dash);
        // The same general title is used when a day has no precipitation type.
        m_popTextTitle->setText(Kit::shown(Kit::localized(QStringLiteral("CHANCE\rOF PRECIP"))));
        m_summaryText->setText(Kit::localized(QStringLiteral("Weather unavailable")));
    } else {
        // The icon is looked up by the day's icon name and scaled to the 64-pixel label.
        const QImage icon = m_weather.iconForName(day->icon, false);
        m_iconView->setPixmap(Kit::pixmapOf(icon, 64));
        // Without a summary, the icon's accessible name is empty.
        m_iconView->setAccessibleName(day->summary.value_or(QString()));

        // The low text is built once because the summary sentence reuses it.
        const QString lowText = Kit::number(day->temperatureMin) + firstOfUnit("temperatureMin");
        m_tempMaxText->setText(Kit::number(day->temperatureMax));
        m_tempMinText->setText(lowText);
        m_popText->setText(Kit::percent(day->precipProbability));
        // A missing or empty type gives the general title. Otherwise the upper-cased type fills
        // the format's placeholder.
        if (!day->precipType || day->precipType->isEmpty())
            m_popTextTitle->setText(Kit::shown(Kit::localized(QStringLiteral("CHANCE\rOF PRECIP"))));
        else
            m_popTextTitle->setText(Kit::shown(StringExtensions::fillFormat(
                Kit::localized(QStringLiteral("CHANCE\rOF %@")), { day->precipType->toUpper() })));

        // Now in seconds, the unit in which the sun times are compared.
        const double now = Clock::shared().nowMSecs() / 1000.0;
        // The location's UTC offset (timezoneOffset in hours, times 3600) minus this machine's
        // offset, in seconds. For example, a location at +2 h seen from +1 h gives 3600. main() is
        // dereferenced here, so a day is passed only while a main forecast exists.
        const double shift = m_weather.main()->timezoneOffset * 3600
            - Clock::shared().now().toLocalTime().offsetFromUtc();
        // Picks past or future wording by whether the shifted sunrise is still ahead of now; the
        // time shown is formatted from the unshifted value.
        const QString sunrise = StringExtensions::fillFormat(
            Kit::localized(
                day->sunriseTime - shift > now ? QStringLiteral("will rise at %@") : QStringLiteral("rose at %@")),
            { Kit::timeText(day->sunriseTime) });
        const QString sunset = StringExtensions::fillFormat(
            Kit::localized(
                day->sunsetTime - shift > now ? QStringLiteral("will set at %@") : QStringLiteral("set at %@")),
            { Kit::timeText(day->sunsetTime) });
        // Without a day summary, the summary label is cleared rather than built from the figures
        // alone.
        if (!day->summary) {
            m_summaryText->clear();
        } else {
            const QString highText = Kit::number(day->temperatureMax) + firstOfUnit("temperatureMin");
            // Seven placeholders are filled in order. withoutFinalPeriod drops the summary's own
            // full stop because the format carries the sentence on.
            m_summaryText->setText(StringExtensions::fillFormat(
                Kit::localized(QStringLiteral(
                    "%@, with a high temperature of %@ around %@, and a low of %@ around %@. The sun %@ and %@.")),
                { Kit::withoutFinalPeriod(*day->summary), highText, Kit::timeText(day->temperatureMaxTime), lowText,
                    Kit::timeText(day->temperatureMinTime), sunrise, sunset }));
        }
        // Shown as maximum/minimum, each with its own unit text.
        m_apparentTempText->setText(
            QStringLiteral("%1/%2").arg(Kit::number(day->apparentTemperatureMax) + firstOfUnit("temperatureMax"),
                                        Kit::number(day->apparentTemperatureMin) + unit("temperatureMin")));
        m_windText->setText(Kit::windText(m_weather, day->windSpeed, day->windBearing));
        m_humidityText->setText(Kit::percent(day->humidity));
        m_pressureText->setText(QStringLiteral("%1 %2").arg(Kit::number(day->pressure), unit("pressure")));
        m_cloudCoverText->setText(
            QStringLiteral("%1 (%2)").arg(Kit::cloudWord(day->cloudCover), Kit::percent(day->cloudCover)));
        // A visibility of exactly 0 shows a dash instead of a zero distance.
        m_visibilityText->setText(day->visibility != 0
                                      ? QStringLiteral("%1 %2").arg(Kit::number(day->visibility), unit("visibility"))
                                      : dash);
        m_dewPointText->setText(Kit::number(day->dewPoint) + firstOfUnit("temperature"));
    }

    // The place is filled whether or not there is a day.
    QString location = m_weather.locationName();
    // Coordinates replace the name only when the name is empty and the point is not 0,0. With an
    // empty name at 0,0, the label gets the empty name.
    if (location.isEmpty() && (m_weather.latitude() != 0 || m_weather.longitude() != 0)) {
        // The localized format holds printf-style %.0f placeholders. They are turned into %@ so
        // that fillFormat can insert the Kit::number text.
        location = StringExtensions::fillFormat(Kit::localized(QStringLiteral("Latitude: %.0f\rLongitude: %.0f"))
                                                    .replace(QStringLiteral("%.0f"), QStringLiteral("%@")),
            { Kit::number(m_weather.latitude()), Kit::number(m_weather.longitude()) });
    }
    m_locationText->setText(Kit::shown(location));
}

void WeatherDayView::fillHourSection(const QVariantList &hours, const QDateTime &date, const Day *day)
{
    // The picture is drawn for the bar's current size, so it also fits when the bar is shown in
    // the expanded page.
    m_hourBar->cell().setBarImage(HourBarPictures::hourBarImageForRect(hours, m_hourBar->size(), false));
    m_hourBar->update();

    // Without a day, both bounds are 0 when the temperatures are styled.
    const double minimum = day ? day->temperatureMin : 0;
    const double maximum = day ? day->temperatureMax : 0;
    const QString unitText = Kit::firstOfUnit(m_weather, QStringLiteral("temperature"));
    for (int k = 0; k < m_hourTemps.size(); ++k) {
        QLabel *text = m_hourTemps.at(k);
        // QList::value returns an invalid QVariant past the end, so a short list clears the labels
        // it does not reach.
        const QVariant entry = hours.value(2 * k);
        // String entries, and anything that does not convert to Hour, leave the label blank.
        if (!entry.canConvert<Hour>() || entry.typeId() == QMetaType::QString) {
            text->clear();
            continue;
        }
        // HourBarPictures picks the text, alignment, font and colour from the temperature and the
        // day's bounds. The last argument is false only for the first label.
        const HourBarPictures::TemperatureLabel temperature = HourBarPictures::hourBarTemperatureStringForTemperature(
            entry.value<Hour>().temperature, minimum, maximum, unitText, k != 0);
        text->setText(temperature.text);
        text->setAlignment(temperature.alignment | Qt::AlignVCenter);
        text->setFont(temperature.font);
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, temperature.color);
        text->setPalette(palette);
    }

    // Other days open at the user's chosen start hour.
    int hour = int(m_weather.defaults().integerValue(QStringLiteral("DayStartHour")));
    const QDateTime now = Clock::shared().now();
    // Only today, where date equals the start of now's day, scrolls to the current hour. Whole
    // hours elapsed are used, so 14:30 gives 14.
    if (date == Kit::startOfDay(now))
        hour = int(date.secsTo(now) / 3600);
    // Clamped to 0–15 so the window never runs past the bar: 15 · 34 = 510, exactly 816 − 306, the
    // range's maximum. Hour 14 gives an offset of 476.
    const int offset = hourWidth * std::clamp(hour, 0, lastScrolledHour);
    // Set here as well as by the scroll view, which may not have been laid out yet.
    QScrollBar *scroll = m_hourScroll->horizontalScrollBar();
    // Once takeHourBar has moved the hour view into the placeholder, its parent is no longer the
    // combo view. The range then stays 0, so the whole bar is shown unscrolled.
    const bool expanded = m_hourView->parentWidget() != m_hourComboView;
    scroll->setRange(0, expanded ? 0 : barWidth - visibleHours * hourWidth);
    scroll->setValue(offset);
}

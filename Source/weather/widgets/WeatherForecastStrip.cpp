// SPDX-License-Identifier: MIT
#include "weather/widgets/WeatherForecastStrip.h"

#include "library/DateFormatter.h"
#include "library/StringExtensions.h"
#include "platform/Clock.h"
#include "weather/Day.h"
#include "weather/VLWeather.h"
#include "weather/widgets/VLWeatherView.h"
#include "weather/widgets/WeatherPopoverKit.h"

#include <QLabel>

#include <algorithm>

using Kit = WeatherPopoverKit;

namespace {

// Lays out eight fixed 100-pixel columns of labels on a VLWeatherView, so they line up with its
// eight click columns, and refills them from the main forecast on update. update and dateOfColumn
// share one rule for the first column: today, or tomorrow when the forecast has no today. A
// click's index therefore resolves to the date that column shows. All summaries share one height,
// set by the tallest wrapped summary, and the view's fixed height grows with it. Summaries start
// at y=146 with a one-line base height of 17.
constexpr int columnWidth = 100;
constexpr int summaryTop = 146;
constexpr int summaryBaseHeight = 17;

}

WeatherForecastStrip::WeatherForecastStrip(VLWeather &weather, QWidget *container, QObject *parent)
    : QObject(parent)
    , m_weather(weather)
{
    // The view is a child of container and is deleted through Qt parenting.
    m_view = new VLWeatherView(container);
    m_view->setObjectName(QStringLiteral("forecastView"));
    // One font serves every summary, which is why update can measure all of them with the first
    // column's font metrics.
    QFont summaryFont(QStringLiteral("Helvetica"));
    summaryFont.setPointSize(12);
    // The precipitation icon is made once and shared by all eight columns.
    const QImage precipitation = m_weather.iconForName(QStringLiteral("rain"), false, QSize(16, 16));
    for (int n = 0; n < VLWeatherView::columns; ++n) {
        // Column n starts at 100·n, for example column 3 at 300, matching VLWeatherView's eight
        // columns across the 800-pixel view.
        const int x = n * columnWidth;
        Column column;
        // Object names are numbered 1–8, the same base as the column getters.
        column.date = Kit::label(m_view, QStringLiteral("forecastDate%1").arg(n + 1), 0, true);
        column.date->setGeometry(x, 8, columnWidth, 18);
        column.icon = Kit::label(m_view, QStringLiteral("forecastIcon%1").arg(n + 1));
        // Centred horizontally: (100 − 48) / 2 = 26.
        column.icon->setGeometry(x + (columnWidth - 48) / 2, 28, 48, 48);
        column.high = Kit::label(m_view, QStringLiteral("forecastHighTemp%1").arg(n + 1), 16);
        column.high->setGeometry(x, 80, columnWidth, 22);
        column.low = Kit::label(m_view, QStringLiteral("forecastLowTemp%1").arg(n + 1));
        column.low->setGeometry(x, 102, columnWidth, 18);
        column.precipIcon = Kit::label(m_view, QStringLiteral("forecastPrecipIconView%1").arg(n + 1));
        column.precipIcon->setGeometry(x + 26, 123, 16, 16);
        column.precipIcon->setPixmap(QPixmap::fromImage(precipitation));
        column.precipIcon->setAccessibleName(tr("Chance of precipitation"));
        column.precip = Kit::label(m_view, QStringLiteral("forecastPrecip%1").arg(n + 1));
        // The percentage starts at 44, to the right of the 16-pixel icon at 26.
        column.precip->setGeometry(x + 44, 122, columnWidth - 44, 18);
        column.summary = Kit::label(m_view, QStringLiteral("forecastSummary%1").arg(n + 1));
        column.summary->setFont(summaryFont);
        column.summary->setWordWrap(true);
        column.summary->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        // 92 wide with 4 pixels on each side; update measures wrapped text at this width.
        column.summary->setGeometry(x + 4, summaryTop, columnWidth - 8, summaryBaseHeight);
        for (QLabel *text : { column.date, column.high, column.low })
            text->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        m_columns.append(column);
    }
    m_unavailableText = Kit::label(m_view, QStringLiteral("forecastUnavailableText"), 16);
    m_unavailableText->setText(Kit::localized(QStringLiteral("Weather unavailable")));
    m_unavailableText->setAlignment(Qt::AlignCenter);
    m_unavailableText->setForegroundRole(QPalette::PlaceholderText);
    // Covers the 800 × 146 area above the summaries.
    m_unavailableText->setGeometry(0, 0, VLWeatherView::columns * columnWidth, summaryTop);
    m_unavailableText->hide();
    // The starting height is 146 + 17 + 20 = 183, before any summary is measured.
    m_view->setFixedSize(VLWeatherView::columns * columnWidth, summaryTop + summaryBaseHeight + 20);
}

QWidget *WeatherForecastStrip::view() const
{
    return m_view;
}

void WeatherForecastStrip::update()
{
    // main may be null. Every column then hides, and the unavailable text shows.
    const auto &main = m_weather.main();
    QDateTime columnDate = Kit::startOfDay(Clock::shared().now());
    DateFormatter weekday;
    weekday.setDateFormat(QStringLiteral("EEEE"));
    DateFormatter monthDay;
    monthDay.setDateFormat(QStringLiteral("dd"));
    const QFontMetrics metrics(m_columns.first().summary->font());
    int tallest = 0;
    bool anyDay = false;
    for (int n = 0; n < m_columns.size(); ++n) {
        const Column &column = m_columns.at(n);
        // Column dates advance one day per column even when the forecast skips a date, so such a
        // column just hides.
        const Day *day = main ? main->daily.dayForDate(columnDate) : nullptr;
        if (n == 0 && !day && main) {
            // No day for today: the strip starts with tomorrow.
            columnDate = Kit::dayAfter(columnDate, 1);
            day = main->daily.dayForDate(columnDate);
        }
        // The summary is not in this list; it is emptied through the summary text instead.
        for (QLabel *text : { column.date, column.icon, column.high, column.low, column.precip, column.precipIcon })
            text->setVisible(day != nullptr);
        anyDay = anyDay || day;
        QString summary;
        if (day) {
            QString name = weekday.stringFromDate(columnDate);
            // Only the first letter is capitalised; the rest of the weekday name is kept as
            // formatted.
            if (!name.isEmpty())
                name = name.left(1).toUpper() + name.mid(1);
            // The first three letters plus a two-digit day; for example, "tuesday" on the 5th
            // gives "Tue 05".
            column.date->setText(QStringLiteral("%1 %2").arg(name.left(3), monthDay.stringFromDate(columnDate)));
            column.icon->setPixmap(Kit::pixmapOf(m_weather.iconForName(day->icon, false), 48));
            column.icon->setAccessibleName(day->summary.value_or(QString()));
            const QString high
                = Kit::number(day->temperatureMax) + Kit::firstOfUnit(m_weather, QStringLiteral("temperatureMax"));
            const QString low
                = Kit::number(day->temperatureMin) + Kit::firstOfUnit(m_weather, QStringLiteral("temperatureMin"));
            column.high->setText(high);
            column.low->setText(low);
            column.precip->setText(Kit::percent(day->precipProbability));
            // A day without a summary leaves the column's summary empty.
            if (day->summary) {
                const QString format = Kit::localized(
                    QStringLiteral("%@, with a high temperature of %@ around %@, and a low of %@ around %@."));
                summary = StringExtensions::fillFormat(format,
                    { Kit::withoutFinalPeriod(*day->summary), high, Kit::timeText(day->temperatureMaxTime), low,
                        Kit::timeText(day->temperatureMinTime) });
            }
        }
        column.summary->setText(summary);
        // Height of the summary wrapped at the label's width inside a 10000-pixel-high box, so the
        // height is never cut short. An empty summary counts as 0.
        const int height = summary.isEmpty()
            ? 0
            : metrics.boundingRect(QRect(0, 0, column.summary->width(), 10000), Qt::TextWordWrap, summary).height();
        tallest = std::max(tallest, height);
        columnDate = Kit::dayAfter(columnDate, 1);
    }
    // Without a forecast the strip says so where the days would be.
    m_unavailableText->setVisible(!anyDay);
    // Every summary gets 17 + tallest so the columns stay aligned.
    for (const Column &column : m_columns)
        column.summary->resize(column.summary->width(), summaryBaseHeight + tallest);
    // For example, tallest 34 gives 34 + 146 + 17 + 20 = 217; the width is kept.
    m_view->setFixedSize(m_view->width(), tallest + summaryTop + summaryBaseHeight + 20);
}

std::optional<QDateTime> WeatherForecastStrip::dateOfColumn(int dayIndex) const
{
    const auto &main = m_weather.main();
    // Without a forecast, no column has a date.
    if (!main)
        return std::nullopt;
    const QDateTime today = Kit::startOfDay(Clock::shared().now());
    // The same shift as in update: when today has no day, index 0 means tomorrow.
    const int index = dayIndex + (main->daily.dayForDate(today) ? 0 : 1);
    const QDateTime date = Kit::dayAfter(today, index);
    // A date the forecast lacks gives nullopt, which matches a hidden column.
    if (!main->daily.dayForDate(date))
        return std::nullopt;
    return date;
}

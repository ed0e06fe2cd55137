// SPDX-License-Identifier: MIT
#include "helper/StatusPopover.h"
#include "location/NominatimClient.h"
#include "location/PositioningLocationSource.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/widgets/Popover.h"
#include "support/AccessibleNames.h"
#include "support/HttpTestServer.h"
#include "support/PlaceAndWeatherServices.h"
#include "support/TestSupport.h"
#include "support/WidgetPixels.h"
#include "weather/Nimbrel.h"
#include "weather/VLWeather.h"
#include "weather/widgets/HourBar.h"
#include "weather/widgets/VLWeatherPopover.h"
#include "weather/widgets/VLWeatherView.h"
#include "weather/widgets/WeatherLocationChooser.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

namespace {

// Berlin, the autumn week: summer time ends on Sunday 25 October 2026.
QDateTime local(int day, int hour, int minute = 0)
{
    // Builds a wall-clock time in the process's local zone, which initTestCase sets to
    // Europe/Berlin. Every forecast timestamp and every expected date goes through here, so the
    // 25-hour day on the 25th matters wherever days are stepped or counted.
    return QDateTime(QDate(2026, 10, day), QTime(hour, minute), Qt::LocalTime);
}

// The location service reads its fixes from a recording made in Sydney.
void locateInSydney()
{
    // Every later location request gets a source replaying the recorded fixes. The requested
    // accuracy is passed through unchanged, and cleanup empties the factory so the next test
    // function starts without it.
    LocationSource::setFactory([](LocationSource::Accuracy accuracy) {
        return PositioningLocationSource::create(QStringLiteral("nmea"),
            { { QStringLiteral("nmea.source"), TestSupport::dataPath(QStringLiteral("location/data/sydney.nmea")) } },
            accuracy);
    });
}

// JSON numbers are doubles, so epoch seconds are stored as double. For example, local(22, 0) is
// 00:00 CEST, which is 22:00 UTC on the 21st.
double seconds(const QDateTime &time)
{
    return double(time.toSecsSinceEpoch());
}

// Each day carries the same figures: minimum at 06:00, sunrise 07:30, maximum at 15:00 and sunset
// 18:10. dayView reads them back rounded: 21.6 as "22", 12.4 as "12°", 8.6 as "9°", 9.7 km as "10
// km", and 20.2/10.8 as "20°/11°C".
QJsonObject dayJson(int day)
{
    QJsonObject json { { "time", seconds(local(day, 0)) },
                       { "summary", "Light rain in the morning." },
                       { "icon", "rain" },
                       { "temperatureMax", 21.6 },
                       { "temperatureMaxTime", seconds(local(day, 15)) },
                       { "temperatureMin", 12.4 },
                       { "temperatureMinTime", seconds(local(day, 6)) },
                       { "apparentTemperatureMax", 20.2 },
                       { "apparentTemperatureMin", 10.8 },
                       { "precipProbability", 0.3 },
                       { "precipType", "snow" },
                       { "humidity", 0.81 },
                       { "pressure", 1012.4 },
                       { "windSpeed", 4.4 },
                       { "windBearing", 69 },
                       { "cloudCover", 0.5 },
                       { "visibility", 9.7 },
                       { "dewPoint", 8.6 },
                       { "sunriseTime", seconds(local(day, 7, 30)) },
                       { "sunsetTime", seconds(local(day, 18, 10)) } };
    // The 23rd carries the edge cases. A bearing of 22.5 gives no direction word, zero visibility
    // shows as "-", no precipitation type turns the title into "OF PRECIP", and 0.09 cloud cover
    // reads "Clear (9%)".
    if (day == 23) {
        json["windBearing"] = 22.5;
        json["visibility"] = 0;
        json["precipType"] = QJsonValue();
        json["cloudCover"] = 0.09;
    }
    return json;
}

// Hours from 22 October 05:00 for 48 hours: clear, partly cloudy and light rain on the 22nd, cloudy later.
QJsonArray hoursJson()
{
    // Forty-eight hours from 05:00 on the 22nd end at 04:00 on the 24th. That leaves the 22nd with
    // 19 hours, the 23rd with 24, the 24th with 5 and the 25th with none, which
    // dayWithoutHoursShrinks and expandedHours rely on.
    QJsonArray hours;
    const QDateTime first = local(22, 5);
    for (int i = 0; i < 48; ++i) {
        const int hour = 5 + i;
        // hour keeps counting past midnight, so every hour from the 23rd on (hour 24 and above) is
        // "Mostly Cloudy".
        QString summary = hour <= 10 ? "Clear" : hour <= 16 ? "Partly Cloudy" : hour <= 23 ? "Light Rain" : "Mostly Cloudy";
        // Temperatures repeat every 12 hours starting at 10°. So i = 1 (06:00) gives 11° and i = 9
        // (14:00) gives 19°. Cloud cover 0.95 is what reads "Overcast (95%)", and bearing 200
        // reads "from south".
        hours.append(QJsonObject { { "time", seconds(first.addSecs(3600 * i)) },
                                   { "summary", summary },
                                   { "temperature", 10.0 + (i % 12) },
                                   { "apparentTemperature", 9.0 + (i % 12) },
                                   { "precipProbability", 0.2 },
                                   { "humidity", 0.7 },
                                   { "pressure", 1010.0 },
                                   { "windSpeed", 3.0 },
                                   { "windBearing", 200 },
                                   { "cloudCover", 0.95 } });
    }
    return hours;
}

// Colours of drawn gradients are compared with a little room for their interpolation.
bool near(QRgb actual, const QColor &expected, int room = 3)
{
    // Alpha is ignored. Each of red, green and blue may differ by at most room, which is 3 unless
    // a caller passes more.
    const QColor a(actual);
    return qAbs(a.red() - expected.red()) <= room && qAbs(a.green() - expected.green()) <= room
        && qAbs(a.blue() - expected.blue()) <= room;
}

// Eight days start at firstDay, so forecastJson() covers the 22nd–29th and forecastJson(23) the
// 23rd–30th. The hourly block starts on the 22nd whatever firstDay is. An offset of 2 matches
// Berlin before the clock change, and the expected texts show metric units.
QJsonObject forecastJson(int firstDay = 22)
{
    QJsonArray days;
    for (int day = firstDay; day < firstDay + 8; ++day)
        days.append(dayJson(day));
    return { { "offset", 2 },
             { "flags", QJsonObject { { "units", "si" } } },
             { "daily", QJsonObject { { "data", days } } },
             { "hourly", QJsonObject { { "data", hoursJson() } } } };
}

// Stands in for GPS hardware that never answers.
class SilentSource : public LocationSource
{
public:
    // It always reports authorization and only flips running, so a chooser using it gets no fix
    // and must end by its own timeout. chooserWithoutLocation reads running to see that updates
    // were started and then stopped.
    Authorization authorization() const override { return Authorization::Authorized; }
    void startUpdates() override { running = true; }
    void stopUpdates() override { running = false; }
    bool running = false;
};

}

// The weather service at Berlin, asking the test's server for its forecasts.
struct ForecastServices : TestSupport::PlaceAndWeatherServices
{
    // One server answers the forecast path set in startWeather as well as the place paths, once
    // init points the place client at it.
    HttpTestServer server;

    ForecastServices()
    {
        // The forecast base is the server's "/forecast/" URL with Berlin's coordinate.
        // startWeather's answer path writes that coordinate with six decimals, as
        // "52.520000,13.405000", and must match it exactly.
        buildServices({ QStringLiteral("popover-test"), nullptr, nullptr, server.url(QStringLiteral("/forecast/")),
            QGeoCoordinate(52.52, 13.405) });
        // locationText shows this stored name, "Berlin", until a chooser stores another.
        defaults->setValue(VLWeatherDefaultsKeys::LocationName, QStringLiteral("Berlin"));
    }
    // releaseServices runs in the destructor body, while the server member, destroyed only after
    // the body, is still alive.
    ~ForecastServices() { releaseServices(); }
};

// init gives each test function fresh services, a frozen clock and a shown window. cleanup closes
// any registered popover and tears the rest down, so popovers, defaults and server answers start
// fresh for each function.
class tst_VLWeatherPopover : public QObject
{
    Q_OBJECT
    std::unique_ptr<ForecastServices> m_services;
    // The window owns the anchor button. m_anchor is a QPointer, so it goes null when the window
    // is reset or when secondPopoverWaitsForTheFirst deletes the button.
    std::unique_ptr<QWidget> m_window;
    QPointer<QPushButton> m_anchor;

    // The rectangle uses the "{{x, y}, {w, h}}" form that rectFromString parses, here 40 by 20 at
    // the origin. Without a date the key is left out, and the popover opens its forecast strip
    // instead of a single day.
    QVariantMap userInfo(std::optional<QDateTime> date) const
    {
        QVariantMap info { { VLWeatherUserInfoKeys::weatherRect, QStringLiteral("{{0, 0}, {40, 20}}") },
                           { VLWeatherUserInfoKeys::parentView, QVariant::fromValue<QObject *>(m_anchor.data()) } };
        if (date)
            info.insert(VLWeatherUserInfoKeys::weatherDate, *date);
        return info;
    }
    // The default date is evaluated at each call, after initTestCase has set the zone. The popover
    // is not owned here: tests hold it in QPointer, and after a close it goes away by deferred
    // deletion, which flushDeletes forces.
    VLWeatherPopover *open(std::optional<QDateTime> date = local(22, 0))
    {
        return new VLWeatherPopover(*m_services->weather, userInfo(date));
    }
    static void flushDeletes()
    {
        // Destroys objects waiting on deleteLater right away. The QPointer checks after each close
        // depend on this happening before they run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    void startWeather(const QJsonObject &answer)
    {
        // The path holds the default key and the six-decimal coordinate. If either differs from
        // what the service requests, the forecast goes unanswered and the wait below times out.
        m_services->server.setAnswer(
            QStringLiteral("/forecast/%1/52.520000,13.405000").arg(NimbrelConstants::DefaultAPIKey),
            { 200, QJsonDocument(answer).toJson(QJsonDocument::Compact) });
        m_services->startWeather();
        // Waits until the parsed forecast is stored, so any popover opened afterwards already has
        // its days and hours.
        QTRY_VERIFY(m_services->weather->main().has_value());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Setting the zone before any QDateTime is built makes local() yield Berlin times,
        // including the change back on the 25th. en_GB fixes the date order and the 24-hour times
        // in texts such as "Thursday, 22 October 2026" and "07:30".
        qputenv("TZ", "Europe/Berlin");
        QLocale::setDefault(QLocale(QStringLiteral("en_GB")));
        // Qt Positioning hides the plugins it marks untestable (nmea among them) from QtTest programs.
        qunsetenv("QT_QTESTLIB_RUNNING");
    }

    void init()
    {
        // Freezing comes first so "now" is 14:45 on the 22nd before the services start. Today is
        // the 22nd, and the hour bar and time indicator sit at 14.75. The clock moves only when a
        // test advances it, which is what drives retries and timeouts.
        Clock::shared().freeze(local(22, 14, 45).toUTC());
        m_services = std::make_unique<ForecastServices>();
        // Place searches and reverse lookups go to the same test server. An interval of zero lets
        // requests follow each other without waiting.
        NominatimClient::shared().setBaseUrl(m_services->server.url(QStringLiteral("/")));
        NominatimClient::shared().setMinimumInterval(0);
        // The forecast is loaded before the window exists, so every popover in a test has data
        // from the start.
        startWeather(forecastJson());
        m_window = std::make_unique<QWidget>();
        m_window->resize(300, 200);
        m_anchor = new QPushButton(QStringLiteral("Weather"), m_window.get());
        m_anchor->setGeometry(10, 10, 40, 20);
        // The window must be exposed and active before popovers are opened from its button.
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Qt closes every popup when the program turns inactive: settle the activation first.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    void cleanup()
    {
        // Only a popover still registered with the weather service needs closing here. Ones a test
        // already closed were unregistered.
        if (auto *popover = qobject_cast<VLWeatherPopover *>(m_services->weather->weatherPopover()))
            popover->closePopover();
        // Pending deletions run while the window and services they refer to still exist.
        flushDeletes();
        LocationSource::setFactory({});
        // The window goes before the services, and the clock is unfrozen last, after nothing is
        // left to read it.
        m_window.reset();
        m_services.reset();
        Clock::shared().unfreeze();
    }

    // Each row names a static rule, an input and the expected text. textRules picks the call by
    // the kind column.
    void textRules_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariant>("input");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char *name, const char *kind, const QVariant &input, const QString &expected) {
            QTest::newRow(name) << QString::fromLatin1(kind) << input << expected;
        };
        // Only a ":00" minute part is dropped. "7:00 AM" becomes "7 AM" and "19:00" becomes "19",
        // while "7:30 AM" stays as it is.
        row("time 7:00 AM", "time", QStringLiteral("7:00 AM"), QStringLiteral("7 AM"));
        row("time 19:00", "time", QStringLiteral("19:00"), QStringLiteral("19"));
        row("time 7:30 AM", "time", QStringLiteral("7:30 AM"), QStringLiteral("7:30 AM"));
        // In whole degrees the words change between 22 and 23, 68 and 69, and 338 and 339. A
        // bearing of 22.5 lies between such steps and yields no word, which textRules turns into
        // an empty string.
        row("wind 22", "wind", 22.0, QStringLiteral("from north"));
        row("wind 23", "wind", 23.0, QStringLiteral("from northeast"));
        row("wind 68", "wind", 68.0, QStringLiteral("from northeast"));
        row("wind 69", "wind", 69.0, QStringLiteral("from east"));
        row("wind 338", "wind", 338.0, QStringLiteral("from northwest"));
        row("wind 339", "wind", 339.0, QStringLiteral("from north"));
        row("wind 22.5", "wind", 22.5, QString());
        // Below 0.1 reads "Clear", 0.1 to 0.49 "Scattered clouds", 0.5 to 0.89 "Broken clouds",
        // and from 0.9 "Overcast".
        row("cloud 0.09", "cloud", 0.09, QStringLiteral("Clear"));
        row("cloud 0.1", "cloud", 0.1, QStringLiteral("Scattered clouds"));
        row("cloud 0.49", "cloud", 0.49, QStringLiteral("Scattered clouds"));
        row("cloud 0.5", "cloud", 0.5, QStringLiteral("Broken clouds"));
        row("cloud 0.89", "cloud", 0.89, QStringLiteral("Broken clouds"));
        row("cloud 0.9", "cloud", 0.9, QStringLiteral("Overcast"));
        // "Mostly Cloudy" shortens to "Cloudy" and "Rain and Breezy" keeps only "Rain", while
        // "Partly Cloudy" and "Breezy" stay as they are.
        row("segment Mostly Cloudy", "segment", QStringLiteral("Mostly Cloudy"), QStringLiteral("Cloudy"));
        row("segment Partly Cloudy", "segment", QStringLiteral("Partly Cloudy"), QStringLiteral("Partly Cloudy"));
        row("segment Rain and Breezy", "segment", QStringLiteral("Rain and Breezy"), QStringLiteral("Rain"));
        row("segment Breezy", "segment", QStringLiteral("Breezy"), QStringLiteral("Breezy"));
        // Several summaries share one icon name. A summary with no match, such as "Calm", gives an
        // empty name.
        row("icon Mostly Cloudy", "icon", QStringLiteral("Mostly Cloudy"), QStringLiteral("cloudy"));
        row("icon Overcast", "icon", QStringLiteral("Overcast"), QStringLiteral("cloudy"));
        row("icon Light Rain", "icon", QStringLiteral("Light Rain"), QStringLiteral("rain"));
        row("icon Flurries", "icon", QStringLiteral("Flurries"), QStringLiteral("snow"));
        row("icon Humid", "icon", QStringLiteral("Humid"), QStringLiteral("partly-cloudy-day"));
        row("icon Partly Cloudy", "icon", QStringLiteral("Partly Cloudy"), QStringLiteral("partly-cloudy-day"));
        row("icon none", "icon", QStringLiteral("Calm"), QString());
        // Non-negative values get a leading space, so " 7°" and " 23°" take the same room as
        // "-10°".
        row("label 7", "label", 7.0, QStringLiteral(" 7°"));
        row("label 23", "label", 23.0, QStringLiteral(" 23°"));
        row("label -10", "label", -10.0, QStringLiteral("-10°"));
        // A rectangle missing one of its four numbers parses to nothing, so the row expects empty
        // text.
        row("rect", "rect", QStringLiteral("{{3, 4}, {50, 20}}"), QStringLiteral("3 4 50 20"));
        row("rect malformed", "rect", QStringLiteral("{{3, 4}, {50}}"), QString());
        // An 800-wide strip holds eight days of 100 each. x 99 is day 0, 100 is day 1, and 799 is
        // day 7.
        row("click 99", "click", 99.0, QStringLiteral("0"));
        row("click 100", "click", 100.0, QStringLiteral("1"));
        row("click 799", "click", 799.0, QStringLiteral("7"));
    }
    void textRules()
    {
        QFETCH(QString, kind);
        QFETCH(QVariant, input);
        QFETCH(QString, expected);
        // actual stays empty when an optional result has no value, which is what the rows
        // expecting QString() check.
        QString actual;
        if (kind == "time") {
            actual = VLWeatherPopover::stringByDeleting00FromTimeString(input.toString());
        } else if (kind == "wind") {
            actual = VLWeatherPopover::windDirectionForDegrees(input.toDouble()).value_or(QString());
        } else if (kind == "cloud") {
            actual = VLWeatherPopover::cloudWord(input.toDouble());
        } else if (kind == "segment") {
            actual = VLWeatherPopover::segmentNameForHourSummary(input.toString());
        } else if (kind == "icon") {
            actual = VLWeatherPopover::iconResourceForHourSummary(input.toString());
        } else if (kind == "label") {
            // The range is fixed at 10 to 20. Only the label's text is compared here;
            // temperatureShades checks the colour and layout.
            actual = VLWeatherPopover::hourBarTemperatureStringForTemperature(input.toDouble(), 10, 20,
                                                                              QStringLiteral("°"), true).text;
        } else if (kind == "rect") {
            if (const auto rect = VLWeatherPopover::rectFromString(input.toString()))
                actual = QStringLiteral("%1 %2 %3 %4").arg(rect->x()).arg(rect->y()).arg(rect->width()).arg(rect->height());
        } else if (kind == "click") {
            actual = QString::number(VLWeatherView::dayIndexForClick(input.toDouble(), 800));
        }
        QCOMPARE(actual, expected);
    }

    // Brightness and alpha fall linearly from the day's maximum to its minimum, while hue stays at
    // 205°. For example, 20° gives 0.35 and 1.0, 10° gives 0.95 and 0.5, and 15°, halfway, gives
    // 0.65 and 0.75.
    void temperatureShades()
    {
        struct Case
        {
            double temperature, minimum, maximum, brightness, alpha;
        };
        // 25° above the maximum takes the maximum's shade, and 5° below the minimum takes the
        // minimum's. A day of one temperature (12 to 12) also takes the maximum's shade rather
        // than dividing by zero.
        const Case cases[] = {
            { 20, 10, 20, 0.35, 1.0 }, { 10, 10, 20, 0.95, 0.5 }, { 15, 10, 20, 0.65, 0.75 },
            // Warmer than the day's maximum, or a day of one temperature: still a valid colour.
            { 25, 10, 20, 0.35, 1.0 }, { 5, 10, 20, 0.95, 0.5 }, { 12, 12, 12, 0.35, 1.0 },
        };
        for (const Case &c : cases) {
            const auto label = VLWeatherPopover::hourBarTemperatureStringForTemperature(
                c.temperature, c.minimum, c.maximum, QStringLiteral("°"), false);
            QVERIFY(label.color.isValid());
            // Shades are compared within 0.01, which leaves room for colour rounding.
            QVERIFY(qAbs(label.color.valueF() - c.brightness) < 0.01);
            QVERIFY(qAbs(label.color.alphaF() - c.alpha) < 0.01);
            QVERIFY(qAbs(label.color.hueF() - 205.0 / 360) < 0.01);
            // With the last argument false, labels are left-aligned at 15 points. hourSection
            // finds the bar's labels centred instead.
            QCOMPARE(label.alignment, Qt::AlignLeft);
            QCOMPARE(label.font.pointSize(), 15);
        }
    }

    void dayView()
    {
        // With a date, the popover shows the day view, opens to the right of its button and
        // registers itself with the weather service. An empty unnamedControls list means every
        // control in its window has an accessible name.
        QPointer<VLWeatherPopover> popover = open();
        QVERIFY(popover->popoverWindow() && popover->popoverWindow()->isVisible());
        QCOMPARE(popover->popoverWindow()->edge(), Popover::Edge::Right);
        QCOMPARE(m_services->weather->weatherPopover(), popover.data());
        QCOMPARE(popover->contentView(), popover->weatherView());
        QCOMPARE(TestSupport::unnamedControls(popover->popoverWindow()), QStringList());

        // The high has no degree sign, unlike the low. In the summary, "15" and "06" have their
        // ":00" removed, but sunrise 07:30 keeps its minutes. The snow precipitation type gives
        // the chance title its last word.
        const QList<QPair<QLabel *, QString>> today {
            { popover->dateText(), "Thursday, 22 October 2026" },
            { popover->tempMaxText(), "22" },
            { popover->tempMinText(), "12°" },
            { popover->popText(), "30%" },
            { popover->popTextTitle(), "CHANCE\nOF SNOW" },
            { popover->summaryText(), "Light rain in the morning, with a high temperature of 22° around 15, and a low "
                                      "of 12° around 06. The sun rose at 07:30 and will set at 18:10." },
            { popover->apparentTempText(), "20°/11°C" },
            { popover->windText(), "4 m/s from east" },
            { popover->humidityText(), "81%" },
            { popover->pressureText(), "1012 hPa" },
            { popover->cloudCoverText(), "Broken clouds (50%)" },
            { popover->visibilityText(), "10 km" },
            { popover->dewPointText(), "9°" },
            { popover->locationText(), "Berlin" },
        };
        for (const auto &[label, text] : today)
            QCOMPARE(label->text(), text);
        // The 22nd is the first forecast day, so there is nothing to step back to.
        QVERIFY(popover->prevDateButton()->isHidden());
        QVERIFY(!popover->nextDateButton()->isHidden());

        // Stepping to the 23rd brings in that day's overrides.
        popover->nextDateAction();
        const QList<QPair<QLabel *, QString>> tomorrow {
            { popover->dateText(), "Friday, 23 October 2026" },
            { popover->popTextTitle(), "CHANCE\nOF PRECIP" },
            { popover->windText(), "4 m/s" },
            { popover->visibilityText(), "-" },
            { popover->cloudCoverText(), "Clear (9%)" },
        };
        for (const auto &[label, text] : tomorrow)
            QCOMPARE(label->text(), text);
        QVERIFY(!popover->prevDateButton()->isHidden());
        QVERIFY(!popover->nextDateButton()->isHidden());

        // Through the clock change to the last day, one calendar day at a time.
        for (int day = 24; day <= 29; ++day)
            popover->nextDateAction();
        // Six steps from the 23rd land on midnight of the 29th, not 23:00 on the 28th. So days are
        // stepped by calendar date across the 25-hour day, not in 24-hour spans.
        QCOMPARE(popover->date(), local(29, 0));
        QCOMPARE(popover->dateText()->text(), QStringLiteral("Thursday, 29 October 2026"));
        QVERIFY(popover->nextDateButton()->isHidden());
    }

    void dayWithoutHoursShrinks()
    {
        // The 24th still has five hours, so the popover opens at its full height.
        QPointer<VLWeatherPopover> popover = open(local(24, 0));
        const int full = popover->fullHeight();
        // The 24th has five hours; the 25th none.
        QVERIFY(popover->hours());
        QCOMPARE(popover->container()->height(), full);
        popover->nextDateAction();
        QVERIFY(!popover->hours());
        QVERIFY(popover->hourViewBox()->isHidden());
        // Without hours, the container loses exactly the hour combo view's height, and stepping
        // back restores it.
        QCOMPARE(popover->container()->height(), full - popover->hourComboView()->height());
        popover->prevDateAction();
        QVERIFY(!popover->hourViewBox()->isHidden());
        QCOMPARE(popover->container()->height(), full);

        // Opened on a day without hours, it starts short.
        popover->closePopover();
        flushDeletes();
        // The 26th has no hours either, so a popover opened there starts short.
        popover = open(local(26, 0));
        QCOMPARE(popover->container()->height(), full - popover->hourComboView()->height());
    }

    void missingDayMovesToTheNextOrShowsNoFigures()
    {
        // A copy of the forecast without the 22nd. Each setMain here is followed by
        // updateWeatherRange before a popover opens.
        Main main = *m_services->weather->main();
        main.daily.days.removeFirst();
        m_services->weather->setMain(main);
        m_services->weather->updateWeatherRange();
        QPointer<VLWeatherPopover> popover = open(local(22, 0));
        // Asked for a day the forecast lacks, the popover opens on the next day it has.
        QCOMPARE(popover->date(), local(23, 0));
        QCOMPARE(popover->dateText()->text(), QStringLiteral("Friday, 23 October 2026"));
        popover->closePopover();
        flushDeletes();

        // With no forecast at all, the figures show "-", hours and day arrows are hidden, and the
        // location can still be changed. The name still comes from the defaults.
        m_services->weather->setMain(std::nullopt);
        m_services->weather->updateWeatherRange();
        popover = open(local(22, 0));
        for (QLabel *label : { popover->tempMaxText(), popover->tempMinText(), popover->popText(),
                               popover->windText(), popover->visibilityText(), popover->dewPointText() })
            QCOMPARE(label->text(), QStringLiteral("-"));
        QCOMPARE(popover->summaryText()->text(), QStringLiteral("Weather unavailable"));
        QVERIFY(popover->hourViewBox()->isHidden());
        QVERIFY(popover->prevDateButton()->isHidden());
        QVERIFY(popover->nextDateButton()->isHidden());
        QVERIFY(!popover->changeLocationButton()->isHidden());
        QCOMPARE(popover->locationText()->text(), QStringLiteral("Berlin"));
    }

    void hourSection()
    {
        // Hour label k covers hour 2k, so labels 0 to 2 (hours 0, 2 and 4) fall before the first
        // forecast hour.
        QPointer<VLWeatherPopover> popover = open();
        // Hours begin at 05:00: no temperatures for 0, 2 and 4.
        for (int k : { 0, 1, 2 })
            QVERIFY(popover->hourTemp(k)->text().isEmpty());
        // Label 3 is 06:00, i = 1 in hoursJson, so 11° with a leading space.
        QCOMPARE(popover->hourTemp(3)->text(), QStringLiteral(" 11°")); // 06:00, the second hour
        QCOMPARE(popover->hourTemp(3)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        // Today at 14:45 the bar scrolls to hour 14.
        QCOMPARE(popover->hourScrollView()->horizontalScrollBar()->value(), 476);

        // The bar is 816 wide for 24 hours, 34 per hour, so today's 476 is 14 × 34. On another day
        // the stored start hour sets the scroll: 8 gives 8 × 34 = 272. For 20 the expected 510
        // stays below 20 × 34 = 680.
        popover->closePopover();
        flushDeletes();
        // The start hour is stored before the popover opens.
        m_services->defaults->setValue(VLWeatherDefaultsKeys::DayStartHour, 8);
        popover = open(local(23, 0));
        QCOMPARE(popover->hourScrollView()->horizontalScrollBar()->value(), 272);
        popover->closePopover();
        flushDeletes();
        m_services->defaults->setValue(VLWeatherDefaultsKeys::DayStartHour, 20);
        popover = open(local(23, 0));
        QCOMPARE(popover->hourScrollView()->horizontalScrollBar()->value(), 510);
    }

    // At 34 pixels per hour, clear hours 0–5 cover x 0–203, partly cloudy hours 6–11 cover x
    // 204–407, and the unavailable hours start at 408.
    void trackPicture()
    {
        // Clear 0-5, Partly Cloudy 6-11, unavailable from 12: three segments.
        QVariantList hours;
        for (int i = 0; i < 24; ++i) {
            if (i >= 12) {
                // Hours 12 to 23 hold the Unavailable value instead of an Hour.
                hours.append(VLWeather::Unavailable);
                continue;
            }
            Hour hour;
            hour.summary = i < 6 ? QStringLiteral("Clear") : QStringLiteral("Partly Cloudy");
            hours.append(QVariant::fromValue(hour));
        }
        // The plain, unmagnified track, drawn at the bar's 816 by 46 size.
        const QImage bar = VLWeatherPopover::hourBarImageForRect(hours, QSize(816, 46), false);
        QCOMPARE(bar.size(), QSize(816, 46));
        // Top of each segment: its gradient's start colour.
        QVERIFY(near(bar.pixel(50, 8), QColor(240, 240, 246)));
        QVERIFY(near(bar.pixel(250, 8), QColor(217, 222, 229)));
        QVERIFY(near(bar.pixel(250, 37), QColor(171, 175, 182)));
        // x 440 lies in the unavailable segment, which is filled white.
        QCOMPARE(QColor(bar.pixel(440, 12)).rgb(), QColor(Qt::white).rgb());
        // The unavailable segment is framed in grey; the others end in a darker divider.
        QCOMPARE(QColor(bar.pixel(408, 20)).rgb(), QColor(Qt::gray).rgb());
        // x 203 is the clear segment's last column, the divider, darker by more than 0.15 in
        // value.
        QVERIFY(QColor(bar.pixel(203, 8)).valueF() < QColor(240, 240, 246).valueF() - 0.15);
        // Outside the track nothing is drawn.
        QCOMPARE(qAlpha(bar.pixel(50, 2)), 0);
        // Magnified: 1088 wide, hours of 45, the track from y 3 to 43.
        const QImage magnified = VLWeatherPopover::hourBarImageForRect(hours, QSize(1088, 46), true);
        // Magnified, x 245 (5 × 45 + 20) falls in clear hour 5 and x 290 in partly cloudy hour 6,
        // both read on the track's top row, y 3.
        QVERIFY(near(magnified.pixel(5 * 45 + 20, 3), QColor(240, 240, 246)));
        QVERIFY(near(magnified.pixel(6 * 45 + 20, 3), QColor(217, 222, 229)));
    }

    void expandedHours()
    {
        // Clicking the bar switches the content to the expanded hour view and turns on its knob.
        QPointer<VLWeatherPopover> popover = open();
        HourBar *bar = popover->hourBar();
        QVERIFY(!bar->isExpanded());
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(500, 20));
        QCOMPARE(popover->contentView(), popover->expandedHourView());
        QVERIFY(bar->isExpanded());
        QCOMPARE(TestSupport::unnamedControls(popover->popoverWindow()), QStringList());
        QVERIFY(bar->cell().drawKnob());
        // Hours from 05:00 to the end of the day.
        QCOMPARE(bar->cell().ourMinValue(), 5.5);
        // The knob is kept between half past the first hour (5.5) and just before the day's end
        // (23.47). Its start, 14.75, is the frozen 14:45.
        QCOMPARE(bar->cell().ourMaxValue(), 23.47);
        QCOMPARE(bar->doubleValue(), 14.75);
        QCOMPARE(popover->hourScrollView()->horizontalScrollBar()->value(), 0);
        const QLabel *indicator = popover->currentTimeIndicator();
        QVERIFY(indicator->isVisibleTo(popover->expandedHourView()));
        // The indicator is centred at 14.75 / 24 × 816 = 501.5 and sits at y 34.
        QCOMPARE(indicator->x() + indicator->width() / 2.0, 501.5);
        QCOMPARE(indicator->y(), 34);
        // Hour 14 is partly cloudy, its temperature 10 + 9.
        QCOMPARE(popover->summaryText2()->text(), QStringLiteral("Partly Cloudy"));
        // Hour 14 is i = 9, so 10 + 9 = 19°. Its 0.95 cloud cover and 200° bearing give the other
        // two texts.
        QCOMPARE(popover->tempText2()->text(), QStringLiteral("19°"));
        QCOMPARE(popover->cloudCoverText2()->text(), QStringLiteral("Overcast (95%)"));
        QCOMPARE(popover->windText2()->text(), QStringLiteral("3 m/s from south"));
        QVERIFY(popover->prevDateButton2()->isHidden());
        QVERIFY(!popover->nextDateButton2()->isHidden());

        // The knob stays inside the hours: a click left of 05:30 stops there.
        const int pictures = VLWeatherPopover::trackPicturesDrawn();
        // x 60 is about hour 1.8, before the first hour, so the knob stops at the minimum, 5.5.
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(60, 20));
        QCOMPARE(bar->doubleValue(), 5.5);
        // 5.5 / 24 × 816 = 187, less 19, puts the knob's left edge at 168.
        QCOMPARE(bar->knobRect().x(), 5.5 / 24 * 816 - 19);
        QCOMPARE(popover->summaryText2()->text(), QStringLiteral("Clear"));
        // The right arrow moves one hour, to 06:00, whose temperature is 11°.
        QTest::keyClick(bar, Qt::Key_Right);
        QCOMPARE(popover->tempText2()->text(), QStringLiteral("11°"));
        // Moving the knob only repaints; the track picture is not drawn again.
        QCOMPARE(VLWeatherPopover::trackPicturesDrawn(), pictures);

        // The next day has hours 0 to 23; the one after only five, and then none.
        m_services->defaults->setValue(VLWeatherDefaultsKeys::DayStartHour, 8);
        // On the 23rd the indicator hides because the day is not today. The knob starts at the
        // stored start hour plus a half, 8.5, and can go as low as 0.52.
        popover->nextDateAction();
        QVERIFY(indicator->isHidden());
        QCOMPARE(bar->cell().ourMinValue(), 0.52);
        QCOMPARE(bar->doubleValue(), 8.5);
        QCOMPARE(popover->dateText2()->text(), QStringLiteral("Friday, 23 October 2026"));
        // The 24th ends at hour 4, so both the maximum and the knob are 4.5, even though the
        // stored start is 8. The next arrow hides because the 25th has no hours.
        popover->nextDateAction();
        QCOMPARE(bar->cell().ourMaxValue(), 4.5);
        QCOMPARE(bar->doubleValue(), 4.5);
        QVERIFY(popover->nextDateButton2()->isHidden());
        QVERIFY(!popover->prevDateButton2()->isHidden());
    }

    void renderedBar()
    {
        QPointer<VLWeatherPopover> popover = open();
        HourBar *bar = popover->hourBar();
        // Renders the bar as it paints itself, before any click.
        QImage pixels = TestSupport::paintedPixels(bar);
        // Unavailable before 05:00, clear after it.
        QVERIFY(near(pixels.pixel(10, 12), Qt::white));
        // x 10 lies before 05:00 and is white; 7 × 34 = 238 lies in clear hour 7.
        QVERIFY(near(pixels.pixel(7 * 34, 8), QColor(240, 240, 246)));
        // Row 39 is below the plain track, so nothing is drawn there.
        QCOMPARE(qAlpha(pixels.pixel(501, 39)), 0);
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(500, 20));
        pixels = TestSupport::paintedPixels(bar);
        // The knob at 14.75 shows the taller magnified track inside it, and only there.
        QCOMPARE(qRound(bar->knobRect().center().x()), 502);
        // Inside the knob, row 39 is covered by the taller magnified track. Outside it, at x 100,
        // the row stays empty.
        QCOMPARE(qAlpha(pixels.pixel(501, 39)), 255);
        QCOMPARE(qAlpha(pixels.pixel(100, 39)), 0);
    }

    void forecastStrip()
    {
        // Without a date, the popover shows the eight-day strip and opens below its button.
        QPointer<VLWeatherPopover> popover = open(std::nullopt);
        QCOMPARE(popover->contentView(), popover->forecastView());
        QCOMPARE(popover->popoverWindow()->edge(), Popover::Edge::Below);
        QCOMPARE(TestSupport::unnamedControls(popover->popoverWindow()), QStringList());
        // Short en_GB weekday and day number for each of the eight forecast days.
        const QStringList dates { "Thu 22", "Fri 23", "Sat 24", "Sun 25", "Mon 26", "Tue 27", "Wed 28", "Thu 29" };
        for (int n = 1; n <= 8; ++n)
            QCOMPARE(popover->forecastDate(n)->text(), dates.at(n - 1));
        QCOMPARE(popover->forecastHighTemp(1)->text(), QStringLiteral("22°"));
        QCOMPARE(popover->forecastLowTemp(1)->text(), QStringLiteral("12°"));
        QCOMPARE(popover->forecastPrecip(1)->text(), QStringLiteral("30%"));
        // The strip's summary stops before the sunrise and sunset sentence that the day view adds.
        QCOMPARE(popover->forecastSummary(1)->text(),
                 QStringLiteral("Light rain in the morning, with a high temperature of 22° around 15, and a low of "
                                "12° around 06."));
        // The view is as tall as its longest summary needs.
        const int summaryBottom = popover->forecastSummary(1)->geometry().bottom();
        // The view ends below its first summary, and the container takes the view's exact size.
        QVERIFY(popover->forecastView()->height() > summaryBottom);
        QCOMPARE(popover->container()->size(), popover->forecastView()->size());

        // A click on the fifth column (x 450 of 800) opens Monday the 26th, after the 25-hour day.
        QTest::mouseClick(popover->forecastView(), Qt::LeftButton, {}, QPoint(450, 60));
        QCOMPARE(popover->contentView(), popover->weatherView());
        // The fifth column is day index 4. Counted by calendar date, that is midnight on the 26th,
        // though the 25th lasts 25 hours.
        QCOMPARE(popover->date(), local(26, 0));
    }

    void stripStartsTomorrowWithoutToday()
    {
        // The forecast now starts on the 23rd, with no entry for today, and runs to the 30th.
        m_services->weather->setMain(Main::modelObjectWithDictionary(forecastJson(23)));
        m_services->weather->updateWeatherRange();
        QPointer<VLWeatherPopover> popover = open(std::nullopt);
        QCOMPARE(popover->forecastDate(1)->text(), QStringLiteral("Fri 23"));
        QCOMPARE(popover->forecastDate(8)->text(), QStringLiteral("Fri 30"));
        // x 10 is column 0, which is now the 23rd.
        QTest::mouseClick(popover->forecastView(), Qt::LeftButton, {}, QPoint(10, 60));
        QCOMPARE(popover->date(), local(23, 0));
    }

    // Without a forecast the strip says so where the days would be; with one, that text is gone.
    void stripWithoutForecastSaysSo()
    {
        m_services->weather->setMain(std::nullopt);
        m_services->weather->updateWeatherRange();
        QPointer<VLWeatherPopover> popover = open(std::nullopt);
        // The message label is found by object name inside the strip.
        auto *unavailable = popover->forecastView()->findChild<QLabel *>(QStringLiteral("forecastUnavailableText"));
        QVERIFY(unavailable && unavailable->isVisible());
        QCOMPARE(unavailable->text(), QStringLiteral("Weather unavailable"));
        QVERIFY(popover->forecastDate(1)->isHidden());
        popover->closePopover();
        flushDeletes();

        // With a forecast loaded again, a freshly opened strip hides the message.
        startWeather(forecastJson());
        popover = open(std::nullopt);
        unavailable = popover->forecastView()->findChild<QLabel *>(QStringLiteral("forecastUnavailableText"));
        QVERIFY(unavailable && unavailable->isHidden());
    }

    void secondPopoverWaitsForTheFirst()
    {
        // One popover shows at a time. The second gets no window and waits, trying again each
        // retryInterval of the frozen clock.
        QPointer<VLWeatherPopover> first = open();
        QPointer<VLWeatherPopover> second = open();
        QVERIFY(!second->popoverWindow());
        QCOMPARE(m_services->weather->weatherPopover(), first.data());
        // One retry while the first is still open changes nothing.
        Clock::shared().advance(VLWeatherPopover::retryInterval);
        QVERIFY(!second->popoverWindow());

        // Escape closes the first; the second opens at its next try.
        QTest::keyClick(first->popoverWindow(), Qt::Key_Escape);
        // Escape's close completes through deferred deletion, which also unregisters the first
        // popover.
        flushDeletes();
        QVERIFY(!first);
        QVERIFY(!m_services->weather->weatherPopover());
        // The second's next try finds no popover open, so it shows and registers itself.
        Clock::shared().advance(VLWeatherPopover::retryInterval);
        QVERIFY(second->popoverWindow() && second->popoverWindow()->isVisible());
        QCOMPARE(m_services->weather->weatherPopover(), second.data());

        // A waiting popover whose anchor goes away gives up.
        QPointer<VLWeatherPopover> third = open();
        // Deleting the anchor removes the shown second popover. The waiting third finds its anchor
        // gone at its next retry and deletes itself.
        delete m_anchor.data();
        flushDeletes();
        QVERIFY(!second);
        QVERIFY(!m_services->weather->weatherPopover());
        Clock::shared().advance(VLWeatherPopover::retryInterval);
        flushDeletes();
        QVERIFY(!third);
    }

    void openedThroughTheNotification()
    {
        // After install, posting the notification with the same userInfo opens a popover, which
        // registers itself as usual.
        VLWeatherPopover::install();
        NotificationCenter::defaultCenter().post(VLWeatherNotifications::OpenWeatherPopover, nullptr,
                                                 userInfo(local(22, 0)));
        auto *popover = qobject_cast<VLWeatherPopover *>(m_services->weather->weatherPopover());
        QVERIFY(popover);
        // Its anchor's window closing closes it.
        m_window->hide();
        // Hiding the anchor's window closes the popover, and the deferred deletion then
        // unregisters it.
        flushDeletes();
        QVERIFY(!m_services->weather->weatherPopover());
        // Both openers are emptied so later test functions do not open popovers through them.
        VLWeather::setPopoverOpener({});
        VLWeather::setSheetOpener({});
    }

    void helperFormKeepsItsPopover()
    {
        // The helper's form closes when it loses the focus; its weather popover counts as part of it.
        StatusPopover form;
        // A transient form closes once it loses focus.
        form.setBehavior(StatusPopover::Behavior::Transient);
        auto *content = new QWidget;
        content->setFixedSize(300, 200);
        auto *button = new QPushButton(QStringLiteral("Weather"), content);
        button->setGeometry(10, 10, 60, 40);
        form.setContentView(content);
        form.showAtPoint(QPoint(100, 100));
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.activateWindow();
        QTRY_VERIFY(form.isActiveWindow());
        // The popover is anchored to a button inside the form instead of the window's button.
        m_anchor = button;
        QPointer<VLWeatherPopover> popover = open();
        QVERIFY(popover->popoverWindow()->isVisible());
        // A short real wait lets any focus change from the popover's window take effect before
        // checking that the form stayed open.
        QTest::qWait(50);
        QVERIFY(form.isVisible());
        QVERIFY(popover->popoverWindow()->isVisible());
        // Closing the form closes its popover too.
        form.performClose();
        flushDeletes();
        QVERIFY(!popover);
        QVERIFY(!m_services->weather->weatherPopover());
    }

    void chooserSearch()
    {
        const QJsonArray places {
            QJsonObject { { "lat", "48.8566" }, { "lon", "2.3522" }, { "name", "Paris" },
                          { "address", QJsonObject { { "city", "Paris" }, { "country", "France" } } } },
            QJsonObject { { "lat", "33.6609" }, { "lon", "-95.5555" }, { "name", "Paris" },
                          { "address", QJsonObject { { "city", "Paris" }, { "state", "Texas" } } } },
            QJsonObject { { "lat", "36.3020" }, { "lon", "-88.3267" }, { "name", "Paris" },
                          { "address", QJsonObject { { "city", "Paris" }, { "state", "Tennessee" } } } },
        };
        // Only "/search" is answered here. Queries containing "q=Paris" get three places and every
        // other query an empty array; other paths get no answer from this handler.
        m_services->server.setHandler([places](const HttpTestServer::Request &request) -> std::optional<HttpTestServer::Answer> {
            if (request.path != "/search")
                return std::nullopt;
            const bool paris = request.query.contains("q=Paris");
            return HttpTestServer::Answer { 200, QJsonDocument(paris ? places : QJsonArray()).toJson() };
        });
        // With the location not fixed, the chooser opens on current location. locationRadio's
        // first index is the view (0 chooser, 1 results), its second the choice (0 current
        // location, 1 place).
        m_services->defaults->setValue(VLWeatherDefaultsKeys::FixedLocation, false);
        QPointer<VLWeatherPopover> popover = open();
        popover->changeLocationAction();
        QCOMPARE(popover->contentView(), popover->locationView());
        QVERIFY(popover->locationRadio(0, 0)->isChecked());
        QCOMPARE(TestSupport::unnamedControls(popover->popoverWindow()), QStringList());
        // The place field is disabled until the place choice is picked.
        QVERIFY(!popover->searchField()->isEnabled());

        popover->locationRadio(0, 1)->click();
        QVERIFY(popover->searchField()->isEnabled());
        QTest::keyClicks(popover->searchField(), QStringLiteral("Nowhere"));
        QTest::keyClick(popover->searchField(), Qt::Key_Return);
        QTRY_COMPARE(popover->contentView(), popover->locationResultsView());
        // One row with no matching place, and Use stays disabled because that row is not a place.
        QCOMPARE(popover->locationsTable()->count(), 1);
        QCOMPARE(popover->locationsTable()->item(0)->text(), QStringLiteral("No matching locations found"));
        QVERIFY(!popover->useLocationButton()->isEnabled());
        // The results view takes the typed text into its own field and keeps the place choice.
        QCOMPARE(popover->searchField2()->text(), QStringLiteral("Nowhere"));
        QVERIFY(popover->locationRadio(1, 1)->isChecked());

        popover->searchField2()->setText(QStringLiteral("Paris"));
        QTest::keyClick(popover->searchField2(), Qt::Key_Return);
        QTRY_COMPARE(popover->locationsTable()->count(), 3);
        QCOMPARE(TestSupport::unnamedControls(popover->popoverWindow()), QStringList());
        QVERIFY(popover->useLocationButton()->isEnabled());
        popover->locationsTable()->setCurrentRow(1);
        // The chosen row's text becomes the stored name.
        const QString address = popover->locationsTable()->item(1)->text();
        QVERIFY(address.contains(QStringLiteral("Texas")));

        // Counting requests first lets the wait below see the forecast request the new place
        // triggers.
        const int requests = m_services->server.requests().size();
        // Use stores the place, fixes the location and closes the popover.
        popover->useLocationButton()->click();
        flushDeletes();
        QVERIFY(!popover);
        QVERIFY(!m_services->weather->weatherPopover());
        QCOMPARE(m_services->defaults->boolValue(VLWeatherDefaultsKeys::FixedLocation), true);
        QCOMPARE(m_services->defaults->doubleValue(VLWeatherDefaultsKeys::LocationLatitude), 33.6609);
        QCOMPARE(m_services->defaults->doubleValue(VLWeatherDefaultsKeys::LocationLongitude), -95.5555);
        QCOMPARE(m_services->defaults->stringValue(VLWeatherDefaultsKeys::LocationName), address);
        // The next forecast request is for the new place.
        QVERIFY(m_services->server.waitForRequests(requests + 1));
        // The new coordinate appears in the forecast path with six decimals.
        QVERIFY(m_services->server.requests().last().path.endsWith(QStringLiteral("/33.660900,-95.555500")));
    }

    // A place search the service fails or refuses says that it could not be made, not that nothing matched.
    void chooserSearchThatCannotBeMade_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("fails") << false;
        QTest::newRow("refused") << true;
    }
    void chooserSearchThatCannotBeMade()
    {
        QFETCH(bool, refused);
        if (refused) {
            // The server is destroyed at the end of the block, so its URL points at a port where
            // nothing listens.
            QUrl closed;
            {
                HttpTestServer gone;
                closed = gone.url(QStringLiteral("/"));
            }
            NominatimClient::shared().setBaseUrl(closed);
        } else {
            // A 500 answer with a plain-text body.
            m_services->server.setAnswer(QStringLiteral("/search"), { 500, "oops", "text/plain", {} });
        }
        // With the location fixed, the place field is enabled from the start.
        m_services->defaults->setValue(VLWeatherDefaultsKeys::FixedLocation, true);
        QPointer<VLWeatherPopover> popover = open();
        popover->changeLocationAction();
        QTest::keyClicks(popover->searchField(), QStringLiteral("Paris"));
        QTest::keyClick(popover->searchField(), Qt::Key_Return);
        QTRY_COMPARE(popover->contentView(), popover->locationResultsView());
        QCOMPARE(popover->locationsTable()->count(), 1);
        // Both failures show the same single row, and Use stays disabled.
        QCOMPARE(popover->locationsTable()->item(0)->text(), QStringLiteral("The search could not be made"));
        QVERIFY(!popover->useLocationButton()->isEnabled());
    }

    // A click in the place field while the current location is chosen chooses the place and takes the typing.
    void chooserPlaceFieldTakesAClick()
    {
        // Current location is chosen, so the place field starts disabled.
        m_services->defaults->setValue(VLWeatherDefaultsKeys::FixedLocation, false);
        QPointer<VLWeatherPopover> popover = open();
        popover->changeLocationAction();
        QVERIFY(popover->locationRadio(0, 0)->isChecked());
        QVERIFY(!popover->searchField()->isEnabled());
        // A click on the disabled field switches to the place choice and enables the field for
        // typing.
        QTest::mouseClick(popover->searchField(), Qt::LeftButton);
        QVERIFY(popover->locationRadio(0, 1)->isChecked());
        QVERIFY(popover->searchField()->isEnabled());
        QTest::keyClicks(popover->searchField(), QStringLiteral("Paris"));
        QCOMPARE(popover->searchField()->text(), QStringLiteral("Paris"));

        // The same in the results view.
        m_services->server.setAnswer(QStringLiteral("/search"), { 200, "[]" });
        // The empty "[]" answer is enough to reach the results view.
        QTest::keyClick(popover->searchField(), Qt::Key_Return);
        QTRY_COMPARE(popover->contentView(), popover->locationResultsView());
        // Picking current location disables the results view's own field, and the click below
        // enables it again.
        popover->locationRadio(1, 0)->click();
        QVERIFY(!popover->searchField2()->isEnabled());
        QTest::mouseClick(popover->searchField2(), Qt::LeftButton);
        QVERIFY(popover->locationRadio(1, 1)->isChecked());
        QVERIFY(popover->searchField2()->isEnabled());
    }

    void chooserCurrentLocationWithoutName()
    {
        locateInSydney();
        // The geocoder knows no name there.
        m_services->server.setAnswer(QStringLiteral("/reverse"), { 200, R"({"error":"Unable to geocode"})" });
        // In this test, the chooser opens on the place choice, so current location is picked by
        // hand.
        QPointer<VLWeatherPopover> popover = open();
        popover->changeLocationAction();
        QVERIFY(popover->locationRadio(0, 1)->isChecked());
        popover->locationRadio(0, 0)->click();
        popover->searchLocationAction();
        // The progress indicator shows while the fix and its name are awaited.
        QVERIFY(popover->progressIndicator()->isVisible());
        QTRY_COMPARE(popover->contentView(), popover->locationResultsView());
        QVERIFY(!popover->progressIndicator2()->isVisible());
        QCOMPARE(popover->locationsTable()->count(), 1);
        // Without a name, the row shows the fix rounded to whole degrees.
        QCOMPARE(popover->locationsTable()->item(0)->text(), QStringLiteral("Latitude: -34, longitude: 151"));
        QVERIFY(popover->useLocationButton()->isEnabled());
        popover->useLocationButton()->click();
        // Using current location leaves the location unfixed, stores the fix at about -33.87, and
        // stores an empty name.
        QCOMPARE(m_services->defaults->boolValue(VLWeatherDefaultsKeys::FixedLocation), false);
        QVERIFY(qAbs(m_services->defaults->doubleValue(VLWeatherDefaultsKeys::LocationLatitude) + 33.87) < 0.01);
        QCOMPARE(m_services->defaults->stringValue(VLWeatherDefaultsKeys::LocationName), QString());
    }

    // The chooser's current location is named through the weather service's geocoder: a place named
    // before is not asked again, and the answer feeds the views' memory too.
    void chooserCurrentLocationIsNamedOnce()
    {
        locateInSydney();
        // A named answer. Its name, road, city and country make up the row text.
        m_services->server.setAnswer(QStringLiteral("/reverse"),
            { 200, R"({"lat": "-33.8732", "lon": "151.2061", "name": "Sydney Town Hall", "category": "amenity",
                "address": {"road": "George Street", "city": "Sydney", "country": "Australia"}})" });
        // Two separate openings; only the first should reach the server.
        for (int opening = 0; opening < 2; ++opening) {
            QPointer<VLWeatherPopover> popover = open();
            popover->changeLocationAction();
            popover->locationRadio(0, 0)->click();
            popover->searchLocationAction();
            QTRY_COMPARE(popover->contentView(), popover->locationResultsView());
            QCOMPARE(popover->locationsTable()->count(), 1);
            QCOMPARE(popover->locationsTable()->item(0)->text(),
                QStringLiteral("Sydney Town Hall, George Street, Sydney, Australia"));
            popover->closePopover();
            flushDeletes();
        }
        const auto requests = m_services->server.requests();
        // Exactly one "/reverse" request and one geocoder lookup across both openings.
        QCOMPARE(std::count_if(requests.cbegin(), requests.cend(),
                     [](const auto &request) { return request.path == QLatin1String("/reverse"); }),
            1);
        QCOMPARE(m_services->geocoder->lookups().size(), 1);
    }

    // Someone waits on the chooser's current location: while the place service cannot be reached it
    // says so at once, beside the coordinate to use, rather than wait out the geocoder's pause (the
    // frozen clock would never end it); a name that does not come within one request's limit is not
    // waited for either.
    void chooserCurrentLocationDuringAnOutage()
    {
        locateInSydney();
        // Opens a popover, picks current location and starts the search, returning the popover for
        // checks.
        const auto chooseCurrentLocation = [this] {
            QPointer<VLWeatherPopover> popover = open();
            popover->changeLocationAction();
            popover->locationRadio(0, 0)->click();
            popover->searchLocationAction();
            return popover;
        };
        // The unreachable state: the fix row, then the service message, Use enabled and no
        // progress shown.
        const auto showsUnreachable = [](VLWeatherPopover &popover) {
            return popover.contentView() == popover.locationResultsView() && popover.locationsTable()->count() == 2
                && popover.locationsTable()->item(0)->text() == QLatin1String("Latitude: -34, longitude: 151")
                && popover.locationsTable()->item(1)->text() == QLatin1String("The place service cannot be reached")
                && popover.useLocationButton()->isEnabled() && !popover.progressIndicator2()->isVisible();
        };
        // The probe takes a free port and closes at the end of the block, leaving a port that
        // refuses connections.
        quint16 closedPort = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            closedPort = probe.serverPort();
        }
        NominatimClient::shared().setBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort)));
        // Another place the geocoder asked for was refused just before: it pauses.
        const quint64 sent = NominatimClient::shared().requestsSent();
        m_services->geocoder->placemarkForLocation(QGeoCoordinate(48.8566, 2.3522));
        QTRY_VERIFY(NominatimClient::shared().requestsSent() > sent && !NominatimClient::shared().isSending());
        QPointer<VLWeatherPopover> popover = chooseCurrentLocation();
        // The chooser shows unreachable without waiting out the pause, which the frozen clock
        // would never end.
        QTRY_VERIFY(showsUnreachable(*popover));
        popover->useLocationButton()->click();
        // Use still stores the fix's coordinate.
        QVERIFY(qAbs(m_services->defaults->doubleValue(VLWeatherDefaultsKeys::LocationLatitude) + 33.87) < 0.01);
        flushDeletes();

        // A service that takes the request and never answers.
        m_services->server.setAnswer(QStringLiteral("/reverse"), { 200, "{}", "application/json", {}, 600000 });
        // Reverse lookups go back to the test server, which answers "/reverse" as set above.
        NominatimClient::shared().setBaseUrl(m_services->server.url(QStringLiteral("/")));
        // Advancing by the longest pause lets the geocoder send again.
        Clock::shared().advance(GeocoderGuru::maxBackoff);
        const auto reverseRequests = [this] {
            const auto requests = m_services->server.requests();
            return std::count_if(requests.cbegin(), requests.cend(),
                [](const auto &request) { return request.path == QLatin1String("/reverse"); });
        };
        popover = chooseCurrentLocation();
        // Waits up to 60 seconds of real time for the single lookup to reach the server.
        QTRY_COMPARE_WITH_TIMEOUT(reverseRequests(), 1, 60000);
        QVERIFY(popover->progressIndicator()->isVisible());
        // One tick short of namingTimeout, the chooser is still waiting in its location view.
        Clock::shared().advance(WeatherLocationChooser::namingTimeout - 1);
        QCoreApplication::processEvents();
        QCOMPARE(popover->contentView(), popover->locationView());
        // The last tick ends the wait and shows the unreachable state.
        Clock::shared().advance(1);
        QTRY_VERIFY(showsUnreachable(*popover));
    }

    void chooserWithoutLocation()
    {
        // No location service at all, then one that never answers: both end in the message, Use stays off.
        LocationSource::setFactory([](LocationSource::Accuracy) { return nullptr; });
        // A factory that returns no source leaves no way to get a fix.
        QPointer<VLWeatherPopover> popover = open();
        popover->changeLocationAction();
        popover->locationRadio(0, 0)->click();
        popover->searchLocationAction();
        QTRY_COMPARE(popover->contentView(), popover->locationResultsView());
        QCOMPARE(popover->locationsTable()->item(0)->text(), QStringLiteral("Couldn't find current location"));
        QVERIFY(!popover->useLocationButton()->isEnabled());
        // Use is disabled, so the click changes nothing and the popover stays open.
        popover->useLocationButton()->click();
        QVERIFY(popover);

        QPointer<SilentSource> silent;
        // silent is a QPointer, so it goes null if the chooser destroys its source.
        LocationSource::setFactory([&silent](LocationSource::Accuracy) {
            auto source = std::make_unique<SilentSource>();
            silent = source.get();
            return source;
        });
        popover->closePopover();
        flushDeletes();
        popover = open();
        popover->changeLocationAction();
        popover->locationRadio(0, 0)->click();
        popover->searchLocationAction();
        QVERIFY(silent && silent->running);
        // One tick short of locationTimeout, the chooser is still in its location view.
        Clock::shared().advance(VLWeatherPopover::locationTimeout - 1);
        QCOMPARE(popover->contentView(), popover->locationView());
        // At the timeout, the results show the message and the source is stopped. The stored
        // latitude is still Berlin's 52.52.
        Clock::shared().advance(1);
        QCOMPARE(popover->contentView(), popover->locationResultsView());
        QCOMPARE(popover->locationsTable()->item(0)->text(), QStringLiteral("Couldn't find current location"));
        QVERIFY(!silent->running);
        QVERIFY(!popover->useLocationButton()->isEnabled());
        QCOMPARE(m_services->defaults->doubleValue(VLWeatherDefaultsKeys::LocationLatitude), 52.52);
    }

    void chooserSheet()
    {
        // install lets the weather service open the chooser as a sheet on a window.
        VLWeatherPopover::install();
        QWidget preferences;
        preferences.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preferences));
        m_services->weather->openLocationInPreferencePaneWindow(&preferences);
        // The sheet is a window-modal dialog that is a child of the preferences window, holding
        // the chooser view named "locationView".
        auto *sheet = preferences.findChild<QDialog *>();
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        auto *popover = sheet->findChild<QWidget *>(QStringLiteral("locationView"));
        QVERIFY(popover && popover->isVisible());
        QPushButton *cancel = nullptr;
        // The Cancel button is found by its text.
        for (auto *button : popover->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Cancel"))
                cancel = button;
        QVERIFY(cancel && cancel->isVisible());
        QPointer<QDialog> guard(sheet);
        cancel->click();
        // Cancel deletes the sheet, and the stored latitude and fixed flag stay as the services
        // set them.
        flushDeletes();
        QVERIFY(!guard);
        QCOMPARE(m_services->defaults->doubleValue(VLWeatherDefaultsKeys::LocationLatitude), 52.52);
        QCOMPARE(m_services->defaults->boolValue(VLWeatherDefaultsKeys::FixedLocation), true);
        // Both openers are emptied so later test functions do not use them.
        VLWeather::setPopoverOpener({});
        VLWeather::setSheetOpener({});
    }
};

// Creates the application object and runs every private slot in order, with init and cleanup
// around each one.
QTEST_MAIN(tst_VLWeatherPopover)
#include "tst_VLWeatherPopover.moc"

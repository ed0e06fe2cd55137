// SPDX-License-Identifier: MIT
#include "platform/Clock.h"
#include "platform/EventStore.h"
#include "platform/NotificationCenter.h"
#include "shared/StandardColors.h"
#include "shared/StartOfDay.h"
#include "shared/widgets/CursorButton.h"
#include "shared/widgets/FlexibleBackgroundView.h"
#include "support/HelperServices.h"
#include "support/JournalLibrary.h"
#include "viewer/MiniCalendarView.h"
#include "viewer/SourceOutlineView.h"
#include "viewer/SourceViewController.h"
#include "weather/Nimbrel.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextBoundaryFinder>

namespace {

const QString Ellipsis(QChar(0x2026));

QDateTime march5(int hour)
{
    // Built in local time, so with TZ set to Europe/Berlin in initTestCase the hour is a Berlin
    // wall-clock hour.
    return QDateTime(QDate(2026, 3, 5), QTime(hour, 0), Qt::LocalTime);
}

// Builds the body of a forecast answer with one daily entry for the given day; the figures button
// later shows these values rounded, e.g. 1.6 becomes 2°, -4.2 becomes -4° and 0.6 becomes 60%.
QByteArray forecastFor(const QDateTime &day, const QString &summary)
{
    const QJsonObject daily { { "time", double(day.toSecsSinceEpoch()) }, { "summary", summary }, { "icon", "snow" },
        { "temperatureMax", 1.6 }, { "temperatureMin", -4.2 }, { "precipProbability", 0.6 } };
    const QJsonObject answer { { "offset", 1 }, { "flags", QJsonObject { { "units", "si" } } },
        { "daily", QJsonObject { { "data", QJsonArray { daily } } } } };
    // Compact JSON, served by the local server as the HTTP response body.
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

// Whether text is a prefix of whole characters of original followed by "…".
bool isWholeCharacterPrefix(const QString &text, const QString &original)
{
    if (!text.endsWith(Ellipsis))
        return false;
    // Length of the kept part without the trailing ellipsis.
    const qsizetype length = text.size() - 1;
    if (!original.startsWith(text.left(length)))
        return false;
    // A grapheme finder over the original text: the cut must not fall inside a user-perceived
    // character, even when the code units before it already match.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, original);
    finder.setPosition(length);
    return finder.isAtBoundary();
}

}

// Each test builds its own sidebar through makeSidebar or by hand; cleanup tears the pieces down
// in reverse order of their dependencies.
class tst_SourceWeatherStrip : public QObject
{
    Q_OBJECT

    std::unique_ptr<JournalLibrary> m_library;
    std::unique_ptr<HelperServices> m_services;
    // Rebuilt for each sidebar over the temporary folder below.
    std::unique_ptr<EventStore> m_events;
    // One fresh temporary folder serves as both the data and the config home, so the event store
    // reads nothing from the user's real folders.
    QTemporaryDir m_calendars;
    std::unique_ptr<SourceViewController> m_sidebar;

    // A sidebar whose weather service asks the local server for a forecast at a fixed place, or asks
    // for none.
    SourceViewController &makeSidebar(const std::optional<QString> &summary)
    {
        // With a summary, the services get a fixed place in Berlin so a forecast is requested;
        // without one they have no place and ask for nothing.
        m_services
            = summary ? std::make_unique<HelperServices>(nullptr, 52.52, 13.405) : std::make_unique<HelperServices>();
        // The request path embeds the key and the coordinates to six decimals; the daily entry is
        // dated at local midnight of the frozen day, so it is today's forecast.
        if (summary)
            m_services->server.setAnswer(
                QStringLiteral("/forecast/%1/52.520000,13.405000").arg(NimbrelConstants::DefaultAPIKey),
                { 200, forecastFor(march5(0), *summary) });
        // Weather is started before the sidebar exists, so the sidebar receives the weather
        // service already running.
        m_services->startWeather();
        EventStore::Sources sources;
        sources.dataHome = m_calendars.path();
        sources.configHome = m_calendars.path();
        m_events = std::make_unique<EventStore>(sources);
        m_sidebar = std::make_unique<SourceViewController>(
            m_library->store(), SourceViewController::Services { m_services->weather.get(), m_events.get() });
        // A narrow width, so the long summary in stripShowsTheForecast must be cut.
        m_sidebar->resize(240, 600);
        m_sidebar->show();
        return *m_sidebar;
    }

private Q_SLOTS:
    // Set before any local time is read, so every test sees Berlin dates.
    void initTestCase() { qputenv("TZ", "Europe/Berlin"); }

    void init()
    {
        // 10:00 in Berlin on 5 March is 09:00 UTC, since Berlin is on UTC+1 then; every test
        // starts from this frozen moment.
        Clock::shared().freeze(march5(10).toUTC());
        m_library = std::make_unique<JournalLibrary>();
    }

    void cleanup()
    {
        // The sidebar holds pointers to the weather service, the event store and the library's
        // store, so it must go first.
        m_sidebar.reset();
        m_events.reset();
        m_services.reset();
        m_library.reset();
        // The observer lambdas capture test locals by reference, so they must not outlive the test
        // that added them.
        NotificationCenter::defaultCenter().removeObserver(this);
        Clock::shared().unfreeze();
    }

    void shortening_data()
    {
        const QFont font;
        const QFontMetricsF metrics(font);
        // The width of the kept text plus the ellipsis, with half a pixel to spare: enough for
        // exactly that cut, too little for one more character.
        const auto room = [&metrics](const QString &kept) { return metrics.horizontalAdvance(kept + Ellipsis) + 0.5; };
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<QString>("expected");
        const QString sentence = QStringLiteral("Light snow in the evening.");
        // A width equal to the text's own advance must count as fitting.
        QTest::newRow("fits") << sentence << metrics.horizontalAdvance(sentence) << sentence;
        QTest::newRow("cut") << sentence << room(QStringLiteral("Light sn")) << QStringLiteral("Light sn") + Ellipsis;
        const QString emoji = QStringLiteral("ab\U0001F327\uFE0F\U0001F468\u200D\U0001F469\u200D\U0001F467cd");
        // The extra pixel gives room past the kept cluster, yet the expected cut still stops
        // before the next cluster, which must not be split.
        QTest::newRow("emoji at the cut") << emoji << room(QStringLiteral("ab\U0001F327\uFE0F")) + 1.0
                                          << QStringLiteral("ab\U0001F327\uFE0F") + Ellipsis;
        // Longer text with no room for even the ellipsis shrinks to the ellipsis alone.
        QTest::newRow("narrower than the ellipsis") << sentence << 1.0 << Ellipsis;
        // A single character or cluster is returned unchanged, however narrow the width.
        QTest::newRow("one character is never cut") << QStringLiteral("W") << 1.0 << QStringLiteral("W");
        QTest::newRow("one emoji is never cut") << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467") << 1.0
                                                << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    }

    void shortening()
    {
        QFETCH(QString, text);
        QFETCH(qreal, width);
        QFETCH(QString, expected);
        const QString shortened = SourceViewController::truncateStringToWidth(text, QFont(), width);
        QCOMPARE(shortened, expected);
        // Unchanged text has no ellipsis and would fail the prefix check, so only real cuts are
        // checked.
        if (shortened != text && shortened != Ellipsis)
            QVERIFY(isWholeCharacterPrefix(shortened, text));
    }

    // The forecast fills the strip; the summary is cut to the figures button's width less 10 and a
    // wider sidebar shows more of it, from the full text kept aside. Texts show as they are.
    void stripShowsTheForecast()
    {
        const QString summary
            = QStringLiteral("Snow & sleet showers through the whole afternoon and evening, <b>heavy</b> at times.");
        SourceViewController &sidebar = makeSidebar(summary);
        // The forecast arrives asynchronously from the local server, so the summary is polled for.
        QTRY_COMPARE(sidebar.weatherSummaryStr(), std::optional(summary));
        QCOMPARE(sidebar.weather1Button()->text(), QStringLiteral("2°/-4° (60%)"));
        QVERIFY(!sidebar.weatherImageButton()->icon().isNull());
        for (CursorButton *button :
            { sidebar.weatherImageButton(), sidebar.weather1Button(), sidebar.weather2Button() }) {
            QCOMPARE(button->buttonCursor()->shape(), Qt::PointingHandCursor);
            QVERIFY(!button->accessibleName().isEmpty());
        }

        const auto shown = [&sidebar] {
            // The button text doubles a literal "&" so that it is not read as a mnemonic; the
            // doubling is undone before comparing with the summary.
            return sidebar.weather2Button()->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
        };
        const auto expectCutToRoom = [&] {
            // The room is taken from the figures button, not the summary button, and is recomputed
            // each time because both widths change.
            const qreal room = sidebar.weather1Button()->width() - 10.0;
            QCOMPARE(
                shown(), SourceViewController::truncateStringToWidth(summary, sidebar.weather2Button()->font(), room));
            QVERIFY(shown().endsWith(Ellipsis));
            QVERIFY(shown().startsWith(QStringLiteral("Snow & sleet")));
        };
        expectCutToRoom();
        const qsizetype narrow = shown().size();
        sidebar.resize(520, 600);
        // The relayout after the resize is delivered through events, hence the polling.
        QTRY_VERIFY(shown().size() > narrow);
        expectCutToRoom();
        // The accessible description keeps the whole summary even while the visible text is cut.
        QCOMPARE(sidebar.weather2Button()->accessibleDescription(), summary);

        // Whichever of the two buttons gets its new size first, the cut ends at the figures button's room.
        for (const bool summaryFirst : { true, false }) {
            const qsizetype before = shown().size();
            const QList<QWidget *> buttons { sidebar.weather1Button(), sidebar.weather2Button() };
            // With summaryFirst, the summary button shrinks first and the figures button second,
            // by 150 each; otherwise the figures button grows first. Either way the final cut must
            // follow the figures button's new width.
            for (QWidget *button : summaryFirst ? QList<QWidget *> { buttons[1], buttons[0] } : buttons)
                button->setGeometry(button->geometry().adjusted(0, 0, summaryFirst ? -150 : 150, 0));
            expectCutToRoom();
            QCOMPARE(shown().size() < before, summaryFirst);
        }
    }

    // Every button asks for today's popover at the icon.
    void everyButtonOpensThePopoverAtTheIcon()
    {
        SourceViewController &sidebar = makeSidebar(std::nullopt);
        QList<QVariantMap> asked;
        NotificationCenter::defaultCenter().addObserver(
            this, QStringLiteral("OpenWeatherPopover"), [&asked, &sidebar](const Notification &notification) {
                QCOMPARE(notification.sender, &sidebar);
                asked << notification.userInfo;
            });
        for (CursorButton *button :
            { sidebar.weatherImageButton(), sidebar.weather1Button(), sidebar.weather2Button() })
            QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(asked.size(), 3);
        for (const QVariantMap &userInfo : asked) {
            // Today means the start of the frozen day, 5 March.
            QCOMPARE(userInfo.value("weatherDate").toDateTime(), startOfDay(Clock::shared().now()));
            // The rectangle is the 36 by 36 icon in its own coordinates, and it is anchored to the
            // icon whichever button was clicked.
            QCOMPARE(userInfo.value("weatherRect").toString(), QStringLiteral("{{0, 0}, {36, 36}}"));
            QCOMPARE(userInfo.value("parentView").value<QObject *>(), sidebar.weatherImageButton());
        }
    }

    // Without a forecast (no place, or a forecast service that fails) the strip says so where the forecast
    // would be, and a click anywhere on the band still asks for the popover.
    void withoutForecastTheStripSaysSo_data()
    {
        QTest::addColumn<bool>("place");
        QTest::newRow("no place") << false;
        QTest::newRow("service fails") << true;
    }
    void withoutForecastTheStripSaysSo()
    {
        QFETCH(bool, place);
        m_services
            = place ? std::make_unique<HelperServices>(nullptr, 52.52, 13.405) : std::make_unique<HelperServices>();
        // A 503 answer is registered in both rows; without a place no request is made, so it is
        // never served.
        m_services->server.setAnswer(
            QStringLiteral("/forecast/%1/52.520000,13.405000").arg(NimbrelConstants::DefaultAPIKey),
            { 503, "busy", "text/plain", {} });
        m_services->startWeather();
        // With a place, the failed answer must have arrived before the sidebar is built.
        if (place)
            QVERIFY(m_services->server.waitForRequests(1));
        EventStore::Sources sources;
        sources.dataHome = m_calendars.path();
        sources.configHome = m_calendars.path();
        m_events = std::make_unique<EventStore>(sources);
        m_sidebar = std::make_unique<SourceViewController>(
            m_library->store(), SourceViewController::Services { m_services->weather.get(), m_events.get() });
        m_sidebar->resize(240, 600);
        m_sidebar->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_sidebar.get()));
        // The refresh is posted with a null sender; the test then expects the unavailable text at
        // once, without polling.
        NotificationCenter::defaultCenter().post(QStringLiteral("RefreshWeather"), nullptr, {});

        QCOMPARE(m_sidebar->weather2Button()->text(), QStringLiteral("Weather unavailable"));
        QCOMPARE(m_sidebar->weather2Button()->accessibleDescription(), QStringLiteral("Weather unavailable"));
        QVERIFY(m_sidebar->weather1Button()->text().isEmpty());
        QVERIFY(!m_sidebar->weatherSummaryStr());

        int asked = 0;
        NotificationCenter::defaultCenter().addObserver(
            this, QStringLiteral("OpenWeatherPopover"), [&asked](const Notification &) { ++asked; });
        QWidget *band = m_sidebar->weatherView();
        // The click lands near the band's top right corner instead of on a button.
        QTest::mouseClick(band, Qt::LeftButton, {}, QPoint(band->width() - 3, 2));
        QCOMPARE(asked, 1);
    }

    // Tab goes down the sidebar, the weather band being one stop: its icon, which tells screen readers
    // what the band shows. The band is ringed while it has the focus, and Return, Enter or Space opens
    // the popover as a click does.
    void keyboardReachesTheStrip()
    {
        const QString summary = QStringLiteral("Light snow in the evening.");
        SourceViewController &sidebar = makeSidebar(summary);
        QTRY_COMPARE(sidebar.weatherSummaryStr(), std::optional(summary));
        // Keyboard focus and Tab handling in Qt need an active window.
        QApplication::setActiveWindow(&sidebar);
        QVERIFY(QTest::qWaitForWindowActive(&sidebar));
        QWidget *icon = sidebar.weatherImageButton();
        QCOMPARE(icon->accessibleName(), QStringLiteral("Today's weather"));
        QCOMPARE(icon->accessibleDescription(), QStringLiteral("2°/-4° (60%) \u2014 ") + summary);

        // Starting on the outline makes the first Tab wrap around to the mini calendar, so the
        // loop also checks the wrap.
        sidebar.outlineView()->setFocus(Qt::TabFocusReason);
        const QList<QWidget *> order { sidebar.miniCalendarView(), icon, sidebar.outlineView() };
        for (QWidget *next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), icon);

        const auto ringed = [&sidebar] {
            QWidget *band = sidebar.weatherView();
            const QImage image = band->grab().toImage();
            // A pixel 2 px in from the left edge at half the height, where the ring is expected;
            // only red and green are compared, within 40 each, to allow for antialiasing.
            const QColor pixel = image.pixelColor(2, band->height() / 2);
            return std::abs(pixel.red() - StandardColors::lightTeal().red()) < 40
                && std::abs(pixel.green() - StandardColors::lightTeal().green()) < 40;
        };
        QVERIFY(ringed());
        int asked = 0;
        NotificationCenter::defaultCenter().addObserver(
            this, QStringLiteral("OpenWeatherPopover"), [&asked](const Notification &) { ++asked; });
        for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space })
            QTest::keyClick(icon, key);
        QCOMPARE(asked, 3);
        // With focus moved back to the outline, the same pixel must lose the ring colour.
        sidebar.outlineView()->setFocus(Qt::TabFocusReason);
        QVERIFY(!ringed());
    }

    // The date shows before any forecast and changes at midnight, forecast or not.
    void todayLabelFollowsTheDay()
    {
        SourceViewController &sidebar = makeSidebar(std::nullopt);
        // Both text labels show two spaces on each side of the bar.
        QCOMPARE(sidebar.todayLabel()->text(), QStringLiteral("TODAY  |  MARCH 5"));
        QVERIFY(!sidebar.weatherSummaryStr());
        QVERIFY(sidebar.weather1Button()->text().isEmpty());
        // 10:00 plus 14 hours less 1 ms is 23:59:59.999 on 5 March, so the date must not change
        // yet; the next millisecond reaches midnight.
        Clock::shared().advance(14 * 3600 * 1000 - 1);
        QCOMPARE(sidebar.todayLabel()->text(), QStringLiteral("TODAY  |  MARCH 5"));
        Clock::shared().advance(1);
        QCOMPARE(sidebar.todayLabel()->text(), QStringLiteral("TODAY  |  MARCH 6"));
    }
};

// Creates the application object the widget tests need and runs every private slot in order.
QTEST_MAIN(tst_SourceWeatherStrip)
#include "tst_SourceWeatherStrip.moc"

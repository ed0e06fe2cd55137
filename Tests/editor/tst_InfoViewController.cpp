// SPDX-License-Identifier: MIT
#include "editor/InfoViewController.h"
#include "viewer/MiniCalendarView.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QLabel>
#include <QTest>

class tst_InfoViewController : public QObject
{
    Q_OBJECT
public:
    // Runs before the application object exists, so the whole process reads local times in Berlin,
    // the zone the test's date is built in; the picker's read-back then equals that date's local
    // time.
    static void initMain() { qputenv("TZ", "Europe/Berlin"); }

private Q_SLOTS:
    // Restores the system locale after each row, so no later row or test inherits the one set
    // below.
    void cleanup() { QLocale::setDefault(QLocale::system()); }

    // The sidebar calendar and the date picker start weeks on one day, and Created, Edited and the date field
    // read the same clock, whatever the locale.
    void followsLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<Qt::DayOfWeek>("firstDay");
        QTest::addColumn<bool>("twelveHour");
        QTest::newRow("en_US") << "en_US" << Qt::Sunday << true;
        QTest::newRow("de_DE") << "de_DE" << Qt::Monday << false;
        QTest::newRow("C") << "C" << Qt::Sunday << true;
    }
    void followsLocale()
    {
        QFETCH(QString, locale);
        QFETCH(Qt::DayOfWeek, firstDay);
        QFETCH(bool, twelveHour);
        // Set before any widget is built, so the calendar and controller below are created under
        // this locale.
        QLocale::setDefault(QLocale(locale));

        MiniCalendarView calendar;
        InfoViewController info;
        const QDateTime afternoon(QDate(2015, 6, 1), QTime(15, 5), QTimeZone("Europe/Berlin"));
        info.setDateCreated(afternoon);
        info.setDateEdited(afternoon);
        info.setDateAssigned(afternoon);
        // The dates are set first, so loading the view formats all three fields from them.
        info.viewDidLoad(nullptr);

        // The calendar numbers weekdays from 1 for Sunday, and Qt::DayOfWeek from 1 for Monday, so
        // 2 maps to 1, which is Qt::Monday.
        QCOMPARE(calendar.calendar().firstWeekday() == 1 ? Qt::Sunday
                                                         : Qt::DayOfWeek(calendar.calendar().firstWeekday() - 1),
            firstDay);
        QCOMPARE(info.dateAssignedPicker()->calendarWidget()->firstDayOfWeek(), firstDay);

        const QString created = info.findChild<QLabel *>(QStringLiteral("dateCreatedTextField"))->text();
        const QString edited = info.findChild<QLabel *>(QStringLiteral("dateEditedTextField"))->text();
        const QString picked = info.dateAssignedPicker()->text();
        for (const QString &text : { created, edited, picked }) {
            QVERIFY2(text.contains(twelveHour ? QStringLiteral("3:05") : QStringLiteral("15:05")), qPrintable(text));
            // In 12-hour rows a field must show 3:05 and never the 24-hour form as well.
            QVERIFY2(!twelveHour || !text.contains(QStringLiteral("15:05")), qPrintable(text));
        }
        // The picker reads back what it shows.
        QCOMPARE(info.dateAssignedPicker()->dateTime(), afternoon.toLocalTime());
    }
};

QTEST_MAIN(tst_InfoViewController)
#include "tst_InfoViewController.moc"

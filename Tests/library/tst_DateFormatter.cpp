// SPDX-License-Identifier: MIT
#include "library/DateFormatter.h"

#include <QSignalSpy>
#include <QTest>

using Style = DateFormatter::Style;

class tst_DateFormatter : public QObject
{
    Q_OBJECT
public:
    // The system zone is Berlin, which the styled outputs below depend on.
    static void initMain() { qputenv("TZ", "Europe/Berlin"); }

private Q_SLOTS:
    void init() { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }

    // fields lists the letters to remove. Each removal takes that letter's first run plus the
    // separator that follows it, up to the next letter. From "EEEE, MMMM d, y", dropping "EEEE, "
    // and then "d, " leaves "MMMM y".
    void patternWithoutFields_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("result");
        const QString title = QStringLiteral("dDEFQwW");
        QTest::newRow("English full date") << "EEEE, MMMM d, y" << title << "MMMM y";
        QTest::newRow("German full date") << "EEEE, d. MMMM y" << title << "MMMM y";
        QTest::newRow("Chinese full date") << "y\u5e74M\u6708d\u65e5EEEE" << title << "y\u5e74M\u6708";
        // c is not among the letters given, so the standalone weekday stays while "d. " goes.
        QTest::newRow("standalone weekday is no field") << "cccc d. MMMM y" << title << "cccc MMMM y";
        // Quoted text goes with one space on each side.
        QTest::newRow("quoted word") << "d 'de' MMMM"
                                     << ""
                                     << "dMMMM";
        QTest::newRow("two quoted words") << "EEEE, d 'de' MMMM 'de' y" << title << "MMMMy";
        QTest::newRow("quoted at the start") << "'Week' w"
                                             << ""
                                             << "w";
        // An unterminated quote is removed through to the end of the pattern, together with the
        // space before it.
        QTest::newRow("no closing quote") << "d MMMM 'de"
                                          << ""
                                          << "d MMMM";
        QTest::newRow("only space after the quote") << "MMMM 'x' "
                                                    << ""
                                                    << "MMMM";
        // A doubled quote, which is an escaped apostrophe, is removed like any other quoted text.
        QTest::newRow("empty quote") << "h''mm"
                                     << ""
                                     << "hmm";
        QTest::newRow("quote with punctuation after") << "d MMMM y 'g'." << title << "MMMM y";
        // Only the first run of a letter goes.
        QTest::newRow("later run stays") << "d MMMM, d"
                                         << "d"
                                         << "MMMM, d";
        QTest::newRow("letter at the start") << "EEEE MMMM"
                                             << "E"
                                             << "MMMM";
        // Trailing punctuation is trimmed even when no letter was removed.
        QTest::newRow("absent letter still trims") << "MMMM y."
                                                   << "d"
                                                   << "MMMM y";
        // Separators before the field stay.
        QTest::newRow("time fields") << "h:mm:ss a"
                                     << "s"
                                     << "h:mm:a";
    }
    void patternWithoutFields()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, fields);
        QTEST(DateFormatter::patternWithoutFields(pattern, fields), "result");
    }

    // Every row formats 2015-02-14 23:30 UTC. In Berlin, UTC+1 in February, that is 00:30 on
    // Sunday the 15th.
    void styles_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("dateStyle");
        QTest::addColumn<int>("timeStyle");
        QTest::addColumn<QString>("text");
        // 23:30 UTC is already the next day in Berlin, the system zone.
        QTest::newRow("en full date") << "en_US" << int(Style::Full) << int(Style::None) << "Sunday, February 15, 2015";
        QTest::newRow("en short date") << "en_US" << int(Style::Short) << int(Style::None) << "2/15/15";
        // The en_US short time puts the narrow no-break space U+202F before AM.
        QTest::newRow("en short time") << "en_US" << int(Style::None) << int(Style::Short) << "12:30\u202fAM";
        QTest::newRow("de full date") << "de_DE" << int(Style::Full) << int(Style::None) << "Sonntag, 15. Februar 2015";
        QTest::newRow("de short time") << "de_DE" << int(Style::None) << int(Style::Short) << "00:30";
        // With both styles None the formatter produces an empty string.
        QTest::newRow("no styles") << "en_US" << int(Style::None) << int(Style::None) << "";
    }
    // The styles travel as int in the data table and are cast back to Style here.
    void styles()
    {
        QFETCH(QString, locale);
        QFETCH(int, dateStyle);
        QFETCH(int, timeStyle);
        QLocale::setDefault(QLocale(locale));
        const DateFormatter formatter = DateFormatter::dateFormatterWithCalendarDateStyleTimeStyle(
            std::nullopt, Style(dateStyle), Style(timeStyle));
        QTEST(formatter.stringFromDate(QDateTime(QDate(2015, 2, 14), QTime(23, 30), QTimeZone::utc())), "text");
    }

    // A formatter built from styles rebuilds its pattern when its locale or zone changes. The Long
    // date turns German after setLocale. Kiritimati, UTC+14, moves 12:00 UTC onto the 15th.
    void changesRenewOnlyStyledPatterns()
    {
        const QDateTime date(QDate(2015, 2, 14), QTime(12, 0), QTimeZone::utc());
        DateFormatter styled = DateFormatter::dateFormatterWithCalendarDateStyleTimeStyle(
            Calendar::nonLeakyCurrentCalendar(), Style::Long, Style::None);
        QCOMPARE(styled.stringFromDate(date), QStringLiteral("February 14, 2015"));
        styled.setLocale(QLocale(QStringLiteral("de_DE")));
        QCOMPARE(styled.stringFromDate(date), QStringLiteral("14. Februar 2015"));
        styled.setTimeZone(QTimeZone("Pacific/Kiritimati"));
        QCOMPARE(styled.stringFromDate(date), QStringLiteral("15. Februar 2015"));

        DateFormatter patterned = styled;
        // Once setDateFormat sets an explicit pattern, a later setLocale keeps "MMMM" and changes
        // only the language of the month name.
        patterned.setDateFormat(QStringLiteral("MMMM"));
        patterned.setLocale(QLocale(QStringLiteral("en_US")));
        QCOMPARE(patterned.stringFromDate(date), QStringLiteral("February"));
        // The copy is independent of the original.
        QCOMPARE(styled.stringFromDate(date), QStringLiteral("15. Februar 2015"));
        // An invalid QDateTime formats as an empty string.
        QCOMPARE(patterned.stringFromDate(QDateTime()), QString());
    }

    void iso8601Formatters_data()
    {
        QTest::addColumn<bool>("includeTime");
        QTest::addColumn<bool>("useGMT");
        QTest::addColumn<QString>("text");
        QTest::newRow("date") << false << false << "20160101";
        // In date-only mode useGMT has no effect: both date rows give the Berlin day, 1 January
        // 2016, with no Z.
        QTest::newRow("date, GMT asked") << false << true << "20160101";
        QTest::newRow("local time") << true << false << "20160101T005959";
        QTest::newRow("GMT time") << true << true << "20151231T235959Z";
    }
    void iso8601Formatters()
    {
        QFETCH(bool, includeTime);
        QFETCH(bool, useGMT);
        QFETCH(QString, text);
        const QDateTime date(QDate(2015, 12, 31), QTime(23, 59, 59), QTimeZone::utc());
        const DateFormatter formatter = DateFormatter::ISO8601BasicDateFormatterWithCalendarIncludeTimeUseGMT(
            *Calendar::calendarWithCalendarIdentifier(Calendar::Gregorian), includeTime, useGMT);
        QCOMPARE(formatter.stringFromDate(date), text);
        // Only formatters that include the time can round-trip. Parsing their output must give
        // back the same instant, and the local form is read back in Berlin.
        if (includeTime)
            QCOMPARE(formatter.dateFromString(text), std::optional(date));
    }

    // A default formatter reads zone-less text in the system zone, so 10:30 in Berlin winter is
    // 09:30 UTC. It rejects trailing text, the out-of-range month 13 and an empty string instead
    // of adjusting them.
    void parsingIsStrict()
    {
        DateFormatter formatter;
        formatter.setDateFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
        QCOMPARE(formatter.dateFromString(QStringLiteral("2015-12-31 10:30")),
            std::optional(QDateTime(QDate(2015, 12, 31), QTime(9, 30), QTimeZone::utc())));
        QCOMPARE(formatter.dateFromString(QStringLiteral("2015-12-31 10:30 and more")), std::nullopt);
        QCOMPARE(formatter.dateFromString(QStringLiteral("2015-13-31 10:30")), std::nullopt);
        QCOMPARE(formatter.dateFromString(QString()), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(tst_DateFormatter)
#include "tst_DateFormatter.moc"

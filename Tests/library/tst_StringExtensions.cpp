// SPDX-License-Identifier: MIT
#include "library/StringExtensions.h"

#include <QSignalSpy>
#include <QTest>

using namespace StringExtensions;

using StringEdit = std::function<void(QString &)>;
// Registering the std::function alias lets a data column hold an edit function that QFETCH can
// read back.
Q_DECLARE_METATYPE(StringEdit)

class tst_StringExtensions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void characterHelpers()
    {
        // ellipse() is a single character, U+2026, not three dots.
        QCOMPARE(ellipse(), QString(QChar(0x2026)));
        // A single quote character still yields a string of length one.
        QCOMPARE(stringWithCharacter(u'\'').size(), 1);
        // A lone surrogate unit stays one unit.
        QCOMPARE(stringWithCharacter(char16_t(0xD83D)).at(0).unicode(), 0xD83D);

        QString text = QStringLiteral("ab");
        deleteLastCharacter(text);
        QCOMPARE(text, QStringLiteral("a"));
        // The second call acts on an empty string and must leave it empty rather than fail.
        deleteLastCharacter(text);
        deleteLastCharacter(text);
        QCOMPARE(text, QString());
        // Units, not user-perceived characters: half of a surrogate pair goes.
        text = QStringLiteral("x\U0001F600");
        deleteLastCharacter(text);
        // "x" followed by the emoji is three UTF-16 units. One delete leaves two: "x" and the
        // emoji's high surrogate.
        QCOMPARE(text.size(), 2);
    }

    void edits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<StringEdit>("edit");
        QTest::addColumn<QString>("result");
        // Each row applies its edit in place to the row's text and compares the text afterwards.
        QTest::newRow("append a unit") << "ab" << StringEdit([](QString &s) { appendCharacter(s, u'c'); }) << "abc";
        QTest::newRow("append a lone surrogate")
            << "" << StringEdit([](QString &s) { appendCharacter(s, char16_t(0xD83D)); }) << QString(QChar(0xD83D));
        // appendCharacters takes a count, so only the first two units of "bcd" are appended.
        QTest::newRow("append units") << "a" << StringEdit([](QString &s) { appendCharacters(s, u"bcd", 2); }) << "abc";
        QTest::newRow("delete at an index")
            << "abc" << StringEdit([](QString &s) { deleteCharacterAtIndex(s, 1); }) << "ac";
        // Units, not user-perceived characters: the low half of the pair stays.
        QTest::newRow("delete half of a pair")
            << "\U0001F600" << StringEdit([](QString &s) { deleteCharacterAtIndex(s, 0); }) << QString(QChar(0xDE00));
        // Backslash, single quote, double quote, newline, tab and carriage return each get a
        // backslash in front. The control characters themselves stay; they are not turned into
        // letters such as "n".
        QTest::newRow("escape each special")
            << "a\\b'c\"d\ne\tf\rg" << StringEdit(escapeForSQL) << "a\\\\b\\'c\\\"d\\\ne\\\tf\\\rg";
        // The backslashes are escaped first, so those put before the others are not doubled.
        QTest::newRow("escape a backslash before a quote") << "\\'" << StringEdit(escapeForSQL) << "\\\\\\'";
        QTest::newRow("escape nothing") << "plain" << StringEdit(escapeForSQL) << "plain";
    }
    void edits()
    {
        QFETCH(QString, text);
        QFETCH(StringEdit, edit);
        edit(text);
        QTEST(text, "result");
    }

    void pascalStrings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<std::optional<QString>>("text");
        // The encodings are stored as ints in the data column and cast back to
        // QStringConverter::Encoding in pascalStrings.
        const int utf8 = QStringConverter::Utf8;
        const int latin1 = QStringConverter::Latin1;
        // The first byte is the length. Only that many following bytes are decoded; anything after
        // them is ignored.
        QTest::newRow("text") << QByteArray("\x05hello") << latin1 << std::optional<QString>("hello");
        QTest::newRow("bytes past the length") << QByteArray("\x02hello") << latin1 << std::optional<QString>("he");
        // A lone zero length byte gives an empty string that is present, not nullopt.
        QTest::newRow("empty") << QByteArray(1, '\0') << utf8 << std::optional<QString>("");
        QTest::newRow("UTF-8") << QByteArray("\x02\xc3\xa9") << utf8 << std::optional<QString>("\u00e9");
        // The same two bytes decode to one character as UTF-8 and to two as Latin-1.
        QTest::newRow("Latin-1") << QByteArray("\x02\xc3\xa9") << latin1 << std::optional<QString>("\u00c3\u00a9");
        // A length byte of 0xff allows 255 bytes, the most one length byte can count.
        QTest::newRow("longest") << QByteArray(1, '\xff') + QByteArray(255, 'x') << latin1
                                 << std::optional<QString>(QString(255, u'x'));
        // Invalid UTF-8, a length that ends inside a multi-byte character, fewer bytes than the
        // length promises, and a missing length byte all give nullopt.
        QTest::newRow("not UTF-8") << QByteArray("\x01\xff") << utf8 << std::optional<QString>();
        QTest::newRow("length cuts a character") << QByteArray("\x01\xc3\xa9") << utf8 << std::optional<QString>();
        QTest::newRow("shorter than its length") << QByteArray("\x05hi") << latin1 << std::optional<QString>();
        QTest::newRow("no length") << QByteArray() << latin1 << std::optional<QString>();
    }
    void pascalStrings()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, encoding);
        QTEST(stringWithPascalString(bytes, QStringConverter::Encoding(encoding)), "text");
    }

    void replaceOccurrences_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<int>("sensitivity");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("count");
        // The return value is the number of replacements, and the text is edited in place.
        QTest::newRow("several") << "a-b-c"
                                 << "-"
                                 << "+" << int(Qt::CaseSensitive) << "a+b+c" << 2;
        // Matching resumes after each replaced match, so "aa" in "aaa" is found once, at the
        // start, leaving "ba".
        QTest::newRow("overlapping counted once") << "aaa"
                                                  << "aa"
                                                  << "b" << int(Qt::CaseSensitive) << "ba" << 1;
        // Inserted text is not searched again, so a replacement that contains the target does not
        // loop: "ab" becomes "aab".
        QTest::newRow("replacement holds target") << "ab"
                                                  << "a"
                                                  << "aa" << int(Qt::CaseSensitive) << "aab" << 1;
        QTest::newRow("none") << "abc"
                              << "x"
                              << "y" << int(Qt::CaseSensitive) << "abc" << 0;
        // An empty target replaces nothing and reports 0.
        QTest::newRow("empty target") << "abc"
                                      << ""
                                      << "y" << int(Qt::CaseSensitive) << "abc" << 0;
        QTest::newRow("case insensitive") << "Aa"
                                          << "a"
                                          << "b" << int(Qt::CaseInsensitive) << "bb" << 2;
    }
    void replaceOccurrences()
    {
        QFETCH(QString, text);
        QFETCH(QString, target);
        QFETCH(QString, replacement);
        QFETCH(int, sensitivity);
        QFETCH(int, count);
        // The sensitivity travels as an int in the data table and is cast back to
        // Qt::CaseSensitivity here.
        QCOMPARE(replaceOccurrencesOfString(text, target, replacement, Qt::CaseSensitivity(sensitivity)), count);
        QTEST(text, "result");
    }

    void beginsWith()
    {
        // An empty prefix matches any text, even an empty one. Matching is case-sensitive unless
        // told otherwise, and a prefix longer than the text never matches.
        QVERIFY(stringBeginsWithString(QStringLiteral("abc"), QString()));
        QVERIFY(stringBeginsWithString(QString(), QString()));
        QVERIFY(stringBeginsWithString(QStringLiteral("abc"), QStringLiteral("ab")));
        QVERIFY(!stringBeginsWithString(QStringLiteral("abc"), QStringLiteral("AB")));
        QVERIFY(stringBeginsWithString(QStringLiteral("abc"), QStringLiteral("AB"), Qt::CaseInsensitive));
        QVERIFY(!stringBeginsWithString(QStringLiteral("a"), QStringLiteral("ab")));
    }

    void leadingInteger_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value");
        QTest::newRow("digits") << "2015" << qint64(2015);
        // Reading stops at the first non-digit, so the later "3" is ignored.
        QTest::newRow("stops at non-digit") << "12ab3" << qint64(12);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("no digits") << "W" << qint64(0);
        // Leading spaces and a sign are accepted, and the leading zero adds nothing: "  -07" gives
        // -7.
        QTest::newRow("sign and space") << "  -07" << qint64(-7);
        // Overflow clamps to the qint64 limits in both directions instead of wrapping or giving 0.
        QTest::newRow("saturates") << "99999999999999999999" << std::numeric_limits<qint64>::max();
        QTest::newRow("saturates negative") << "-99999999999999999999" << std::numeric_limits<qint64>::min();
    }
    void leadingInteger()
    {
        QFETCH(QString, text);
        QTEST(StringExtensions::leadingInteger(text), "value");
    }

    // The arguments are put in once, in order: what they hold is never read as a placeholder, and
    // conversions beyond them stay as they are.
    void fillFormat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("text");
        // The first %@ receives a literal "%@", which is not filled again, so the second %@ takes
        // "2.0".
        QTest::newRow("marks in an argument") << "%@ %@ is out." << QStringList { "%@", "2.0" } << "%@ 2.0 is out.";
        // With a single argument, the second %@ stays as written, and the "%1" inside the argument
        // is not treated as a placeholder.
        QTest::newRow("argument missing") << "%@ and %@" << QStringList { "%1" } << "%1 and %@";
        QTest::newRow("counts and percent signs")
            << "%ld of %@ (100%%)" << QStringList { "3", "Trips" } << "3 of Trips (100%)";
        QTest::newRow("no mark") << "Moving" << QStringList { "Trips" } << "Moving";
    }
    void fillFormat()
    {
        QFETCH(QString, format);
        QFETCH(QStringList, arguments);
        QTEST(StringExtensions::fillFormat(format, arguments), "text");
    }

    // A text and two counts in one pass, the counts written as the user's locale writes them: the
    // name keeps the marks typed into it, and a translation may use any integer conversion.
    void fillFormatWithCounts_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        // The question has one %@ and two %ld, filled from the name, 3 and 12345.
        const QString question
            = QStringLiteral("Delete the journal '%@' containing %ld subjournal(s) and %ld entry(s)?");
        QTest::newRow("English") << "en_US" << question << "Trips"
                                 << "Delete the journal 'Trips' containing 3 subjournal(s) and 12,345 entry(s)?";
        // The German locale groups thousands with a dot, so 12345 appears as 12.345.
        QTest::newRow("German") << "de_DE" << question << "Trips"
                                << "Delete the journal 'Trips' containing 3 subjournal(s) and 12.345 entry(s)?";
        QTest::newRow("marks in the name")
            << "en_US" << question << "100% %ld %@"
            << "Delete the journal '100% %ld %@' containing 3 subjournal(s) and 12,345 entry(s)?";
        // %d and %lu take the counts just as %ld does.
        QTest::newRow("other conversions and a percent sign") << "en_US"
                                                              << "%@: %d of %lu (100%%)"
                                                              << "Trips"
                                                              << "Trips: 3 of 12,345 (100%)";
        // The third count conversion has no value left and stays as "%ld".
        QTest::newRow("more conversions than values") << "en_US"
                                                      << "%@ %ld %ld %ld"
                                                      << "Trips"
                                                      << "Trips 3 12,345 %ld";
    }
    void fillFormatWithCounts()
    {
        QFETCH(QString, locale);
        QFETCH(QString, format);
        QFETCH(QString, name);
        // The default locale is saved before the change and restored before QTEST, because QTEST
        // returns on failure and would otherwise leave the row's locale in force for later tests.
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        // The argument list mixes a text, an int and a qint64 in one call.
        const QString text = StringExtensions::fillFormat(format, { name, 3, qint64(12345) });
        QLocale::setDefault(before);
        QTEST(text, "text");
    }

    void fileSystemRepresentation()
    {
        // The test expects the bytes to be decoded as UTF-8, so "\xc3\xa9" becomes é.
        QCOMPARE(stringWithFileSystemRepresentation("/tmp/caf\xc3\xa9"), QStringLiteral("/tmp/caf\u00e9"));
        // A null pointer gives an empty QString.
        QCOMPARE(stringWithFileSystemRepresentation(nullptr), QString());
    }
};

QTEST_GUILESS_MAIN(tst_StringExtensions)
#include "tst_StringExtensions.moc"

// SPDX-License-Identifier: MIT
#include "platform/LocalizedStrings.h"

#include <QSignalSpy>
#include <QTest>

// Checks localizedString lookups against JSON tables written into a temporary directory.
class tst_LocalizedStrings : public QObject
{
    Q_OBJECT
private:
    // The temporary directory is removed when the test object is destroyed, and it holds one
    // subdirectory per language.
    QTemporaryDir m_dir;

    // Writes the table as <language>/<table>.json under the temporary directory, creating the
    // language directory first.
    void writeTable(const QString &language, const QString &table, const QByteArray &json)
    {
        QDir().mkpath(m_dir.filePath(language));
        QFile file(m_dir.filePath(language + "/" + table + ".json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

private Q_SLOTS:
    // Runs once before all tests: de has one string and one non-string value, de_AT has only the
    // trash key, and fr is not valid JSON.
    void initTestCase()
    {
        writeTable("de", "Model", R"({"default-folder.unfiled": "Unsortiert", "bad": 3})");
        writeTable("de_AT", "Model", R"({"default-folder.trash": "Mistkübel"})");
        writeTable("fr", "Model", "not json");
        LocalizedStrings::setTableDirectory(m_dir.path());
    }

    // Resets the default locale after every row, so one row's locale cannot carry into the next
    // test.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void lookup_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("defaultText");
        QTest::addColumn<QString>("expected");

        QTest::newRow("no translation") << "en_US"
                                        << "Model"
                                        << "default-folder.unfiled"
                                        << "Unfiled"
                                        << "Unfiled";
        QTest::newRow("translated") << "de_DE"
                                    << "Model"
                                    << "default-folder.unfiled"
                                    << "Unfiled"
                                    << "Unsortiert";
        // For de_AT the regional table is consulted first, and the next row shows that a key
        // missing there comes from de.
        QTest::newRow("regional table first") << "de_AT"
                                              << "Model"
                                              << "default-folder.trash"
                                              << "Trash"
                                              << "Mistkübel";
        QTest::newRow("falls back to the base language") << "de_AT"
                                                         << "Model"
                                                         << "default-folder.unfiled"
                                                         << "Unfiled"
                                                         << "Unsortiert";
        QTest::newRow("key missing") << "de_DE"
                                     << "Model"
                                     << "other"
                                     << "Other"
                                     << "Other";
        // A value that is not a string falls back to the default text.
        QTest::newRow("value not text") << "de_DE"
                                        << "Model"
                                        << "bad"
                                        << "Bad"
                                        << "Bad";
        QTest::newRow("table missing") << "de_DE"
                                       << "Viewer"
                                       << "default-folder.unfiled"
                                       << "Unfiled"
                                       << "Unfiled";
        // A table that does not parse falls back to the default text, just as a missing table
        // does.
        QTest::newRow("broken table") << "fr_FR"
                                      << "Model"
                                      << "default-folder.unfiled"
                                      << "Unfiled"
                                      << "Unfiled";
        // With an empty default text, the key itself is returned.
        QTest::newRow("English key") << "en_US"
                                     << "Updates"
                                     << "Check Now"
                                     << ""
                                     << "Check Now";
    }

    void lookup()
    {
        QFETCH(QString, locale);
        QFETCH(QString, table);
        QFETCH(QString, key);
        QFETCH(QString, defaultText);
        QFETCH(QString, expected);
        // The lookup follows the default QLocale, so the locale is set before the call.
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(localizedString(table, key, defaultText), expected);
    }
};

QTEST_GUILESS_MAIN(tst_LocalizedStrings)
#include "tst_LocalizedStrings.moc"

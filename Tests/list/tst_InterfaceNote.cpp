// SPDX-License-Identifier: MIT
#include "list/InterfaceNote.h"
#include "platform/GlobPattern.h"
#include "platform/TextFolding.h"
#include "store/Note.h"

#include <QTest>

namespace {

// Builds a note in which only the two texts vary. The identifiers are fixed because no test here
// reads them.
Note noteWith(const QString &summary, const QString &searchable)
{
    Note note;
    note.identifier = QStringLiteral("Note-1");
    note.folderIdentifier = QStringLiteral("Folder-1");
    note.summary = summary;
    note.searchable = searchable;
    return note;
}

// Records, in order, each key that an observed object announces, so a test can count the
// announcements and see which key changed.
class KeyRecorder : public KeyValueObserver
{
public:
    void observedValueDidChange(KeyValueObject *, const QString &key) override { keys << key; }
    QStringList keys;
};

}

class tst_InterfaceNote : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The summary reads back as the shown part of what was given, whether it lies in the search text
    // or not, and the search text as its fold, which searches test.
    void textsReadBack_data()
    {
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("searchable");
        // Each repeat is 32 characters, so 40 repeats give 1280, and left(1024) below is a real
        // prefix that is shorter than the whole text.
        const QString body = QStringLiteral("Caf\u00e9 by the RIVER, na\u00efve light. ").repeated(40);
        QTest::newRow("start of the text") << body.left(1024) << body;
        // The leading blank lines mean the summary is not a plain prefix of the search text.
        QTest::newRow("after blank lines") << body.left(300) << QStringLiteral("\n \n\t") + body;
        QTest::newRow("not in the text") << QStringLiteral("A title of its own") << body;
        QTest::newRow("no search text") << QStringLiteral("Only a summary") << QString();
        QTest::newRow("empty") << QString() << QString();
        // A lone surrogate checks that the row folds and matches malformed text exactly as a
        // direct fold does.
        QTest::newRow("a lone surrogate") << QStringLiteral("x") << QStringLiteral("x ") + QChar(0xD800) + QStringLiteral(" Caf\u00e9");
        // The long run of spaces checks that "*end*" still finds words far past the start.
        QTest::newRow("a long run of spaces")
            << QStringLiteral("Word") << QStringLiteral("Word") + QString(70000, QLatin1Char(' ')) + QStringLiteral("End");
    }
    void textsReadBack()
    {
        QFETCH(QString, summary);
        QFETCH(QString, searchable);
        const InterfaceNote row(noteWith(summary, searchable));
        // The expected summary is cut to shownSummaryCharacters, so the check holds whatever that
        // limit is.
        QCOMPARE(row.summary(), summary.left(InterfaceNote::shownSummaryCharacters));
        // fold returns UTF-8 bytes, so the row's text must equal them decoded.
        QCOMPARE(row.searchable(), QString::fromUtf8(TextFolding::fold(searchable)));
        // Each pattern must give the same answer through the row as against the fold itself. With
        // empty text, the row must still give a value rather than nullopt.
        for (const char *pattern : { "*cafe*", "*river*", "*naive l*", "*caf?*", "*end*", "*\xef\xbf\xbd*" }) {
            const GlobPattern glob(pattern);
            QCOMPARE(row.foldedValueMatches(InterfaceNote::Keys::searchable, glob),
                std::optional(glob.matches(TextFolding::fold(searchable))));
        }
    }

    // Either text changes alone, and only its own key is announced.
    void settersChangeOneText()
    {
        const QString text = QStringLiteral("Morning walk along the river. The light was soft.");
        InterfaceNote row(noteWith(text, text));
        KeyRecorder recorder;
        // The recorder lives on the stack, so it is removed again before the test returns.
        row.addObserver(&recorder);

        row.setSearchable(QStringLiteral("Evening by the SEA"));
        QCOMPARE(recorder.keys, QStringList { InterfaceNote::Keys::searchable });
        QCOMPARE(row.summary(), text);
        // The setter stores the fold, so "SEA" reads back lowercase, while the summary keeps the
        // text as given.
        QCOMPARE(row.searchable(), QStringLiteral("evening by the sea"));

        row.setSummary(QStringLiteral("Evening"));
        QCOMPARE(recorder.keys.size(), 2);
        QCOMPARE(recorder.keys.last(), QStringLiteral("summary"));
        QCOMPARE(row.summary(), QStringLiteral("Evening"));
        QCOMPARE(row.searchable(), QStringLiteral("evening by the sea"));

        // Setting the same values again announces nothing, so the count stays at two.
        row.setSummary(QStringLiteral("Evening"));
        row.setSearchable(QStringLiteral("Evening by the SEA"));
        QCOMPARE(recorder.keys.size(), 2);
        row.removeObserver(&recorder);
    }
};

QTEST_GUILESS_MAIN(tst_InterfaceNote)
#include "tst_InterfaceNote.moc"

// SPDX-License-Identifier: MIT
#include "shared/WindowIdentifiers.h"

#include "store/IdentifierPrefixes.h"

#include <QSignalSpy>
#include <QTest>

class tst_WindowIdentifiers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void newIdentifiersAreUnique()
    {
        // An upper-case 8-4-4-4-12 UUID without braces, 36 characters in all.
        const QRegularExpression upperUuid(
            QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
        const QString first = newViewerWindowIdentifier();
        const QString second = newViewerWindowIdentifier();
        QVERIFY(first != second);
        // The viewer prefix takes 13 characters, so sliced(13) leaves exactly the 36-character
        // UUID. "NewNoteWindow:" takes 14, hence sliced(14) below.
        QCOMPARE(first.size(), 13 + 36);
        QVERIFY(first.startsWith(UIIdentifierPrefixes::ViewerWindow));
        QVERIFY(upperUuid.match(first.sliced(13)).hasMatch());
        const QString newNote = newNoteWindowIdentifier();
        QVERIFY(newNote.startsWith(QStringLiteral("NewNoteWindow:")));
        QVERIFY(upperUuid.match(newNote.sliced(14)).hasMatch());
        QCOMPARE(preferencesWindowIdentifier(), QStringLiteral("PreferencesWindow:"));
    }

    void noteIdentifiers_data()
    {
        QTest::addColumn<QString>("windowIdentifier");
        QTest::addColumn<QString>("noteIdentifier");
        // A real note identifier, built with the note prefix, so the round trip through the window
        // identifier can be checked.
        const QString note = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::note());
        QTest::newRow("entry window") << noteWindowIdentifier(note) << note;
        // A window identifier made only of the note prefix gives an empty note identifier.
        QTest::newRow("prefix alone") << "NoteWindow:"
                                      << "";
        // Every occurrence of the prefix is removed, not only the first:
        // "NoteWindow:Note-1NoteWindow:2" gives "Note-12".
        QTest::newRow("prefix twice") << "NoteWindow:Note-1NoteWindow:2"
                                      << "Note-12";
        QTest::newRow("empty entry") << noteWindowIdentifier(QString()) << "";
        QTest::newRow("viewer window") << newViewerWindowIdentifier() << "";
        QTest::newRow("new entry window") << newNoteWindowIdentifier() << "";
        QTest::newRow("preferences window") << preferencesWindowIdentifier() << "";
        // Matching is case-sensitive, and in the next row the prefix must stand at the very start.
        QTest::newRow("other letter case") << "notewindow:" + note << "";
        QTest::newRow("prefix not at the start") << "xNoteWindow:" + note << "";
    }
    void noteIdentifiers()
    {
        QFETCH(QString, windowIdentifier);
        QTEST(noteIdentifierFromWindowIdentifier(windowIdentifier), "noteIdentifier");
    }

    void noPrefixBeginsAnother()
    {
        // If one prefix began another, a startsWith test would take one window kind for the other,
        // so every ordered pair is checked.
        const QStringList prefixes { UIIdentifierPrefixes::ViewerWindow, UIIdentifierPrefixes::NoteWindow,
            UIIdentifierPrefixes::NewNoteWindow, UIIdentifierPrefixes::PreferencesWindow };
        for (const QString &a : prefixes) {
            for (const QString &b : prefixes)
                QVERIFY(a == b || !b.startsWith(a));
        }
        QCOMPARE(noteWindowIdentifier(QString()), QStringLiteral("NoteWindow:"));
    }

    void sizes_data()
    {
        QTest::addColumn<QSizeF>("visibleFrame");
        QTest::addColumn<QSizeF>("viewer");
        QTest::addColumn<QSizeF>("note");
        // The viewer is 0.75 of the frame (1440 × 0.75 = 1080) with a floor of 800 × 500. The note
        // is 0.3 of the frame with a floor of 500 × 300: 0.3 × 1440 = 432, below 500. The large
        // screen gives 0.3 × 2560 = 768 and 0.3 × 1417 = 425.1.
        QTest::newRow("laptop") << QSizeF(1440, 877) << QSizeF(1080, 657.75) << QSizeF(500, 300);
        QTest::newRow("large") << QSizeF(2560, 1417) << QSizeF(1920, 1062.75) << QSizeF(768, 425.1);
        QTest::newRow("minimums") << QSizeF(1024, 640) << QSizeF(800, 500) << QSizeF(500, 300);
        QTest::newRow("smaller than the minimums") << QSizeF(640, 480) << QSizeF(800, 500) << QSizeF(500, 300);
        // An empty size falls back to the minimums, as the too-small frame does.
        QTest::newRow("no screen") << QSizeF() << QSizeF(800, 500) << QSizeF(500, 300);
    }
    void sizes()
    {
        QFETCH(QSizeF, visibleFrame);
        QTEST(defaultViewerWindowSize(visibleFrame), "viewer");
        QTEST(defaultNoteWindowSize(visibleFrame), "note");
    }

    void sizesFollowTheMainScreen()
    {
        // The overloads without an argument use the primary screen's available geometry; the test
        // needs a screen to compare against.
        const QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        const QSizeF available = screen->availableGeometry().size();
        QCOMPARE(defaultViewerWindowSize(), defaultViewerWindowSize(available));
        QCOMPARE(defaultNoteWindowSize(), defaultNoteWindowSize(available));
    }
};

// QTEST_MAIN creates a GUI application, which the screen test needs.
QTEST_MAIN(tst_WindowIdentifiers)
#include "tst_WindowIdentifiers.moc"

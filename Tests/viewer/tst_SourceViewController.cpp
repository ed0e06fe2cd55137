// SPDX-License-Identifier: MIT
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"
#include "platform/widgets/Alert.h"
#include "shared/StandardColors.h"
#include "shared/StartOfDay.h"
#include "shared/widgets/FadingScrollView.h"
#include "shared/widgets/TransparentScroller.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/JournalReads.h"
#include "store/NoteManager.h"
#include "store/SaveRequest.h"
#include "support/KeyboardFocus.h"
#include "support/ReadFailingNoteManager.h"
#include "support/SidebarFixture.h"
#include "viewer/MiniCalendarView.h"
#include "viewer/SourceOutlineModel.h"
#include "viewer/SourceOutlineView.h"
#include "viewer/SourceTableCellView.h"
#include "viewer/SourceViewController.h"
#include "viewer/SourceViewControllerDelegate.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QProxyStyle>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>

namespace {

// Identifiers of the three built-in rows, read once at namespace scope. They serve as keys into
// the outline model and as the expected values in the host's call log.
const QString All = HardcodedFolderIdentifiers::all();
const QString Unfiled = HardcodedFolderIdentifiers::unfiled();
const QString Trash = HardcodedFolderIdentifiers::trash();
using Read = TestSupport::ReadFailingRealmManager::Read;

// The viewer window's side, as a log of calls.
class Host : public SourceViewControllerDelegate
{
public:
    // Each delegate callback appends one string here, so a test can compare the whole sequence.
    // Order, repeats and absence all count: a callback that fires twice shows up twice.
    QStringList calls;
    // Calendar picks are kept apart from calls, so the selection log stays free of dates.
    QList<QDateTime> pickedDays;

    // Joins the identifiers with commas, so a one-journal selection logs as "select <id>"; that is
    // the exact string the tests build with "select " + id.
    void sourceViewControllerDidSelectFoldersWithIdentifiers(SourceViewController *, const QStringList &ids) override
    {
        calls << QStringLiteral("select ") + ids.join(QLatin1Char(','));
    }
    void sourceViewControllerDidDeselectAll(SourceViewController *) override { calls << QStringLiteral("deselect"); }
    void sourceViewControllerWillStartBulkDatabaseJob(SourceViewController *) override
    {
        calls << QStringLiteral("will");
    }
    void sourceViewControllerDidEndBulkDatabaseJob(SourceViewController *) override { calls << QStringLiteral("did"); }
    void sourceViewControllerExpandedItemStateInOutlineViewChanged(SourceViewController *) override
    {
        calls << QStringLiteral("expansion");
    }
    // Logs only the word "move"; the note and folder identifiers are dropped.
    void sourceViewControllerMoveNotesWithIdentifiersToFolderWithIdentifier(
        SourceViewController *, const QStringList &, const QString &) override
    {
        calls << QStringLiteral("move");
    }
    void sourceViewControllerSelectNoteWithDateAssigned(SourceViewController *, const QDateTime &date) override
    {
        pickedDays << date;
    }
};

// A store that can be told to refuse every save request, and to fail reads.
class RefusingStore : public TestSupport::ReadFailingNoteManager
{
public:
    // Starts false in each test because init builds a fresh store. A test sets it just before the
    // action whose save should fail.
    bool refuse = false;
    bool executeSaveRequest(SaveRequest &request) override
    {
        // When refuse is set, the && short-circuits, so the NoteManager implementation, called by
        // qualified name, never runs and false comes back. Otherwise the real save's result is
        // passed through.
        return !refuse && NoteManager::executeSaveRequest(request);
    }
};

}

// Scroll bars that fade in over the content, as overlay styles have them.
class TransientScrollBarStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    // Answering 1 for SH_ScrollBar_Transient makes the style report overlay scroll bars. Every
    // other hint goes to the wrapped style, so apart from that one answer it behaves like the
    // style it wraps.
    int styleHint(
        StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *answer) const override
    {
        if (hint == SH_ScrollBar_Transient)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }
};

// Private inheritance from SidebarFixture supplies the helpers used here unqualified: addFolder,
// addNote, execute, makeSidebar, openStore and closeStore, together with m_sidebar and m_store.
class tst_SourceViewController : public QObject, private TestSupport::SidebarFixture
{
    Q_OBJECT

    RefusingStore *m_refusing = nullptr;
    // This is the delegate handed to the fixture in init, so the sidebar under test reports to it.
    // Each init assigns it a fresh Host, which empties both logs.
    Host m_host;

    // Valid only after makeSidebar, since it dereferences m_sidebar.
    SourceOutlineModel *model() const { return m_sidebar->outlineModel(); }
    // Looks the row up each time it is called, so after a rename, move or sort the current index
    // is found and not a stale one.
    QModelIndex indexOf(const QString &identifier) const { return model()->indexOfFolder(identifier); }

    // The names of the children of a row, in order.
    QStringList names(const QModelIndex &parent = QModelIndex()) const
    {
        // Lists the display text of column 0. The default parent lists the top-level rows.
        QStringList list;
        for (int row = 0; row < model()->rowCount(parent); ++row)
            list << model()->index(row, 0, parent).data().toString();
        return list;
    }

    // Asks the view to open an editor on the row and returns the first QLineEdit found among the
    // view's descendants. A null result means no editor opened, which the tests read as "cannot be
    // renamed".
    QLineEdit *startEditing(const QString &identifier)
    {
        m_sidebar->outlineView()->edit(indexOf(identifier));
        return m_sidebar->outlineView()->findChild<QLineEdit *>();
    }

private Q_SLOTS:
    // Qt Test calls this before every test function. A failed QVERIFY here stops that test before
    // its body runs.
    void init()
    {
        m_host = Host();
        // Removing the stored text size lets each test start from the default size unless it sets
        // one itself.
        UserDefaults::standard().remove(UserDefaultsKeys::UITextSize);
        auto store = std::make_unique<RefusingStore>();
        // The raw pointer is taken before std::move, because after the move store is empty and
        // ownership lies with the fixture.
        m_refusing = store.get();
        QVERIFY(openStore(std::move(store), m_host));
    }

    void cleanup()
    {
        // Qt Test runs cleanup even after a failed test. Unfreezing the clock here means a test
        // that froze it cannot leave later tests with a stopped clock.
        Clock::shared().unfreeze();
        closeStore();
    }

    // Expected top-level order: All Journals and Unfiled first, then smart journals, then regular
    // ones by name ignoring case, and Trash last.
    void journalOrder()
    {
        addFolder(QStringLiteral("b"));
        addFolder(QStringLiteral("A"));
        addFolder(QStringLiteral("c"));
        // A parent of std::nullopt puts the journal at the top level; the third argument makes it
        // a smart journal.
        addFolder(QStringLiteral("<b>Smart</b>"), std::nullopt, FolderType::Smart);
        makeSidebar();
        // Shows that the markup in the smart journal's name is kept as plain text, and that "A",
        // "b", "c" sort without regard to case.
        QCOMPARE(names(), (QStringList { "All Journals", "Unfiled", "<b>Smart</b>", "A", "b", "c", "Trash" }));
        // The in-memory order and the store's agree, so a new journal lands where the store puts it.
        const QString b2 = addFolder(QStringLiteral("B"));
        QCOMPARE(names(), (QStringList { "All Journals", "Unfiled", "<b>Smart</b>", "A", "b", "B", "c", "Trash" }));
        // Worked position: All Journals 0, Unfiled 1, smart 2, A 3, b 4, B 5. An empty string and
        // std::nullopt both name the top level and give the same answer.
        QCOMPARE(model()->siblingIndexOfFolder(b2, QString()), 5);
        QCOMPARE(model()->siblingIndexOfFolder(b2, std::nullopt), 5);
        // An identifier the model does not hold gives -1.
        QCOMPARE(model()->siblingIndexOfFolder(QStringLiteral("nothing"), std::nullopt), -1);
        // Sorting by type first, then by name, is what puts the smart row ahead of the regular
        // ones whatever its name.
        QList<SortDescriptor> byName = m_sidebar->sortDescriptors();
        QCOMPARE(byName.size(), 2);
        QCOMPARE(byName.at(0).key, QStringLiteral("type"));
        QCOMPARE(byName.at(1).key, QStringLiteral("name"));
    }

    // Raw values 0, 1 and 2 map to Small, Medium and Large. Every other value, negative or too
    // large, maps to no size, written as -1 in the size column.
    void listSizeRawValues_data()
    {
        QTest::addColumn<qint64>("raw");
        QTest::addColumn<int>("size"); // -1: none
        QTest::newRow("0") << qint64(0) << int(ListSize::Small);
        QTest::newRow("1") << qint64(1) << int(ListSize::Medium);
        QTest::newRow("2") << qint64(2) << int(ListSize::Large);
        QTest::newRow("3") << qint64(3) << -1;
        QTest::newRow("-1") << qint64(-1) << -1;
        QTest::newRow("100") << qint64(100) << -1;
    }

    void listSizeRawValues()
    {
        QFETCH(qint64, raw);
        QFETCH(int, size);
        const std::optional<ListSize> made = listSizeFromRawValue(raw);
        // Comparing through int lets the absent case be checked against -1 in the same column.
        QCOMPARE(made ? int(*made) : -1, size);
        // The round trip back to the raw value is checked only for values that made a size.
        if (made)
            QCOMPARE(rawValue(*made), raw);
    }

    // Values out of range, negative values and a missing value all fall back to the medium size:
    // 24-pixel rows, MediumFolderCell and 18x18 artwork.
    void textSize_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("rowHeight");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("small") << QVariant(0) << 20 << QStringLiteral("SmallFolderCell") << QStringLiteral("14x14");
        QTest::newRow("medium") << QVariant(1) << 24 << QStringLiteral("MediumFolderCell") << QStringLiteral("18x18");
        QTest::newRow("large") << QVariant(2) << 32 << QStringLiteral("LargeFolderCell") << QStringLiteral("24x24");
        QTest::newRow("out of range") << QVariant(7) << 24 << QStringLiteral("MediumFolderCell")
                                      << QStringLiteral("18x18");
        QTest::newRow("negative") << QVariant(-1) << 24 << QStringLiteral("MediumFolderCell")
                                  << QStringLiteral("18x18");
        QTest::newRow("nothing stored") << QVariant() << 24 << QStringLiteral("MediumFolderCell")
                                        << QStringLiteral("18x18");
    }

    void textSize()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, rowHeight);
        QFETCH(QString, cell);
        QFETCH(QString, suffix);
        // Checks the Unfiled row's height, the cell identifier for the current list size, and the
        // icon names of the three built-in rows. Each icon name is formed as "Source", the row's
        // name and the size suffix, e.g. "SourceTrash14x14" when small.
        const auto check = [&](int height, const QString &cellIdentifier, const QString &iconSuffix) {
            QCOMPARE(m_sidebar->outlineView()->visualRect(indexOf(Unfiled)).height(), height);
            QCOMPARE(sidebarCellIdentifier(m_sidebar->listSize()), cellIdentifier);
            QCOMPARE(indexOf(Unfiled).data(SourceOutlineModel::IconNameRole).toString(), "SourceUnfiled" + iconSuffix);
            QCOMPARE(indexOf(Trash).data(SourceOutlineModel::IconNameRole).toString(), "SourceTrash" + iconSuffix);
            QCOMPARE(indexOf(All).data(SourceOutlineModel::IconNameRole).toString(), "SourceAll" + iconSuffix);
        };
        // Stored before makeSidebar, so the sidebar is built from this value.
        UserDefaults::standard().setValue(UserDefaultsKeys::UITextSize, stored);
        makeSidebar();
        check(rowHeight, cell, suffix);
        // A change of the setting takes effect at once, and every size has its artwork.
        UserDefaults::standard().setValue(UserDefaultsKeys::UITextSize, 2);
        // No new sidebar is built between changes: the existing one must follow the setting by
        // itself.
        check(32, QStringLiteral("LargeFolderCell"), QStringLiteral("24x24"));
        UserDefaults::standard().setValue(UserDefaultsKeys::UITextSize, 0);
        check(20, QStringLiteral("SmallFolderCell"), QStringLiteral("14x14"));
    }

    // Of the five kinds of row, only Unfiled and regular journals can be renamed.
    void renameRules_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("editable");
        QTest::newRow("All Journals") << int(FolderType::All) << false;
        QTest::newRow("Unfiled") << int(FolderType::Unfiled) << true;
        QTest::newRow("smart") << int(FolderType::Smart) << false;
        QTest::newRow("regular") << int(FolderType::Regular) << true;
        QTest::newRow("Trash") << int(FolderType::Trash) << false;
    }

    void renameRules()
    {
        QFETCH(int, type);
        QFETCH(bool, editable);
        const QString smart = addFolder(QStringLiteral("smart"), std::nullopt, FolderType::Smart);
        const QString regular = addFolder(QStringLiteral("regular"));
        makeSidebar();
        // The map is built after addFolder, so the smart and regular entries hold the identifiers
        // the store gave out.
        const QMap<int, QString> byType { { int(FolderType::All), All }, { int(FolderType::Unfiled), Unfiled },
            { int(FolderType::Smart), smart }, { int(FolderType::Regular), regular },
            { int(FolderType::Trash), Trash } };
        // A row counts as editable exactly when an editor opened on it.
        QCOMPARE(startEditing(byType.value(type)) != nullptr, editable);
    }

    // A name that is empty or only whitespace is rejected and beta stays. A name that sorts later
    // moves the row after gamma. A store that refuses the save also keeps beta. A change of letter
    // case alone still counts as a rename.
    void renameSaving_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("unchanged") << QStringLiteral("beta") << false << QStringLiteral("beta")
                                   << QStringList { "alpha", "beta", "gamma" };
        QTest::newRow("letter case") << QStringLiteral("Beta") << false << QStringLiteral("Beta")
                                     << QStringList { "alpha", "Beta", "gamma" };
        QTest::newRow("empty refused") << QStringLiteral("") << false << QStringLiteral("beta")
                                       << QStringList { "alpha", "beta", "gamma" };
        QTest::newRow("blank refused") << QStringLiteral(" \t ") << false << QStringLiteral("beta")
                                       << QStringList { "alpha", "beta", "gamma" };
        QTest::newRow("sorts elsewhere") << QStringLiteral("zeta") << false << QStringLiteral("zeta")
                                         << QStringList { "alpha", "gamma", "zeta" };
        QTest::newRow("refused by the store")
            << QStringLiteral("zeta") << true << QStringLiteral("beta") << QStringList { "alpha", "beta", "gamma" };
    }

    // Typing a name into the row saves it through the store; the row follows the store's answer.
    void renameSaving()
    {
        QFETCH(QString, typed);
        QFETCH(bool, refuse);
        QFETCH(QString, shown);
        QFETCH(QStringList, order);
        // Three siblings under one parent let a rename move beta between them. Giving beta a child
        // gives it an expanded state to keep.
        const QString parent = addFolder(QStringLiteral("parent"));
        addFolder(QStringLiteral("alpha"), parent);
        const QString beta = addFolder(QStringLiteral("beta"), parent);
        addFolder(QStringLiteral("gamma"), parent);
        addFolder(QStringLiteral("child"), beta);
        makeSidebar();
        m_sidebar->selectFolderWithIdentifier(beta);
        m_sidebar->outlineView()->expand(indexOf(beta));
        int updates = 0;
        // The lambda captures updates by reference, so the observer must be removed before the
        // function returns; that happens once the editor has closed.
        NotificationCenter::defaultCenter().addObserver(
            this, QStringLiteral("FolderUpdated"), [&](const Notification &) { ++updates; });

        // QPointer becomes null when the editor is destroyed, which is how QTRY_VERIFY below waits
        // for the edit to end.
        QPointer<QLineEdit> editor = startEditing(beta);
        QVERIFY(editor);
        editor->setText(typed);
        // Set after typing but before Return, so only the save made on commit is refused.
        m_refusing->refuse = refuse;
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!editor);
        NotificationCenter::defaultCenter().removeObserver(this);

        // One FolderUpdated when the stored name changed. None in the cases that leave beta:
        // unchanged, empty, blank or refused.
        QCOMPARE(updates, shown == QStringLiteral("beta") ? 0 : 1);
        QCOMPARE(indexOf(beta).data().toString(), shown);
        // The store and the row must agree, so a refused save must not leave a new name showing.
        QCOMPARE(m_store->journals().folder(beta)->name, shown);
        QCOMPARE(names(indexOf(parent)), order);
        // The row keeps its selection and its expanded state wherever it went.
        QCOMPARE(m_sidebar->selectedFolderIdentifier(), beta);
        QVERIFY(m_sidebar->outlineView()->isExpanded(indexOf(beta)));
    }

    // The name being renamed is readable: selected as the edit starts, it shows in colours that
    // differ from the field's own, and the field shows more than its background.
    void renameEditorReadable()
    {
        // The name is given mixed case so that selectedText can be checked against the whole
        // stored name.
        const QString journal = addFolder(QStringLiteral("Holidays"));
        makeSidebar();
        m_sidebar->selectFolderWithIdentifier(journal);
        QLineEdit *editor = startEditing(journal);
        QVERIFY(editor);
        // The whole name is selected as soon as the edit starts.
        QCOMPARE(editor->selectedText(), QStringLiteral("Holidays"));
        const QPalette palette = editor->palette();
        // Both the active and inactive groups are checked. The highlight is opaque and differs
        // from the field's base. The selected text differs from the highlight, and the plain text
        // differs from the base.
        for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
            const QColor highlight = palette.color(group, QPalette::Highlight);
            QCOMPARE(highlight.alpha(), 255);
            QVERIFY(highlight != palette.color(group, QPalette::Base));
            QVERIFY(palette.color(group, QPalette::HighlightedText) != highlight);
            QVERIFY(palette.color(group, QPalette::Text) != palette.color(group, QPalette::Base));
        }
        // The window must be exposed before grab gives the editor's painted pixels.
        QVERIFY(QTest::qWaitForWindowExposed(m_sidebar.get()));
        const QImage shot = editor->grab().toImage();
        // The base colour of the default colour group is the one compared against each pixel.
        const QRgb background = palette.color(QPalette::Base).rgb();
        int others = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x)
                others += shot.pixel(x, y) != background;
        }
        // More than a tenth of the pixels must differ from the base. For example, a 200x20 grab
        // has 4000 pixels and needs over 400. On failure the count is printed.
        QVERIFY2(others > shot.width() * shot.height() / 10, qPrintable(QString::number(others)));
        // Escape cancels the edit, so nothing is saved.
        QTest::keyClick(editor, Qt::Key_Escape);
    }

    // A journal renamed elsewhere shows its new name in every sidebar.
    void renameElsewhere()
    {
        const QString journal = addFolder(QStringLiteral("old"));
        makeSidebar();
        // A second controller on the same store. It lives on the stack and is destroyed when the
        // function returns.
        SourceViewController other(*m_store);
        QSignalSpy redrawn(other.outlineModel(), &QAbstractItemModel::dataChanged);
        // The rename goes straight through the store, not through either sidebar, yet both show
        // the new name.
        QVERIFY(execute([&](SaveRequest &r) { r.renameFolder(journal, QStringLiteral("new")); }));
        QCOMPARE(other.outlineModel()->indexOfFolder(journal).data().toString(), QStringLiteral("new"));
        QCOMPARE(indexOf(journal).data().toString(), QStringLiteral("new"));
        // Only one dataChanged comes, and its first argument, the top-left index, is the renamed
        // journal's row. So only that row is redrawn.
        QCOMPARE(redrawn.count(), 1);
        QCOMPARE(redrawn.first().first().value<QModelIndex>(), other.outlineModel()->indexOfFolder(journal));
    }

    void renameStartsFromTheKeyboardOrTheMouse_data()
    {
        QTest::addColumn<bool>("doubleClick");
        QTest::newRow("F2") << false;
        QTest::newRow("double-click") << true;
    }

    // F2 on the selected journal, or a double-click on its row, opens its name for renaming.
    void renameStartsFromTheKeyboardOrTheMouse()
    {
        QFETCH(bool, doubleClick);
        const QString journal = addFolder(QStringLiteral("Holidays"));
        makeSidebar();
        m_sidebar->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_sidebar.get()));
        // For the double-click, Unfiled is selected first, so the click itself must move the
        // selection to the journal. For F2 the journal is already selected, because F2 acts on the
        // selection.
        m_sidebar->selectFolderWithIdentifier(doubleClick ? Unfiled : journal);
        // F2 reaches the outline only while it has keyboard focus.
        m_sidebar->makeOutlineViewFirstResponder();
        SourceOutlineView *outline = m_sidebar->outlineView();
        if (doubleClick) {
            // Through the window, as the mouse delivers it: press, release, press and release again.
            const QPoint row
                = outline->viewport()->mapTo(m_sidebar.get(), outline->visualRect(indexOf(journal)).center());
            QTest::mouseDClick(m_sidebar->windowHandle(), Qt::LeftButton, {}, row);
        } else
            TestSupport::pressKey(Qt::Key_F2);
        // The editor may open after the event has been handled, so this polls until it appears.
        QTRY_VERIFY(outline->findChild<QLineEdit *>());
        QLineEdit *editor = outline->findChild<QLineEdit *>();
        QCOMPARE(editor->text(), QStringLiteral("Holidays"));
        QCOMPARE(m_sidebar->selectedFolderIdentifier(), journal);
        QTest::keyClick(editor, Qt::Key_Escape);
    }

    // A journal whose name cannot be read opens no field to rename it, and the user is told; a name
    // changed elsewhere that the sidebar could not read then opens as it is stored, never the old one.
    void renameOfANameThatCannotBeRead()
    {
        const QString journal = addFolder(QStringLiteral("Holidays"));
        int updates = 0;
        // Read by the observer below; it is true only around the rename made with execute.
        bool failTheSidebarsRead = false;
        // Heard before the sidebar, which then cannot read the change.
        NotificationCenter::defaultCenter().addObserver(
            this, QStringLiteral("FolderUpdated"), [&](const Notification &) {
                ++updates;
                if (failTheSidebarsRead)
                    m_store->failing->insert(Read::Folder);
            });
        // The guard removes the observer on every way out, including an early return from a failed
        // check. This matters because the lambda refers to locals.
        const auto stopObserving = qScopeGuard([this] { NotificationCenter::defaultCenter().removeObserver(this); });
        makeSidebar();
        m_sidebar->selectFolderWithIdentifier(journal);
        // From here every folder read fails, including the one the rename needs.
        m_store->failing->insert(Read::Folder);
        {
            // The script answers the alert with its first button, so no dialog waits for input. It
            // also records each alert shown: here exactly one, with the texts below.
            Alert::Script script;
            script.answer(Alert::FirstButton);
            QVERIFY(!startEditing(journal));
            QCOMPARE(script.records().size(), 1);
            QCOMPARE(
                script.records().first().messageText, QStringLiteral("The name of the journal could not be read."));
            QCOMPARE(script.records().first().informativeText,
                QStringLiteral("It cannot be renamed now. Nothing was changed; try again in a moment."));
        }
        // No rename reached the store, so no FolderUpdated was posted.
        QCOMPARE(updates, 0);
        m_store->failing->clear();

        // The store's rename succeeds, but the sidebar's read of it fails, so the row still reads
        // Holidays afterwards.
        failTheSidebarsRead = true;
        QVERIFY(execute([&](SaveRequest &r) { r.renameFolder(journal, QStringLiteral("Travels")); }));
        failTheSidebarsRead = false;
        m_store->failing->clear();
        QCOMPARE(indexOf(journal).data().toString(), QStringLiteral("Holidays"));
        // Opening the editor reads the name again from the store, so it shows Travels and the row
        // is brought up to date as well.
        QLineEdit *editor = startEditing(journal);
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("Travels"));
        QCOMPARE(indexOf(journal).data().toString(), QStringLiteral("Travels"));
        QTest::keyClick(editor, Qt::Key_Escape);
    }

    // Journal c sits two levels deep, under b under a, so selecting it must expand both ancestors
    // first.
    void selectByIdentifier()
    {
        const QString a = addFolder(QStringLiteral("a"));
        const QString b = addFolder(QStringLiteral("b"), a);
        const QString c = addFolder(QStringLiteral("c"), b);
        makeSidebar();
        QVERIFY(!m_sidebar->outlineView()->isExpanded(indexOf(a)));
        m_sidebar->selectFolderWithIdentifier(c);
        QVERIFY(m_sidebar->outlineView()->isExpanded(indexOf(a)));
        QVERIFY(m_sidebar->outlineView()->isExpanded(indexOf(b)));
        QCOMPARE(m_sidebar->selectedFolderIdentifier(), c);
        // The two expansion calls come before the select call.
        QCOMPARE(m_host.calls, (QStringList { "expansion", "expansion", "select " + c }));

        // Selecting the selected journal again tells nobody, except for the first row.
        m_host.calls.clear();
        m_sidebar->selectFolderWithIdentifier(c);
        QVERIFY(m_host.calls.isEmpty());
        m_sidebar->selectFolderWithIdentifier(All);
        m_sidebar->selectFolderWithIdentifier(All);
        QCOMPARE(m_host.calls, (QStringList { "select " + All, "select " + All }));
        // The repeated selection of All does not leave this flag set.
        QVERIFY(!m_sidebar->ignoreSelectionChangeWorkaround());

        // An unknown journal leaves the selection alone.
        m_host.calls.clear();
        m_sidebar->selectFolderWithIdentifier(QStringLiteral("Folder-unknown"));
        QCOMPARE(m_sidebar->selectedFolderIdentifier(), All);
        QVERIFY(m_host.calls.isEmpty());
        // Deselecting tells the host and clears the marks.
        m_sidebar->outlineView()->selectionModel()->clearSelection();
        QCOMPARE(m_host.calls, QStringList { "deselect" });
        // After a cleared selection, no identifier is reported.
        QVERIFY(!m_sidebar->selectedFolderIdentifier());
    }

    // Both journal a and journal c have children, so each can be expanded; c is never expanded, as
    // a control.
    void expansionState()
    {
        const QString a = addFolder(QStringLiteral("a"));
        const QString b = addFolder(QStringLiteral("b"), a);
        addFolder(QStringLiteral("leaf"), b);
        const QString c = addFolder(QStringLiteral("c"));
        addFolder(QStringLiteral("leaf"), c);
        makeSidebar();
        // A second controller with its own host: expansions in one sidebar must not reach the
        // other host.
        SourceViewController other(*m_store);
        Host otherHost;
        other.setDelegate(&otherHost);

        m_sidebar->outlineView()->expand(indexOf(a));
        m_sidebar->outlineView()->expand(indexOf(b));
        QCOMPARE(m_sidebar->expandedFolderIdentifiers(), (QStringList { a, b }));
        // One expansion call per expand, in this sidebar's host only.
        QCOMPARE(m_host.calls, (QStringList { "expansion", "expansion" }));
        QVERIFY(otherHost.calls.isEmpty());

        other.restoreExpandedStateWithFolderIdentifiers({ a, b });
        QCOMPARE(other.expandedFolderIdentifiers(), (QStringList { a, b }));
        QVERIFY(!other.outlineView()->isExpanded(other.outlineModel()->indexOfFolder(c)));
        // Restoring an unknown identifier leaves a and b expanded: it adds nothing and collapses
        // nothing.
        other.restoreExpandedStateWithFolderIdentifiers({ QStringLiteral("Folder-unknown") });
        QCOMPARE(other.expandedFolderIdentifiers(), (QStringList { a, b }));
        // Restoring state in the other sidebar sends nothing to this sidebar's host.
        QCOMPARE(m_host.calls.size(), 2);

        m_sidebar->outlineView()->collapse(indexOf(a));
        // A collapse also reports a change of expansion.
        QCOMPARE(m_host.calls.size(), 3);
        // A collapsed parent keeps the expanded state of its children.
        QCOMPARE(m_sidebar->expandedFolderIdentifiers(), QStringList { b });
    }

    void journalsAdded()
    {
        const QString m = addFolder(QStringLiteral("m"));
        makeSidebar();
        // The spy is created after makeSidebar, so it sees only rows added from here on.
        QSignalSpy inserted(model(), &QAbstractItemModel::rowsInserted);
        const QString d = addFolder(QStringLiteral("d"));
        QCOMPARE(inserted.count(), 1);
        // The arguments of rowsInserted are parent, first and last. First is 2, ahead of "m" and
        // after All Journals and Unfiled.
        QCOMPARE(inserted.first().at(1).toInt(), 2);
        QCOMPARE(names(), (QStringList { "All Journals", "Unfiled", "d", "m", "Trash" }));
        const QString smart = addFolder(QStringLiteral("z"), std::nullopt, FolderType::Smart);
        // The smart journal takes row 2, ahead of d and m despite its name "z", because type sorts
        // first.
        QCOMPARE(indexOf(smart).row(), 2);

        // Under a collapsed parent the new journal waits there; nothing is expanded or selected.
        const QString sub = addFolder(QStringLiteral("sub"), m);
        QVERIFY(!m_sidebar->outlineView()->isExpanded(indexOf(m)));
        QCOMPARE(indexOf(sub).parent(), indexOf(m));
        QVERIFY(!m_sidebar->selectedFolderIdentifier());
        // Seven rows are held: All Journals, Unfiled, Trash, m, d, z and sub. A row under a
        // collapsed parent is held too.
        QCOMPARE(model()->heldFolders().size(), 7);
        // d is named only for readability and is not checked.
        Q_UNUSED(d);
    }

    // A journal whose record cannot be read when it is announced is read again until it can, and
    // one read before its parent then goes below it.
    void journalsReadAgainUntilTheyCanBe()
    {
        // With the clock frozen, retries happen only when advance is called.
        Clock::shared().freeze(QDateTime(QDate(2026, 3, 4), QTime(9, 0), QTimeZone::utc()));
        makeSidebar();
        const QStringList before = names();
        // The store keeps the journal, so an identifier comes back, but the model's read of it
        // fails. "inside" is then added under a parent the model has not yet shown.
        m_store->failing->insert(Read::Folder);
        const QString later = addFolder(QStringLiteral("later"));
        m_store->failing->clear();
        QVERIFY(!later.isEmpty());
        const QString inside = addFolder(QStringLiteral("inside"), later);
        QVERIFY(!inside.isEmpty());
        QCOMPARE(names(), before);

        // Still unreadable at the next try: kept for the one after.
        m_store->failing->insert(Read::Folder);
        // One interval later the read still fails, and nothing new shows.
        Clock::shared().advance(SourceOutlineModel::unreadFolderRetryInterval);
        QCOMPARE(names(), before);
        m_store->failing->clear();
        // One more interval with reads working: later appears at the top level, and inside goes
        // below it.
        Clock::shared().advance(SourceOutlineModel::unreadFolderRetryInterval);
        QCOMPARE(names(), (QStringList { "All Journals", "Unfiled", "later", "Trash" }));
        QCOMPARE(indexOf(inside).parent(), indexOf(later));
        QCOMPARE(names(indexOf(later)), QStringList { "inside" });
    }

    void journalMovedToNewParent_data()
    {
        QTest::addColumn<QString>("name");
        // "b" keeps its sibling position (second) under the new parent; "z" takes another.
        QTest::newRow("same position") << QStringLiteral("b");
        QTest::newRow("other position") << QStringLiteral("z");
    }

    void journalMovedToNewParent()
    {
        QFETCH(QString, name);
        const QString from = addFolder(QStringLiteral("from"));
        const QString to = addFolder(QStringLiteral("to"));
        addFolder(QStringLiteral("a"), from);
        const QString moved = addFolder(name, from);
        addFolder(QStringLiteral("a"), to);
        addFolder(QStringLiteral("c"), to);
        addFolder(QStringLiteral("inner"), moved);
        makeSidebar();
        // Expanding moved lets the move be checked for keeping its expanded state.
        m_sidebar->restoreExpandedStateWithFolderIdentifiers({ from, to, moved });
        m_sidebar->selectFolderWithIdentifier(moved);
        m_host.calls.clear();

        // Moving the selected journal does not change the selection, so the host hears nothing.
        QVERIFY(execute([&](SaveRequest &r) { r.assignFolderToNewParent(moved, to); }));
        QCOMPARE(names(indexOf(from)), QStringList { "a" });
        QStringList expected { "a", "c" };
        // Inserts the moved name at its sort position: 1 for "b", 2 for "z".
        expected.insert(name == QStringLiteral("b") ? 1 : 2, name);
        QCOMPARE(names(indexOf(to)), expected);
        QCOMPARE(names(indexOf(moved)), QStringList { "inner" });
        QCOMPARE(m_sidebar->selectedFolderIdentifier(), moved);
        QVERIFY(m_sidebar->outlineView()->isExpanded(indexOf(moved)));
        QVERIFY(m_host.calls.isEmpty());

        // To the top level.
        QVERIFY(execute([&](SaveRequest &r) { r.assignFolderToNewParent(moved, std::nullopt); }));
        QCOMPARE(indexOf(moved).parent(), QModelIndex());
        QCOMPARE(names(indexOf(to)), (QStringList { "a", "c" }));
    }

    // A deletion announces the journal's descendants first (each before its own), the journal last.
    // The selection of a deleted journal goes to its parent, and from a top-level one to All Journals.
    void journalsDeleted()
    {
        // gone has two children and a grandchild; keep has one child that must survive. child is
        // selected, so the selection has to climb twice.
        const QString keep = addFolder(QStringLiteral("keep"));
        const QString gone = addFolder(QStringLiteral("gone"));
        const QString child = addFolder(QStringLiteral("child"), gone);
        const QString grandchild = addFolder(QStringLiteral("grandchild"), child);
        const QString sibling = addFolder(QStringLiteral("sibling"), gone);
        const QString other = addFolder(QStringLiteral("other"), keep);
        makeSidebar();
        m_sidebar->restoreExpandedStateWithFolderIdentifiers({ keep, gone, child });
        // The note goes into keep, which child does not include, so child's calendar has no marked
        // days.
        addNote(keep, QDateTime(QDate(2026, 3, 4), QTime(9, 0), QTimeZone::utc()), false);
        m_sidebar->selectFolderWithIdentifier(child);
        QVERIFY(m_sidebar->assignedDates().isEmpty());
        m_host.calls.clear();

        // All four deletions go in one save request, descendants before gone.
        QVERIFY(execute([&](SaveRequest &r) {
            for (const QString &identifier : { child, grandchild, sibling, gone })
                r.deleteFolder(identifier);
        }));
        QCOMPARE(names(), (QStringList { "All Journals", "Unfiled", "keep", "Trash" }));
        QCOMPARE(names(indexOf(keep)), QStringList { "other" });
        QVERIFY(indexOf(other).isValid());
        QStringList held;
        // The held folders are sorted before comparing, since only membership is checked, not
        // order.
        for (const Folder &folder : model()->heldFolders())
            held << folder.identifier;
        held.sort();
        QStringList expected { All, Unfiled, Trash, keep, other };
        expected.sort();
        QCOMPARE(held, expected);
        // The selected journal went, then its parent: the host hears of each journal that took the
        // selection, never of none, and the calendar marks the days of the last one.
        QCOMPARE(m_host.calls, (QStringList { "select " + gone, "select " + All }));
        QCOMPARE(m_sidebar->selectedFolderIdentifier(), All);
        // All Journals includes the note in keep, so one day is marked.
        QCOMPARE(m_sidebar->assignedDates().size(), 1);

        // A journal deleted elsewhere in the tree leaves the selection alone.
        m_sidebar->selectFolderWithIdentifier(keep);
        m_host.calls.clear();
        // other is keep's child, not the selected journal, so the selection on keep stays.
        QVERIFY(execute([&](SaveRequest &r) { r.deleteFolder(other); }));
        QCOMPARE(m_sidebar->selectedFolderIdentifier(), keep);
        QVERIFY(m_host.calls.isEmpty());
    }

    // A press on a marked day of the calendar asks the host for that day's entry.
    void pickDay()
    {
        // The entry is given a fixed date and time so its day can be found in the calendar's
        // layout.
        const QString journal = addFolder(QStringLiteral("journal"));
        const QDateTime assigned(QDate(2026, 3, 4), QTime(9, 0), QTimeZone::utc());
        addNote(journal, assigned, false);
        makeSidebar();
        m_sidebar->selectFolderWithIdentifier(journal);
        MiniCalendarView *calendar = m_sidebar->miniCalendarView();
        // The press goes by the marks shown: once the worker's read has brought them.
        QTRY_COMPARE(m_sidebar->miniCalendarViewNoteStatusForDate(calendar, assigned).hasNotes, true);
        calendar->setDate(assigned);
        // The layout lists the month's cells row by row, seven per week. Checking month 3 skips
        // any 4th of a neighbouring month shown in the grid.
        const QList<DateComponents> layout = calendar->calendar().dateComponentsLayoutOfMonthForDate(assigned);
        const auto cell = std::find_if(layout.begin(), layout.end(), [](const DateComponents &c) {
            return c.month == 3 && c.day == 4;
        }) - layout.begin();
        // cell / 7 is the week counted from the top, and cell % 7 the column. markRect counts rows
        // the other way, so 5 minus the week is passed. For example, cell 9 gives week 1 and
        // column 2, and so markRect(4, 2).
        const QPointF point = calendar->markRect(int(5 - cell / 7), int(cell % 7)).center();
        QTest::mouseClick(calendar, Qt::LeftButton, Qt::NoModifier, point.toPoint());
        // The host receives the start of that day, not the entry's 9:00 time.
        QCOMPARE(m_host.pickedDays, QList<QDateTime> { startOfDay(assigned) });
    }

    void monthArrows()
    {
        makeSidebar();
        MiniCalendarView *calendar = m_sidebar->miniCalendarView();
        calendar->setDate(QDateTime(QDate(2027, 1, 31), QTime(12, 0)));
        calendar->rightButton()->click();
        // February 2027 has 28 days, so 31 January moves to the 28th.
        QCOMPARE(calendar->date().date(), QDate(2027, 2, 28));
        calendar->leftButton()->click();
        // Going back keeps the 28th; the earlier 31st is not restored.
        QCOMPARE(calendar->date().date(), QDate(2027, 1, 28));
    }

    void deleteCommand_data()
    {
        // "smart" and "regular" are placeholders, swapped for the real identifiers once those
        // journals exist.
        QTest::addColumn<QString>("selected"); // empty: nothing selected
        QTest::addColumn<bool>("enabled");
        QTest::newRow("nothing") << QString() << false;
        QTest::newRow("All Journals") << All << false;
        QTest::newRow("Unfiled") << Unfiled << false;
        QTest::newRow("smart") << QStringLiteral("smart") << false;
        QTest::newRow("Trash") << Trash << false;
        QTest::newRow("regular") << QStringLiteral("regular") << true;
    }

    void deleteCommand()
    {
        QFETCH(QString, selected);
        QFETCH(bool, enabled);
        const QString smart = addFolder(QStringLiteral("smart"), std::nullopt, FolderType::Smart);
        const QString regular = addFolder(QStringLiteral("regular"));
        makeSidebar();
        if (selected == QStringLiteral("smart"))
            selected = smart;
        else if (selected == QStringLiteral("regular"))
            selected = regular;
        if (!selected.isEmpty())
            m_sidebar->selectFolderWithIdentifier(selected);
        // Only a selected regular journal enables Delete. No selection, a built-in row or a smart
        // journal leaves it disabled.
        QCOMPARE(m_sidebar->validateUserInterfaceItem(QStringLiteral("deleteAction")), enabled);
        // Rename is never enabled through this call, whatever is selected.
        QVERIFY(!m_sidebar->validateUserInterfaceItem(QStringLiteral("renameAction")));
    }

    void focusAndSelectionFill()
    {
        const QString journal = addFolder(QStringLiteral("journal"));
        makeSidebar();
        m_sidebar->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_sidebar.get()));
        m_sidebar->selectFolderWithIdentifier(journal);
        m_sidebar->makeOutlineViewFirstResponder();
        QVERIFY(m_sidebar->isOutlineViewFirstResponder());
        // Teal is the selection fill while the outline has focus.
        QCOMPARE(m_sidebar->outlineView()->selectionFillColor(), StandardColors::teal());

        QLineEdit *editor = startEditing(journal);
        QVERIFY(editor);
        editor->setFocus();
        // Focus in the name field counts as leaving the outline, so the fill turns translucent
        // grey.
        QVERIFY(!m_sidebar->isOutlineViewFirstResponder());
        QCOMPARE(m_sidebar->outlineView()->selectionFillColor(), StandardColors::gray85Translucent());
        QCOMPARE(editor->palette().color(QPalette::Text), StandardColors::gray20());
        QTest::keyClick(editor, Qt::Key_Escape);
        // Giving focus back to the outline restores the teal fill.
        m_sidebar->makeOutlineViewFirstResponder();
        QCOMPARE(m_sidebar->outlineView()->selectionFillColor(), StandardColors::teal());
    }

    // The sidebar is grey 0.13; its outline fades under both edges while scrolled to the middle, and
    // wears the transparent scroller where the style's scroll bars always show.
    void scrolledOutline()
    {
        // Forty journals make the outline scroll. Their two-digit, zero-padded numbers make name
        // order match the order they were added.
        for (int index = 0; index < 40; ++index)
            addFolder(QStringLiteral("journal %1").arg(index, 2, 10, QLatin1Char('0')));
        makeSidebar();
        QVERIFY(QTest::qWaitForWindowExposed(m_sidebar.get()));
        // A pixel near the top-right corner of the window shows the sidebar's background.
        QCOMPARE(m_sidebar->grab().toImage().pixel(m_sidebar->width() - 2, 2), StandardColors::gray13().rgb());
        FadingScrollView *scrollView = m_sidebar->scrollView();
        QCOMPARE(scrollView->scrollArea(), m_sidebar->outlineView());
        QScrollBar *bar = m_sidebar->outlineView()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        // At the top only the bottom band is wanted. Halfway down, both bands are.
        QVERIFY(!scrollView->isBandWanted(FadingScrollView::Band::Top));
        QVERIFY(scrollView->isBandWanted(FadingScrollView::Band::Bottom));
        bar->setValue(bar->maximum() / 2);
        QVERIFY(scrollView->isBandWanted(FadingScrollView::Band::Top));
        QVERIFY(scrollView->isBandWanted(FadingScrollView::Band::Bottom));

        // Where the style's scroll bars are not transient, the sidebar must use a
        // TransparentScroller; otherwise a plain bar.
        const bool legacy = !QApplication::style()->styleHint(QStyle::SH_ScrollBar_Transient);
        QCOMPARE(bool(qobject_cast<TransparentScroller *>(bar)), legacy);
        const QString styleName = QApplication::style()->name();
        // The proxy takes the new base style, and QApplication takes the proxy. Only the transient
        // hint changes, and the scroller is replaced after the style change, so QTRY polls.
        QApplication::setStyle(new TransientScrollBarStyle(QStyleFactory::create(styleName)));
        QTRY_VERIFY(!qobject_cast<TransparentScroller *>(m_sidebar->outlineView()->verticalScrollBar()));
        // A fresh style of the same name brings back the original behaviour, and with it the
        // scroller kind chosen at first.
        QApplication::setStyle(QStyleFactory::create(styleName));
        QTRY_COMPARE(bool(qobject_cast<TransparentScroller *>(m_sidebar->outlineView()->verticalScrollBar())), legacy);
        // A new bar still moves the bands.
        m_sidebar->outlineView()->verticalScrollBar()->setValue(0);
        QVERIFY(!scrollView->isBandWanted(FadingScrollView::Band::Top));
    }
};

// Builds the application object and runs every private slot as a test, with init and cleanup
// around each.
QTEST_MAIN(tst_SourceViewController)
#include "tst_SourceViewController.moc"

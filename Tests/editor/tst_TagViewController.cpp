// SPDX-License-Identifier: MIT
#include "editor/NoteViewController.h"
#include "editor/TagCollectionView.h"
#include "editor/TagListModel.h"
#include "editor/TagView.h"
#include "editor/TagViewController.h"
#include "editor/TagViewControllerDelegate.h"
#include "list/ListViewController.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/widgets/Popover.h"
#include "shared/StandardColors.h"
#include "shared/widgets/ClickableTextField.h"
#include "shared/widgets/ContentTextView.h"
#include "shell/AppDelegate.h"
#include "store/EntryReads.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/NoteManagerNotifications.h"
#include "store/SaveRequest.h"
#include "support/EditorFixture.h"
#include "support/ViewerWindowSupport.h"
#include "viewer/WindowController.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace TestSupport;
using Status = TagAssignmentStatus;

namespace {

// The moment the shared clock is frozen at in initTestCase, so every date the controllers stamp is
// the same in each test function.
const QDateTime Start(QDate(2026, 3, 14), QTime(9, 30), Qt::UTC);

// Counts how often a controller tells its delegate that the tag assignments changed; the tests
// compare the count with 0, 1 or the number of ticks.
struct CountingDelegate : TagViewControllerDelegate
{
    // Set back to zero in init, so each test function counts only its own calls.
    int calls = 0;
    void tagViewControllerTagAssignmentsChanged(TagViewController *) override { ++calls; }
};

// Every post of one notification name.
struct Posts
{
    // The observer is registered on receiver, and its callback appends each notification of that
    // name to list; the captured this must go on naming this object, which the QObject member
    // keeps from being copied.
    explicit Posts(const QString &name)
    {
        NotificationCenter::defaultCenter().addObserver(
            &receiver, name, [this](const Notification &notification) { list.append(notification); });
    }
    QObject receiver;
    QList<Notification> list;
};

// Names in the model's own order, not sorted, so comparisons such as { "Home", "work" } also check
// where the model puts each row.
QStringList rowNames(const TagViewController &controller)
{
    QStringList names;
    for (const TagModel &row : controller.tagListModel()->tagModels())
        names << row.name;
    return names;
}

// The first row whose name matches exactly, case included; -1 when no row has that name.
int rowOf(const TagViewController &controller, const QString &name)
{
    const QList<TagModel> &rows = controller.tagListModel()->tagModels();
    for (int row = 0; row < rows.size(); ++row) {
        if (rows[row].name == name)
            return row;
    }
    return -1;
}

// Identifiers of the entry rows only, with group rows left out, sorted so a comparison ignores the
// list's grouping and order.
QStringList listed(const ListViewController &list)
{
    QStringList identifiers;
    for (const InterfaceNotePointer &row : list.arrangedObjects()) {
        if (!row->isGroupRow())
            identifiers << row->identifier();
    }
    identifiers.sort();
    return identifiers;
}

// Sorts a copy, so two lists of identifiers can be compared as sets.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Every entry is for "Note-1", and its identifier is "TagAssignment-" followed by the tag, so two
// entries for one tag share an identifier; tickAndUntick relies on this to see that the entry
// added before the ticks is still the one in the log.
TagAssignmentEntry logEntry(const QString &tag, Status status)
{
    return TagAssignmentEntry { QStringLiteral("TagAssignment-") + tag, tag, QStringLiteral("Note-1"), status };
}

}

// The world, the application delegate and the application live through the whole test case; init
// only wipes the stored tags and the per-test counters, so entries added by earlier test functions
// stay in the store.
class tst_TagViewController : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditorWorld> m_world;
    // Constructed with the store's address, so it must be reset before m_world; cleanupTestCase
    // does so.
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<Application> m_application;
    // Handed to every controller makeController builds; the tests read it after each action to see
    // what the controller wrote.
    TagAssignmentLog m_log;
    CountingDelegate m_counter;

    // A popover's controller (not shown) over the test's log, with the tags stored.
    std::unique_ptr<TagViewController> makeController(
        TagViewControllerMode mode, const QStringList &tags = { QStringLiteral("Home"), QStringLiteral("work") })
    {
        // Adds to whatever tags the test has already stored, so a test that stores tags itself
        // passes an empty list.
        for (const QString &name : tags)
            m_world->addTag(name);
        auto controller = std::make_unique<TagViewController>(m_world->store);
        // Mode, delegate, entry and log are all set before loadViewIfNeeded, so the loaded rows
        // and title already reflect them.
        controller->setMode(mode);
        controller->setDelegate(&m_counter);
        controller->setRepresentedNoteIdentifier(QStringLiteral("Note-1"));
        controller->setCurrentTagAssignmentLog(m_log);
        controller->loadViewIfNeeded();
        return controller;
    }
    // The identifier of the stored tag with exactly this name, or an empty string when there is
    // none.
    QString tagNamed(const QString &name) const
    {
        for (const QList<Tag> tags = m_world->store.entries().allTags().value(); const Tag &tag : tags) {
            if (tag.name == name)
                return tag.identifier;
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Frozen before the world is built, so whatever the world stamps while it is set up uses
        // Start.
        Clock::shared().freeze(Start);
        m_world = std::make_unique<EditorWorld>();
        QVERIFY(m_world->isReady());
        m_delegate = std::make_unique<AppDelegate>(&m_world->store);
        m_application = std::make_unique<Application>(m_delegate.get());
    }
    void init()
    {
        // Earlier functions may leave saves or tag reads failing, so both are switched back on
        // before anything is deleted.
        m_world->store.refuseSaves = false;
        *m_world->store.failTagReads = false;
        // The tags are read into a local list first, so deleting them through the store does not
        // change what the loop walks; each deletion must succeed.
        for (const QList<Tag> tags = m_world->store.entries().allTags().value(); const Tag &tag : tags) {
            SaveRequest request;
            request.deleteTag(tag.identifier);
            QVERIFY(m_world->store.executeSaveRequest(request));
        }
        // The deletions above count as attempted saves, so the count is zeroed after them.
        m_world->store.attemptedSaves = 0;
        m_log.removeAll();
        m_counter.calls = 0;
    }
    void cleanupTestCase()
    {
        // Torn down in the reverse order of creation: application, then delegate, then the world
        // whose store the delegate was given.
        m_application.reset();
        m_delegate.reset();
        m_world.reset();
        Clock::shared().unfreeze();
    }

    void titles_data()
    {
        QTest::addColumn<TagViewControllerMode>("mode");
        QTest::addColumn<QString>("title");
        QTest::newRow("editor") << TagViewControllerMode::AssignToNote << "Assign Tags";
        QTest::newRow("entry list") << TagViewControllerMode::FilterList << "Filter by Tag";
    }
    void titles()
    {
        QFETCH(TagViewControllerMode, mode);
        QFETCH(QString, title);
        // Both modes show the two default tags; only the title differs.
        auto controller = makeController(mode);
        QCOMPARE(controller->titleTextField()->text(), title);
        QCOMPARE(rowNames(*controller), QStringList({ "Home", "work" }));
    }

    // Names compare without case on their composed form and are stored as typed.
    void addTag_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("added");
        // Empty typing hides the button and stores nothing, while three spaces are a name of their
        // own and are added.
        QTest::newRow("empty") << "" << false;
        QTest::newRow("differs in case only") << "Work" << false;
        QTest::newRow("spaces") << "   " << true;
        // "cafe" with a combining accent composes to the stored "Café", so it is taken; "Cafe"
        // without the accent is a different name.
        QTest::newRow("decomposed beside composed") << "cafe\u0301" << false;
        QTest::newRow("without the accent") << "Cafe" << true;
    }
    void addTag()
    {
        QFETCH(QString, typed);
        QFETCH(bool, added);
        auto controller = makeController(TagViewControllerMode::AssignToNote,
            { QStringLiteral("Home"), QStringLiteral("work"), QStringLiteral("Caf\u00e9") });
        // makeController's addTag calls count as saves, so the count is zeroed before the add
        // being tested.
        m_world->store.attemptedSaves = 0;
        controller->tagTextField()->setText(typed);
        // isVisibleTo the controller is used because the controller is never shown; the button
        // shows exactly when the field is not empty.
        QCOMPARE(controller->addTagButton()->isVisibleTo(controller.get()), !typed.isEmpty());

        controller->addTagAction();

        QCOMPARE(m_world->store.attemptedSaves, added ? 1 : 0);
        QCOMPARE(m_counter.calls, added ? 1 : 0);
        QCOMPARE(rowNames(*controller).contains(typed), added);
        // An added name clears the field; a refused one stays there for the user to change.
        QCOMPARE(controller->tagTextField()->text(), added ? QString() : typed);
        if (!added) {
            QCOMPARE(m_log.count(), 0);
            return;
        }
        // The field is now empty, so the button hides again.
        QVERIFY(!controller->addTagButton()->isVisibleTo(controller.get()));
        // The new tag is chosen for the entry at once.
        const QString tag = tagNamed(typed);
        QVERIFY(!tag.isEmpty());
        QCOMPARE(m_log.count(), 1);
        QCOMPARE(m_log.entry(0)->tagIdentifier, tag);
        QCOMPARE(m_log.entry(0)->noteIdentifier, QStringLiteral("Note-1"));
        QCOMPARE(m_log.entry(0)->status, Status::NewlyAssigned);
        QVERIFY(m_log.entry(0)->identifier.startsWith(QStringLiteral("TagAssignment-")));
        QVERIFY(controller->tagListModel()->tagModel(rowOf(*controller, typed))->isAssigned);
    }

    // Tags that cannot be read are no tags: a stored name is not added again while they cannot be
    // read, and is found taken once they can.
    void unreadTagsLetNoNameBeAddedTwice()
    {
        // "Home" is stored before reads fail, and the controller adds no tags of its own, so
        // "Home" is the only tag there is.
        m_world->addTag(QStringLiteral("Home"));
        *m_world->store.failTagReads = true;
        auto controller = makeController(TagViewControllerMode::AssignToNote, {});
        m_world->store.attemptedSaves = 0;
        controller->tagTextField()->setText(QStringLiteral("home"));
        controller->addTagAction();
        // With the tags unreadable, no save is tried, and the typed text is kept.
        QCOMPARE(m_world->store.attemptedSaves, 0);
        QCOMPARE(controller->tagTextField()->text(), QStringLiteral("home"));

        *m_world->store.failTagReads = false;
        // Reads work again, and "home" now matches "Home" without case, so again nothing is saved
        // and no log entry is written.
        controller->addTagAction();
        QCOMPARE(m_world->store.attemptedSaves, 0);
        QCOMPARE(rowNames(*controller), QStringList({ "Home" }));
        QCOMPARE(m_log.count(), 0);
    }

    void addInFilterListLeavesTheFilterAlone()
    {
        // In the filter mode an added tag is stored and the delegate is told once, but the new tag
        // is neither logged nor ticked.
        auto controller = makeController(TagViewControllerMode::FilterList);
        controller->tagTextField()->setText(QStringLiteral("Travel"));
        controller->addTagAction();
        QVERIFY(!tagNamed(QStringLiteral("Travel")).isEmpty());
        QCOMPARE(m_log.count(), 0);
        QCOMPARE(m_counter.calls, 1);
        QVERIFY(!controller->tagListModel()->tagModel(rowOf(*controller, "Travel"))->isAssigned);
    }

    // A full disk: what the user typed, the log and the rows stay as they were.
    void refusedAddChangesNothing()
    {
        auto controller = makeController(TagViewControllerMode::AssignToNote);
        // Every save is refused, so the add fails after the text has been typed.
        m_world->store.refuseSaves = true;
        controller->tagTextField()->setText(QStringLiteral("Travel"));
        controller->addTagAction();
        QCOMPARE(controller->tagTextField()->text(), QStringLiteral("Travel"));
        QVERIFY(controller->addTagButton()->isVisibleTo(controller.get()));
        QCOMPARE(m_log.count(), 0);
        QCOMPARE(rowNames(*controller), QStringList({ "Home", "work" }));
        QCOMPARE(m_counter.calls, 0);
    }

    // A rename goes through the row's model, as the name field's edit does.
    void rename_data()
    {
        QTest::addColumn<QString>("newName");
        QTest::addColumn<bool>("refuseSaves");
        QTest::addColumn<bool>("renamed");
        // Attempted saves: a refused rename still tries one save, while names refused before the
        // store is reached try none.
        QTest::addColumn<int>("requests");
        QTest::newRow("new name") << "Job" << false << true << 1;
        // "Work" differs from "work" in case only, and "HOME" matches the stored "Home" without
        // case, so neither is a new name.
        QTest::newRow("case only") << "Work" << false << false << 0;
        QTest::newRow("another tag's name") << "HOME" << false << false << 0;
        QTest::newRow("empty") << "" << false << false << 0;
        QTest::newRow("unchanged") << "work" << false << false << 0;
        QTest::newRow("store refuses") << "Job" << true << false << 1;
    }
    void rename()
    {
        QFETCH(QString, newName);
        QFETCH(bool, refuseSaves);
        QFETCH(bool, renamed);
        QFETCH(int, requests);
        auto controller = makeController(TagViewControllerMode::AssignToNote);
        const QString work = tagNamed(QStringLiteral("work"));
        m_world->store.attemptedSaves = 0;
        m_world->store.refuseSaves = refuseSaves;
        TagListModel *model = controller->tagListModel();

        // setData with the edit role returns whether the tag was renamed, and the test compares
        // that result with the renamed column.
        QCOMPARE(model->setData(model->index(rowOf(*controller, "work")), newName, Qt::EditRole), renamed);

        QCOMPARE(m_world->store.attemptedSaves, requests);
        QCOMPARE(m_counter.calls, renamed ? 1 : 0);
        QCOMPARE(m_world->store.entries().tag(work)->name, renamed ? newName : QStringLiteral("work"));
        // A refused name leaves the row with the old one, which the field shows again.
        QVERIFY(rowNames(*controller).contains(renamed ? newName : QStringLiteral("work")));
    }

    // Ticks and unticks through the rows, and the exact log they leave.
    void tickAndUntick_data()
    {
        // The log's entry for "work" before the ticks: none, or one with the given status.
        QTest::addColumn<QList<Status>>("before"); // the log's entry for "work", if any
        QTest::addColumn<QList<bool>>("ticks");
        QTest::addColumn<QList<Status>>("after");
        // A fresh tick adds NewlyAssigned; unticking that entry removes it, leaving no entry at
        // all.
        QTest::newRow("tick") << QList<Status>() << QList<bool> { true } << QList<Status> { Status::NewlyAssigned };
        QTest::newRow("tick and untick") << QList<Status>() << QList<bool> { true, false } << QList<Status>();
        QTest::newRow("untick without an entry") << QList<Status>() << QList<bool> { false } << QList<Status>();
        // A stored assignment is not removed when unticked; it becomes Unassigned, and ticking an
        // Unassigned entry turns it back into AlreadyAssigned.
        QTest::newRow("untick stored") << QList<Status> { Status::AlreadyAssigned } << QList<bool> { false }
                                       << QList<Status> { Status::Unassigned };
        QTest::newRow("tick taken off") << QList<Status> { Status::Unassigned } << QList<bool> { true }
                                        << QList<Status> { Status::AlreadyAssigned };
        QTest::newRow("tick taken off, untick") << QList<Status> { Status::Unassigned } << QList<bool> { true, false }
                                                << QList<Status> { Status::Unassigned };
    }
    void tickAndUntick()
    {
        QFETCH(QList<Status>, before);
        QFETCH(QList<bool>, ticks);
        QFETCH(QList<Status>, after);
        // init deleted every tag, so "work" is the only row; "Tag-other" is a log entry for a tag
        // that is not stored and must be left untouched.
        m_world->addTag(QStringLiteral("work"));
        const QString work = tagNamed(QStringLiteral("work"));
        const TagAssignmentEntry other = logEntry(QStringLiteral("Tag-other"), Status::AlreadyAssigned);
        m_log.add(other);
        for (Status status : before)
            m_log.add(logEntry(work, status));
        auto controller = makeController(TagViewControllerMode::AssignToNote, {});
        m_world->store.attemptedSaves = 0;
        TagListModel *model = controller->tagListModel();
        const int row = rowOf(*controller, "work");
        // The row starts ticked only when the log says AlreadyAssigned; an Unassigned entry shows
        // as unticked.
        QCOMPARE(model->tagModel(row)->isAssigned, before == QList<Status> { Status::AlreadyAssigned });

        for (bool tick : ticks) {
            QVERIFY(model->setData(model->index(row), tick ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole));
            QCOMPARE(model->tagModel(row)->isAssigned, tick);
        }

        // Each setData call tells the delegate once, and ticks write only to the log, never to the
        // store.
        QCOMPARE(m_counter.calls, ticks.size());
        QCOMPARE(m_world->store.attemptedSaves, 0);
        QCOMPARE(*m_log.entry(0), other);
        QList<Status> statuses;
        // Every entry after the first must belong to "work"; their statuses are compared with the
        // expected ones in order.
        for (qint64 i = 1; i < m_log.count(); ++i) {
            QCOMPARE(m_log.entry(i)->tagIdentifier, work);
            statuses << m_log.entry(i)->status;
        }
        QCOMPARE(statuses, after);
        if (before.isEmpty() && !after.isEmpty())
            QCOMPARE(m_log.entry(1)->noteIdentifier, QStringLiteral("Note-1"));
        // When an entry was there before the ticks, the entry at index 1 still carries that
        // entry's identifier.
        if (!before.isEmpty())
            QCOMPARE(m_log.entry(1)->identifier, logEntry(work, before.first()).identifier);
    }

    // A mixed check box counts as not ticked.
    void partialCheckCountsAsUnticked()
    {
        auto controller = makeController(TagViewControllerMode::FilterList);
        TagListModel *model = controller->tagListModel();
        // The tick adds a NewlyAssigned entry; the mixed state then unticks the row, which removes
        // that entry again and leaves the log empty.
        model->setData(model->index(0), Qt::Checked, Qt::CheckStateRole);
        model->setData(model->index(0), Qt::PartiallyChecked, Qt::CheckStateRole);
        QVERIFY(!model->tagModel(0)->isAssigned);
        QCOMPARE(m_log.count(), 0);
    }

    // Each selected tag has a request and a notification of its own, then one reload and one call.
    void deleteSelectedTags()
    {
        // Rows in model order are Home, Travel, work, so indexes 0 and 2 below select Home and
        // work.
        auto controller = makeController(TagViewControllerMode::AssignToNote,
            { QStringLiteral("Home"), QStringLiteral("Travel"), QStringLiteral("work") });
        const QString home = tagNamed(QStringLiteral("Home"));
        const QString work = tagNamed(QStringLiteral("work"));
        // Home has a stored assignment and work has one made in this edit; the deletion treats the
        // two differently.
        m_log.add(logEntry(home, Status::AlreadyAssigned));
        m_log.add(logEntry(work, Status::NewlyAssigned));
        TagCollectionView *list = controller->collectionView();

        // Nothing selected: nothing at all.
        controller->deleteTagsAction();
        // With no rows selected, the delegate is not told.
        QCOMPARE(m_counter.calls, 0);

        list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select);
        list->selectionModel()->select(list->model()->index(2, 0), QItemSelectionModel::Select);
        Posts deleted(NoteManagerNotifications::tagDeleted());
        // Counts model resets, that is, reloads of the rows.
        QSignalSpy reloads(controller->tagListModel(), &QAbstractItemModel::modelReset);
        m_world->store.attemptedSaves = 0;
        controller->deleteTagsAction();

        // Two selected tags give two save requests and two tagDeleted posts, but only one reload
        // and one delegate call.
        QCOMPARE(m_world->store.attemptedSaves, 2);
        QCOMPARE(deleted.list.size(), 2);
        QCOMPARE(reloads.size(), 1);
        QCOMPARE(m_counter.calls, 1);
        QCOMPARE(rowNames(*controller), QStringList { "Travel" });
        // The stored assignment is taken off at the next save; the one of this edit is dropped.
        QCOMPARE(m_log.count(), 1);
        // Home's stored assignment remains as Unassigned, and work's NewlyAssigned entry is gone.
        QCOMPARE(m_log.entry(0)->tagIdentifier, home);
        QCOMPARE(m_log.entry(0)->status, Status::Unassigned);
    }

    // A deletion the store refuses leaves the tag's log entry, tells no one and reloads nothing.
    void refusedDeleteKeepsTheLog()
    {
        auto controller = makeController(TagViewControllerMode::AssignToNote);
        const QString home = tagNamed(QStringLiteral("Home"));
        m_log.add(logEntry(home, Status::AlreadyAssigned));
        TagCollectionView *list = controller->collectionView();
        list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select);
        // Saves are refused, so deleting the selected Home row fails.
        m_world->store.refuseSaves = true;
        controller->deleteTagsAction();
        // The log entry, the delegate count and the rows all stay as they were.
        QCOMPARE(m_log.entry(0)->status, Status::AlreadyAssigned);
        QCOMPARE(m_counter.calls, 0);
        QCOMPARE(rowNames(*controller), QStringList({ "Home", "work" }));
    }

    void borderColors_data()
    {
        using H = TagView::HighlightState;
        QTest::addColumn<H>("state");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("focused");
        // An invalid QColor stands for the case where borderColor returns no color.
        QTest::addColumn<QColor>("color"); // invalid: no border
        // While a row is pressed, focus decides between pale teal and light gray.
        QTest::newRow("pressed, focused") << H::ForSelection << false << true << StandardColors::paleTeal();
        QTest::newRow("pressed") << H::ForSelection << true << false << QColor(Qt::lightGray);
        QTest::newRow("drop target") << H::AsDropTarget << false << false << QColor(Qt::red);
        // A row being deselected has no border even when it is selected and focused, so the
        // highlight state is checked before the selection.
        QTest::newRow("being deselected") << H::ForDeselection << true << true << QColor();
        QTest::newRow("selected, focused") << H::None << true << true << StandardColors::teal();
        QTest::newRow("selected") << H::None << true << false << QColor(Qt::lightGray);
        // Focus alone gives no border; the row must also be selected or highlighted.
        QTest::newRow("plain") << H::None << false << true << QColor();
    }
    void borderColors()
    {
        QFETCH(TagView::HighlightState, state);
        QFETCH(bool, selected);
        QFETCH(bool, focused);
        QFETCH(QColor, color);
        // value_or turns an empty result into an invalid color, so the "no border" rows compare
        // equal.
        QCOMPARE(TagView::borderColor(state, selected, focused).value_or(QColor()), color);
    }

    // In a shown popover: Delete deletes the selection, the menu's Delete follows the selection,
    // Select All does nothing, a renamed row is edited in place, and ticks land in the log.
    void listCommandsInWidgets()
    {
        // Shown as a window of its own, and focus starts in the name field.
        auto controller = makeController(TagViewControllerMode::FilterList);
        controller->show();
        QVERIFY(QTest::qWaitForWindowExposed(controller.get()));
        QCOMPARE(QApplication::focusWidget(), controller->tagTextField());
        TagCollectionView *list = controller->collectionView();
        list->setFocus();

        // Ctrl+A must leave nothing selected.
        QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
        QVERIFY(!list->hasSelectedItems());
        // Built with no parent, so the test deletes the menu through the unique_ptr; with no
        // selection its single item is disabled.
        std::unique_ptr<QMenu> menu(list->makeContextMenu(nullptr));
        QCOMPARE(menu->actions().size(), 1);
        QVERIFY(!menu->actions().first()->isEnabled());
        // validateMenuItem decides by object name, so a bare action named "selectAll" is enough to
        // ask about that command.
        QAction selectAll;
        selectAll.setObjectName(QStringLiteral("selectAll"));
        QVERIFY(!list->validateMenuItem(&selectAll));

        // Tick with a click on the check box.
        const QRect workRow = list->visualRect(list->model()->index(rowOf(*controller, "work"), 0));
        // A click on the check box of the "work" row ticks it; even in filter mode the tick goes
        // into the log and tells the delegate once.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, TagView::checkBoxRect(workRow).center());
        QCOMPARE(m_log.count(), 1);
        QCOMPARE(m_log.entry(0)->tagIdentifier, tagNamed(QStringLiteral("work")));
        QCOMPARE(m_counter.calls, 1);

        // Rename in place: F2, a new name, Return; the tick stays with the tag.
        list->setCurrentIndex(list->model()->index(rowOf(*controller, "work"), 0));
        // F2 opens the in-place editor, which the test finds by its object name; the whole name is
        // selected and replaced by "Job".
        QTest::keyClick(list, Qt::Key_F2);
        auto *editor = list->findChild<QLineEdit *>(QStringLiteral("tagNameEditor"));
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("Job"));
        QTest::keyClick(editor, Qt::Key_Return);
        // The rename is committed once the editor has handled Return, so the test waits for it;
        // "Home" still sorts before "Job".
        QTRY_COMPARE(rowNames(*controller), QStringList({ "Home", "Job" }));
        QCOMPARE(m_counter.calls, 2);
        // A rename keeps the tag's identifier, so the log entry and the tick still belong to the
        // renamed row.
        QCOMPARE(m_log.entry(0)->tagIdentifier, tagNamed(QStringLiteral("Job")));
        QVERIFY(controller->tagListModel()->tagModels().at(rowOf(*controller, "Job")).isAssigned);

        list->setFocus();
        // Only Home is selected; the menu's Delete becomes enabled, and the Delete key removes
        // Home.
        list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
        menu.reset(list->makeContextMenu(nullptr));
        QVERIFY(menu->actions().first()->isEnabled());
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(rowNames(*controller), QStringList { "Job" });
    }

    // The popover from the editor's tags line: a tag ticked and a tag added before a new entry's
    // first save are stored with it; loading another entry closes the popover.
    void tagsChosenBeforeTheFirstSaveAreStored()
    {
        const QString work = m_world->addTag(QStringLiteral("work"));
        NoteViewController editor(m_world->services());
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // Forces a new, unsaved entry, so the popover works on tags chosen before the entry exists
        // in the store.
        editor.clearRepresentedNoteWithForceForNewNote(true);
        auto *line = qobject_cast<ClickableTextField *>(editor.assignedTagsTextField());
        QVERIFY(line);
        // A click inside the tags line's highlight opens the popover, whose controller is in
        // assign mode and holds the editor's own log, as the address comparison shows.
        QTest::mouseClick(line, Qt::LeftButton, {}, line->highlightBounds().center());
        QVERIFY(editor.tagPopover());
        auto *controller = editor.tagPopover()->findChild<TagViewController *>();
        QVERIFY(controller);
        QCOMPARE(controller->mode(), TagViewControllerMode::AssignToNote);
        QCOMPARE(&controller->currentTagAssignmentLog(), &editor.currentTagAssignmentLog());

        TagListModel *model = controller->tagListModel();
        model->setData(model->index(rowOf(*controller, "work")), Qt::Checked, Qt::CheckStateRole);
        // A name containing markup; the tags line is checked to use plain text, so the name is
        // shown as typed.
        controller->tagTextField()->setText(QStringLiteral("<i>Holiday"));
        controller->addTagAction();
        QVERIFY(editor.dirty());
        QCOMPARE(editor.assignedTagsTextField()->textFormat(), Qt::PlainText);
        // Both tags appear on the line, separated by "  |  ", before anything is saved.
        QCOMPARE(editor.assignedTagsTextField()->text(), QStringLiteral("<i>Holiday  |  work"));

        QTextCursor cursor(editor.contentTextView()->document());
        cursor.insertText(QStringLiteral("A day off"));
        // The first save stores both the ticked tag and the newly added one as assignments of the
        // new entry.
        const std::optional<Note> saved = editor.saveRepresentedNote();
        QVERIFY(saved);
        QStringList stored;
        for (const TagAssignment &assignment :
            m_world->store.entries().tagAssignments(saved->identifier).value_or(QList<TagAssignment>()))
            stored << assignment.tagIdentifier;
        QCOMPARE(sorted(stored), sorted({ work, tagNamed(QStringLiteral("<i>Holiday")) }));

        const QString other = m_world->addEntry(HardcodedFolderIdentifiers::unfiled(), QStringLiteral("other"));
        editor.specifyRepresentedNoteIdentifier(other);
        // Loading another entry closes the popover; the test waits because the closing may come
        // later.
        QTRY_VERIFY(!editor.tagPopover());
    }

    // A tag renamed in place from a stored entry's popover changes the library, not the entry: the
    // entry stays unedited and its tags line shows the new name; the row being edited follows its
    // tag to its new place, and the view keeps its editor to the end.
    void renameInTheEditorLeavesTheEntryUnedited()
    {
        // Any warning containing "closeEditor" fails the test, so the view must still hold its
        // editor when that editor closes.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("closeEditor")));
        m_world->addTag(QStringLiteral("Home"));
        const QString work = m_world->addTag(QStringLiteral("work"));
        // A stored entry that already carries "work".
        const QString entry
            = m_world->addEntry(HardcodedFolderIdentifiers::unfiled(), QStringLiteral("a day"), 0, { work });
        NoteViewController editor(m_world->services());
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.specifyRepresentedNoteIdentifier(entry);
        QVERIFY(!editor.dirty());
        // Opens the popover on the stored entry and returns its controller.
        TagViewController *tags = editor.showTags();
        QVERIFY(tags);
        QVERIFY(QTest::qWaitForWindowExposed(tags->window()));

        TagCollectionView *list = tags->collectionView();
        list->setFocus();
        list->setCurrentIndex(list->model()->index(rowOf(*tags, "work"), 0));
        QTest::keyClick(list, Qt::Key_F2);
        auto *field = list->findChild<QLineEdit *>(QStringLiteral("tagNameEditor"));
        QVERIFY(field);
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("Errands"));
        QTest::keyClick(field, Qt::Key_Return);
        // The edit is committed once the field has had the key.
        QTRY_COMPARE(rowNames(*tags), QStringList({ "Errands", "Home" }));
        // The rename reaches the store under the same identifier; "Errands" sorts before "Home",
        // and the current index follows the row to index 0.
        QCOMPARE(m_world->store.entries().tag(work)->name, QStringLiteral("Errands"));
        QCOMPARE(list->currentIndex().row(), 0);
        // The tags line shows the new name, yet the entry is neither edited nor waiting for an
        // autosave.
        QCOMPARE(editor.assignedTagsTextField()->text(), QStringLiteral("Errands"));
        QVERIFY(!editor.dirty());
        QVERIFY(!editor.isAutosavePending());
    }

    // The list filtered by two tags; one of them deleted from the editor's popover leaves the
    // filter, and the entries with the other tag come back.
    void tagDeletedFromTheEditorLeavesTheFilter()
    {
        const QString lake = m_world->addTag(QStringLiteral("lake"));
        const QString ice = m_world->addTag(QStringLiteral("ice"));
        const QString unfiled = HardcodedFolderIdentifiers::unfiled();
        // "both" carries lake and ice; "lakeOnly" carries lake alone.
        const QString both = m_world->addEntry(unfiled, QStringLiteral("frozen lake"), 0, { lake, ice });
        const QString lakeOnly = m_world->addEntry(unfiled, QStringLiteral("swans"), 0, { lake });
        auto window = makeViewerWindow(m_delegate.get());
        window->show();
        window->selectFolderWithIdentifier(unfiled);
        ListViewController &list = *window->listViewController();

        TagViewController *filter = list.showTagFilter();
        QVERIFY(filter);
        QCOMPARE(filter->titleTextField()->text(), QStringLiteral("Filter by Tag"));
        TagListModel *model = filter->tagListModel();
        // With both tags ticked only "both" is listed, so the filter lists entries that carry
        // every ticked tag.
        model->setData(model->index(rowOf(*filter, "lake")), Qt::Checked, Qt::CheckStateRole);
        model->setData(model->index(rowOf(*filter, "ice")), Qt::Checked, Qt::CheckStateRole);
        QCOMPARE(listed(list), QStringList { both });
        // The filter's popover is closed through its parent widget before the editor's popover is
        // opened.
        filter->parentWidget()->close();

        list.selectNotesWithIdentifiersScrollSelectionToVisible({ both }, false);
        NoteViewController &editor = *window->noteViewController();
        // The selection reaches the editor later, so the test waits for it.
        QTRY_COMPARE(editor.representedNoteIdentifier(), std::optional(both));
        TagViewController *tags = editor.showTags();
        QVERIFY(tags);
        TagCollectionView *rows = tags->collectionView();
        // Deletes "ice" from the editor's popover, not from the filter.
        rows->selectionModel()->select(rows->model()->index(rowOf(*tags, "ice"), 0), QItemSelectionModel::Select);
        tags->deleteTagsAction();

        // The filter's log drops the deleted tag and keeps "lake" alone, so the lake-only entry is
        // listed again.
        QCOMPARE(list.filterTagAssignmentLog().count(), 1);
        QCOMPARE(list.filterTagAssignmentLog().entry(0)->tagIdentifier, lake);
        QCOMPARE(listed(list), sorted({ both, lakeOnly }));
    }
};

QTEST_MAIN(tst_TagViewController)
#include "tst_TagViewController.moc"

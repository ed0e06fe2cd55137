// SPDX-License-Identifier: MIT
#include "editor/StoreJob.h"
#include "list/FolderListNotifications.h"
#include "list/ListSettingsViewController.h"
#include "list/ListSettingsViewControllerDelegate.h"
#include "list/ListViewController.h"
#include "list/ListViewControllerDelegate.h"
#include "platform/NotificationCenter.h"
#include "platform/widgets/Popover.h"
#include "support/JournalLibrary.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMainWindow>
#include <QTest>
#include <QToolButton>

namespace {

// Stands in for the popover's delegate and keeps every visibility request it receives, so a test
// can check both how many were sent and with which values.
class Delegate : public ListSettingsViewControllerDelegate
{
public:
    QList<bool> requests;
    void listSettingsViewControllerChangeFolderListVisibility(ListSettingsViewController *, bool visible) override
    {
        requests << visible;
    }
};

// A list delegate in which only the folder-list answer and the visibility requests do anything;
// every other callback is empty and no store job is ever supplied.
class Host : public ListViewControllerDelegate
{
public:
    // The answer the list gets when it prepares its settings popover; left false, it makes the
    // prepared box below start unchecked.
    bool visible = false;
    QList<bool> requests;
    void listViewControllerNewNote(ListViewController *) override { }
    void listViewControllerNewNoteInOwnWindow(ListViewController *) override { }
    std::unique_ptr<StoreJob> listViewControllerStoreJob(ListViewController *, const QString &) override
    {
        return nullptr;
    }
    void listViewControllerDidSelectedNoteWithIdentifier(ListViewController *, const QString &) override { }
    void listViewControllerDidSelectMultipleNotes(ListViewController *) override { }
    void listViewControllerDidDeselectAll(ListViewController *) override { }
    void listViewControllerOpenWindowForNoteWithIdentifier(ListViewController *, const QString &) override { }
    bool listViewControllerIsFolderListVisible() override { return visible; }
    void listViewControllerChangeFolderListVisibility(ListViewController *, bool show) override { requests << show; }
    void listViewControllerTagFilterChanged(ListViewController *) override { }
};

// The tag of the current item is its item data read as a number; data that is not numeric would
// read as 0.
qint64 selectedTag(const QComboBox *button)
{
    return button->currentData().toLongLong();
}

// Posted on the default centre with no sender, so every popover alive and observing sees it.
void postSorting(const QVariantMap &userInfo)
{
    NotificationCenter::defaultCenter().post(SortingNotifications::SortingChanged, nullptr, userInfo);
}

// The state travels as a QVariant so tests can post a string as well as a bool and see which ones
// the popover takes.
void postVisibility(const QVariant &state)
{
    NotificationCenter::defaultCenter().post(
        FolderListNotifications::VisibilityChanged, nullptr, { { FolderListVisibilityUserInfoKeys::State, state } });
}

}

class tst_ListSettingsViewController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Unprepared, the popover shows Date Assigned, Descending and the box off.
    void defaults()
    {
        // Made with no parent, no delegate and no preparation, so what it shows can only come from
        // its own defaults.
        ListSettingsViewController popover;
        popover.loadViewIfNeeded();
        QCOMPARE(selectedTag(popover.sortFieldButton()), 2);
        QCOMPARE(selectedTag(popover.sortDirectionButton()), 101);
        QVERIFY(!popover.folderListVisibilityButton()->isChecked());
    }

    // The list prepares it from its sort and its host's answer (shown when there is no host).
    void preparedByTheList()
    {
        JournalLibrary library;
        ListViewController list(library.store());
        // The sort is set before the popover exists, so the tags checked next must have been
        // copied from the list when it opened: Date Created reads as 0 and Ascending as 100.
        list.setSortFieldDirection(SortField::DateCreated, SortDirection::Ascending);
        ListSettingsViewController *opened = list.showListSettings();
        QCOMPARE(opened->delegate(), &list);
        QCOMPARE(selectedTag(opened->sortFieldButton()), 0);
        QCOMPARE(selectedTag(opened->sortDirectionButton()), 100);
        QVERIFY(opened->folderListVisibilityButton()->isChecked());
        // It opens as the content of a popover below the settings button, and goes when that closes.
        auto *popover = qobject_cast<Popover *>(opened->window());
        QVERIFY(popover && popover->isVisible());
        QCOMPARE(popover->edge(), Popover::Edge::Below);
        QCOMPARE(popover->host(), list.findChild<QToolButton *>(QStringLiteral("listSettingsButton")));
        // A QPointer turns null when the controller is deleted; QTRY_VERIFY polls, so the deletion
        // may come later from the event loop.
        QPointer<ListSettingsViewController> gone = opened;
        popover->close();
        QTRY_VERIFY(!gone);

        Host host;
        list.setDelegate(&host);
        // Prepared directly instead of through showListSettings, with the host now in place, so
        // the box reflects host.visible.
        ListSettingsViewController prepared;
        list.prepareListSettingsViewController(prepared);
        prepared.loadViewIfNeeded();
        QVERIFY(!prepared.folderListVisibilityButton()->isChecked());
        // A click on the box goes through the list to its host.
        prepared.folderListVisibilityButton()->click();
        QCOMPARE(host.requests, QList<bool>({ true }));
    }

    // Sort changes made elsewhere show in the open popover; anything else changes nothing.
    void followsSorting_data()
    {
        QTest::addColumn<QVariantMap>("userInfo");
        QTest::addColumn<qint64>("field");
        QTest::addColumn<qint64>("direction");
        // Each row posts one userInfo and names the field and direction tags expected afterwards;
        // a row that should change nothing expects the defaults 2 and 101.
        QTest::newRow("date edited") << QVariantMap { { "SortTag", 1 } } << qint64(1) << qint64(101);
        QTest::newRow("ascending") << QVariantMap { { "SortTag", qint64(100) } } << qint64(2) << qint64(100);
        QTest::newRow("unknown tag") << QVariantMap { { "SortTag", 5 } } << qint64(2) << qint64(101);
        QTest::newRow("no tag") << QVariantMap {} << qint64(2) << qint64(101);
        // The string "1" could be converted to a number, yet it must be ignored: only a numeric
        // tag is taken.
        QTest::newRow("tag as text") << QVariantMap { { "SortTag", "1" } } << qint64(2) << qint64(101);
    }
    void followsSorting()
    {
        QFETCH(QVariantMap, userInfo);
        QFETCH(qint64, field);
        QFETCH(qint64, direction);
        ListSettingsViewController popover;
        popover.loadViewIfNeeded();
        postSorting(userInfo);
        QCOMPARE(selectedTag(popover.sortFieldButton()), field);
        QCOMPARE(selectedTag(popover.sortDirectionButton()), direction);
    }

    // The box follows the journal list's visibility and asks the delegate when clicked.
    void folderListVisibility()
    {
        Delegate delegate;
        ListSettingsViewController popover;
        popover.setDelegate(&delegate);
        popover.setInitialIsFolderListVisibility(true);
        popover.show();
        QCheckBox *box = popover.folderListVisibilityButton();
        QVERIFY(box->isChecked());
        // State true means the folder list is hidden, so the box goes off; a string state is
        // ignored even when it reads as a boolean.
        postVisibility(true); // now hidden
        QVERIFY(!box->isChecked());
        postVisibility(QStringLiteral("false"));
        QVERIFY(!box->isChecked());
        postVisibility(false);
        QVERIFY(box->isChecked());

        // The request sent is the box's new checked state: it was checked before the click, so
        // false is asked for.
        box->click();
        QCOMPARE(delegate.requests, QList<bool>({ false }));
        postVisibility(true);
        QVERIFY(!box->isChecked());
        box->click();
        QCOMPARE(delegate.requests, QList<bool>({ false, true }));

        // Closed and gone, it hears nothing more.
        auto *gone = new ListSettingsViewController;
        gone->loadViewIfNeeded();
        delete gone;
        postVisibility(true);
    }

    // Choosing an item sends the window's sort command with the item's tag.
    void itemsSendTheSortCommand()
    {
        QMainWindow window;
        QList<qint64> sent;
        // Five actions share one object name and differ only in their data, so the popover must
        // pick the one whose data matches the chosen tag.
        for (const int tag : { 0, 1, 2, 100, 101 }) {
            auto *item = new QAction(&window);
            item->setObjectName(QStringLiteral("sortByAction"));
            item->setData(tag);
            connect(item, &QAction::triggered, &window, [&sent, tag] { sent << tag; });
        }
        auto *pane = new QWidget(&window);
        ListSettingsViewController popover(pane);
        popover.loadViewIfNeeded();
        // activated is emitted directly, as a user's choice would emit it, with the row holding
        // the wanted tag; only the two matching actions fire, in that order.
        Q_EMIT popover.sortFieldButton()->activated(popover.sortFieldButton()->findData(1));
        Q_EMIT popover.sortDirectionButton()->activated(popover.sortDirectionButton()->findData(100));
        QCOMPARE(sent, QList<qint64>({ 1, 100 }));
    }
};

QTEST_MAIN(tst_ListSettingsViewController)
#include "tst_ListSettingsViewController.moc"

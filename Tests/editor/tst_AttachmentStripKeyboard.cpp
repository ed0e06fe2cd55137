// SPDX-License-Identifier: MIT
// The attachment strip by keyboard alone, in a real window under a window manager: one stop of Tab,
// the picture the keyboard is on named to screen readers and drawn with a focus ring, the arrow keys
// between the pictures, and Delete and the context menu acting on the picture.
#include "editor/NoteViewController.h"
#include "editor/SlideCollectionView.h"
#include "shared/widgets/ContentTextView.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "support/EditorFixture.h"
#include "support/KeyboardFocus.h"
#include "support/XvfbDesktop.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

using namespace TestSupport;

namespace {

// Generous: the window manager answers in its own time on a busy machine.
constexpr int Patience = 60000;

struct EditorWindow : EditorInWindow
{
    explicit EditorWindow(const NoteViewController::Services &services)
        : EditorInWindow(services, QSize(1000, 700))
    { }
    SlideCollectionView &strip() const { return *editor->collectionView(); }
    QString focusedName() { return focusedAccessibleName(&window); }
    // The attachments still in the entry, by file name.
    QStringList kept() const
    {
        QStringList names;
        for (const Paperclip &paperclip : editor->currentPaperclips()) {
            if (paperclip.status != PaperclipStatus::Deleted)
                names << paperclip.filename;
        }
        return names;
    }
    QImage stripPixels() const { return strip().viewport()->grab().toImage(); }
    QRect itemRect(int row) const { return strip().visualRect(strip().model()->index(row, 0)); }
};

}

class tst_AttachmentStripKeyboard : public QObject
{
    Q_OBJECT
private:
    // A window showing an entry with three pictures, filled, active, the keyboard in its place line.
    std::unique_ptr<EditorWindow> shownEntry()
    {
        auto shown = std::make_unique<EditorWindow>(m_world->services());
        shown->window.show();
        if (!QTest::qWaitForWindowActive(&shown->window, Patience))
            return nullptr;
        shown->editor->specifyRepresentedNoteIdentifier(
            m_world->addEntry(HardcodedFolderIdentifiers::unfiled(), "Three pictures.", 3));
        if (!waitForAttachments(*shown->editor) || shown->strip().numberOfItems() != 3)
            return nullptr;
        shown->editor->infoTextField()->setFocus(Qt::TabFocusReason);
        return shown;
    }

private Q_SLOTS:
    void initTestCase()
    {
        LARKWAY_VERIFY_XVFB_DESKTOP();
        m_world = std::make_unique<EditorWorld>();
        QVERIFY(m_world->isReady());
        // As with a screen reader running, the tree follows the strip's items as they change.
        QVERIFY2(listenAsScreenReader(Patience), "accessibility did not become active");
    }
    void cleanupTestCase() { m_world.reset(); }

    // Tab goes through the editor as it is drawn and stops once in the strip, on its first picture;
    // once the keyboard has left the strip no picture is said to have it. Shift+Tab comes back the
    // same way.
    void tabStopsOnceInTheStrip()
    {
        const auto shown = shownEntry();
        QVERIFY(shown);
        shown->editor->dateAssignedTextField()->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE_WITH_TIMEOUT(shown->focusedName(), QStringLiteral("Date"), Patience);
        QStringList reached;
        for (int stop = 0; stop < 8 && reached.value(reached.size() - 1) != QStringLiteral("Entry Text"); ++stop) {
            pressKey(Qt::Key_Tab);
            reached << shown->focusedName();
        }
        QCOMPARE(reached,
            QStringList({ "Add Attachments", "Favorite", "Tags", "Weather and Location", "image0.png", "Entry Text" }));
        QCOMPARE(QApplication::focusWidget(), shown->editor->contentTextView());

        pressKey(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(shown->focusedName(), QStringLiteral("image0.png"));
        QCOMPARE(QApplication::focusWidget(), &shown->strip());
        pressKey(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(shown->focusedName(), QStringLiteral("Weather and Location"));
    }

    // The arrow keys move from picture to picture, selecting the one they reach; with Ctrl only the
    // focus ring moves, and it shows in the pixels of the picture it reaches. The keyboard comes back
    // to the picture it left.
    void arrowsMoveTheFocusRing()
    {
        const auto shown = shownEntry();
        QVERIFY(shown);
        SlideCollectionView &strip = shown->strip();
        pressKey(Qt::Key_Tab);
        QCOMPARE(shown->focusedName(), QStringLiteral("image0.png"));
        QCOMPARE(strip.selectedItems(), QList<int> { 0 });

        pressKey(Qt::Key_Right);
        QCOMPARE(shown->focusedName(), QStringLiteral("image1.png"));
        QCOMPARE(strip.selectedItems(), QList<int> { 1 });

        const QImage before = shown->stripPixels();
        pressKey(Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(shown->focusedName(), QStringLiteral("image2.png"));
        QCOMPARE(strip.selectedItems(), QList<int> { 1 });
        const QImage after = shown->stripPixels();
        const QRect changed = differingArea(before, after);
        const qreal ratio = after.devicePixelRatio();
        const auto inPixels = [ratio](const QRect &rect) {
            return QRect((QRectF(rect).topLeft() * ratio).toPoint(), (QSizeF(rect.size()) * ratio).toSize());
        };
        // The ring left the selected picture and came to the next one, inside its frame.
        QVERIFY2(changed.intersects(inPixels(shown->itemRect(2))),
            qPrintable(QStringLiteral("%1,%2 %3x%4")
                           .arg(changed.x())
                           .arg(changed.y())
                           .arg(changed.width())
                           .arg(changed.height())));
        QVERIFY(changed.intersects(inPixels(shown->itemRect(1))));
        QVERIFY(!changed.intersects(inPixels(shown->itemRect(0))));

        pressKey(Qt::Key_Tab);
        QCOMPARE(shown->focusedName(), QStringLiteral("Entry Text"));
        pressKey(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(shown->focusedName(), QStringLiteral("image2.png"));
        pressKey(Qt::Key_Left);
        QCOMPARE(shown->focusedName(), QStringLiteral("image1.png"));
        QCOMPARE(strip.selectedItems(), QList<int> { 1 });
    }

    // Delete removes the picture the keyboard is on; the one in its place takes the focus, so that
    // Delete goes on with it. Each is an edit.
    void deleteActsOnTheFocusedPicture()
    {
        const auto shown = shownEntry();
        QVERIFY(shown);
        pressKey(Qt::Key_Tab);
        pressKey(Qt::Key_Right);
        QCOMPARE(shown->focusedName(), QStringLiteral("image1.png"));
        pressKey(Qt::Key_Delete);
        QCOMPARE(shown->kept(), QStringList({ "image0.png", "image2.png" }));
        QVERIFY(shown->editor->dirty());
        QCOMPARE(shown->strip().numberOfItems(), 2);
        QCOMPARE(shown->focusedName(), QStringLiteral("image2.png"));
        pressKey(Qt::Key_Delete);
        QCOMPARE(shown->kept(), QStringList { "image0.png" });
        QCOMPARE(shown->focusedName(), QStringLiteral("image0.png"));
        pressKey(Qt::Key_Delete);
        QCOMPARE(shown->kept(), QStringList());
        // The strip closed; the keyboard goes on in the text.
        QCOMPARE(shown->focusedName(), QStringLiteral("Entry Text"));
    }

    void contextMenuByKeys_data()
    {
        QTest::addColumn<bool>("menuKey");
        QTest::newRow("Menu key") << true;
        QTest::newRow("Shift+F10") << false;
    }
    // The Menu key and Shift+F10 open the strip's menu at the picture the keyboard is on; its Delete
    // acts on that picture.
    void contextMenuByKeys()
    {
        QFETCH(bool, menuKey);
        const auto shown = shownEntry();
        QVERIFY(shown);
        pressKey(Qt::Key_Tab);
        pressKey(Qt::Key_Right);
        QCOMPARE(shown->focusedName(), QStringLiteral("image1.png"));
        const QRect item(
            shown->strip().viewport()->mapToGlobal(shown->itemRect(1).topLeft()), shown->itemRect(1).size());

        QStringList items;
        QPoint openedAt;
        // Looks for the menu inside its own event loop (the keys may turn the loop before it opens),
        // and closes it whatever happens, so that nothing waits on it.
        QTimer menuWatch;
        menuWatch.setInterval(10);
        connect(&menuWatch, &QTimer::timeout, this, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            menuWatch.stop();
            openedAt = menu->pos();
            for (const QAction *action : menu->actions())
                items << QString(action->text()).remove(QLatin1Char('&'));
            pressKey(Qt::Key_Down);
            pressKey(Qt::Key_Return);
            if (menu->isVisible())
                menu->close();
        });
        menuWatch.start();
        if (menuKey)
            pressMenuKey();
        else
            pressKey(Qt::Key_F10, Qt::ShiftModifier);
        QCOMPARE(items, QStringList { "Delete" });
        QVERIFY2(item.contains(openedAt), qPrintable(QStringLiteral("%1,%2").arg(openedAt.x()).arg(openedAt.y())));
        QCOMPARE(shown->kept(), QStringList({ "image0.png", "image2.png" }));
        QCOMPARE(shown->focusedName(), QStringLiteral("image2.png"));
        // The picture in its place is selected, for the next Delete.
        QCOMPARE(shown->strip().selectedItems(), QList<int> { 1 });
    }

private:
    std::unique_ptr<EditorWorld> m_world;
};

LARKWAY_XVFB_TEST_MAIN(tst_AttachmentStripKeyboard)
#include "tst_AttachmentStripKeyboard.moc"

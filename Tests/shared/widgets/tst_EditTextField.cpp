// SPDX-License-Identifier: MIT
#include "platform/Clock.h"
#include "shared/widgets/EditTextField.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>

namespace {

// Two fields and a button after them, in an active window, on a frozen clock.
struct Fixture
{
    // The window owns the fields and the button through parenting.
    QWidget window;
    EditTextField *field = new EditTextField(QStringLiteral("Journal"), &window);
    EditTextField *second = new EditTextField(QStringLiteral("Second"), &window);
    QPushButton *next = new QPushButton(QStringLiteral("Next"), &window);

    Fixture()
    {
        // With the clock frozen, the delayed start runs only when the test advances it, not in
        // real time.
        Clock::shared().freeze(QDateTime(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc()));
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(second);
        layout->addWidget(next);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    // Unfreezing hands the shared clock back to real time for the tests that follow.
    ~Fixture() { Clock::shared().unfreeze(); }

    static void click(EditTextField *target) { QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(10, 5)); }
    // The plain click first lets a delayed start become pending, so the double click is tested on
    // dropping it.
    static void doubleClick(EditTextField *target)
    {
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(10, 5));
        QTest::mouseDClick(target, Qt::LeftButton, {}, QPoint(10, 5));
    }
};

class Delegate : public EditTextFieldDelegate
{
public:
    QList<int> commands;
    bool takesReturn = false;
    // Records every command. It reports a command as handled only for InsertNewline, and only
    // while takesReturn is set.
    bool editTextFieldDoCommand(EditTextField *, int command) override
    {
        commands << command;
        return takesReturn && command == EditTextField::InsertNewline;
    }
};

}

class tst_EditTextField : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A single click edits 0.8 s later, unless the pointer moves or leaves first.
    void delayedStart_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<bool>("edits");
        QTest::newRow("still") << QString() << true;
        QTest::newRow("pointer moves") << QStringLiteral("move") << false;
        QTest::newRow("pointer leaves") << QStringLiteral("leave") << false;
    }
    void delayedStart()
    {
        QFETCH(QString, then);
        QFETCH(bool, edits);
        Fixture fixture;
        Fixture::click(fixture.field);
        if (then == QLatin1String("move")) {
            // A one-pixel move after the click is enough to cancel the pending start.
            QMouseEvent move(
                QEvent::MouseMove, QPointF(11, 5), fixture.field->mapToGlobal(QPointF(11, 5)), Qt::NoButton, {}, {});
            QApplication::sendEvent(fixture.field, &move);
        } else if (then == QLatin1String("leave")) {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(fixture.field, &leave);
        }
        // At 799 ms nothing has started; the next millisecond reaches the 0.8 s delay exactly.
        Clock::shared().advance(799);
        QVERIFY(!fixture.field->isEditing());
        Clock::shared().advance(1);
        QCOMPARE(fixture.field->isEditing(), edits);
        QCOMPARE(fixture.field->hasFocus(), edits);
        QCOMPARE(fixture.field->isReadOnly(), !edits);
    }

    // A double click edits at once, also with delayed starts off; its first click's start is dropped,
    // so the typed text survives.
    void doubleClick()
    {
        Fixture fixture;
        // With delayed starts off, a single click leaves nothing pending.
        fixture.field->setEditAfterDelay(false);
        Fixture::click(fixture.field);
        QVERIFY(!fixture.field->isEditPending());
        Clock::shared().advance(1000);
        QVERIFY(!fixture.field->isEditing());

        fixture.field->setEditAfterDelay(true);
        Fixture::doubleClick(fixture.field);
        QVERIFY(fixture.field->isEditing());
        QVERIFY(!fixture.field->isEditPending());
        // The text from before the edit is kept so that Escape can restore it.
        QCOMPARE(fixture.field->originalStringValue(), QStringLiteral("Journal"));
        QTest::keyClicks(fixture.field, QStringLiteral("Trips"));
        // Had the first click's delayed start survived, it would fire here and could restart the
        // edit over the typed text.
        Clock::shared().advance(1000);
        QVERIFY(fixture.field->isEditing());
        QCOMPARE(fixture.field->text(), QStringLiteral("Trips"));
    }

    // Return and Tab keep the text; Esc keeps or restores it as set. Return and Esc leave no focus;
    // Tab moves it on.
    void endingKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("commitOnEscape");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("focusMovesOn");
        QTest::newRow("return") << int(Qt::Key_Return) << true << QStringLiteral("Trips") << false;
        QTest::newRow("tab") << int(Qt::Key_Tab) << true << QStringLiteral("Trips") << true;
        QTest::newRow("escape, keeping") << int(Qt::Key_Escape) << true << QStringLiteral("Trips") << false;
        QTest::newRow("escape, restoring") << int(Qt::Key_Escape) << false << QStringLiteral("Journal") << false;
    }
    void endingKeys()
    {
        QFETCH(int, key);
        QFETCH(bool, commitOnEscape);
        QFETCH(QString, text);
        QFETCH(bool, focusMovesOn);
        Fixture fixture;
        fixture.field->setCommitChangesOnEscapeKey(commitOnEscape);
        Fixture::doubleClick(fixture.field);
        QTest::keyClicks(fixture.field, QStringLiteral("Trips"));
        // The ending key goes to the field while it still has focus after typing.
        QTest::keyClick(fixture.field, Qt::Key(key));
        QVERIFY(!fixture.field->isEditing());
        QVERIFY(fixture.field->isReadOnly());
        QCOMPARE(fixture.field->text(), text);
        QVERIFY(!fixture.field->hasFocus());
        if (focusMovesOn)
            QVERIFY(QApplication::focusWidget() && QApplication::focusWidget() != fixture.field);
        else
            QCOMPARE(QApplication::focusWidget(), nullptr);
    }

    // Editing a second field ends the first one's edit and restores its text.
    void secondFieldTakesOver()
    {
        Fixture fixture;
        Fixture::doubleClick(fixture.field);
        QTest::keyClicks(fixture.field, QStringLiteral("Trips"));
        // Starting an edit on the second field ends the first one's edit without committing it.
        Fixture::doubleClick(fixture.second);
        QVERIFY(!fixture.field->isEditing());
        QCOMPARE(fixture.field->text(), QStringLiteral("Journal"));
        QVERIFY(fixture.second->isEditing());
        QVERIFY(fixture.second->hasFocus());
    }

    // The owner's delegate sees the commands of every edit first and may keep an edit going.
    void delegateFirst()
    {
        Fixture fixture;
        Delegate delegate;
        delegate.takesReturn = true;
        fixture.field->setUserDelegate(&delegate);
        for (int edit = 0; edit < 2; ++edit) {
            Fixture::doubleClick(fixture.field);
            QTest::keyClick(fixture.field, Qt::Key_Return);
            QVERIFY(fixture.field->isEditing());
            QTest::keyClick(fixture.field, Qt::Key_Escape);
            QVERIFY(!fixture.field->isEditing());
        }
        // Every Return and Escape reaches the delegate in order. Return, taken by the delegate,
        // kept the edit going; Escape, not taken, ended it.
        QCOMPARE(delegate.commands,
            QList<int>({ EditTextField::InsertNewline, EditTextField::CancelOperation, EditTextField::InsertNewline,
                EditTextField::CancelOperation }));
        delegate.takesReturn = false;
        Fixture::doubleClick(fixture.field);
        QTest::keyClick(fixture.field, Qt::Key_Return);
        // Once the delegate stops taking Return, Return ends the edit as usual.
        QVERIFY(!fixture.field->isEditing());
    }

    // A field gone while its start is pending takes the start with it.
    void goneWhilePending()
    {
        Fixture fixture;
        Fixture::click(fixture.second);
        QVERIFY(fixture.second->isEditPending());
        // The field is deleted while its start is pending; advancing the clock afterwards must not
        // start an edit anywhere.
        delete fixture.second;
        Clock::shared().advance(1000);
        QVERIFY(!fixture.field->isEditing());
    }
};

// QTEST_MAIN creates the application object that the widgets need.
QTEST_MAIN(tst_EditTextField)
#include "tst_EditTextField.moc"

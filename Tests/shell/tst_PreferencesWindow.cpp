// SPDX-License-Identifier: MIT
#include "platform/Application.h"
#include "platform/BusName.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"
#include "platform/widgets/Alert.h"
#include "shell/AppDelegate.h"
#include "shell/GeneralPrefsViewController.h"
#include "shell/PrefsViewController.h"
#include "shell/PrefsWindowController.h"
#include "store/NoteManager.h"
#include "support/AccessibleNames.h"
#include "support/HelperProcess.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

using TestSupport::waitUntilHelperRunsIs;

const QString BuiltHelper = TestSupport::builtHelperProgram();

UserDefaults &defaults()
{
    return UserDefaults::standard();
}

QStringList itemTexts(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

}

class tst_PreferencesWindow : public QObject
{
    Q_OBJECT
    NoteManager m_store;
    // Members are built in declaration order, so the store exists before the delegate gets its
    // address and the delegate before the application gets its own; reordering these lines would
    // hand out addresses of objects not yet built.
    AppDelegate m_delegate { &m_store };
    Application m_application { &m_delegate };

private Q_SLOTS:
    void initTestCase()
    {
        UserDefaults::setProgramName(QStringLiteral("larkway"));
        AppDelegate::initialize();
    }

    void init()
    {
        // Only keys with a registered default are removed, so every test starts from the
        // registered values; a key with no registered default, such as the skip-upgrade key in
        // restoreDefaults, is not reset here.
        for (const QString &key : defaults().registeredDefaults().keys())
            defaults().remove(key);
        // helperBox points the delegate at a missing program in one row, so the built helper is
        // set again before every test.
        m_delegate.setHelperProgramPath(BuiltHelper);
    }

    // Runs after each test, so a helper left running cannot satisfy waitUntilHelperRunsIs in the
    // next test.
    void cleanup() { QVERIFY(TestSupport::stopHelper()); }

    // The first showing in a run centres the window on its screen's free area; a moved window stays
    // where it was put, and the menu command always shows the one window.
    void centredOnceAndKept()
    {
        m_delegate.openPreferencesWindowAction(nullptr);
        PrefsWindowController *window = m_delegate.preferencesWindowController();
        QVERIFY(window && window->isVisible());
        const QRect free = window->screen()->availableGeometry();
        // Centred before the window manager's frame is known: off by the frame at most.
        const QPoint off = window->frameGeometry().center() - free.center();
        // The frame is the part of the outer rectangle outside the client area; with a 2 px border
        // and a 30 px title bar it is 4×32, which allows offsets up to 5 and 33, the extra 1
        // covering QRect's integer centre.
        const QSize frame = window->frameGeometry().size() - window->geometry().size();
        QVERIFY2(qAbs(off.x()) <= frame.width() + 1 && qAbs(off.y()) <= frame.height() + 1,
            qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));
        QCOMPARE(window->contentViewController()->count(), 2);
        QCOMPARE(window->contentViewController()->tabText(1), QStringLiteral("Sounds"));
        // Every control of both panes has a name for screen readers.
        for (int tab = window->contentViewController()->count() - 1; tab >= 0; --tab) {
            window->contentViewController()->setCurrentIndex(tab);
            QCOMPARE(TestSupport::unnamedControls(window), QStringList());
        }

        // The offset moves the window away from the centred spot, so a window centred again on its
        // second showing would fail the exact comparison of positions below.
        const QPoint moved = window->pos() + QPoint(40, 30);
        window->move(moved);
        QVERIFY(window->close());
        QVERIFY(!window->isVisible());
        m_delegate.openPreferencesWindowAction(nullptr);
        // The same pointer shows the menu command reused the closed window rather than making
        // another.
        QCOMPARE(m_delegate.preferencesWindowController(), window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->pos(), moved);
        // Closed so later tests do not start with the window on screen.
        window->close();
    }

    // Each control shows its preference, follows it when it changes elsewhere, and stores the
    // user's change at once.
    void controlsAndPreferencesAgree()
    {
        // A pane built on its own without a window; because init cleared the keys, each box starts
        // from its registered value.
        GeneralPrefsViewController pane;
        const std::pair<QCheckBox *, QString> boxes[] = {
            { pane.viewerWindowCheckBox(), UserDefaultsKeys::CreateNotesInViewerWindow },
            { pane.noteDeletionCheckBox(), UserDefaultsKeys::ShowNoteDeletionConfirmation },
            { pane.emptyTrashCheckBox(), UserDefaultsKeys::ShowEmptyTrashConfirmation },
        };
        // For each box: checked at first, unticked when its key is set to false without touching
        // it, then a click both ticks it and stores true immediately.
        for (const auto &[box, key] : boxes) {
            QVERIFY2(box->isChecked(), qPrintable(key));
            defaults().setValue(key, false);
            QVERIFY(!box->isChecked());
            box->click();
            QCOMPARE(defaults().value(key), QVariant(true));
            QVERIFY(!box->accessibleName().isEmpty() || !box->text().isEmpty());
        }

        QComboBox *size = pane.textSizePopUp();
        QCOMPARE(size->currentText(), QStringLiteral("Medium"));
        // The stored size is the item index: setting 2 selects "Large", and Up moves one item
        // back, which stores 1.
        defaults().setValue(UserDefaultsKeys::UITextSize, 2);
        QCOMPARE(size->currentText(), QStringLiteral("Large"));
        QTest::keyClick(size, Qt::Key_Up);
        QCOMPARE(defaults().integerValue(UserDefaultsKeys::UITextSize), 1);
        QVERIFY(!size->accessibleName().isEmpty());

        QComboBox *frequency = pane.updateFrequencyPopUp();
        // The frequency items store day counts: Down from "Weekly" to "Monthly" stores 30, and a
        // stored 0 selects "Never".
        QCOMPARE(frequency->currentText(), QStringLiteral("Weekly"));
        QTest::keyClick(frequency, Qt::Key_Down);
        QCOMPARE(defaults().integerValue(UserDefaultsKeys::VLUpdateFrequency), 30);
        defaults().setValue(UserDefaultsKeys::VLUpdateFrequency, 0);
        QCOMPARE(frequency->currentText(), QStringLiteral("Never"));
        QVERIFY(!frequency->accessibleName().isEmpty());
    }

    // A number of days of the user's own shows as an item of its own and is not overwritten.
    void otherUpdateFrequencyIsKept()
    {
        // 14 matches none of the four standard items and is stored before the pane is built, so
        // the pane has to add an item for it.
        defaults().setValue(UserDefaultsKeys::VLUpdateFrequency, 14);
        GeneralPrefsViewController pane;
        QComboBox *frequency = pane.updateFrequencyPopUp();
        QCOMPARE(itemTexts(frequency), (QStringList { "Never", "Daily", "Weekly", "Monthly", "Every 14 days" }));
        QCOMPARE(frequency->currentIndex(), 4);
        // Showing the extra item does not rewrite the stored value.
        QCOMPARE(defaults().integerValue(UserDefaultsKeys::VLUpdateFrequency), 14);
        // Up from the extra item at index 4 reaches "Monthly", stores 30, and the extra item is
        // removed, leaving four.
        QTest::keyClick(frequency, Qt::Key_Up);
        QCOMPARE(defaults().integerValue(UserDefaultsKeys::VLUpdateFrequency), 30);
        QCOMPARE(frequency->count(), 4);
    }

    // Restore Defaults gives every registered preference its value again, the questions of launch
    // and quit included; other keys stay. The helper keeps starting at login and running, and its box
    // and preference keep saying so.
    void restoreDefaults()
    {
        // The helper is started for real, so the test can later check that restoring defaults
        // leaves it running.
        QVERIFY(m_delegate.enableHelperApplicationLoginItem());
        QVERIFY(waitUntilHelperRunsIs(true));
        // Ten registered keys plus one key with no registered default, which must keep its value
        // through the restore.
        const QVariantMap changed {
            { UserDefaultsKeys::UITextSize, 2 },
            { UserDefaultsKeys::ShowNoteDeletionConfirmation, false },
            { UserDefaultsKeys::ShowEmptyTrashConfirmation, false },
            { UserDefaultsKeys::CreateNotesInViewerWindow, false },
            { UserDefaultsKeys::VLUpdateAskedForPermission, true },
            { UserDefaultsKeys::VLUpdateFrequency, 30 },
            { UserDefaultsKeys::VLLastCheckedForUpdates, 8.0e8 },
            { UserDefaultsKeys::EnableHelperApplicationLoginItem, true },
            { UserDefaultsKeys::AskToEnableHelperApplicationLoginItem, false },
            { UserDefaultsKeys::AskToDisableHelperApplicationLoginItem, false },
            { QStringLiteral("VLSoftwareUpdateDeluxeSkipUpgradeKey"), QStringLiteral("2.0") },
        };
        for (auto it = changed.cbegin(); it != changed.cend(); ++it)
            defaults().setValue(it.key(), it.value());
        GeneralPrefsViewController pane;
        // The box is checked because the helper's autostart entry exists.
        QVERIFY(pane.helperCheckBox()->isChecked());
        pane.restoreDefaultsButton()->click();

        QVariantMap registered = defaults().registeredDefaults();
        QCOMPARE(registered.size(), 10);
        // The helper's preference is expected to stay true rather than take its registered value,
        // so it is overridden before the comparison.
        registered.insert(UserDefaultsKeys::EnableHelperApplicationLoginItem, true);
        for (auto it = registered.cbegin(); it != registered.cend(); ++it)
            QCOMPARE(defaults().value(it.key()), it.value());
        QCOMPARE(defaults().stringValue(QStringLiteral("VLSoftwareUpdateDeluxeSkipUpgradeKey")), QStringLiteral("2.0"));
        QVERIFY(pane.helperCheckBox()->isChecked());
        QCOMPARE(pane.textSizePopUp()->currentText(), QStringLiteral("Medium"));
        QVERIFY(QFileInfo::exists(TestSupport::helperAutostartEntry()));
        QVERIFY(BusName::hasOwner(TestSupport::HelperBusName));
    }

    // The helper box shows whether the helper's autostart entry is there, whatever its preference
    // held before, and again each time the window shows: an entry removed meanwhile reads off.
    void helperBoxShowsTheLoginItem()
    {
        QVERIFY(m_delegate.enableHelperApplicationLoginItem());
        QVERIFY(waitUntilHelperRunsIs(true));
        // The preference deliberately disagrees with the autostart entry, to show that the box
        // follows the entry.
        defaults().setValue(UserDefaultsKeys::EnableHelperApplicationLoginItem, false);
        GeneralPrefsViewController pane;
        QVERIFY(pane.helperCheckBox()->isChecked());
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        // The helper is switched off through the delegate, not the box, while the pane is on
        // screen, so the box learns of it only when the pane shows again.
        QVERIFY(m_delegate.disableHelperApplicationLoginItem());
        QVERIFY(waitUntilHelperRunsIs(false));
        pane.hide();
        pane.show();
        QVERIFY(!pane.helperCheckBox()->isChecked());
    }

    // The helper box asks first: No puts the box back, Yes switches the helper; a helper that cannot
    // be switched on is said and the box goes off.
    void helperBox_data()
    {
        // Columns: the starting state of the box, the helper path used when the box is clicked,
        // the answer to the first question, the messages expected, and the box state and helper
        // state afterwards.
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("helper");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("alerts");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("running");
        const QString enable = QStringLiteral("Would you like to launch Larkway Helper?");
        const QString disable = QStringLiteral("Would you like to quit Larkway Helper?");
        QTest::newRow("tick, no") << false << BuiltHelper << int(Alert::SecondButton) << QStringList { enable } << false
                                  << false;
        QTest::newRow("tick, yes") << false << BuiltHelper << int(Alert::FirstButton) << QStringList { enable } << true
                                   << true;
        // A path with no program: Yes is answered, then a second alert reports the failure, and
        // both the box and the helper end up off.
        QTest::newRow("tick, yes, no helper")
            << false << QStringLiteral("/nonexistent/larkway-helper") << int(Alert::FirstButton)
            << QStringList { enable, QStringLiteral("Larkway Helper could not be set to start at login.") } << false
            << false;
        QTest::newRow("untick, no") << true << BuiltHelper << int(Alert::SecondButton) << QStringList { disable }
                                    << true << true;
        QTest::newRow("untick, yes") << true << BuiltHelper << int(Alert::FirstButton) << QStringList { disable }
                                     << false << false;
    }
    void helperBox()
    {
        QFETCH(bool, on);
        QFETCH(QString, helper);
        QFETCH(int, answer);
        QFETCH(QStringList, alerts);
        QFETCH(bool, checked);
        QFETCH(bool, running);
        // The built helper is set first so that the "on" rows can start a real helper; the path
        // for the row is only applied at the next step.
        m_delegate.setHelperProgramPath(BuiltHelper);
        if (on) {
            QVERIFY(m_delegate.enableHelperApplicationLoginItem());
            defaults().setValue(UserDefaultsKeys::EnableHelperApplicationLoginItem, true);
            QVERIFY(waitUntilHelperRunsIs(true));
        }
        m_delegate.setHelperProgramPath(helper);
        GeneralPrefsViewController pane;
        QCOMPARE(pane.helperCheckBox()->isChecked(), on);

        Alert::Script script;
        script.answer(answer);
        // Only the failure row shows a second alert, so an answer is queued for it just in that
        // case.
        if (alerts.size() > 1)
            script.answer(Alert::FirstButton);
        pane.helperCheckBox()->click();
        QStringList shown;
        // The script records each alert it answered, in order, so the messages can be compared as
        // a single list.
        for (const Alert::Script::Record &record : script.records())
            shown << record.messageText;
        QCOMPARE(shown, alerts);
        QCOMPARE(pane.helperCheckBox()->isChecked(), checked);
        // The stored preference follows the box after the answer, including the box being put back
        // on No.
        QCOMPARE(defaults().boolValue(UserDefaultsKeys::EnableHelperApplicationLoginItem), checked);
        // The autostart entry exists exactly when the helper is expected to keep running.
        QCOMPARE(QFileInfo::exists(TestSupport::helperAutostartEntry()), running);
        QVERIFY(waitUntilHelperRunsIs(running));
    }
};

QTEST_MAIN(tst_PreferencesWindow)
#include "tst_PreferencesWindow.moc"

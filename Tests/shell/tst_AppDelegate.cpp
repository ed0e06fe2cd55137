// SPDX-License-Identifier: MIT
#include "platform/UserDefaults.h"
#include "shell/AppDelegate.h"
#include "shell/UserDefaultsKeys.h"

#include <QtTest>
#include <QtWidgets>

class tst_AppDelegate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { UserDefaults::setProgramName(QStringLiteral("larkway")); }

    void registeredDefaults_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("UITextSize") << UserDefaultsKeys::UITextSize << QVariant(1);
        QTest::newRow("ShowNoteDeletionConfirmation") << UserDefaultsKeys::ShowNoteDeletionConfirmation << QVariant(true);
        QTest::newRow("ShowEmptyTrashConfirmation") << UserDefaultsKeys::ShowEmptyTrashConfirmation << QVariant(true);
        QTest::newRow("CreateNotesInViewerWindow") << UserDefaultsKeys::CreateNotesInViewerWindow << QVariant(true);
        QTest::newRow("VLUpdateAskedForPermission") << UserDefaultsKeys::VLUpdateAskedForPermission << QVariant(false);
        QTest::newRow("VLUpdateFrequency") << UserDefaultsKeys::VLUpdateFrequency << QVariant(7);
        QTest::newRow("VLLastCheckedForUpdates") << UserDefaultsKeys::VLLastCheckedForUpdates << QVariant(0.0);
        QTest::newRow("EnableHelperApplicationLoginItem")
            << UserDefaultsKeys::EnableHelperApplicationLoginItem << QVariant(false);
        QTest::newRow("AskToEnableHelperApplicationLoginItem")
            << UserDefaultsKeys::AskToEnableHelperApplicationLoginItem << QVariant(true);
        QTest::newRow("AskToDisableHelperApplicationLoginItem")
            << UserDefaultsKeys::AskToDisableHelperApplicationLoginItem << QVariant(true);
    }

    // Registered at start-up, and restored exactly by a factory reset after the user changed them.
    void registeredDefaults()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        UserDefaults &defaults = UserDefaults::standard();
        AppDelegate::initialize();
        QCOMPARE(defaults.registeredDefaults().size(), 10);
        QCOMPARE(defaults.initialValues(), defaults.registeredDefaults());
        QCOMPARE(defaults.value(key), value);

        defaults.setValue(key, value.typeId() == QMetaType::Bool ? QVariant(!value.toBool()) : QVariant(42));
        QVERIFY(defaults.value(key) != value);
        defaults.revertToInitialValues();
        QCOMPARE(defaults.value(key), value);
        QCOMPARE(defaults.value(key).typeId(), value.typeId());
    }

    void windowsAreAlwaysKept()
    {
        AppDelegate::initialize();
        UserDefaults stored(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/larkway",
            QStringLiteral("larkway"));
        QCOMPARE(stored.fileName(), UserDefaults::standard().fileName());
        // Written to the file, not merely registered.
        QCOMPARE(stored.value(QStringLiteral("NSQuitAlwaysKeepsWindows")), QVariant(true));
    }
};

QTEST_MAIN(tst_AppDelegate)
#include "tst_AppDelegate.moc"

// SPDX-License-Identifier: MIT
#include "platform/widgets/ModalDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A small password dialog: OK is enabled only once something is typed.
class PasswordDialog : public QDialog
{
public:
    PasswordDialog()
    {
        setObjectName("PasswordDialog");
        setWindowTitle("Encryption Password");
        auto *layout = new QVBoxLayout(this);
        field = new QLineEdit(this);
        buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        layout->addWidget(field);
        layout->addWidget(buttons);
        buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
        connect(field, &QLineEdit::textChanged, this,
            [this](const QString &text) { buttons->button(QDialogButtonBox::Ok)->setEnabled(!text.isEmpty()); });
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }
    QLineEdit *field;
    QDialogButtonBox *buttons;
};

}

class tst_ModalDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // run blocks in a modal loop until the dialog ends and returns its result, 1 for accepted and
    // 0 for rejected; a zero-delay single shot fires inside that loop.
    void runsUntilTheDialogEnds()
    {
        PasswordDialog dialog;
        // Using the dialog as the context object drops the callback if the dialog is destroyed
        // first.
        QTimer::singleShot(0, &dialog, [&] {
            QVERIFY(dialog.isVisible());
            QCOMPARE(QApplication::activeModalWidget(), &dialog);
            QTest::keyClicks(dialog.field, "secret1");
            dialog.buttons->button(QDialogButtonBox::Ok)->click();
        });
        QCOMPARE(ModalDialog::run(dialog), 1);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.field->text(), QString("secret1"));

        QTimer::singleShot(0, &dialog, [&] { dialog.buttons->button(QDialogButtonBox::Cancel)->click(); });
        // The same dialog is run again; Cancel makes it return 0.
        QCOMPARE(ModalDialog::run(dialog), 0);
    }

    // Script answers are used in order, one per run call: a callable works the real dialog and
    // returns its result, and a number is returned as the result directly.
    void scriptDrivesTheDialogAndRecordsIt()
    {
        ModalDialog::Script script;
        script.answer([](QDialog &dialog) {
            // The cast holds because PasswordDialog is the only dialog run in this test.
            auto &password = static_cast<PasswordDialog &>(dialog);
            // The dialog's own rule still holds: OK stays disabled with nothing typed.
            password.buttons->button(QDialogButtonBox::Ok)->click();
            // Clicking the disabled OK does nothing, so an accepted result here means the dialog's
            // rule was bypassed; -1 then makes the comparison below fail.
            if (password.result() == QDialog::Accepted)
                return -1;
            QTest::keyClicks(password.field, "secret1");
            password.buttons->button(QDialogButtonBox::Ok)->click();
            return password.result();
        });
        // The second run gets 0 without anything being done to the dialog.
        script.answer(0);

        PasswordDialog dialog;
        QCOMPARE(ModalDialog::run(dialog), 1);
        QCOMPARE(dialog.field->text(), QString("secret1"));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(ModalDialog::run(dialog), 0); // the same dialog again, as a retry loop does

        QCOMPARE(script.pendingAnswers(), 0);
        const auto records = script.records();
        QCOMPARE(records.size(), 2);
        // Each record holds the object name and window title of the dialog it answered.
        QCOMPARE(records[0].objectName, QString("PasswordDialog"));
        QCOMPARE(records[0].windowTitle, QString("Encryption Password"));
    }
};

QTEST_MAIN(tst_ModalDialog)
#include "tst_ModalDialog.moc"

// SPDX-License-Identifier: MIT
#include "platform/UserDefaults.h"
#include "platform/widgets/Alert.h"

#include <QPushButton>
#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Acts on the next message box that comes up, from inside its modal loop.
void whenBoxShows(std::function<void(QMessageBox *)> act)
{
    // runModal blocks in the box's own event loop, so a timer polling every 10 ms fires from
    // inside that loop and can act on the box once it is visible.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QMessageBox *box = nullptr;
        // When several visible message boxes exist, the one found last in the top-level list is
        // used.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *candidate = qobject_cast<QMessageBox *>(widget); candidate && candidate->isVisible())
                box = candidate;
        }
        // No box is showing yet, so polling continues on the next tick.
        if (!box)
            return;
        // The timer stops before act runs, so the action happens only once even if act lets events
        // run.
        timer->stop();
        timer->deleteLater();
        act(box);
    });
    timer->start();
}

// The match is on the shown text, and ampersands are shown doubled (see the ampersand case), so a
// title containing & must be passed in its doubled form.
QAbstractButton *buttonTitled(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

}

class tst_Alert : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // Two buttons with the suppression box bound to ShowNoteDeletionConfirmation in the given
    // defaults.
    Alert deleteAlert(UserDefaults &defaults)
    {
        Alert alert;
        alert.setMessageText("Delete the 3 selected entry(s)?");
        alert.setInformativeText("You can't undo this action.");
        alert.addButton("Delete");
        alert.addButton("Cancel");
        alert.setShowsSuppressionButton(true);
        alert.setSuppressionDefaultsKey("ShowNoteDeletionConfirmation", &defaults);
        return alert;
    }

private Q_SLOTS:
    // Responses are numbered by button order from 1000, so Delete gives 1000 and Cancel 1001; the
    // setting becomes false only for Delete with the box ticked.
    void runModalAnswersByButtonOrder_data()
    {
        QTest::addColumn<QString>("click");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<int>("response");
        QTest::addColumn<bool>("settingAfter");
        QTest::newRow("first, ticked") << "Delete" << true << 1000 << false;
        QTest::newRow("first, not ticked") << "Delete" << false << 1000 << true;
        QTest::newRow("second, ticked") << "Cancel" << true << 1001 << true;
    }

    void runModalAnswersByButtonOrder()
    {
        QFETCH(QString, click);
        QFETCH(bool, tick);
        QFETCH(int, response);
        QFETCH(bool, settingAfter);
        // Each row gets its own directory, named after its data tag, so a value written by one row
        // cannot leak into the next.
        UserDefaults defaults(m_dir.filePath(QTest::currentDataTag()), "defaults");
        defaults.registerDefaults({ { "ShowNoteDeletionConfirmation", true } });
        Alert alert = deleteAlert(defaults);

        bool checkedContents = false;
        // Runs inside the modal loop: it checks the texts, the suppression box label, Delete as
        // the default button, Cancel as the escape button and application modality, then ticks and
        // clicks.
        whenBoxShows([&](QMessageBox *box) {
            checkedContents = box->text() == "Delete the 3 selected entry(s)?"
                && box->informativeText() == "You can't undo this action." && box->checkBox()
                && box->checkBox()->text() == "Do not show this message again"
                && box->defaultButton() == buttonTitled(box, "Delete")
                && box->escapeButton() == buttonTitled(box, "Cancel") && box->windowModality() == Qt::ApplicationModal;
            box->checkBox()->setChecked(tick);
            buttonTitled(box, click)->click();
        });
        QCOMPARE(alert.runModal(), response);
        QVERIFY(checkedContents);
        // The tick is reported even when nothing is stored, as in the Cancel row.
        QCOMPARE(alert.suppressionButtonChecked(), tick);
        QCOMPARE(defaults.boolValue("ShowNoteDeletionConfirmation"), settingAfter);
    }

    // Markup in the texts must be shown as typed in plain-text labels, and only the first three
    // buttons appear, so "Later" answers 1002.
    void textsAreShownLiterally()
    {
        Alert alert;
        alert.setMessageText("Delete <b>Journal</b>?");
        alert.setInformativeText("<i>All</i> entries");
        alert.addButton("Discard & Delete");
        alert.addButton("Keep");
        alert.addButton("Later");
        alert.addButton("Ignored fourth");
        int buttons = 0;
        QString label;
        Qt::TextFormat informativeFormat = Qt::AutoText;
        whenBoxShows([&](QMessageBox *box) {
            buttons = box->buttons().size();
            label = box->findChild<QLabel *>("qt_msgbox_label")->text();
            QVERIFY(box->findChild<QLabel *>("qt_msgbox_label")->textFormat() == Qt::PlainText);
            informativeFormat = box->findChild<QLabel *>("qt_msgbox_informativelabel")->textFormat();
            QVERIFY(!box->checkBox());
            buttonTitled(box, "Later")->click();
        });
        QCOMPARE(alert.runModal(), 1002);
        QCOMPARE(buttons, 3);
        QCOMPARE(label, QString("Delete <b>Journal</b>?"));
        QCOMPARE(informativeFormat, Qt::PlainText);

        // An alert with no buttons still shows exactly one, whose click answers 1000.
        Alert plain;
        plain.setMessageText("Done.");
        whenBoxShows([&](QMessageBox *box) {
            QCOMPARE(box->buttons().size(), 1);
            box->buttons().first()->click();
        });
        QCOMPARE(plain.runModal(), 1000);

        Alert ampersand;
        ampersand.addButton("Discard & Delete");
        QString shown;
        whenBoxShows([&](QMessageBox *box) {
            shown = box->buttons().first()->text();
            box->buttons().first()->click();
        });
        ampersand.runModal();
        // The ampersand is doubled so the button shows it literally instead of taking it as a
        // mnemonic marker.
        QCOMPARE(shown, QString("Discard && Delete"));
    }

    void sheetEndsThroughItsCompletion()
    {
        UserDefaults defaults(m_dir.filePath("sheet"), "defaults");
        QWidget window;
        window.show();
        int response = 0;
        {
            Alert alert = deleteAlert(defaults);
            alert.beginSheetModal(&window, [&](int r) { response = r; });
        } // the alert object may go before the sheet ends
        // The sheet is a child of the window and stays open after the alert object has gone.
        auto *box = window.findChild<QMessageBox *>();
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        // beginSheetModal returns before any answer, so the completion has not run yet.
        QCOMPARE(response, 0);
        box->checkBox()->setChecked(true);
        buttonTitled(box, "Delete")->click();
        QCOMPARE(response, 1000);
        QCOMPARE(defaults.value("ShowNoteDeletionConfirmation"), QVariant(false));
        // The box is removed only later, so QTRY waits for the deferred deletion.
        QTRY_VERIFY(!window.findChild<QMessageBox *>());

        bool called = false;
        // Without a parent window no sheet is shown, so the completion is not called even after
        // events are processed.
        deleteAlert(defaults).beginSheetModal(nullptr, [&](int) { called = true; });
        QCoreApplication::processEvents();
        QVERIFY(!called);
    }

    // A live Script hands out the queued answers in order, one per runModal or beginSheetModal
    // call, instead of showing boxes, and records each alert it answers.
    void scriptAnswersAndRecords()
    {
        UserDefaults defaults(m_dir.filePath("script"), "defaults");
        defaults.registerDefaults({ { "ShowNoteDeletionConfirmation", true } });
        Alert::Script script;
        // Answers: Cancel ticked, then Delete ticked, then Delete with the box left as it is.
        script.answer(1001, true);
        script.answer(1000, true);
        script.answer(1000);

        // Cancel with the box ticked stores nothing.
        QCOMPARE(deleteAlert(defaults).runModal(), 1001);
        QCOMPARE(defaults.boolValue("ShowNoteDeletionConfirmation"), true);

        // The window is never shown; a scripted sheet needs none.
        QWidget window;
        int response = 0;
        deleteAlert(defaults).beginSheetModal(&window, [&](int r) { response = r; });
        QCOMPARE(response, 0); // not before the event loop turns, as with a real sheet
        // QTRY is needed because the scripted completion arrives through the event loop.
        QTRY_COMPARE(response, 1000);
        QCOMPARE(defaults.boolValue("ShowNoteDeletionConfirmation"), false);

        Alert question;
        question.setMessageText("Do you want to check for an updated version?");
        question.addButton("Check Now");
        question.addButton("Never Check");
        question.addButton("Later");
        QCOMPARE(question.runModal(), 1000);

        // All three queued answers have been used.
        QCOMPARE(script.pendingAnswers(), 0);
        const auto records = script.records();
        QCOMPARE(records.size(), 3);
        QCOMPARE(records[0].messageText, QString("Delete the 3 selected entry(s)?"));
        QCOMPARE(records[0].informativeText, QString("You can't undo this action."));
        QCOMPARE(records[0].buttons, QStringList({ "Delete", "Cancel" }));
        QVERIFY(records[0].showsSuppressionButton);
        QVERIFY(!records[0].sheet);
        QVERIFY(records[1].sheet);
        QCOMPARE(records[2].buttons, QStringList({ "Check Now", "Never Check", "Later" }));
        QVERIFY(!QApplication::topLevelWidgets().contains(nullptr));
        for (QWidget *widget : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<QMessageBox *>(widget)); // nothing was shown
    }
};

QTEST_MAIN(tst_Alert)
#include "tst_Alert.moc"

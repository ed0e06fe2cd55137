// SPDX-License-Identifier: MIT
#include "platform/widgets/ModalDialog.h"
#include "shell/ChangePasswordViewController.h"
#include "shell/DisablePrivacyShieldViewController.h"
#include "shell/EnablePrivacyShieldViewController.h"
#include "shell/EncryptionViewController.h"
#include "shell/PasswordRules.h"
#include "shell/PasswordViewController.h"
#include "shell/Storyboard.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

namespace {

// These must equal what passwordTipText yields for MinimumLength, None, VerifyMustMatchNew and
// NewDifferentFromOld. The minimum is 6 characters.
const QString minimumLengthText = QStringLiteral("A password must be at least 6 characters long.");
const QString noneText = QStringLiteral("Good job! The passwords meet the minimum requirements.");
const QString mismatchText = QStringLiteral("The verification password must be the same as the new password.");
const QString sameAsOldText = QStringLiteral("The new password can't be the same as the old password.");

// "e" with a combining acute accent: two code points, one character.
QString accentedLetters(int count)
{
    // Each letter adds two QChars, so accentedLetters(5) holds 10 code units but only 5
    // characters. That is still too short, which shows length is counted in characters, not code
    // units.
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("e\u0301");
    return text;
}

template <typename Controller> Controller *contentOf(ModalWindowController &window)
{
    // Returns null when the window's content is not a Controller, so callers must check the result
    // before using it.
    return qobject_cast<Controller *>(window.contentViewController());
}

std::unique_ptr<ModalWindowController> make(const QString &storyboard, const QString &identifier)
{
    // An unknown storyboard or identifier gives null, and then nothing is shown.
    auto window = Storyboard::instantiateWindowController(storyboard, identifier);
    if (window)
        window->show(); // the text fields take focus and keys only when shown
    return window;
}

}

class tst_PasswordSheets : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Counts are grapheme clusters. Two regional indicators make one flag, a skin tone modifier
    // joins its emoji, zero-width joiners bind the family into one, and leading, vowel and
    // trailing jamo form one syllable. CR LF is a single cluster, so "a\r\nb" counts 3.
    void characterCount_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("count");
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("ascii") << QStringLiteral("secret") << 6;
        QTest::newRow("spaces count") << QStringLiteral(" abcd ") << 6;
        QTest::newRow("combining accents") << accentedLetters(5) << 5;
        QTest::newRow("precomposed") << QStringLiteral("\u00e9\u00e9\u00e9") << 3;
        QTest::newRow("emoji with skin tone") << QStringLiteral("\U0001F44D\U0001F3FD") << 1;
        QTest::newRow("flag") << QStringLiteral("\U0001F1E9\U0001F1EA") << 1;
        QTest::newRow("family sequence") << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467") << 1;
        QTest::newRow("hangul jamo") << QStringLiteral("\u1100\u1161\u11A8") << 1;
        QTest::newRow("crlf") << QStringLiteral("a\r\nb") << 3;
    }

    void characterCount()
    {
        QFETCH(QString, password);
        QFETCH(int, count);
        QCOMPARE(PasswordRules::characterCount(password), qsizetype(count));
        // isTooShort must agree with characterCount's 6-character threshold in every row,
        // including the exact limit of 6 for "secret".
        QCOMPARE(PasswordRules::isTooShort(password), count < 6);
    }

    // Canonically equivalent forms are equal: é precomposed matches e plus a combining accent.
    // Case is significant and whitespace is not trimmed.
    void equality_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same") << QStringLiteral("secret1") << QStringLiteral("secret1") << true;
        QTest::newRow("precomposed and decomposed")
            << QStringLiteral("caf\u00e9s!") << QStringLiteral("cafe\u0301s!") << true;
        QTest::newRow("case matters") << QStringLiteral("Secret1") << QStringLiteral("secret1") << false;
        QTest::newRow("nothing trimmed") << QStringLiteral("secret1 ") << QStringLiteral("secret1") << false;
        // Compatibility forms are different characters.
        QTest::newRow("ligature") << QStringLiteral("\uFB01nesse") << QStringLiteral("finesse") << false;
    }

    void equality()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, equal);
        // Both argument orders are checked, so the comparison must be symmetric.
        QCOMPARE(PasswordRules::isEqual(a, b), equal);
        QCOMPARE(PasswordRules::isEqual(b, a), equal);
        // The comparison must not wipe the caller's texts.
        QVERIFY(!a.isEmpty() && !b.isEmpty());
    }

    // Every dialog is paired with every input: 3 dialogs times 6 inputs gives 18 rows, each named
    // "className: input".
    void singlePasswordDialogs_data()
    {
        QTest::addColumn<QString>("storyboard");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("enabled");

        const struct
        {
            QString storyboard, identifier, className;
        } dialogs[] = {
            { Storyboard::Encryption, "PasswordWindowController", "PasswordViewController" },
            { Storyboard::PrivacyShield, "EnablePrivacyShieldWindowController", "EnablePrivacyShieldViewController" },
            { Storyboard::PrivacyShield, "DisablePrivacyShieldWindowController", "DisablePrivacyShieldViewController" },
        };
        // "spaces count" has 6 characters including the outer spaces, so it enables the button.
        // "typed then emptied" relies on the earlier setText in the test.
        const struct
        {
            const char *name;
            QString password;
            bool enabled;
        } inputs[] = {
            { "5 characters", "abcde", false },
            { "6 characters", "abcdef", true },
            { "5 accented letters", accentedLetters(5), false },
            { "6 accented letters", accentedLetters(6), true },
            { "spaces count", " abcd ", true },
            { "typed then emptied", "", false },
        };
        for (const auto &dialog : dialogs) {
            for (const auto &input : inputs) {
                // addRow copies the formatted name, so qPrintable's temporary buffer only needs to
                // live for this call.
                QTest::addRow("%s: %s", qPrintable(dialog.className), input.name)
                    << dialog.storyboard << dialog.identifier << dialog.className << input.password << input.enabled;
            }
        }
    }

    void singlePasswordDialogs()
    {
        QFETCH(QString, storyboard);
        QFETCH(QString, identifier);
        QFETCH(QString, className);
        QFETCH(QString, password);
        QFETCH(bool, enabled);

        auto window = make(storyboard, identifier);
        QVERIFY(window);
        QCOMPARE(window->identifier(), identifier);
        // All three dialogs are reached through their shared base. The className check then
        // confirms that the storyboard built the expected subclass.
        auto *dialog = contentOf<SinglePasswordViewController>(*window);
        QVERIFY(dialog);
        QCOMPARE(QString::fromLatin1(dialog->metaObject()->className()), className);

        // A new dialog names the minimum length and offers nothing to confirm.
        QCOMPARE(dialog->tipTextField()->text(), minimumLengthText);
        QVERIFY(!dialog->defaultButton()->isEnabled());

        // Setting a long text first ensures the second setText changes the text and emits a change
        // even for the empty input. The row "typed then emptied" thus checks the return to
        // disabled, not a field that was never touched.
        dialog->passwordTextField()->setText(QStringLiteral("something long"));
        dialog->passwordTextField()->setText(password);
        QCOMPARE(dialog->tipTextField()->text(), enabled ? noneText : minimumLengthText);
        QCOMPARE(dialog->currentTip(), enabled ? PasswordTip::None : PasswordTip::MinimumLength);
        QCOMPARE(dialog->defaultButton()->isEnabled(), enabled);
        QCOMPARE(dialog->password(), password);
    }

    // Minimum length is judged first. A short password or an empty or short verification gives
    // MinimumLength before any mismatch is noticed: "abc" against "abcdefgh" yields MinimumLength,
    // not VerifyMustMatchNew.
    void encryptionSetup_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("verify");
        QTest::addColumn<PasswordTip>("tip");
        QTest::newRow("verification empty") << "abcdefgh"
                                            << "" << PasswordTip::MinimumLength;
        QTest::newRow("both too short but equal") << "abcde"
                                                  << "abcde" << PasswordTip::MinimumLength;
        QTest::newRow("password short, verification long") << "abc"
                                                           << "abcdefgh" << PasswordTip::MinimumLength;
        QTest::newRow("different") << "abcdefgh"
                                   << "abcdefgi" << PasswordTip::VerifyMustMatchNew;
        QTest::newRow("trailing space differs") << "abcdefg "
                                                << "abcdefg" << PasswordTip::VerifyMustMatchNew;
        QTest::newRow("case differs") << "Abcdefgh"
                                      << "abcdefgh" << PasswordTip::VerifyMustMatchNew;
        QTest::newRow("equal") << "abcdefgh"
                               << "abcdefgh" << PasswordTip::None;
        QTest::newRow("canonically equal")
            << QStringLiteral("caf\u00e9 au lait") << QStringLiteral("cafe\u0301 au lait") << PasswordTip::None;
    }

    // The Encrypt button is enabled only when the tip is None, and the tip text is always the one
    // passwordTipText gives for the current tip.
    void encryptionSetup()
    {
        QFETCH(QString, password);
        QFETCH(QString, verify);
        QFETCH(PasswordTip, tip);

        auto window = make(Storyboard::Encryption, QStringLiteral("EncryptionWindowController"));
        auto *dialog = contentOf<EncryptionViewController>(*window);
        QVERIFY(dialog);
        QCOMPARE(dialog->tipTextField()->text(), minimumLengthText);
        dialog->passwordTextField()->setText(password);
        dialog->verifyTextField()->setText(verify);
        QCOMPARE(dialog->currentTip(), tip);
        QCOMPARE(dialog->tipTextField()->text(), passwordTipText(tip));
        QCOMPARE(dialog->encryptButton()->isEnabled(), tip == PasswordTip::None);
        QCOMPARE(dialog->password(), password);
    }

    // Page 0 shows only Next. Next switches to page 1, hides itself and shows Encrypt as the
    // default button with focus in the password field.
    void encryptionSetupWalksToThePasswordPage()
    {
        auto window = make(Storyboard::Encryption, QStringLiteral("EncryptionWindowController"));
        auto *dialog = contentOf<EncryptionViewController>(*window);
        QCOMPARE(dialog->tabView()->currentIndex(), 0);
        QVERIFY(dialog->nextButton()->isVisible());
        QVERIFY(!dialog->encryptButton()->isVisible());

        dialog->nextButton()->click();
        QCOMPARE(dialog->tabView()->currentIndex(), 1);
        QVERIFY(!dialog->nextButton()->isVisible());
        QVERIFY(dialog->encryptButton()->isVisible());
        QVERIFY(dialog->encryptButton()->isDefault());
        // Keys and focusWidget only mean something once the window is active, so the test waits
        // for that.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QCOMPARE(QApplication::focusWidget(), dialog->passwordTextField());

        // Typed as a person would: the password, then Tab to the verification.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("secret1"));
        QCOMPARE(dialog->currentTip(), PasswordTip::MinimumLength);
        // Tab must lead from the password field to the verification field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialog->verifyTextField());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("secret2"));
        QCOMPARE(dialog->tipTextField()->text(), mismatchText);
        // Backspace removes the trailing "2", and typing "1" makes the verification "secret1",
        // equal to the password, so the tip turns to None.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1"));
        QCOMPARE(dialog->tipTextField()->text(), noneText);
        QVERIFY(dialog->encryptButton()->isEnabled());

        // Next on the last page stays there.
        dialog->nextAction();
        QCOMPARE(dialog->tabView()->currentIndex(), 1);
    }

    // Precedence is MinimumLength on any of the three fields, then VerifyMustMatchNew, then
    // NewDifferentFromOld. So "same as old, verification differs" reports the mismatch, and "old
    // too short, rest mismatched" reports the length. A leading space makes the new password
    // differ from the old one.
    void changePassword_data()
    {
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("verify");
        QTest::addColumn<PasswordTip>("tip");
        QTest::newRow("all equal") << "secret1"
                                   << "secret1"
                                   << "secret1" << PasswordTip::NewDifferentFromOld;
        QTest::newRow("new canonically equal to old")
            << QStringLiteral("caf\u00e9123") << QStringLiteral("cafe\u0301123") << QStringLiteral("cafe\u0301123")
            << PasswordTip::NewDifferentFromOld;
        QTest::newRow("same as old, verification differs") << "secret1"
                                                           << "secret1"
                                                           << "secret2" << PasswordTip::VerifyMustMatchNew;
        QTest::newRow("old too short") << "abcde"
                                       << "secret1"
                                       << "secret1" << PasswordTip::MinimumLength;
        QTest::newRow("old too short, rest mismatched") << "abcde"
                                                        << "secret1"
                                                        << "secret2" << PasswordTip::MinimumLength;
        QTest::newRow("verification too short") << "secret0"
                                                << "secret1"
                                                << "secr" << PasswordTip::MinimumLength;
        QTest::newRow("new differs by a leading space") << "secret1"
                                                        << " secret1"
                                                        << " secret1" << PasswordTip::None;
        QTest::newRow("valid") << "secret0"
                               << "secret1"
                               << "secret1" << PasswordTip::None;
    }

    // The fields are filled from last to first, so the final tip must come from all three fields
    // and not only from the one that changed last.
    void changePassword()
    {
        QFETCH(QString, oldPassword);
        QFETCH(QString, newPassword);
        QFETCH(QString, verify);
        QFETCH(PasswordTip, tip);

        auto window = make(Storyboard::Encryption, QStringLiteral("ChangePasswordWindowController"));
        auto *dialog = contentOf<ChangePasswordViewController>(*window);
        QVERIFY(dialog);
        QCOMPARE(dialog->tipTextField()->text(), minimumLengthText);
        // Fill in reverse order too: the whole rule is evaluated whichever field changed.
        dialog->verifyTextField()->setText(verify);
        dialog->newPasswordTextField()->setText(newPassword);
        dialog->oldPasswordTextField()->setText(oldPassword);
        QCOMPARE(dialog->currentTip(), tip);
        QCOMPARE(dialog->tipTextField()->text(), passwordTipText(tip));
        QCOMPARE(dialog->changeButton()->isEnabled(), tip == PasswordTip::None);
        QCOMPARE(dialog->oldPassword(), oldPassword);
        QCOMPARE(dialog->newPassword(), newPassword);
    }

    // One dialog walks through each tip in turn. Every edit re-evaluates the whole rule and
    // re-enables or disables Change accordingly.
    void changePasswordTipFollowsEveryField()
    {
        auto window = make(Storyboard::Encryption, QStringLiteral("ChangePasswordWindowController"));
        auto *dialog = contentOf<ChangePasswordViewController>(*window);
        dialog->oldPasswordTextField()->setText(QStringLiteral("secret1"));
        dialog->newPasswordTextField()->setText(QStringLiteral("secret1"));
        dialog->verifyTextField()->setText(QStringLiteral("secret1"));
        QCOMPARE(dialog->tipTextField()->text(), sameAsOldText);
        QVERIFY(!dialog->changeButton()->isEnabled());
        dialog->verifyTextField()->setText(QStringLiteral("secret12"));
        QCOMPARE(dialog->tipTextField()->text(), mismatchText);
        dialog->newPasswordTextField()->setText(QStringLiteral("secret12"));
        QCOMPARE(dialog->tipTextField()->text(), noneText);
        QVERIFY(dialog->changeButton()->isEnabled());
        dialog->oldPasswordTextField()->setText(QStringLiteral("secre"));
        QCOMPARE(dialog->tipTextField()->text(), minimumLengthText);
        QVERIFY(!dialog->changeButton()->isEnabled());
    }

    // The QSignalBlocker keeps the tip stale at MinimumLength while the text is already valid.
    // Calls for a foreign field, the tip field or null must leave it stale. Only a call for the
    // dialog's own password field re-evaluates it to None.
    void onlyOwnPasswordFieldsTrigger()
    {
        auto window = make(Storyboard::Encryption, QStringLiteral("PasswordWindowController"));
        auto *dialog = contentOf<PasswordViewController>(*window);
        {
            const QSignalBlocker blocker(dialog->passwordTextField());
            dialog->passwordTextField()->setText(QStringLiteral("secret1"));
        }
        QLineEdit foreign;
        foreign.setText(QStringLiteral("another"));
        dialog->controlTextDidChange(&foreign);
        dialog->controlTextDidChange(dialog->tipTextField());
        dialog->controlTextDidChange(nullptr);
        QCOMPARE(dialog->currentTip(), PasswordTip::MinimumLength);
        QVERIFY(!dialog->defaultButton()->isEnabled());

        dialog->controlTextDidChange(dialog->passwordTextField());
        QCOMPARE(dialog->currentTip(), PasswordTip::None);
        QVERIFY(dialog->defaultButton()->isEnabled());
    }

    // The window is not shown beforehand: ModalDialog::run shows it and blocks. The zero-delay
    // timer fires inside that run's event loop and does the typing there.
    void modalRunEndsWithOneOrZero()
    {
        auto window = Storyboard::instantiateWindowController(
            Storyboard::Encryption, QStringLiteral("PasswordWindowController"));
        auto *dialog = contentOf<PasswordViewController>(*window);

        // Return with a short password does nothing; a valid one ends the run with 1.
        QTimer::singleShot(0, window.get(), [&] {
            QVERIFY(QTest::qWaitForWindowActive(window.get()));
            QCOMPARE(QApplication::focusWidget(), dialog->passwordTextField());
            QTest::keyClicks(dialog->passwordTextField(), QStringLiteral("secre"));
            QTest::keyClick(dialog->passwordTextField(), Qt::Key_Return);
            // After Return with 5 characters the window is still visible, because the disabled
            // default button cannot end the run.
            QVERIFY(window->isVisible());
            QTest::keyClicks(dialog->passwordTextField(), QStringLiteral("t1"));
            QTest::keyClick(dialog->passwordTextField(), Qt::Key_Return);
        });
        // "secre" plus "t1" makes "secret1", and the second Return ends the run with 1.
        QCOMPARE(ModalDialog::run(*window), 1);
        QVERIFY(!window->isVisible());
        QCOMPARE(dialog->password(), QStringLiteral("secret1"));

        // Run again, as the privacy commands do: text, tip and button are as they were left. Cancel
        // after a valid password answers 0, and so does Escape.
        QTimer::singleShot(0, window.get(), [&] {
            QCOMPARE(dialog->passwordTextField()->text(), QStringLiteral("secret1"));
            QCOMPARE(dialog->currentTip(), PasswordTip::None);
            QVERIFY(dialog->defaultButton()->isEnabled());
            dialog->cancelButton()->click();
        });
        QCOMPARE(ModalDialog::run(*window), 0);
        // Escape ends the run with 0, as Cancel does.
        QTimer::singleShot(0, window.get(), [&] { QTest::keyClick(window.get(), Qt::Key_Escape); });
        QCOMPARE(ModalDialog::run(*window), 0);
    }

    void encryptionSetupEndsWithEncryptOrQuit()
    {
        auto window = Storyboard::instantiateWindowController(
            Storyboard::Encryption, QStringLiteral("EncryptionWindowController"));
        auto *dialog = contentOf<EncryptionViewController>(*window);
        // Quit ends the run with 0, even though both passwords are valid and match.
        QTimer::singleShot(0, window.get(), [&] {
            dialog->nextAction();
            dialog->passwordTextField()->setText(QStringLiteral("secret1"));
            dialog->verifyTextField()->setText(QStringLiteral("secret1"));
            dialog->quitButton()->click();
        });
        QCOMPARE(ModalDialog::run(*window), 0);

        // The second run keeps the texts typed in the first, so Encrypt is enabled at once and
        // returns 1.
        QTimer::singleShot(0, window.get(), [&] { dialog->encryptButton()->click(); });
        QCOMPARE(ModalDialog::run(*window), 1);
        QCOMPARE(dialog->password(), QStringLiteral("secret1"));
    }

    void changePasswordEndsWithChangeOrCancel()
    {
        auto window = Storyboard::instantiateWindowController(
            Storyboard::Encryption, QStringLiteral("ChangePasswordWindowController"));
        auto *dialog = contentOf<ChangePasswordViewController>(*window);
        // Cancel ends the run with 0. The typed texts stay for the second run, where Change
        // returns 1 and both passwords read back.
        QTimer::singleShot(0, window.get(), [&] {
            dialog->oldPasswordTextField()->setText(QStringLiteral("secret0"));
            dialog->newPasswordTextField()->setText(QStringLiteral("secret1"));
            dialog->verifyTextField()->setText(QStringLiteral("secret1"));
            dialog->cancelButton()->click();
        });
        QCOMPARE(ModalDialog::run(*window), 0);
        QTimer::singleShot(0, window.get(), [&] { dialog->changeButton()->click(); });
        QCOMPARE(ModalDialog::run(*window), 1);
        QCOMPARE(dialog->oldPassword(), QStringLiteral("secret0"));
        QCOMPARE(dialog->newPassword(), QStringLiteral("secret1"));
    }

    // Null is expected for an identifier the storyboard lacks, for an identifier that belongs to
    // another storyboard, and for an unknown storyboard name.
    void unknownIdentifiersMakeNothing_data()
    {
        QTest::addColumn<QString>("storyboard");
        QTest::addColumn<QString>("identifier");
        QTest::newRow("unknown identifier") << Storyboard::Encryption << "ViewerWindowController";
        QTest::newRow("wrong storyboard") << Storyboard::PrivacyShield << "PasswordWindowController";
        QTest::newRow("unknown storyboard") << "Main"
                                            << "EncryptionWindowController";
    }

    void unknownIdentifiersMakeNothing()
    {
        QFETCH(QString, storyboard);
        QFETCH(QString, identifier);
        QVERIFY(!Storyboard::instantiateWindowController(storyboard, identifier));
    }
};

QTEST_MAIN(tst_PasswordSheets)
#include "tst_PasswordSheets.moc"

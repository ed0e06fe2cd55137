// SPDX-License-Identifier: MIT
#include "platform/widgets/Alert.h"

#include "platform/Application.h"
#include "platform/LocalizedStrings.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

// The one script in force, set by Script's constructor and cleared by its destructor; while it is
// non-null, every alert takes scripted answers instead of showing a box.
Alert::Script *activeScript = nullptr;

QString suppressionTitle()
{
    return localizedString(QStringLiteral("Alert"), QStringLiteral("alert.suppression-button.title"),
        QStringLiteral("Do not show this message again"));
}

// Button titles are shown as they are: "&" is not a mnemonic marker here.
QString literalTitle(const QString &title)
{
    // Doubling each "&" makes the button show it as written: "Save & Quit" becomes "Save && Quit",
    // which is drawn as "Save & Quit" with no underlined letter.
    QString escaped = title;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}

Alert::Alert() = default;
Alert::~Alert() = default;

void Alert::addButton(const QString &title)
{
    // Titles after the third are dropped, so responses stay within 1000 to 1002.
    if (m_buttons.size() < 3)
        m_buttons << title;
}

void Alert::setSuppressionDefaultsKey(const QString &key, UserDefaults *defaults)
{
    m_suppressionKey = key;
    m_suppressionDefaults = defaults;
}

QMessageBox *Alert::makeBox(QWidget *parent) const
{
    auto *box = new QMessageBox(parent);
    box->setText(m_messageText);
    box->setInformativeText(m_informativeText);
    // Texts may hold names the user typed: never read them as markup.
    box->setTextFormat(Qt::PlainText);
    // setTextFormat on the box covers only the main text; the informative label is looked up by
    // its internal object name and left alone if it is not there.
    if (auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        box->setIconPixmap(icon.pixmap(64, 64));
    QStringList titles = m_buttons;
    if (titles.isEmpty())
        titles << localizedString(QStringLiteral("Alert"), QStringLiteral("alert.button.ok"), QStringLiteral("OK"));
    for (int i = 0; i < titles.size(); ++i) {
        const bool cancel = titles[i] == QLatin1String("Cancel");
        // With "Save", "Cancel", "Don't Save" the buttons answer 1000 (accept role, default), 1001
        // (reject role, Escape) and 1002 (action role); a first button titled "Cancel" is both the
        // default and the Escape button.
        const auto role = i == 0 ? QMessageBox::AcceptRole : cancel ? QMessageBox::RejectRole : QMessageBox::ActionRole;
        QPushButton *button = box->addButton(literalTitle(titles[i]), role);
        // The response is stored on the button, so responseOf reads it back whatever order the box
        // lays the buttons out in.
        button->setProperty("alertResponse", FirstButton + i);
        if (i == 0)
            box->setDefaultButton(button);
        if (cancel)
            box->setEscapeButton(button);
    }
    if (m_showsSuppressionButton)
        box->setCheckBox(new QCheckBox(suppressionTitle(), box));
    return box;
}

int Alert::responseOf(const QMessageBox &box)
{
    const QAbstractButton *clicked = box.clickedButton();
    // With no clicked button, as after done(0) or closing the window, the answer is 0.
    return clicked ? clicked->property("alertResponse").toInt() : 0;
}

void Alert::finish(int response, bool checked)
{
    // A tick counts only when the check box was shown.
    m_suppressionChecked = m_showsSuppressionButton && checked;
    // Only the first button writes the key; any other response leaves the defaults as they were.
    if (response == FirstButton && m_suppressionChecked && !m_suppressionKey.isEmpty()) {
        UserDefaults &defaults = m_suppressionDefaults ? *m_suppressionDefaults : UserDefaults::standard();
        defaults.setValue(m_suppressionKey, false);
    }
}

Alert::Script::Answer Alert::scripted(bool sheet) const
{
    activeScript->m_records << Script::Record { m_messageText, m_informativeText, m_buttons, m_showsSuppressionButton,
        sheet };
    if (activeScript->m_answers.empty())
        qFatal("Alert shown with no scripted answer left: \"%s\"", qPrintable(m_messageText));
    const Script::Answer answer = activeScript->m_answers.front();
    activeScript->m_answers.pop_front();
    return answer;
}

int Alert::runModal()
{
    Application *application = Application::shared();
    // Returns before finish, so suppressionButtonChecked keeps its value from the last run.
    if (m_closesWhenUnattended && application && application->isTerminatingUnattended())
        return 0;
    if (activeScript) {
        const Script::Answer answer = scripted(false);
        finish(answer.response, answer.suppressionChecked);
        return answer.response;
    }
    QMessageBox *box = makeBox(nullptr);
    box->setWindowModality(Qt::ApplicationModal);
    if (m_closesWhenUnattended && application)
        QObject::connect(application, &Application::terminatingUnattended, box, [box] { box->done(0); });
    box->exec();
    const int response = responseOf(*box);
    finish(response, box->checkBox() && box->checkBox()->isChecked());
    // Deleted only after the response and the check box state have been read.
    delete box;
    return response;
}

void Alert::beginSheetModal(QWidget *window, std::function<void(int)> completion)
{
    if (!window)
        return;
    // The alert object may be gone when the sheet ends: the completion works on a copy.
    auto ended = [self = *this, completion = std::move(completion)](int response, bool checked) mutable {
        self.finish(response, checked);
        if (completion)
            completion(response);
    };
    if (activeScript) {
        const Script::Answer answer = scripted(true);
        // Like a real sheet, the completion runs later, from the event loop.
        QTimer::singleShot(0, window, [ended, answer]() mutable { ended(answer.response, answer.suppressionChecked); });
        return;
    }
    QMessageBox *box = makeBox(window->window());
    box->setWindowModality(Qt::WindowModal);
    // The box frees itself once closed; the finished handler reads it before that happens.
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box,
        [box, ended]() mutable { ended(responseOf(*box), box->checkBox() && box->checkBox()->isChecked()); });
    box->open();
}

Alert::Script::Script()
{
    // Only one script may exist at a time.
    Q_ASSERT(!activeScript);
    activeScript = this;
}

Alert::Script::~Script()
{
    activeScript = nullptr;
}

void Alert::Script::answer(int response, bool suppressionChecked)
{
    // Answers are taken first in, first out.
    m_answers.push_back({ response, suppressionChecked });
}

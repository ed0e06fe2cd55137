// SPDX-License-Identifier: MIT
#include "platform/widgets/ModalDialog.h"

#include <QDialog>

namespace {
// The script in force between Script's constructor and destructor; null means dialogs wait for a
// person.
ModalDialog::Script *activeDialogScript = nullptr;
}

int ModalDialog::run(QDialog &dialog)
{
    dialog.setWindowModality(Qt::ApplicationModal);
    if (!activeDialogScript) {
        const int result = dialog.exec();
        // Hidden after exec, as the scripted path also does.
        dialog.hide();
        return result;
    }
    // The record is made before the answer check, so it includes the dialog that ran out of
    // answers.
    activeDialogScript->m_records << Script::Record { QString::fromLatin1(dialog.metaObject()->className()),
        dialog.objectName(), dialog.windowTitle() };
    if (activeDialogScript->m_answers.empty())
        qFatal("Dialog %s run with no scripted answer left", dialog.metaObject()->className());
    const Script::Answer answer = std::move(activeDialogScript->m_answers.front());
    activeDialogScript->m_answers.pop_front();
    dialog.show();
    const int result = answer(dialog);
    dialog.hide();
    return result;
}

ModalDialog::Script::Script()
{
    Q_ASSERT(!activeDialogScript);
    activeDialogScript = this;
}

ModalDialog::Script::~Script()
{
    activeDialogScript = nullptr;
}

void ModalDialog::Script::answer(Answer answer)
{
    m_answers.push_back(std::move(answer));
}

void ModalDialog::Script::answer(int result)
{
    // This answer leaves the dialog alone and returns the result it was given.
    m_answers.push_back([result](QDialog &) { return result; });
}

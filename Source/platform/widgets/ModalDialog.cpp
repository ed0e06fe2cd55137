// SPDX-License-Identifier: MIT
#include "platform/widgets/ModalDialog.h"

#include <QDialog>

namespace {
ModalDialog::Script *activeScript = nullptr;
}

int ModalDialog::run(QDialog &dialog)
{
    dialog.setWindowModality(Qt::ApplicationModal);
    if (!activeScript) {
        const int result = dialog.exec();
        dialog.hide();
        return result;
    }
    activeScript->m_records << Script::Record { QString::fromLatin1(dialog.metaObject()->className()),
        dialog.objectName(), dialog.windowTitle() };
    if (activeScript->m_answers.empty())
        qFatal("Dialog %s run with no scripted answer left", dialog.metaObject()->className());
    const Script::Answer answer = std::move(activeScript->m_answers.front());
    activeScript->m_answers.pop_front();
    dialog.show();
    const int result = answer(dialog);
    dialog.hide();
    return result;
}

ModalDialog::Script::Script()
{
    Q_ASSERT(!activeScript);
    activeScript = this;
}

ModalDialog::Script::~Script()
{
    activeScript = nullptr;
}

void ModalDialog::Script::answer(Answer answer)
{
    m_answers.push_back(std::move(answer));
}

void ModalDialog::Script::answer(int result)
{
    m_answers.push_back([result](QDialog &) { return result; });
}

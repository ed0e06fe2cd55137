// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

#include <deque>
#include <functional>

class QDialog;

// Runs a dialog application-modally until it ends, then hides it; the answer is the dialog's result
// (1 when accepted, 0 when cancelled). Tests script the answers with a ModalDialog::Script.
class ModalDialog
{
public:
    static int run(QDialog &dialog);

    // While a Script exists, run() does not wait for a person: it shows the dialog, hands it to the
    // next scripted answer (which may fill in its fields or press its buttons) and returns what the
    // answer returns. A dialog with no answer left ends the program with a message naming it.
    class Script
    {
    public:
        using Answer = std::function<int(QDialog &)>;
        struct Record
        {
            QString className;
            QString objectName;
            QString windowTitle;
        };

        Script();
        ~Script();
        Script(const Script &) = delete;
        Script &operator=(const Script &) = delete;

        void answer(Answer answer);
        void answer(int result);
        QList<Record> records() const { return m_records; }
        int pendingAnswers() const { return int(m_answers.size()); }

    private:
        // run() takes the next answer and records the dialog; the test only adds answers.
        friend class ModalDialog;
        std::deque<Answer> m_answers;
        QList<Record> m_records;
    };
};

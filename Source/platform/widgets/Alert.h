// SPDX-License-Identifier: MIT
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

class QMessageBox;
class QWidget;
class UserDefaults;

// A message box with a message, an informative text and up to three buttons that answer 1000, 1001
// and 1002 in the order they were added (one "OK" button when none was added); closed without a
// button, it answers 0. It runs
// application-modally (runModal) or as a sheet on a window (beginSheetModal). An optional
// suppression check box, when ticked and the first button chosen, writes false to a defaults key.
//
// Tests script the answers with an Alert::Script, so no box is shown at all.
class Alert
{
public:
    enum Response
    {
        FirstButton = 1000,
        SecondButton = 1001,
        ThirdButton = 1002,
    };

    Alert();
    ~Alert();

    void setMessageText(const QString &text) { m_messageText = text; }
    QString messageText() const { return m_messageText; }
    void setInformativeText(const QString &text) { m_informativeText = text; }
    QString informativeText() const { return m_informativeText; }
    // A fourth button is ignored. A button titled "Cancel" answers the Escape key.
    void addButton(const QString &title);
    QStringList buttonTitles() const { return m_buttons; }

    void setShowsSuppressionButton(bool shows) { m_showsSuppressionButton = shows; }
    bool showsSuppressionButton() const { return m_showsSuppressionButton; }
    // The key that a ticked suppression box sets to false when the first button answers; the
    // defaults are the program's standard ones unless given.
    void setSuppressionDefaultsKey(const QString &key, UserDefaults *defaults = nullptr);
    // Whether the box was ticked when the alert last ended.
    bool suppressionButtonChecked() const { return m_suppressionChecked; }

    // A question only a person can answer: when the program's quit becomes unattended (a signal, the
    // session ending) while it shows, it closes unanswered (runModal answers 0); once such a quit is
    // under way it is not shown at all.
    void setClosesWhenUnattended(bool closes) { m_closesWhenUnattended = closes; }

    int runModal();
    // Shows the alert window-modally on the window and returns at once; the completion gets the
    // response once the sheet has closed. Without a window nothing is shown and nothing is called.
    void beginSheetModal(QWidget *window, std::function<void(int)> completion);

    // While a Script exists, alerts show nothing: each takes the next scripted answer, and is
    // recorded. An alert with no answer left ends the program with a message naming it.
    class Script
    {
    public:
        struct Record
        {
            QString messageText;
            QString informativeText;
            QStringList buttons;
            bool showsSuppressionButton = false;
            bool sheet = false;
        };

        Script();
        ~Script();
        Script(const Script &) = delete;
        Script &operator=(const Script &) = delete;

        // The next alert answers response, with the suppression box ticked or not.
        void answer(int response, bool suppressionChecked = false);
        QList<Record> records() const { return m_records; }
        int pendingAnswers() const { return int(m_answers.size()); }

    private:
        // The alert takes the next answer and records what it showed; the test only adds answers.
        friend class Alert;
        struct Answer
        {
            int response;
            bool suppressionChecked;
        };
        std::deque<Answer> m_answers;
        QList<Record> m_records;
    };

private:
    QMessageBox *makeBox(QWidget *parent) const;
    static int responseOf(const QMessageBox &box);
    // Applies the suppression rule; the box state is read from checked.
    void finish(int response, bool checked);
    Script::Answer scripted(bool sheet) const;

    QString m_messageText;
    QString m_informativeText;
    QStringList m_buttons;
    bool m_showsSuppressionButton = false;
    QString m_suppressionKey;
    UserDefaults *m_suppressionDefaults = nullptr;
    bool m_suppressionChecked = false;
    bool m_closesWhenUnattended = false;
};

// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QTextEdit;
class QWidget;

// The standard formatting commands of a rich text view: Bold, Italic, Underline, Strikethrough,
// Bigger, Smaller, Align Left/Centre/Right and Plain Text, each an action with its usual shortcut.
// They act on the view the target function returns (none: nothing happens) through its undoable
// editing, so a change counts as typing. The styles are checked when the whole selection has them
// (with no selection: the typing format), the alignments when every selected paragraph has it.
// Only what rich text stores (RTF) is changed; pictures in the selection stay as they are.
class TextFormatActions : public QObject
{
    Q_OBJECT
public:
    enum class Command
    {
        Bold,
        Italic,
        Underline,
        Strikethrough,
        Bigger,
        Smaller,
        AlignLeft,
        AlignCenter,
        AlignRight,
        PlainText,
    };
    static constexpr int commandCount = int(Command::PlainText) + 1;

    explicit TextFormatActions(std::function<QTextEdit *()> target, QObject *parent);

    QAction *action(Command command) const { return m_actions.at(int(command)); }
    const QList<QAction *> &actions() const { return m_actions; }
    // Adds the items to menu, in groups.
    void addToMenu(QMenu *menu) const;
    // Enables the items while there is a target that takes edits, and checks them for its selection.
    void update();

    // A "Format" menu on the window's menu bar whose items act on the window's focused text view
    // when that view takes formatting (ContentTextView::allowsFormatting).
    static QMenu *addFormatMenu(QMenuBar *bar, QWidget *window);

    static void perform(QTextEdit *view, Command command);
    static bool isChecked(const QTextEdit *view, Command command);

    // Bigger and Smaller move the size by this much, within these bounds (points).
    static constexpr qreal sizeStep = 1;
    static constexpr qreal smallestSize = 1;
    static constexpr qreal largestSize = 1638;

private:
    std::function<QTextEdit *()> m_target;
    QList<QAction *> m_actions;
};

// SPDX-License-Identifier: MIT
#include "shared/widgets/TextFormatActions.h"

#include "shared/ViewerTexts.h"
#include "shared/widgets/ContentTextView.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

namespace {

using Command = TextFormatActions::Command;

struct CommandItem
{
    Command command;
    const char *name; // the action's object name
    // Passed with `title` to `ViewerTexts::viewer` to give the action's text.
    const char *key;
    const char *title;
    const char *shortcut;
    // Styles and alignments show a check state; Bigger, Smaller and Plain Text act once each time.
    bool checkable;
};

// The rows must follow the order of `Command`, because `action()` and `update()` find an action by
// the enum's value as its index in `m_actions`.
const CommandItem commandItems[] = {
    { Command::Bold, "boldAction", "menu-bar.format-bold-menu-item.title", "Bold", "Ctrl+B", true },
    { Command::Italic, "italicAction", "menu-bar.format-italic-menu-item.title", "Italic", "Ctrl+I", true },
    { Command::Underline, "underlineAction", "menu-bar.format-underline-menu-item.title", "Underline", "Ctrl+U", true },
    { Command::Strikethrough, "strikethroughAction", "menu-bar.format-strikethrough-menu-item.title", "Strikethrough",
        "Ctrl+Shift+X", true },
    { Command::Bigger, "biggerAction", "menu-bar.format-bigger-menu-item.title", "Bigger", "Ctrl+]", false },
    { Command::Smaller, "smallerAction", "menu-bar.format-smaller-menu-item.title", "Smaller", "Ctrl+[", false },
    { Command::AlignLeft, "alignLeftAction", "menu-bar.format-align-left-menu-item.title", "Align Left", "Ctrl+L",
        true },
    { Command::AlignCenter, "alignCenterAction", "menu-bar.format-align-center-menu-item.title", "Align Center",
        "Ctrl+E", true },
    { Command::AlignRight, "alignRightAction", "menu-bar.format-align-right-menu-item.title", "Align Right", "Ctrl+R",
        true },
    { Command::PlainText, "plainTextAction", "menu-bar.format-plain-text-menu-item.title", "Plain Text", "Ctrl+M",
        false },
};

bool isStyle(Command command)
{
    // The four commands that toggle through the character format.
    return command == Command::Bold || command == Command::Italic || command == Command::Underline
        || command == Command::Strikethrough;
}

bool hasStyle(const QTextCharFormat &format, Command command)
{
    switch (command) {
    case Command::Bold:
        // Any weight above Medium counts as bold, so DemiBold text shows Bold checked.
        return format.fontWeight() > QFont::Medium;
    case Command::Italic:
        return format.fontItalic();
    case Command::Underline:
        return format.fontUnderline();
    case Command::Strikethrough:
        return format.fontStrikeOut();
    default:
        return false;
    }
}

QTextCharFormat styleFormat(Command command, bool on)
{
    // Only the one property is set, so merging this format leaves every other property of the text
    // as it is.
    QTextCharFormat format;
    switch (command) {
    case Command::Bold:
        // Turning bold off sets Normal explicitly rather than clearing the weight, so the merge
        // overrides a bold already there.
        format.setFontWeight(on ? QFont::Bold : QFont::Normal);
        break;
    case Command::Italic:
        format.setFontItalic(on);
        break;
    case Command::Underline:
        format.setFontUnderline(on);
        break;
    case Command::Strikethrough:
        format.setFontStrikeOut(on);
        break;
    default:
        break;
    }
    return format;
}

Qt::Alignment alignmentOf(Command command)
{
    switch (command) {
    case Command::AlignCenter:
        return Qt::AlignHCenter;
    case Command::AlignRight:
        return Qt::AlignRight;
    default:
        // Any command but centre and right maps to left.
        return Qt::AlignLeft;
    }
}

// The paragraph's alignment as one of left, centre, right and justified.
Qt::Alignment horizontalAlignment(const QTextBlockFormat &format)
{
    // The mask drops the vertical bits; the checks below then pick justified, then centre, then
    // right, in that order, when several bits are set.
    const Qt::Alignment horizontal = format.alignment() & Qt::AlignHorizontal_Mask;
    if (horizontal & Qt::AlignJustify)
        return Qt::AlignJustify;
    if (horizontal & Qt::AlignHCenter)
        return Qt::AlignHCenter;
    if (horizontal & (Qt::AlignRight | Qt::AlignTrailing))
        return Qt::AlignRight;
    // A paragraph with no alignment set counts as left, so Align Left shows checked for it.
    return Qt::AlignLeft;
}

// A run of text in the selection with one character format; pictures are left out.
struct Run
{
    int start;
    // One past the run's last character, as a document position.
    int end;
    QTextCharFormat format;
};

QList<Run> selectedRuns(const QTextCursor &cursor)
{
    QList<Run> runs;
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    const QTextDocument *document = cursor.document();
    // Starts at the paragraph holding the selection's start and stops at the first paragraph that
    // begins at or after its end.
    for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Each fragment is clipped to the selection: with a selection of 10–20 and a fragment
            // at 5 of length 10, the run is 10–15.
            const int from = std::max(start, fragment.position());
            const int to = std::min(end, fragment.position() + fragment.length());
            // Fragments outside the selection in its first and last paragraphs leave an empty
            // range and are skipped, and so are pictures, so no command ever changes them.
            if (from >= to || fragment.charFormat().isImageFormat())
                continue;
            runs.append({ from, to, fragment.charFormat() });
        }
    }
    return runs;
}

qreal pointSize(const QTextCharFormat &format, const QTextDocument &document)
{
    // An explicit positive size wins; otherwise the document's default font, and where that has no
    // point size (a pixel-sized font) 12 points.
    if (format.hasProperty(QTextFormat::FontPointSize) && format.fontPointSize() > 0)
        return format.fontPointSize();
    const QFont base = document.defaultFont();
    return base.pointSizeF() > 0 ? base.pointSizeF() : 12;
}

qreal steppedSize(qreal size, Command command)
{
    const qreal step = command == Command::Bigger ? TextFormatActions::sizeStep : -TextFormatActions::sizeStep;
    // Bigger takes 12 to 13; Smaller at 1 stays 1 and Bigger at 1638 stays 1638.
    return std::clamp(size + step, TextFormatActions::smallestSize, TextFormatActions::largestSize);
}

// The selection's paragraphs, from the first to the last.
QList<QTextBlock> selectedBlocks(const QTextCursor &cursor)
{
    QList<QTextBlock> blocks;
    const QTextDocument *document = cursor.document();
    // Without a selection start and end are the same, so the cursor's own paragraph is the only
    // one; the validity test stops the loop at the document's end.
    const QTextBlock last = document->findBlock(cursor.selectionEnd());
    for (QTextBlock block = document->findBlock(cursor.selectionStart()); block.isValid(); block = block.next()) {
        blocks.append(block);
        if (block == last)
            break;
    }
    return blocks;
}

// A view that is neither read-only nor holding its input while its text loads.
bool viewTakesEdits(const QTextEdit *view)
{
    // A `ContentTextView` decides for itself; any other view only by being writable, and a null
    // view never takes edits.
    if (const auto *content = qobject_cast<const ContentTextView *>(view))
        return content->takesEdits();
    return view && !view->isReadOnly();
}

// Plain body text: no character formatting but a link's target, which is content.
QTextCharFormat plainFormat(const QTextCharFormat &format)
{
    QTextCharFormat plain;
    // A link keeps its anchor and target; every other property is dropped.
    if (format.isAnchor()) {
        plain.setAnchor(true);
        plain.setAnchorHref(format.anchorHref());
    }
    return plain;
}

}

TextFormatActions::TextFormatActions(std::function<QTextEdit *()> target, QObject *parent)
    : QObject(parent)
    , m_target(std::move(target))
{
    for (const CommandItem &item : commandItems) {
        auto *action = new QAction(ViewerTexts::viewer(item.key, item.title), this);
        action->setObjectName(QString::fromLatin1(item.name));
        action->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
        action->setCheckable(item.checkable);
        // Copied so each connection carries its own command.
        const Command command = item.command;
        connect(action, &QAction::triggered, this, [this, command] {
            // The target is asked for when the action runs, so a shortcut acts on whichever view
            // is current at that moment; the check states are refreshed afterwards even when
            // nothing was done.
            QTextEdit *view = m_target ? m_target() : nullptr;
            if (viewTakesEdits(view))
                perform(view, command);
            update();
        });
        m_actions.append(action);
    }
}

void TextFormatActions::addToMenu(QMenu *menu) const
{
    for (const Command command : { Command::Bold, Command::Italic, Command::Underline, Command::Strikethrough })
        menu->addAction(action(command));
    menu->addSeparator();
    menu->addAction(action(Command::Bigger));
    menu->addAction(action(Command::Smaller));
    menu->addSeparator();
    for (const Command command : { Command::AlignLeft, Command::AlignCenter, Command::AlignRight })
        menu->addAction(action(command));
    menu->addSeparator();
    menu->addAction(action(Command::PlainText));
}

void TextFormatActions::update()
{
    QTextEdit *view = m_target ? m_target() : nullptr;
    const bool enabled = viewTakesEdits(view);
    // `Command(i)` matches `m_actions.at(i)` only because the table follows the enum's order.
    for (int i = 0; i < commandCount; ++i) {
        QAction *item = m_actions.at(i);
        item->setEnabled(enabled);
        if (item->isCheckable())
            item->setChecked(enabled && isChecked(view, Command(i)));
    }
}

QMenu *TextFormatActions::addFormatMenu(QMenuBar *bar, QWidget *window)
{
    QMenu *menu = bar->addMenu(ViewerTexts::viewer("menu-bar.format-menu.title", "F&ormat"));
    menu->setObjectName(QStringLiteral("formatMenu"));
    auto *actions = new TextFormatActions(
        [window]() -> QTextEdit * {
            // Only a visible, focused `ContentTextView` that allows formatting is a target;
            // anything else gives null, and the actions do nothing.
            auto *view = qobject_cast<ContentTextView *>(window->focusWidget());
            return view && view->allowsFormatting() && view->isVisible() ? view : nullptr;
        },
        menu);
    actions->addToMenu(menu);
    // The items' enabled and check states are set from the focused view each time the menu opens.
    QObject::connect(menu, &QMenu::aboutToShow, actions, &TextFormatActions::update);
    // The shortcuts stay live while the menu is closed; they find their target when they run.
    QObject::connect(menu, &QMenu::aboutToHide, actions, [actions] {
        // `update` may have left items disabled for the view at the time the menu opened; enabling
        // them keeps the shortcuts working, since the trigger handler checks the view again.
        for (QAction *item : actions->actions())
            item->setEnabled(true);
    });
    return menu;
}

bool TextFormatActions::isChecked(const QTextEdit *view, Command command)
{
    const QTextCursor cursor = view->textCursor();
    if (isStyle(command)) {
        // A selection holding only pictures gives no runs, and falls back to the typing format
        // just as no selection does.
        const QList<Run> runs = cursor.hasSelection() ? selectedRuns(cursor) : QList<Run> {};
        if (runs.isEmpty())
            return hasStyle(view->currentCharFormat(), command);
        // A single run without the style leaves it unchecked, so a mixed selection shows
        // unchecked.
        return std::all_of(
            runs.cbegin(), runs.cend(), [command](const Run &run) { return hasStyle(run.format, command); });
    }
    if (command == Command::AlignLeft || command == Command::AlignCenter || command == Command::AlignRight) {
        // With no selection this is the cursor's paragraph alone.
        const QList<QTextBlock> blocks = selectedBlocks(cursor);
        const Qt::Alignment wanted = alignmentOf(command);
        return std::all_of(blocks.cbegin(), blocks.cend(),
            [wanted](const QTextBlock &block) { return horizontalAlignment(block.blockFormat()) == wanted; });
    }
    return false;
}

void TextFormatActions::perform(QTextEdit *view, Command command)
{
    QTextCursor cursor = view->textCursor();
    QTextDocument &document = *view->document();
    if (isStyle(command)) {
        // The style is set on when any part lacks it and off when all have it; the merge applies
        // to the selection, or to the typing format without one, as one undoable edit.
        view->mergeCurrentCharFormat(styleFormat(command, !isChecked(view, command)));
        return;
    }
    switch (command) {
    case Command::Bigger:
    case Command::Smaller: {
        // Without runs the size step goes into the typing format.
        const QList<Run> runs = cursor.hasSelection() ? selectedRuns(cursor) : QList<Run> {};
        if (runs.isEmpty()) {
            QTextCharFormat size;
            size.setFontPointSize(steppedSize(pointSize(view->currentCharFormat(), document), command));
            view->mergeCurrentCharFormat(size);
            return;
        }
        // Each run keeps its own size, one step on.
        cursor.beginEditBlock();
        for (const Run &run : runs) {
            // A cursor for each run lets each run step from its own size: runs at 10 and 14 points
            // become 11 and 15.
            QTextCursor part(&document);
            part.setPosition(run.start);
            part.setPosition(run.end, QTextCursor::KeepAnchor);
            QTextCharFormat size;
            size.setFontPointSize(steppedSize(pointSize(run.format, document), command));
            part.mergeCharFormat(size);
        }
        cursor.endEditBlock();
        return;
    }
    case Command::AlignLeft:
    case Command::AlignCenter:
    case Command::AlignRight:
        // Applies to every paragraph the selection touches.
        view->setAlignment(alignmentOf(command));
        return;
    case Command::PlainText: {
        cursor.beginEditBlock();
        // `setCharFormat` replaces the format whole, unlike a merge, so every style but the link
        // goes.
        for (const Run &run : cursor.hasSelection() ? selectedRuns(cursor) : QList<Run> {}) {
            QTextCursor part(&document);
            part.setPosition(run.start);
            part.setPosition(run.end, QTextCursor::KeepAnchor);
            part.setCharFormat(plainFormat(run.format));
        }
        for (const QTextBlock &block : selectedBlocks(cursor)) {
            QTextBlockFormat format = block.blockFormat();
            // Paragraphs without an explicit alignment are left untouched; clearing the property
            // returns the others to the default.
            if (!format.hasProperty(QTextFormat::BlockAlignment))
                continue;
            format.clearProperty(QTextFormat::BlockAlignment);
            QTextCursor part(block);
            part.setBlockFormat(format);
        }
        // Closing the block makes the whole Plain Text change one undo step.
        cursor.endEditBlock();
        // With a selection this would format the selection, pictures included.
        if (!cursor.hasSelection())
            view->setCurrentCharFormat(plainFormat(view->currentCharFormat()));
        return;
    }
    default:
        return;
    }
}

// SPDX-License-Identifier: MIT
#include "platform/text/RichText.h"
#include "platform/text/TextDocument.h"
#include "platform/text/TextReadResult.h"
#include "shared/widgets/ContentTextView.h"
#include "shared/widgets/TextFormatActions.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTextBlock>
#include <QTextImageFormat>

#include <memory>

using Command = TextFormatActions::Command;
// Registers Command with the meta-type system so it can be a QTest data column and be read with
// QFETCH.
Q_DECLARE_METATYPE(TextFormatActions::Command)

namespace {

// "plain WORD plain", with WORD selected.
std::unique_ptr<ContentTextView> makeView()
{
    // Formatting is allowed so the commands act on the view. Positions 6 to 10 select exactly
    // "WORD", because "plain " takes positions 0 to 5.
    auto view = std::make_unique<ContentTextView>();
    view->setAllowsFormatting(true);
    view->setPlainText(QStringLiteral("plain WORD plain"));
    QTextCursor cursor(view->document());
    cursor.setPosition(6);
    cursor.setPosition(10, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
    return view;
}

// QTextCursor::charFormat gives the format of the character before the cursor, so the cursor goes
// one past position to read the character at position itself; position 6 reads the "W" of "WORD".
// The const_cast is needed only because QTextCursor takes a non-const document, and the cursor
// only reads.
QTextCharFormat formatAt(const QTextDocument &document, int position)
{
    QTextCursor cursor(const_cast<QTextDocument *>(&document));
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

// The document as stored and read back.
std::unique_ptr<TextDocument> roundTrip(const QTextDocument &document)
{
    // Writes the document with RichText::rtfdData and reads it into a fresh TextDocument. A
    // missing result, or any read result other than Ok, gives nullptr, which each test checks
    // before use.
    const std::optional<QByteArray> data = RichText::rtfdData(document);
    auto read = std::make_unique<TextDocument>();
    if (!data || RichText::readRtfdData(*data, read.get()) != TextReadResult::Ok)
        return nullptr;
    return read;
}

// Bold counts from QFont::Bold weight upward. Commands that are not character styles, such as
// sizes or alignments, always give false.
bool hasStyle(const QTextCharFormat &format, Command command)
{
    switch (command) {
    case Command::Bold:
        return format.fontWeight() >= QFont::Bold;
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

// Text with no point size of its own falls back to the document's default font size, so untouched
// text compares equal to the base size.
qreal sizeAt(const QTextDocument &document, int position)
{
    const QTextCharFormat format = formatAt(document, position);
    return format.hasProperty(QTextFormat::FontPointSize) ? format.fontPointSize()
                                                          : document.defaultFont().pointSizeF();
}

}

class tst_TextFormatActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stylesApplyToTheSelectionAndSurviveStorage_data()
    {
        QTest::addColumn<Command>("command");
        QTest::newRow("bold") << Command::Bold;
        QTest::newRow("italic") << Command::Italic;
        QTest::newRow("underline") << Command::Underline;
        QTest::newRow("strikethrough") << Command::Strikethrough;
    }
    // Each style starts unchecked for the selection and is checked after one perform. Once stored
    // and read back, it covers positions 6 and 9, the first and last letters of WORD, but not 2 or
    // 12 outside it.
    void stylesApplyToTheSelectionAndSurviveStorage()
    {
        QFETCH(Command, command);
        const auto view = makeView();
        QVERIFY(!TextFormatActions::isChecked(view.get(), command));
        TextFormatActions::perform(view.get(), command);
        QVERIFY(TextFormatActions::isChecked(view.get(), command));

        const auto read = roundTrip(*view->document());
        QVERIFY(read);
        QCOMPARE(read->toPlainText(), QStringLiteral("plain WORD plain"));
        QVERIFY(!hasStyle(formatAt(*read, 2), command));
        QVERIFY(hasStyle(formatAt(*read, 6), command));
        QVERIFY(hasStyle(formatAt(*read, 9), command));
        QVERIFY(!hasStyle(formatAt(*read, 12), command));

        // The second time takes it off again.
        TextFormatActions::perform(view.get(), command);
        QVERIFY(!TextFormatActions::isChecked(view.get(), command));
        // The check after reading back uses position 7, inside WORD, to show the style was also
        // removed in the stored form.
        const auto plain = roundTrip(*view->document());
        QVERIFY(plain);
        QVERIFY(!hasStyle(formatAt(*plain, 7), command));
    }

    // After WORD is made bold, positions 2 to 8 select "ain WO": four plain characters, then two
    // bold ones. With the style on only part of the selection the command is unchecked. Performing
    // it then bolds the whole selection instead of removing bold, so position 2 and the still-bold
    // 9 are both bold.
    void aStyleIsCheckedOnlyWhenTheWholeSelectionHasIt()
    {
        const auto view = makeView();
        TextFormatActions::perform(view.get(), Command::Bold);
        QTextCursor cursor = view->textCursor();
        cursor.setPosition(2);
        cursor.setPosition(8, QTextCursor::KeepAnchor); // "ain WO": half bold
        view->setTextCursor(cursor);
        QVERIFY(!TextFormatActions::isChecked(view.get(), Command::Bold));
        TextFormatActions::perform(view.get(), Command::Bold);
        QVERIFY(TextFormatActions::isChecked(view.get(), Command::Bold));
        QVERIFY(hasStyle(formatAt(*view->document(), 2), Command::Bold));
        QVERIFY(hasStyle(formatAt(*view->document(), 9), Command::Bold));

        // Without a selection the typing format is changed and shown.
        cursor.setPosition(16);
        // setPosition(16) without KeepAnchor puts the cursor at the end of the text with no
        // selection. Italic then changes only the typing format: the "!" inserted at 16 is italic,
        // while the last "n" at 15 is not.
        view->setTextCursor(cursor);
        TextFormatActions::perform(view.get(), Command::Italic);
        QVERIFY(TextFormatActions::isChecked(view.get(), Command::Italic));
        view->textCursor().insertText(QStringLiteral("!"));
        QVERIFY(hasStyle(formatAt(*view->document(), 16), Command::Italic));
        QVERIFY(!hasStyle(formatAt(*view->document(), 15), Command::Italic));
    }

    // WORD holds two runs: "WO" at the default size and "RD" at 20 pt. Two Bigger steps and one
    // Smaller step move each run from its own size, a net one point each. Position 6 reads base +
    // 1 and position 8 reads 21, while position 2, outside the selection, stays at base. Storage
    // keeps the same sizes.
    void biggerAndSmallerStepEachRunAndSurviveStorage()
    {
        const auto view = makeView();
        QTextCursor cursor = view->textCursor();
        QTextCharFormat large;
        large.setFontPointSize(20);
        QTextCursor part(view->document());
        part.setPosition(8);
        part.setPosition(10, QTextCursor::KeepAnchor);
        part.mergeCharFormat(large); // "WO" at the default size, "RD" at 20 pt
        const qreal base = sizeAt(*view->document(), 6);

        TextFormatActions::perform(view.get(), Command::Bigger);
        TextFormatActions::perform(view.get(), Command::Bigger);
        TextFormatActions::perform(view.get(), Command::Smaller);
        QCOMPARE(sizeAt(*view->document(), 6), base + 1);
        QCOMPARE(sizeAt(*view->document(), 8), 21.0);
        QCOMPARE(sizeAt(*view->document(), 2), base);

        const auto read = roundTrip(*view->document());
        QVERIFY(read);
        QCOMPARE(sizeAt(*read, 6), base + 1);
        QCOMPARE(sizeAt(*read, 8), 21.0);
        QCOMPARE(sizeAt(*read, 2), base);

        // Never below the smallest size.
        for (int i = 0; i < 40; ++i)
            TextFormatActions::perform(view.get(), Command::Smaller);
        // Forty Smaller steps from base + 1 go past the floor, and the size stays at
        // TextFormatActions::smallestSize.
        QCOMPARE(sizeAt(*view->document(), 6), TextFormatActions::smallestSize);
    }

    void alignmentsApplyToTheSelectedParagraphsAndSurviveStorage_data()
    {
        QTest::addColumn<Command>("command");
        QTest::addColumn<int>("alignment");
        QTest::newRow("centre") << Command::AlignCenter << int(Qt::AlignHCenter);
        QTest::newRow("right") << Command::AlignRight << int(Qt::AlignRight);
    }
    void alignmentsApplyToTheSelectedParagraphsAndSurviveStorage()
    {
        QFETCH(Command, command);
        QFETCH(int, alignment);
        ContentTextView view;
        view.setAllowsFormatting(true);
        // In "one\ntwo\nthree", positions 1 to 5 reach from inside "one" into "two", which begins
        // at 4; "three" is not touched. Left alignment reads as checked before any change.
        view.setPlainText(QStringLiteral("one\ntwo\nthree"));
        QTextCursor cursor(view.document());
        cursor.setPosition(1);
        cursor.setPosition(5, QTextCursor::KeepAnchor); // in "one" and "two"
        view.setTextCursor(cursor);
        QVERIFY(TextFormatActions::isChecked(&view, Command::AlignLeft));
        TextFormatActions::perform(&view, command);
        QVERIFY(TextFormatActions::isChecked(&view, command));
        QVERIFY(!TextFormatActions::isChecked(&view, Command::AlignLeft));

        const auto read = roundTrip(*view.document());
        QVERIFY(read);
        // Only the horizontal bits of a block's alignment are kept, and each check masks with the
        // expected flag, so other bits added on reading back do not matter. The third block must
        // not have the flag.
        const auto horizontal
            = [](const QTextBlock &block) { return int(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask); };
        QCOMPARE(horizontal(read->findBlockByNumber(0)) & alignment, alignment);
        QCOMPARE(horizontal(read->findBlockByNumber(1)) & alignment, alignment);
        QCOMPARE(horizontal(read->findBlockByNumber(2)) & alignment, 0);

        // AlignLeft reverses the change: it is checked again, and block 0 no longer carries the
        // centre or right flag once stored.
        TextFormatActions::perform(&view, Command::AlignLeft);
        QVERIFY(TextFormatActions::isChecked(&view, Command::AlignLeft));
        const auto left = roundTrip(*view.document());
        QVERIFY(left);
        QCOMPARE(horizontal(left->findBlockByNumber(0)) & alignment, 0);
    }

    void plainTextClearsTheFormattingButKeepsPicturesAndLinks()
    {
        // A 4 × 4 red image is registered as the picture.png resource and inserted at 8, between
        // "WO" and "RD", followed at 9 by an underlined link "L". Bold, italic, Bigger and right
        // alignment are applied to the whole document before PlainText.
        const auto view = makeView();
        QTextDocument &document = *view->document();
        // A picture and a link inside the selection.
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("picture.png")), image);
        QTextCursor insert(&document);
        insert.setPosition(8);
        QTextImageFormat picture;
        picture.setName(QStringLiteral("picture.png"));
        insert.insertImage(picture);
        QTextCharFormat link;
        link.setAnchor(true);
        link.setAnchorHref(QStringLiteral("https://example.org/"));
        link.setFontUnderline(true);
        insert.insertText(QStringLiteral("L"), link);
        QTextCursor all(&document);
        all.select(QTextCursor::Document);
        view->setTextCursor(all);
        for (const Command command : { Command::Bold, Command::Italic, Command::Bigger, Command::AlignRight })
            TextFormatActions::perform(view.get(), command);
        QVERIFY(TextFormatActions::isChecked(view.get(), Command::Bold));

        // PlainText removes the styles and returns the size at 2 to the default and the alignment
        // to left. The image stays at 8 with its name, and the link at 9 keeps its href. Bold and
        // italic also stay off after storage.
        TextFormatActions::perform(view.get(), Command::PlainText);
        QVERIFY(!TextFormatActions::isChecked(view.get(), Command::Bold));
        QVERIFY(!TextFormatActions::isChecked(view.get(), Command::Italic));
        QVERIFY(TextFormatActions::isChecked(view.get(), Command::AlignLeft));
        QCOMPARE(sizeAt(document, 2), document.defaultFont().pointSizeF());
        QVERIFY(formatAt(document, 8).isImageFormat());
        QCOMPARE(formatAt(document, 8).toImageFormat().name(), QStringLiteral("picture.png"));
        QCOMPARE(formatAt(document, 9).anchorHref(), QStringLiteral("https://example.org/"));

        const auto read = roundTrip(document);
        QVERIFY(read);
        QVERIFY(!hasStyle(formatAt(*read, 2), Command::Bold));
        QVERIFY(!hasStyle(formatAt(*read, 2), Command::Italic));
        QVERIFY(formatAt(*read, 8).isImageFormat());
    }

    void aFormatChangeIsOneUndoStep()
    {
        // Bigger over the whole document must be a single undo step: one undo leaves nothing more
        // to undo and puts position 8 back at the default size.
        const auto view = makeView();
        QTextCursor cursor = view->textCursor();
        cursor.select(QTextCursor::Document);
        view->setTextCursor(cursor);
        TextFormatActions::perform(view.get(), Command::Bigger);
        QVERIFY(view->document()->isUndoAvailable());
        view->document()->undo();
        QVERIFY(!view->document()->isUndoAvailable());
        QCOMPARE(sizeAt(*view->document(), 8), view->document()->defaultFont().pointSizeF());
    }

    void theFormatMenuActsOnTheFocusedTextView()
    {
        QMainWindow window;
        // release hands the view to the window, which owns it once it is the central widget. Focus
        // is set and awaited because the menu acts on the focused text view.
        auto *view = makeView().release();
        window.setCentralWidget(view);
        QMenu *menu = TextFormatActions::addFormatMenu(window.menuBar(), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        view->setFocus();
        QTRY_COMPARE(window.focusWidget(), view);

        // Finds a menu action by its object name; the table below pairs each name with the
        // shortcut it must carry.
        const auto item = [menu](const char *name) { return menu->findChild<QAction *>(QString::fromLatin1(name)); };
        const struct
        {
            const char *name;
            const char *shortcut;
        } expected[] = { { "boldAction", "Ctrl+B" }, { "italicAction", "Ctrl+I" }, { "underlineAction", "Ctrl+U" },
            { "strikethroughAction", "Ctrl+Shift+X" }, { "biggerAction", "Ctrl+]" }, { "smallerAction", "Ctrl+[" },
            { "alignLeftAction", "Ctrl+L" }, { "alignCenterAction", "Ctrl+E" }, { "alignRightAction", "Ctrl+R" },
            { "plainTextAction", "Ctrl+M" } };
        // Each action must exist, sit directly in the menu's action list and carry its shortcut.
        for (const auto &entry : expected) {
            QAction *action = item(entry.name);
            QVERIFY2(action, entry.name);
            QVERIFY(menu->actions().contains(action));
            QCOMPARE(action->shortcut(), QKeySequence(QString::fromLatin1(entry.shortcut)));
        }

        // The shortcut reaches the focused view.
        QTest::keyClick(view, Qt::Key_B, Qt::ControlModifier);
        QVERIFY(TextFormatActions::isChecked(view, Command::Bold));
        // The items are checked for the selection when the menu opens.
        QMetaObject::invokeMethod(menu, "aboutToShow");
        QVERIFY(item("boldAction")->isEnabled());
        QVERIFY(item("boldAction")->isChecked());
        QVERIFY(!item("italicAction")->isChecked());
        QVERIFY(item("alignLeftAction")->isChecked());

        // A read-only text, or a view that takes no formatting, leaves every item disabled.
        view->setReadOnly(true);
        QMetaObject::invokeMethod(menu, "aboutToShow");
        QVERIFY(!item("boldAction")->isEnabled());
        view->setReadOnly(false);
        view->setAllowsFormatting(false);
        QMetaObject::invokeMethod(menu, "aboutToShow");
        QVERIFY(!item("boldAction")->isEnabled());
        // QAction::trigger does nothing on a disabled action, so italic stays off.
        item("italicAction")->trigger();
        QVERIFY(!TextFormatActions::isChecked(view, Command::Italic));
    }

    void theContextMenuHasTheSameItemsWhereFormattingIsAllowed()
    {
        const auto view = makeView();
        // The test owns and deletes each menu that makeContextMenu returns. The format items sit
        // in a submenu named formatMenu.
        std::unique_ptr<QMenu> menu(view->makeContextMenu(QPoint(5, 5)));
        auto *format = menu->findChild<QMenu *>(QStringLiteral("formatMenu"));
        QVERIFY(format);
        QStringList names;
        // Separators are skipped, so the names must be the same ten items as the format menu
        // above, in the same order.
        for (QAction *action : format->actions()) {
            if (!action->isSeparator())
                names.append(action->objectName());
        }
        QCOMPARE(names,
            QStringList({ "boldAction", "italicAction", "underlineAction", "strikethroughAction", "biggerAction",
                "smallerAction", "alignLeftAction", "alignCenterAction", "alignRightAction", "plainTextAction" }));
        // Triggering underline from the submenu applies it to the selected WORD.
        for (QAction *action : format->actions()) {
            if (action->objectName() == QLatin1String("underlineAction"))
                action->trigger();
        }
        QVERIFY(TextFormatActions::isChecked(view.get(), Command::Underline));

        // With formatting off, the context menu has no format submenu.
        view->setAllowsFormatting(false);
        std::unique_ptr<QMenu> plain(view->makeContextMenu(QPoint(5, 5)));
        QVERIFY(!plain->findChild<QMenu *>(QStringLiteral("formatMenu")));
    }
};

QTEST_MAIN(tst_TextFormatActions)
#include "tst_TextFormatActions.moc"

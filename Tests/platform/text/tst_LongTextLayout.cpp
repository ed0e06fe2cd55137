// SPDX-License-Identifier: MIT
// The long text's layout puts every paragraph, line and hit where Qt's own layout puts them, after
// edits too; only when they are laid out differs.
#include "platform/text/LongText.h"
#include "platform/text/LongTextLayout.h"
#include "platform/text/TextDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextImageFormat>
#include <QTextLayout>
#include <QTextList>

#include <algorithm>
#include <functional>

namespace {

// The kinds build on each other: fill adds the picture resource and the two pictures for anything
// but Formats, and the numbered list only for List. So List holds everything Pictures holds plus
// the list.
enum class Content
{
    Formats, // margins, indents, line heights, alignments, sizes, a word wider than a line, Hebrew
    Pictures, // and pictures, one in a line of fixed height
    List, // and a numbered list
};

// Paragraphs of every kind of block and character format the editor keeps.
void fill(QTextDocument &document, Content content)
{
    // Both documents of a pair are filled by the same calls with the same content, so any
    // difference compare finds comes from the layouts and not from the text or its formats.
    document.setDocumentMargin(5);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(12);
    document.setDefaultFont(font);
    if (content != Content::Formats) {
        // The picture is registered once as a resource under a name. Paragraphs 11 and 13 later
        // refer to it through that name only, so it must exist before they are inserted.
        QImage picture(120, 80, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("picture.png")), picture);
    }
    QTextCursor cursor(&document);
    // The moduli 3, 5, 7, 8, 4 and 6 differ, so the formats combine in many ways. Paragraph 1 gets
    // top and bottom margins (1 % 3 == 1) and centring (1 % 4 == 1). Paragraph 2 gets side margins
    // and a text indent (2 % 5 == 2) and right alignment (2 % 4 == 2).
    for (int i = 0; i < 40; ++i) {
        QTextBlockFormat block;
        if (i % 3 == 1) {
            block.setTopMargin(7.3);
            block.setBottomMargin(4.6);
        }
        if (i % 5 == 2) {
            block.setLeftMargin(20.5);
            block.setTextIndent(13.7);
            block.setRightMargin(9.2);
        }
        // Remainders 0 to 2 keep the default line height. Paragraph 11 (11 % 7 == 4) gets the
        // fixed height of 30, and with pictures it holds the 80-pixel-high picture: this is the
        // line of fixed height.
        switch (i % 7) {
        case 3:
            block.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
            break;
        case 4:
            block.setLineHeight(30, QTextBlockFormat::FixedHeight);
            break;
        case 5:
            block.setLineHeight(25, QTextBlockFormat::MinimumHeight);
            break;
        case 6:
            block.setLineHeight(4, QTextBlockFormat::LineDistanceHeight);
            break;
        }
        // Whenever i % 8 == 3 holds, i % 4 == 3 holds too. Justification therefore replaces only
        // left alignment, on paragraphs 3, 11, 19, 27 and 35.
        block.setAlignment(i % 8 == 3 ? Qt::AlignJustify
                : i % 4 == 1          ? Qt::AlignHCenter
                : i % 4 == 2          ? Qt::AlignRight
                                      : Qt::AlignLeft);
        if (i % 6 == 5)
            block.setIndent(2);
        // An empty document already has one block, so the first paragraph formats it instead of
        // inserting another. Otherwise the document would start with an extra empty paragraph.
        if (i == 0)
            cursor.setBlockFormat(block);
        else
            cursor.insertBlock(block);
        QTextCharFormat characters;
        // Odd paragraphs get sizes from 9 to 17 points. For example, paragraph 13 gets 9 + 13 % 9
        // = 13 points, while even paragraphs keep the 12-point default font.
        if (i % 2)
            characters.setFontPointSize(9 + i % 9);
        if (i % 5 == 0)
            characters.setFontWeight(QFont::Bold);
        QString text = QStringLiteral("Paragraph %1: ").arg(i);
        // The number of words, (i * 7) % 23, runs from 0 to 22. Paragraph 0 has none, paragraph 3
        // has 21 and paragraph 4 has 5, so paragraphs span from one line to several.
        for (int k = 0; k < (i * 7) % 23; ++k)
            text += QStringLiteral("word%1 ").arg(k * i);
        if (i == 9)
            text += QStringLiteral("averyveryveryveryveryverylongwordwithoutanyplacetobreakitthatthelinemustbreakanyway");
        if (i == 15)
            text += QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd and more");
        cursor.insertText(text, characters);
        // Paragraph 11 shows the picture at its own 120-pixel width. Paragraph 13 sets a width of
        // 60 and no height.
        if (content != Content::Formats && (i == 11 || i == 13)) {
            QTextImageFormat picture;
            picture.setName(QStringLiteral("picture.png"));
            if (i == 13)
                picture.setWidth(60);
            cursor.insertImage(picture);
            cursor.insertText(QStringLiteral(" after the picture"));
        }
        // createList makes the current paragraph 20 the first item, and insertBlock adds a second
        // item. The List content therefore has one more block than the other kinds.
        if (content == Content::List && i == 20) {
            QTextListFormat list;
            list.setStyle(QTextListFormat::ListDecimal);
            cursor.createList(list);
            cursor.insertText(QStringLiteral("in a list"));
            cursor.insertBlock();
            cursor.insertText(QStringLiteral("its second item"));
        }
    }
    // The closing paragraph's bottom margin of 11 lies below all text, so the compared document
    // size must include it.
    QTextBlockFormat last;
    last.setBottomMargin(11);
    cursor.insertBlock(last);
    cursor.insertText(QStringLiteral("The end."));
}

// Qt's layout and ours, of the same text.
struct TwoLayouts
{
    // The reference document: it keeps Qt's own document layout, against which the other is
    // checked.
    TextDocument qt;
    TextDocument ours;
    LongTextLayout *layout = nullptr;

    TwoLayouts(Content content, qreal width)
    {
        fill(qt, content);
        fill(ours, content);
        // The layout is installed before any width is set, so the first layout at that width is
        // done by it. The raw pointer is kept only to reach members beyond the abstract interface,
        // such as isLayingOut; the struct never deletes it.
        layout = new LongTextLayout(&ours);
        ours.setDocumentLayout(layout);
        qt.setTextWidth(width);
        ours.setTextWidth(width);
    }
    // The same change runs once on each document through a cursor of its own. It must therefore
    // find its positions through the cursor's document, as the row helpers do, and not hold state
    // between the two calls.
    void edit(const std::function<void(QTextCursor &)> &change)
    {
        QTextCursor a(&qt);
        change(a);
        QTextCursor b(&ours);
        change(b);
    }
};

// True when any character has the strong right-to-left direction DirR. In the filled documents
// only paragraph 15 has such characters.
bool hasRightToLeftText(const QTextBlock &block)
{
    const QString text = block.text();
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.direction() == QChar::DirR; });
}

// Every paragraph, line and the size as Qt's layout has them; every point hits where it hits in
// Qt's layout (a point at the very end of a line of mixed directions aside: there Qt's own answer
// depends on what it drew before).
void compare(TwoLayouts &two)
{
    QAbstractTextDocumentLayout *qt = two.qt.documentLayout();
    QAbstractTextDocumentLayout *ours = two.layout;
    // The loop below walks both documents in step and stops only when the reference runs out, so
    // the block counts must agree first.
    QCOMPARE(two.ours.blockCount(), two.qt.blockCount());
    for (QTextBlock a = two.qt.begin(), b = two.ours.begin(); a.isValid(); a = a.next(), b = b.next()) {
        const QRectF expected = qt->blockBoundingRect(a);
        // Rectangles are compared exactly, not within a tolerance: every fractional margin and
        // indent must come out identical.
        QVERIFY2(ours->blockBoundingRect(b) == expected, qPrintable(QStringLiteral("paragraph %1").arg(a.blockNumber())));
        QVERIFY2(b.layout()->lineCount() == a.layout()->lineCount(),
            qPrintable(QStringLiteral("paragraph %1: %2 lines, not %3")
                    .arg(a.blockNumber())
                    .arg(b.layout()->lineCount())
                    .arg(a.layout()->lineCount())));
        for (int n = 0; n < a.layout()->lineCount(); ++n) {
            const QTextLine x = a.layout()->lineAt(n);
            const QTextLine y = b.layout()->lineAt(n);
            // Each line must match in its position, its width and the character it starts at.
            // Equal line counts alone would miss a break moved within the paragraph.
            QCOMPARE(y.position(), x.position());
            QCOMPARE(y.width(), x.width());
            QCOMPARE(y.textStart(), x.textStart());
        }
    }
    const QSizeF size = qt->documentSize();
    QCOMPARE(ours->documentSize(), size);
    // A few hundred rows of points, whatever the length.
    const qreal step = std::max(4.9, size.height() / 300);
    for (qreal y = -3; y < size.height() + 10; y += step) {
        for (qreal x = -2; x < size.width() + 5; x += 37.3) {
            const QPointF point(x, y);
            const int hit = qt->hitTest(point, Qt::FuzzyHit);
            QCOMPARE(ours->hitTest(point, Qt::FuzzyHit), hit);
            // The paragraph is the one holding Qt's fuzzy hit. ExactHit is compared only where
            // that paragraph has no right-to-left characters.
            if (!hasRightToLeftText(two.qt.findBlock(hit)))
                QCOMPARE(ours->hitTest(point, Qt::ExactHit), qt->hitTest(point, Qt::ExactHit));
        }
    }
}

}

class tst_LongTextLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Three contents at three widths make nine rows. The fractional 517.5 checks that no width is
    // rounded.
    void laysOutAsQtDoes_data()
    {
        QTest::addColumn<Content>("content");
        QTest::addColumn<qreal>("width");
        for (const qreal width : { 300.0, 517.5, 800.0 }) {
            QTest::addRow("formats at %g", width) << Content::Formats << width;
            QTest::addRow("pictures at %g", width) << Content::Pictures << width;
            QTest::addRow("a list at %g", width) << Content::List << width;
        }
    }
    void laysOutAsQtDoes()
    {
        QFETCH(Content, content);
        QFETCH(qreal, width);
        TwoLayouts two(content, width);
        compare(two);
        // Another width: every paragraph is laid out again.
        two.qt.setTextWidth(width + 91);
        two.ours.setTextWidth(width + 91);
        compare(two);
    }

    // After each edit the paragraphs stand where Qt's layout puts them, those changed laid out at once
    // (many of them, on later turns).
    void editsLayOutAsQtDoes_data()
    {
        QTest::addColumn<std::function<void(QTextCursor &)>>("edit");
        QTest::addColumn<bool>("onLaterTurns");
        // Places the cursor offset characters into the paragraph with that number, counted in the
        // document as it stands when the edit runs.
        const auto at = [](QTextCursor &cursor, int block, int offset = 0) {
            cursor.setPosition(cursor.document()->findBlockByNumber(block).position() + offset);
        };
        QTest::newRow("a key") << std::function([=](QTextCursor &c) {
            at(c, 4, 3);
            c.insertText(QStringLiteral("x"));
        }) << false;
        QTest::newRow("a paragraph broken") << std::function([=](QTextCursor &c) {
            at(c, 7, 12);
            c.insertBlock();
        }) << false;
        // Selects from two characters into paragraph 5 to four into paragraph 9 and removes the
        // selection. Paragraphs 5 to 9 merge into one that takes paragraph 5's format and part of
        // paragraph 9's long word.
        QTest::newRow("paragraphs joined") << std::function([=](QTextCursor &c) {
            at(c, 5, 2);
            c.setPosition(c.document()->findBlockByNumber(9).position() + 4, QTextCursor::KeepAnchor);
            c.removeSelectedText();
        }) << false;
        QTest::newRow("lines added") << std::function([=](QTextCursor &c) {
            at(c, 2, 5);
            c.insertText(QStringLiteral("more words ").repeated(40));
        }) << false;
        QTest::newRow("a margin") << std::function([=](QTextCursor &c) {
            at(c, 16);
            QTextBlockFormat format = c.blockFormat();
            format.setBottomMargin(17);
            c.setBlockFormat(format);
        }) << false;
        // The selection spans paragraphs 22 to 25, so a 30-point size enlarges lines in four
        // paragraphs and moves all below them.
        QTest::newRow("a bigger font") << std::function([=](QTextCursor &c) {
            at(c, 22, 1);
            c.setPosition(c.document()->findBlockByNumber(25).position() + 3, QTextCursor::KeepAnchor);
            QTextCharFormat format;
            format.setFontPointSize(30);
            c.mergeCharFormat(format);
        }) << false;
        // Going back one character from the start of the last paragraph lands at the end of the
        // one before. Removing to the end then deletes the separator and "The end.", and with them
        // the last paragraph and its bottom margin of 11.
        QTest::newRow("the last paragraph gone") << std::function([=](QTextCursor &c) {
            c.movePosition(QTextCursor::End);
            c.movePosition(QTextCursor::StartOfBlock);
            c.movePosition(QTextCursor::PreviousCharacter);
            c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            c.removeSelectedText();
        }) << false;
        // The insertion and its undo both reach the layout. The document ends with its earlier
        // text, and the layout must follow the undo's changes too.
        QTest::newRow("undone") << std::function([=](QTextCursor &c) {
            at(c, 3, 1);
            c.insertText(QStringLiteral("undone"));
            c.document()->undo();
        }) << false;
        // Each pasted line is 60 characters with its line end. With documentCharacters / 50 of
        // them, the paste is about 1.2 times LongText::documentCharacters, the only row expected
        // to leave layout work for later turns.
        QTest::newRow("a long paste") << std::function([=](QTextCursor &c) {
            at(c, 12, 4);
            c.insertFragment(QTextDocumentFragment::fromPlainText(
                QStringLiteral("A pasted paragraph of some length, to be laid out in turns.\n")
                    .repeated(LongText::documentCharacters / 50)));
        }) << true;
    }
    // The order matters: the layout must be idle before the edit, so isLayingOut just after the
    // edit reflects only that edit. QTRY_VERIFY turns the event loop until the work ends or its
    // timeout passes.
    void editsLayOutAsQtDoes()
    {
        QFETCH(std::function<void(QTextCursor &)>, edit);
        QFETCH(bool, onLaterTurns);
        TwoLayouts two(Content::Pictures, 517.5);
        compare(two);
        QTRY_VERIFY(!two.layout->isLayingOut());
        two.edit(edit);
        // No event loop turn happens between the edit and this check. False therefore means the
        // edited paragraphs were laid out within the edit's own calls.
        QCOMPARE(two.layout->isLayingOut(), onLaterTurns);
        QTRY_VERIFY(!two.layout->isLayingOut());
        compare(two);
    }
};

// Generates main, which runs every private slot of the class, each _data slot supplying the rows
// of the slot of the same name.
QTEST_MAIN(tst_LongTextLayout)
#include "tst_LongTextLayout.moc"

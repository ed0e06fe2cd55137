// SPDX-License-Identifier: MIT
#include "platform/LocalizedStrings.h"
#include "platform/text/LongText.h"
#include "platform/text/LongTextLayout.h"
#include "platform/text/RichText.h"
#include "platform/text/TextDocument.h"
#include "shared/StandardColors.h"
#include "shared/widgets/ContentTextView.h"
#include "shared/widgets/CursorButton.h"
#include "shared/widgets/EntryTextView.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>
#include <QVBoxLayout>

#include <memory>

namespace {

// Any kind but "editor", such as "form", gives an EntryTextView held through its ContentTextView
// base. The 400x200 size is the frame the pixel and inset checks below measure in.
std::unique_ptr<ContentTextView> makeView(const QString &kind)
{
    std::unique_ptr<ContentTextView> view;
    if (kind == "editor")
        view = std::make_unique<ContentTextView>();
    else
        view = std::make_unique<EntryTextView>();
    view->resize(400, 200);
    return view;
}

// The box around the pixels that differ from the background, in the view's coordinates.
QRect inkBounds(ContentTextView &view)
{
    // The grab covers the whole view, inset included. If the inset's pixel at x = 1 differs from
    // one near the bottom middle, a 1x1 box comes back, so a row that expects no ink fails instead
    // of passing.
    const QImage image = view.grab().toImage();
    // The inset shows the text's background too.
    if (image.pixel(1, image.height() / 2) != image.pixel(image.width() / 2, image.height() - 2))
        return QRect(0, 0, 1, 1);
    // The background is sampled two pixels in from the bottom-right corner, far from where text or
    // the placeholder starts. An image all of that colour leaves the box null, which is empty.
    const QRgb background = image.pixel(image.width() - 2, image.height() - 2);
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The comparison is exact, alpha included, so the blended pixels at glyph edges count
            // as ink too.
            if (image.pixel(x, y) != background)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// A text of more characters than a long document's, in short paragraphs.
QString longText()
{
    QString text;
    // The loop stops only once the text is longer than twice LongText::documentCharacters. Each
    // appended paragraph is about sixty characters, so it overshoots by less than one paragraph.
    for (int i = 0; text.size() <= LongText::documentCharacters * 2; ++i)
        text += QStringLiteral("Paragraph %1, long enough to wrap where the view is narrow.\n").arg(i);
    return text;
}

// qobject_cast yields null for any other layout, Qt's own among them.
bool laidOutByLongTextLayout(const ContentTextView &view)
{
    return qobject_cast<LongTextLayout *>(view.document()->documentLayout()) != nullptr;
}

// The first paragraph shown at the top of the view.
int paragraphAtTop(const ContentTextView &view)
{
    // The scroll bar's value is taken as the document's y at the viewport's top. The extra pixel
    // keeps the point inside the first line shown rather than on the edge above it, and FuzzyHit
    // returns the nearest position even off the glyphs.
    const QPointF top(10, view.verticalScrollBar()->value() + 1);
    const int position = view.document()->documentLayout()->hitTest(top, Qt::FuzzyHit);
    return view.document()->findBlock(position).blockNumber();
}

// Each key the view is given takes a few milliseconds, as in a long text on a slow machine.
class SlowKeys : public QObject
{
public:
    // Returning false lets each key still reach the view, only later.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            QElapsedTimer clock;
            clock.start();
            // A busy wait rather than a sleep holds the thread, so no other event is handled
            // during those 3 ms.
            while (clock.elapsed() < 3) { }
        }
        return false;
    }
};

}

// m_strings lives for the whole run. Each row of placeholderIsLocalised writes its own table file
// into it, de/Viewer.json or de/StatusView.json.
class tst_ContentTextView : public QObject
{
    Q_OBJECT
    QTemporaryDir m_strings;

private Q_SLOTS:
    void measurementsOfTheTwoViews_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qreal>("inset");
        QTest::addColumn<qreal>("offset");
        QTest::addColumn<QPointF>("placeholderPoint");
        QTest::addColumn<QString>("table");
        // The placeholder's x lies 5.5 past the editor's inset and 5.25 past the form's.
        QTest::newRow("journal editor") << "editor" << 35.0 << 0.0 << QPointF(40.5, 0) << "Viewer";
        QTest::newRow("quick-entry form") << "form" << 25.0 << 15.0 << QPointF(30.25, 14) << "StatusView";
    }
    void measurementsOfTheTwoViews()
    {
        QFETCH(QString, kind);
        QFETCH(qreal, inset);
        QFETCH(qreal, offset);
        QFETCH(QPointF, placeholderPoint);
        QFETCH(QString, table);
        auto view = makeView(kind);
        QCOMPARE(view->measurements().horizontalInset, inset);
        QCOMPARE(view->measurements().verticalOffset, offset);
        QCOMPARE(view->measurements().placeholderPoint, placeholderPoint);
        QCOMPARE(view->measurements().placeholderTable, table);
        // Both kinds share the default placeholder and its colour; only the table the text is
        // looked up in differs.
        QCOMPARE(view->placeholder(), QString::fromUtf8("Type journal entry\u2026"));
        QCOMPARE(view->placeholderColor(), StandardColors::systemGray());
        QVERIFY(qobject_cast<TextDocument *>(view->document()));
        // document() and textStorage() must be one and the same object, a TextDocument.
        QCOMPARE(view->document(), view->textStorage());

        // The text area keeps the inset from both side edges.
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        const QRect area = view->viewport()->geometry();
        QCOMPARE(area.left(), qRound(inset));
        // right() is inclusive, so width() - right() - 1 is the gap on the right. For the editor
        // at width 400 and inset 35, the viewport spans x = 35 to 364.
        QCOMPARE(view->width() - area.right() - 1, qRound(inset));
        QCOMPARE(area.top(), qRound(offset));
        // The first character sits at the inset plus the line padding, next to the placeholder.
        view->setPlainText("Hello");
        const QRect start = view->cursorRect(QTextCursor(view->document()));
        // For the editor this is 35 + 5 = 40, one pixel to the left of where its placeholder's
        // 40.5 would round.
        QCOMPARE(view->viewport()->mapTo(view.get(), start.topLeft()).x(), qRound(inset) + 5);
    }

    void placeholderDrawsOnlyWhileEmpty_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("drawn");
        // A single space already counts as text, so its row expects no placeholder.
        for (const QString kind : { "editor", "form" }) {
            QTest::addRow("%s, empty", qPrintable(kind)) << kind << "" << false << true;
            QTest::addRow("%s, empty with focus", qPrintable(kind)) << kind << "" << true << true;
            QTest::addRow("%s, one space", qPrintable(kind)) << kind << " " << false << false;
        }
    }
    void placeholderDrawsOnlyWhileEmpty()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(bool, focused);
        QFETCH(bool, drawn);
        auto view = makeView(kind);
        view->setPlainText(text);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        if (focused) {
            view->activateWindow();
            view->setFocus();
            QTRY_VERIFY(view->hasFocus());
        }
        view->setCursorWidth(0); // only the placeholder draws ink
        // The flag must agree with what the grab shows.
        QCOMPARE(view->isShowingPlaceholder(), drawn);
        const QRect ink = inkBounds(*view);
        QCOMPARE(!ink.isEmpty(), drawn);
        if (drawn) {
            const QPointF point = view->measurements().placeholderPoint;
            // The ink may start up to three pixels right of the placeholder point, to allow for a
            // glyph's side bearing. For the form, that means x from 30 to 33.25.
            QVERIFY2(ink.left() >= qFloor(point.x()) && ink.left() <= point.x() + 3,
                qPrintable(QString::number(ink.left())));
            QVERIFY(ink.top() >= qFloor(point.y()) - 1 && ink.bottom() < point.y() + 40);
        }
        // The placeholder never becomes text.
        QCOMPARE(view->toPlainText(), text);
        // The document's own text matches as well, so the placeholder was never inserted into it.
        QCOMPARE(RichText::plainText(*view->document()).trimmed(), text.trimmed());
    }

    void placeholderFollowsTyping()
    {
        ContentTextView view;
        view.resize(300, 120);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Typing one character and then deleting it leaves the document empty again, so the
        // placeholder must come back and draw ink.
        QTest::keyClicks(view.viewport(), "a");
        QVERIFY(!view.isShowingPlaceholder());
        QTest::keyClick(view.viewport(), Qt::Key_Backspace);
        QVERIFY(view.isShowingPlaceholder());
        view.setCursorWidth(0);
        QVERIFY(!inkBounds(view).isEmpty());
    }

    void placeholderIsLocalised_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("expected");
        QTest::newRow("editor") << "editor"
                                << "Viewer" << QString::fromUtf8("Eintrag schreiben\u2026");
        QTest::newRow("form") << "form"
                              << "StatusView" << QString::fromUtf8("Kurz notieren\u2026");
    }
    void placeholderIsLocalised()
    {
        QFETCH(QString, kind);
        QFETCH(QString, table);
        QFETCH(QString, expected);
        QVERIFY(m_strings.isValid());
        QDir(m_strings.path()).mkpath("de");
        QFile file(m_strings.filePath("de/" + table + ".json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The table maps the placeholder's key to the expected text, in the file named after the
        // row's table.
        file.write(QJsonDocument(QJsonObject { { "entry-content.placeholder", expected } }).toJson());
        file.close();
        const QString previousDirectory = LocalizedStrings::tableDirectory();
        LocalizedStrings::setTableDirectory(m_strings.path());
        // German is the default only while the view is built, and the directory is restored right
        // after. The final compare therefore shows that the placeholder was looked up at
        // construction and kept. The locale is then reset to the C locale.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        auto view = makeView(kind);
        QLocale::setDefault(QLocale::c());
        LocalizedStrings::setTableDirectory(previousDirectory);
        QCOMPARE(view->placeholder(), expected);
    }

    void textReadIntoTheViewFetchesNothing()
    {
        // A picture named by a local path in incoming text must not be read from disk.
        QTemporaryDir dir;
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString path = dir.filePath("secret.png");
        QVERIFY(image.save(path));
        ContentTextView view;
        view.setHtml(QStringLiteral("<img src=\"%1\">").arg(path));
        // A red 4x4 image coming back for that URL would mean the file had been read.
        const QVariant resource = view.document()->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(path));
        QVERIFY(!resource.isValid() || resource.value<QImage>().isNull());
    }

    // Tab writes a tab and stays; Ctrl+Tab leaves forwards, Ctrl+Shift+Tab and Shift+Tab backwards.
    void controlTabLeavesTheText_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("focus");
        QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier) << "text";
        QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier) << "after";
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << "before";
        QTest::newRow("Ctrl+Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                        << "before";
        // Ctrl+Shift with the plain Tab key, rather than Backtab, must still move backwards.
        QTest::newRow("Ctrl+Shift+Tab, unshifted key")
            << int(Qt::Key_Tab) << int(Qt::ControlModifier | Qt::ShiftModifier) << "before";
    }
    void controlTabLeavesTheText()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, focus);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *before = new QLineEdit(&window);
        before->setObjectName("before");
        auto *text = new ContentTextView(&window);
        text->setObjectName("text");
        auto *after = new QLineEdit(&window);
        after->setObjectName("after");
        layout->addWidget(before);
        layout->addWidget(text);
        layout->addWidget(after);
        window.show();
        // Without an active window, the focus changes the rows expect would not happen.
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        text->setFocus();
        // "ab" is typed first so the final compare can show whether the key also inserted a tab.
        QTest::keyClicks(text, "ab");
        QTest::keyClick(text, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        QCOMPARE(text->toPlainText(), focus == "text" ? QStringLiteral("ab\t") : QStringLiteral("ab"));
    }

    // A long text is laid out by the layout that lays out again only what an edit changed; a text that
    // grows long takes it a turn later (a paste, before it goes in), and one given a table takes Qt's
    // layout back. Neither change tells of a change of the text.
    void aLongTextTakesALayoutOfItsOwn()
    {
        ContentTextView view;
        view.resize(400, 300);
        view.show();
        // The new document is filled before the view gets it, so the view meets a long text all at
        // once. It must switch layouts in the same call and then still be laying out in steps
        // until later turns of the event loop.
        auto document = view.textStorageMaker()();
        document->setPlainText(longText());
        view.replaceTextStorage(std::move(document));
        QVERIFY(laidOutByLongTextLayout(view));
        QVERIFY(view.isLayingOutInSteps());
        QTRY_VERIFY(!view.isLayingOutInSteps());

        ContentTextView grown;
        grown.resize(400, 300);
        grown.show();
        grown.setPlainText(QStringLiteral("A short text."));
        QVERIFY(!laidOutByLongTextLayout(grown));
        // The spy counts content changes. The insertion below is one, and the later switch of
        // layout must not add another.
        QSignalSpy changes(grown.document(), &QTextDocument::contentsChange);
        QTextCursor cursor(grown.document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(longText());
        QTRY_VERIFY(laidOutByLongTextLayout(grown));
        QCOMPARE(changes.size(), 1);
        QTRY_VERIFY(!grown.isLayingOutInSteps());
        // A table is the second content change. After it, the layout must return to one other than
        // LongTextLayout.
        cursor.insertTable(2, 2);
        QTRY_VERIFY(!laidOutByLongTextLayout(grown));
        QCOMPARE(changes.size(), 2);
        const QTextBlock last = grown.document()->lastBlock();
        // The last block must end more than 1000 pixels below the first, so the whole long text
        // was laid out after the switch back.
        QVERIFY(grown.document()->documentLayout()->blockBoundingRect(last).bottom()
            > grown.document()->documentLayout()->blockBoundingRect(grown.document()->firstBlock()).bottom() + 1000);

        ContentTextView pasted;
        pasted.resize(400, 300);
        pasted.show();
        pasted.setPlainText(QStringLiteral("A short text."));
        QApplication::clipboard()->setText(longText());
        // Unlike the insertion above, which needed QTRY, the paste must already have switched
        // layouts when it returns.
        pasted.paste();
        QVERIFY(laidOutByLongTextLayout(pasted));
        QVERIFY(pasted.isLayingOutInSteps());
        QTRY_VERIFY(!pasted.isLayingOutInSteps());
    }

    // Laid out again for another width, the paragraphs above what the view shows leave it in place.
    void whatIsShownStaysWhileTheTextIsLaidOutAgain()
    {
        ContentTextView view;
        view.resize(600, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto document = view.textStorageMaker()();
        document->setPlainText(longText());
        view.replaceTextStorage(std::move(document));
        QTRY_VERIFY(!view.isLayingOutInSteps());
        // Halfway down, the paragraph at the top is well past the 100th. Halving the width rewraps
        // every paragraph above it, changing their heights, yet the same paragraph must stay at
        // the top.
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
        const int shown = paragraphAtTop(view);
        QVERIFY(shown > 100);
        view.resize(300, 300);
        QTRY_VERIFY(!view.isLayingOutInSteps());
        QCOMPARE(paragraphAtTop(view), shown);
    }

    // Held, the view keeps keys and clicks, in order, and gives them back on release a few milliseconds a
    // turn, what comes meanwhile after them; drops are refused and the context menu does not open. Its
    // name stays while it shows a text (the notice is read in place of none).
    void heldInputIsGivenInOrder()
    {
        ContentTextView view;
        view.setAccessibleName(QStringLiteral("Entry Text"));
        view.resize(400, 200);
        view.setPlainText(QStringLiteral("first line\nsecond line"));
        view.show();
        QApplication::setActiveWindow(&view);
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.setFocus();
        const QString notice = QString::fromUtf8("Opening the entry\u2026");
        // setPlainText left the cursor at the start, so the held "0123" is replayed there, and the
        // click moves it to the start of the second line.
        view.holdInput(notice);
        QCOMPARE(QAccessible::queryAccessibleInterface(&view)->text(QAccessible::Name), QStringLiteral("Entry Text"));
        QTest::keyClicks(&view, QStringLiteral("0123"));
        QTextCursor second(view.document());
        second.movePosition(QTextCursor::NextBlock);
        const QPoint secondLine = view.cursorRect(second).center();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, secondLine);
        QTest::keyClicks(&view, QStringLiteral("4567"));
        // While input is held, nothing typed or clicked has reached the text yet.
        QCOMPARE(view.toPlainText(), QStringLiteral("first line\nsecond line"));
        QMimeData dropped;
        dropped.setText(QStringLiteral("dropped"));
        QDragEnterEvent enter(secondLine, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &enter);
        QVERIFY(!enter.isAccepted());
        QContextMenuEvent menu(QContextMenuEvent::Mouse, secondLine, view.viewport()->mapToGlobal(secondLine));
        QApplication::sendEvent(view.viewport(), &menu);
        QVERIFY(!QApplication::activePopupWidget());

        SlowKeys slow;
        view.installEventFilter(&slow);
        // With each key slowed by 3 ms, the replay spans several turns, so the view is still
        // releasing right after the call. The "89" typed meanwhile is queued after the held input,
        // and the final text shows the whole order.
        view.releaseInput(true);
        QCOMPARE(QAccessible::queryAccessibleInterface(&view)->text(QAccessible::Name), QStringLiteral("Entry Text"));
        QVERIFY(view.isReleasingInput());
        QTest::keyClicks(&view, QStringLiteral("89"));
        QTRY_VERIFY(!view.isReleasingInput());
        QCOMPARE(view.toPlainText(), QStringLiteral("0123first line\n456789second line"));
    }

    void cursorButtonShowsItsCursorOverItself()
    {
        QWidget window;
        auto *button = new CursorButton("Weather", &window);
        // A new button has no cursor of its own and has not set WA_SetCursor.
        QVERIFY(!button->buttonCursor());
        QVERIFY(!button->testAttribute(Qt::WA_SetCursor));
        button->setButtonCursor(QCursor(Qt::PointingHandCursor));
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(button->buttonCursor()->shape(), Qt::PointingHandCursor);
        // Setting the button's cursor leaves its parent window's cursor as the arrow.
        QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
        button->setButtonCursor(std::nullopt);
        // Clearing it drops WA_SetCursor, so the button again shows the arrow it inherits.
        QVERIFY(!button->testAttribute(Qt::WA_SetCursor));
        QCOMPARE(button->cursor().shape(), Qt::ArrowCursor);
    }
};

// QTEST_MAIN creates a QApplication, since QtWidgets is included, which the windows and clipboard
// need.
QTEST_MAIN(tst_ContentTextView)
#include "tst_ContentTextView.moc"

// SPDX-License-Identifier: MIT
#include "platform/LocalizedStrings.h"
#include "platform/text/RichText.h"
#include "platform/text/TextDocument.h"
#include "shared/StandardColors.h"
#include "shared/widgets/ContentTextView.h"
#include "shared/widgets/CursorButton.h"
#include "shared/widgets/EntryTextView.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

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
    const QImage image = view.grab().toImage();
    // The inset shows the text's background too.
    if (image.pixel(1, image.height() / 2) != image.pixel(image.width() / 2, image.height() - 2))
        return QRect(0, 0, 1, 1);
    const QRgb background = image.pixel(image.width() - 2, image.height() - 2);
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

}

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
        QCOMPARE(view->placeholder(), QString::fromUtf8("Type journal entry\u2026"));
        QCOMPARE(view->placeholderColor(), StandardColors::systemGray());
        QVERIFY(qobject_cast<TextDocument *>(view->document()));
        QCOMPARE(view->document(), view->textStorage());

        // The text area keeps the inset from both side edges.
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        const QRect area = view->viewport()->geometry();
        QCOMPARE(area.left(), qRound(inset));
        QCOMPARE(view->width() - area.right() - 1, qRound(inset));
        QCOMPARE(area.top(), qRound(offset));
        // The first character sits at the inset plus the line padding, next to the placeholder.
        view->setPlainText("Hello");
        const QRect start = view->cursorRect(QTextCursor(view->document()));
        QCOMPARE(view->viewport()->mapTo(view.get(), start.topLeft()).x(), qRound(inset) + 5);
    }

    void placeholderDrawsOnlyWhileEmpty_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("drawn");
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
        QCOMPARE(view->isShowingPlaceholder(), drawn);
        const QRect ink = inkBounds(*view);
        QCOMPARE(!ink.isEmpty(), drawn);
        if (drawn) {
            const QPointF point = view->measurements().placeholderPoint;
            QVERIFY2(ink.left() >= qFloor(point.x()) && ink.left() <= point.x() + 3,
                qPrintable(QString::number(ink.left())));
            QVERIFY(ink.top() >= qFloor(point.y()) - 1 && ink.bottom() < point.y() + 40);
        }
        // The placeholder never becomes text.
        QCOMPARE(view->toPlainText(), text);
        QCOMPARE(RichText::plainText(*view->document()).trimmed(), text.trimmed());
    }

    void placeholderFollowsTyping()
    {
        ContentTextView view;
        view.resize(300, 120);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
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
        file.write(QJsonDocument(QJsonObject { { "entry-content.placeholder", expected } }).toJson());
        file.close();
        const QString previousDirectory = LocalizedStrings::tableDirectory();
        LocalizedStrings::setTableDirectory(m_strings.path());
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
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        text->setFocus();
        QTest::keyClicks(text, "ab");
        QTest::keyClick(text, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        QCOMPARE(text->toPlainText(), focus == "text" ? QStringLiteral("ab\t") : QStringLiteral("ab"));
    }

    void cursorButtonShowsItsCursorOverItself()
    {
        QWidget window;
        auto *button = new CursorButton("Weather", &window);
        QVERIFY(!button->buttonCursor());
        QVERIFY(!button->testAttribute(Qt::WA_SetCursor));
        button->setButtonCursor(QCursor(Qt::PointingHandCursor));
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(button->buttonCursor()->shape(), Qt::PointingHandCursor);
        QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
        button->setButtonCursor(std::nullopt);
        QVERIFY(!button->testAttribute(Qt::WA_SetCursor));
        QCOMPARE(button->cursor().shape(), Qt::ArrowCursor);
    }
};

QTEST_MAIN(tst_ContentTextView)
#include "tst_ContentTextView.moc"

// SPDX-License-Identifier: MIT
#include "shared/StandardColors.h"
#include "shared/widgets/ClickableTextField.h"

#include <QAccessible>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

void moveTo(QWidget *widget, const QPoint &point)
{
    QMouseEvent move(QEvent::MouseMove, point, widget->mapToGlobal(point), Qt::NoButton, {}, {});
    QApplication::sendEvent(widget, &move);
}

QColor textColor(const QLabel &field)
{
    return field.palette().color(QPalette::WindowText);
}

}

class tst_ClickableTextField : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // As wide as the text plus 2 × 5 + 3, never wider than the field, worked out from the current
    // text and width.
    void highlightBounds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("whole");
        QTest::newRow("short text in 200") << QStringLiteral("Tuesday") << 200 << false;
        QTest::newRow("long text in 50") << QStringLiteral("Tuesday, 14 March 2023") << 50 << true;
        // Markup-looking names are shown and measured as they are.
        QTest::newRow("markup") << QStringLiteral("<b>Home</b>") << 200 << false;
    }
    void highlightBounds()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(bool, whole);
        ClickableTextField field(text);
        field.resize(width, 20);
        const int textWidth = field.fontMetrics().horizontalAdvance(text);
        QCOMPARE(field.highlightBounds(), QRect(0, 0, whole ? width : textWidth + 13, 20));
        QCOMPARE(field.contentsRect().left(), 5);

        field.setText(text + text);
        const int longerWidth = field.fontMetrics().horizontalAdvance(text + text);
        QCOMPARE(field.highlightBounds().width(), qMin(longerWidth + 13, width));
        field.resize(400, 20);
        QCOMPARE(field.highlightBounds().width(), longerWidth + 13);
    }

    // A press on the text greys it and sends the action; the release gives it grey 0.2; a press beside
    // the text does nothing.
    void press()
    {
        ClickableTextField field(QStringLiteral("Tags"));
        field.resize(200, 20);
        QSignalSpy clicked(&field, &ClickableTextField::clicked);
        const QColor atRest = textColor(field);

        QTest::mousePress(&field, Qt::LeftButton, {}, QPoint(150, 10));
        QCOMPARE(clicked.count(), 0);
        QCOMPARE(textColor(field), atRest);

        QTest::mousePress(&field, Qt::LeftButton, {}, QPoint(5, 10));
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(textColor(field), QColor::fromRgbF(0.4f, 0.4f, 0.4f));
        QTest::mouseRelease(&field, Qt::LeftButton, {}, QPoint(5, 10));
        QCOMPARE(textColor(field), StandardColors::gray20());
    }

    // The highlight and the pointing hand show over the text only.
    void hover()
    {
        QWidget window;
        auto *field = new ClickableTextField(QStringLiteral("Tags"), &window);
        field->setGeometry(0, 0, 200, 20);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        moveTo(field, QPoint(5, 10));
        QCOMPARE(field->highlightColor(), QColor::fromRgbF(0.93f, 0.93f, 0.93f));
        QCOMPARE(field->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(field->grab().toImage().pixel(2, 10), QColor::fromRgbF(0.93f, 0.93f, 0.93f).rgb());

        moveTo(field, QPoint(150, 10));
        QCOMPARE(field->highlightColor().alpha(), 0);
        QCOMPARE(field->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(textColor(*field), StandardColors::gray20());

        // A click that opened a popup gets neither a leave nor a release: clearing takes the
        // highlight and the pressed look away as they would have.
        moveTo(field, QPoint(5, 10));
        QTest::mousePress(field, Qt::LeftButton, {}, QPoint(5, 10));
        QCOMPARE(textColor(*field), QColor::fromRgbF(0.4f, 0.4f, 0.4f));
        field->clearHighlight();
        QCOMPARE(field->highlightColor().alpha(), 0);
        QCOMPARE(field->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(textColor(*field), StandardColors::gray20());
    }

    // An empty field shows its placeholder in grey, is as large as the placeholder and takes clicks on
    // all of it; its text stays empty.
    void placeholderOfAnEmptyField()
    {
        QWidget window;
        auto *field = new ClickableTextField(&window);
        const QString placeholder = QStringLiteral("Add Tags\u2026");
        field->setPlaceholderText(placeholder);
        QVERIFY(field->isShowingPlaceholder());
        QVERIFY(field->text().isEmpty());
        const int placeholderWidth = field->fontMetrics().horizontalAdvance(placeholder);
        QVERIFY(field->sizeHint().height() >= field->fontMetrics().height());
        QVERIFY(field->sizeHint().width() >= placeholderWidth + 5);
        field->setGeometry(0, 0, 300, field->sizeHint().height());
        QCOMPARE(field->highlightBounds().width(), placeholderWidth + 13);

        QSignalSpy clicked(field, &ClickableTextField::clicked);
        QTest::mousePress(field, Qt::LeftButton, {}, QPoint(placeholderWidth, 5));
        QCOMPARE(clicked.count(), 1);
        QTest::mouseRelease(field, Qt::LeftButton, {}, QPoint(placeholderWidth, 5));
        QTest::mousePress(field, Qt::LeftButton, {}, QPoint(placeholderWidth + 40, 5));
        QCOMPARE(clicked.count(), 1);

        // Grey ink where the placeholder stands, none beyond it.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage image = field->grab().toImage();
        const QRgb background = image.pixel(field->width() - 2, image.height() / 2);
        bool inked = false;
        for (int x = 5; x < 5 + placeholderWidth; ++x) {
            for (int y = 0; y < image.height(); ++y)
                inked = inked || image.pixel(x, y) != background;
        }
        QVERIFY(inked);

        field->setText(QStringLiteral("zebra"));
        QVERIFY(!field->isShowingPlaceholder());
        QCOMPARE(field->highlightBounds().width(), field->fontMetrics().horizontalAdvance("zebra") + 13);
        QCOMPARE(field->accessibleDescription(), placeholder);
    }

    // With the keyboard focus a ring in the highlight colour marks the text's area; without, none.
    void focusRing()
    {
        QWidget window;
        auto *field = new ClickableTextField(QStringLiteral("Saturday"), &window);
        field->setFocusPolicy(Qt::TabFocus);
        field->setGeometry(0, 0, 200, 24);
        auto *other = new QLineEdit(&window);
        other->setGeometry(0, 30, 200, 24);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QColor ring = field->palette().color(QPalette::Highlight);
        const auto ringed = [&] {
            const QImage image = field->grab().toImage();
            const QRect bounds = field->highlightBounds();
            // The middle of the ring's left and bottom edges.
            return QColor(image.pixel(1, bounds.height() / 2)) == ring
                && QColor(image.pixel(bounds.width() / 2, bounds.height() - 2)) == ring;
        };
        other->setFocus();
        QVERIFY(!ringed());
        field->setFocus(Qt::TabFocusReason);
        QVERIFY(field->hasFocus());
        QVERIFY(ringed());
        // Nothing beyond the text's area.
        QCOMPARE(QColor(field->grab().toImage().pixel(field->highlightBounds().right() + 20, 12)),
            field->palette().color(QPalette::Window));
    }

    // Screen readers find a button: named by the accessible name (else the text or the
    // placeholder), describing what it shows, pressed as by a click.
    void screenReadersFindAButton()
    {
        ClickableTextField field;
        field.setPlaceholderText(QStringLiteral("Add Tags\u2026"));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&field);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Add Tags\u2026"));
        field.setText(QStringLiteral("walk"));
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("walk"));
        field.setAccessibleName(QStringLiteral("Tags"));
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Tags"));
        QCOMPARE(accessible->text(QAccessible::Description), QStringLiteral("walk"));
        field.clear();
        QCOMPARE(accessible->text(QAccessible::Description), QStringLiteral("Add Tags\u2026"));

        QSignalSpy clicked(&field, &ClickableTextField::clicked);
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(clicked.count(), 1);
        field.setEnabled(false);
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(clicked.count(), 1);
    }
};

QTEST_MAIN(tst_ClickableTextField)
#include "tst_ClickableTextField.moc"

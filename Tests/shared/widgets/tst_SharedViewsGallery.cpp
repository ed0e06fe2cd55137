// SPDX-License-Identifier: MIT
// One window with every shared view, as the program's panes place them. With LARKWAY_SCREENSHOT_DIR set
// it keeps a picture of the window there.
#include "platform/widgets/Popover.h"
#include "shared/StandardColors.h"
#include "shared/widgets/AnimatedIconView.h"
#include "shared/widgets/ClickableTextField.h"
#include "shared/widgets/CountView.h"
#include "shared/widgets/EditTextField.h"
#include "shared/widgets/FadingScrollView.h"
#include "shared/widgets/FlexibleBackgroundView.h"
#include "shared/widgets/PopoverContentView.h"
#include "shared/widgets/ScaleImageView.h"
#include "shared/widgets/TransparentScroller.h"
#include "shared/widgets/VibrantBackgroundView.h"

#include <QPainter>
#include <QAccessible>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLayout>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Saves a grab of the widget under the given file name only when LARKWAY_SCREENSHOT_DIR is set and
// not empty. Otherwise it does nothing, so by default the test writes no files.
void keep(QWidget *widget, const QString &name)
{
    const QString directory = qEnvironmentVariable("LARKWAY_SCREENSHOT_DIR");
    if (!directory.isEmpty())
        widget->grab().save(QDir(directory).filePath(name));
}

// Paints a 400 × 200 picture: a sky gradient from top to bottom, then a green ellipse much wider
// than the image whose top edge at y 140 forms a hill across the lower part.
QPixmap landscape()
{
    QImage image(400, 200, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 200);
    sky.setColorAt(0, QColor(90, 170, 230));
    sky.setColorAt(1, QColor(220, 240, 250));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(90, 160, 80));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRect(-100, 140, 600, 200));
    return QPixmap::fromImage(image);
}

}

class tst_SharedViewsGallery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every view shows in one window, and what a reader cannot see is named for screen readers.
    void everyView()
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("Shared views"));
        auto *grid = new QGridLayout(&window);

        // A bar over the top row that spans all three grid columns, with a 2-pixel teal line at
        // its top and a 1-pixel grey line at its bottom.
        auto *bar = new FlexibleBackgroundView;
        bar->useSolidColorAppearanceWithColor(QColor(245, 245, 245));
        bar->setBottomLineWidth(1);
        bar->setBottomLineColor(StandardColors::gray80());
        bar->setTopLineWidth(2);
        bar->setTopLineColor(StandardColors::teal());
        bar->setMinimumHeight(40);
        auto *barLayout = new QHBoxLayout(bar);
        auto *edit = new EditTextField(QStringLiteral("Double-click to rename"));
        edit->setAccessibleName(QStringLiteral("Journal name"));
        barLayout->addWidget(edit);
        // The link is given no accessible name here, so the name check further down requires the
        // field itself to supply one.
        auto *link = new ClickableTextField(QStringLiteral("Tuesday, 3 March 2026"));
        barLayout->addWidget(link);
        grid->addWidget(bar, 0, 0, 1, 3);

        auto *list = new QListWidget;
        for (int row = 0; row < 40; ++row)
            list->addItem(QStringLiteral("Journal %1").arg(row + 1));
        // The list's own bar is replaced before the fading view wraps the list, and the list's
        // Base colour is the same grey 0.13 as both fade colours.
        list->setVerticalScrollBar(new TransparentScroller);
        QPalette dark = list->palette();
        dark.setColor(QPalette::Base, StandardColors::gray13());
        dark.setColor(QPalette::Text, StandardColors::gray85());
        list->setPalette(dark);
        list->setFrameShape(QFrame::NoFrame);
        list->setAccessibleName(QStringLiteral("Journals"));
        auto *fading = new FadingScrollView;
        fading->setScrollArea(list);
        fading->setTopFadeColor(StandardColors::gray13());
        fading->setBottomFadeColor(StandardColors::gray13());
        fading->setMinimumSize(160, 220);
        grid->addWidget(fading, 1, 0, 2, 1);

        auto *pictures = new QHBoxLayout;
        auto *image = new ScaleImageView;
        image->setFixedSize(120, 120);
        // A 400 × 200 picture in a 120 × 120 view, so only its centred square part is shown.
        image->setImage(landscape());
        image->setAccessibleName(QStringLiteral("Attachment"));
        pictures->addWidget(image);
        auto *icon = new AnimatedIconView;
        icon->setFixedSize(120, 120);
        icon->setAccessibleName(QStringLiteral("Day and night"));
        pictures->addWidget(icon);
        grid->addLayout(pictures, 1, 1);

        auto *vibrant = new VibrantBackgroundView;
        vibrant->setMinimumSize(120, 60);
        // The badge is a child of the vibrant view at a fixed spot, and the label fills the
        // badge's rect so the count is centred in it.
        auto *badge = new CountView(vibrant);
        badge->setGeometry(40, 20, 40, 20);
        auto *count = new QLabel(QStringLiteral("12"), badge);
        count->setAlignment(Qt::AlignCenter);
        count->setGeometry(badge->rect());
        grid->addWidget(vibrant, 2, 1);

        window.resize(520, 320);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Scrolled only after the window is shown, once the list has been laid out and its bar has
        // a range that can hold 60. With content above and below, both bands are wanted, as
        // checked further down.
        list->verticalScrollBar()->setValue(60);

        auto *popover = new Popover(&window);
        auto *content = new PopoverContentView;
        auto *popoverLayout = new QVBoxLayout(content);
        auto *title = new QLabel(QStringLiteral("Location"));
        QPalette light = title->palette();
        light.setColor(QPalette::WindowText, StandardColors::gray20());
        title->setPalette(light);
        popoverLayout->addWidget(title);
        popoverLayout->addWidget(new QLineEdit);
        // The colour is given after setContentWidget, because a colour given before the view is in
        // a window is not kept.
        popover->setContentWidget(content);
        content->specifyBackgroundColor(StandardColors::gray90());
        popover->showRelativeTo(link->rect(), link, Popover::Edge::Below);
        QVERIFY(popover->isVisible());

        // Each view must be on screen with a non-empty size once the window and the popover are
        // up.
        for (QWidget *view : std::initializer_list<QWidget *> { bar, edit, link, fading, image, icon, vibrant, badge })
            QVERIFY(view->isVisible() && !view->size().isEmpty());
        QVERIFY(icon->hasImages());
        QVERIFY(fading->isBandWanted(FadingScrollView::Band::Top));
        QVERIFY(fading->isBandWanted(FadingScrollView::Band::Bottom));
        for (QWidget *named : std::initializer_list<QWidget *> { edit, link, list, image, icon })
            QVERIFY(!QAccessible::queryAccessibleInterface(named)->text(QAccessible::Name).isEmpty());

        // The pause lets paints and any band fades settle before the pictures are kept.
        QTest::qWait(300);
        keep(&window, QStringLiteral("issue-23-views.png"));
        keep(popover, QStringLiteral("issue-23-popover.png"));
        // The popover is a child of the window, so it is deleted along with the window when the
        // test ends.
        popover->close();
    }
};

QTEST_MAIN(tst_SharedViewsGallery)
#include "tst_SharedViewsGallery.moc"

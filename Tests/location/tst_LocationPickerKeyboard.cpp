// SPDX-License-Identifier: MIT
// The location picker by keys alone, in a popover over a real window on an X server with a window
// manager: it opens with the keyboard in its search field, which shows its focus, so a place typed at
// once is searched for.
#include "location/widgets/LocationViewController.h"
#include "platform/widgets/Popover.h"
#include "support/KeyboardFocus.h"
#include "support/LocationPickerServices.h"
#include "support/XvfbDesktop.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

using namespace TestSupport;

namespace {

// Generous: the window manager answers in its own time on a busy machine.
constexpr int Patience = 60000;
}

class tst_LocationPickerKeyboard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { LARKWAY_VERIFY_XVFB_DESKTOP(); }

    void typedPlaceIsSearchedFor()
    {
        LocationPickerServices world;
        world.server.setAnswer(
            "/search", { 200, LocationPickerServices::searchAnswer({ { "Harbour Inn", 57.4130, -6.1930 } }) });

        // The entry's place line, as a button that opens the picker the way the editor does.
        QWidget host;
        host.setWindowTitle(QStringLiteral("Larkway"));
        auto *layout = new QVBoxLayout(&host);
        auto *placeLine = new QPushButton(QStringLiteral("Add Location…"), &host);
        layout->addWidget(placeLine);
        layout->addStretch(1);
        host.setGeometry(60, 60, 700, 600);
        QPointer<Popover> popover;
        QPointer<LocationViewController> picker;
        connect(placeLine, &QPushButton::clicked, &host, [&] {
            picker = new LocationViewController(world.services());
            popover = new Popover(&host);
            popover->setContentWidget(picker);
            popover->showRelativeTo(placeLine->rect(), placeLine, Popover::Edge::Below);
        });
        placeLine->setFocus();
        host.show();
        QVERIFY(QTest::qWaitForWindowActive(&host, Patience));
        QCOMPARE(focusedAccessibleName(&host), placeLine->text());

        pressKey(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(popover && popover->isVisible(), Patience);
        QVERIFY(QTest::qWaitForWindowExposed(popover, Patience));
        QAccessibleInterface *focused = focusedAccessible(popover);
        QVERIFY2(focused, "nothing in the picker has the focus");
        QCOMPARE(focused->role(), QAccessible::EditableText);
        QCOMPARE(focused->text(QAccessible::Name), QStringLiteral("Search for a place"));

        for (const Qt::Key key : { Qt::Key_H, Qt::Key_A, Qt::Key_R, Qt::Key_B, Qt::Key_O, Qt::Key_U, Qt::Key_R })
            pressKey(key);
        QCOMPARE(picker->searchTextField()->text(), QStringLiteral("harbour"));
        pressKey(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(picker->locationRows().size(), 5, Patience);
        QCOMPARE(rowTexts(*picker).last(), QStringLiteral("Harbour Inn, Harbour Street, Portree, Scotland"));
        const auto requests = world.server.requests();
        QCOMPARE(std::count_if(requests.cbegin(), requests.cend(),
                     [](const HttpTestServer::Request &request) {
                         return request.path == QLatin1String("/search") && request.query.contains("q=harbour");
                     }),
            1);

        // The field rings its focus: Tab takes the keyboard on to the rows, and the ring goes with it
        // from every edge of the field.
        QLineEdit *field = picker->searchTextField();
        const QImage withFocus = field->grab().toImage();
        pressKey(Qt::Key_Tab);
        QTRY_VERIFY(!field->hasFocus());
        QVERIFY(focusedAccessibleName(popover) != QStringLiteral("Search for a place"));
        const QRect ring = differingArea(withFocus, field->grab().toImage());
        const QSize fieldSize = withFocus.size() / withFocus.devicePixelRatio();
        QVERIFY2(ring.width() * 4 >= withFocus.width() * 3 && ring.height() * 4 >= withFocus.height() * 3,
            qPrintable(QStringLiteral("the focus changes only %1x%2 of the %3x%4 field")
                           .arg(ring.width())
                           .arg(ring.height())
                           .arg(fieldSize.width())
                           .arg(fieldSize.height())));
        popover->close();
    }
};

LARKWAY_XVFB_TEST_MAIN(tst_LocationPickerKeyboard)
#include "tst_LocationPickerKeyboard.moc"

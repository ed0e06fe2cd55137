// SPDX-License-Identifier: MIT
#include "platform/Clock.h"
#include "shared/StandardColors.h"
#include "viewer/MiniCalendarView.h"
#include "viewer/MiniCalendarViewDelegate.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

namespace {

const QTimeZone Utc = QTimeZone::utc();

QDateTime day(int year, int month, int dayOfMonth)
{
    return QDateTime(QDate(year, month, dayOfMonth), QTime(0, 0), Utc);
}

// The owner's side: a table of marked days and the days picked.
class Owner : public MiniCalendarViewDelegate
{
public:
    QMap<QDateTime, bool> marks; // day -> favourite
    QList<QDateTime> picked;

    NoteStatus miniCalendarViewNoteStatusForDate(MiniCalendarView *, const QDateTime &date) override
    {
        const auto found = marks.constFind(date);
        return found == marks.constEnd() ? NoteStatus {} : NoteStatus { true, *found };
    }
    void miniCalendarViewSelectNoteWithDateAssigned(MiniCalendarView *, const QDateTime &date) override
    {
        picked.append(date);
    }
};

void sendMouse(QWidget *widget, QEvent::Type type, const QPointF &at)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

bool near(QRgb pixel, const QColor &colour, int tolerance = 12)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance
        && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

}

class tst_MiniCalendarView : public QObject
{
    Q_OBJECT

    std::unique_ptr<MiniCalendarView> m_view;
    Owner m_owner;

    // The view showing March 2026 (the 1st is a Sunday, the first weekday) on 15 March 2026, noon UTC.
    void makeView(int width = 220)
    {
        Calendar calendar = Calendar::nonLeakyCurrentCalendar();
        calendar.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        calendar.setTimeZone(Utc);
        calendar.setFirstWeekday(1);
        m_view = std::make_unique<MiniCalendarView>();
        m_view->setCalendar(calendar);
        m_view->setDate(QDateTime(QDate(2026, 3, 15), QTime(12, 0), Utc));
        m_view->setDelegate(&m_owner);
        m_view->resize(width, 180);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    // March 2026 starts the grid: the 1st is row 5, column 0, and day d sits d - 1 cells later.
    QRectF markOfMarchDay(int dayOfMonth) const
    {
        const int cell = dayOfMonth - 1;
        return m_view->markRect(5 - cell / 7, cell % 7);
    }

    QImage render() const { return m_view->grab().toImage(); }

    // Below the day number, inside the dot.
    static QPoint dotPoint(const QRectF &mark) { return QPoint(int(mark.center().x()), int(mark.bottom() - 2.5)); }
    // In the heart's left lobe, beside the number.
    static QPoint heartPoint(const QRectF &mark) { return QPoint(int(mark.x() + 2.5), int(mark.bottom() - 12.0)); }

    bool cellHasColour(int dayOfMonth, const QColor &colour) const
    {
        const QImage image = render();
        const QRect cell = markOfMarchDay(dayOfMonth).toAlignedRect().adjusted(-2, -2, 2, 4);
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            for (int x = cell.left(); x <= cell.right(); ++x) {
                if (near(image.pixel(x, y), colour, 20))
                    return true;
            }
        }
        return false;
    }

private Q_SLOTS:
    void init()
    {
        m_owner = Owner();
        Clock::shared().freeze(QDateTime(QDate(2026, 3, 15), QTime(12, 0), Utc));
    }

    void cleanup()
    {
        m_view.reset();
        Clock::shared().unfreeze();
    }

    void geometry_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<qreal>("gridX");
        QTest::addColumn<qreal>("gridWidth");
        QTest::newRow("narrow") << 150 << 9.0 << 132.0;
        QTest::newRow("wide") << 300 << 50.0 << 200.0;
    }

    void geometry()
    {
        QFETCH(int, width);
        QFETCH(qreal, gridX);
        QFETCH(qreal, gridWidth);
        makeView(width);
        m_view->addNavigationButtonsForTarget(this, [](QAbstractButton *) {});
        const qreal rowYs[] = { 7.0, 27.5, 48.0, 68.5, 89.0, 109.5, 130.0, 150.5 };
        for (int row = 0; row < 8; ++row)
            QCOMPARE(m_view->rectForRow(row), QRectF(gridX, rowYs[row], gridWidth, 20.5));
        // The buttons sit 6 above the title line, 4 in from its ends; y grows downwards on screen.
        QCOMPARE(m_view->leftButton()->geometry(), QRectF(gridX + 4, 180 - 156.5 - 20.0, 20, 20).toRect());
        QCOMPARE(
            m_view->rightButton()->geometry(), QRectF(gridX + gridWidth - 24, 180 - 156.5 - 20.0, 20, 20).toRect());
        QCOMPARE(m_view->leftButton()->property("tag").toInt(), 0);
        QCOMPARE(m_view->rightButton()->property("tag").toInt(), 1);
        if (width == 300)
            QCOMPARE(m_view->rightButton()->geometry().x(), 226);
        // Resizing places them again.
        m_view->resize(width + 100, 200);
        QCOMPARE(m_view->leftButton()->geometry().y(), qRound(200 - 156.5 - 20.0));
    }

    void pressTracking_data()
    {
        QTest::addColumn<int>("pressDay"); // 0: the empty day 10
        QTest::addColumn<QList<int>>("dragDays"); // where the pointer goes, in order; 0 = day 10
        QTest::addColumn<bool>("picked");
        QTest::newRow("press and release on a dot") << 4 << QList<int> {} << true;
        QTest::newRow("drag off and release") << 4 << QList<int> { 0 } << false;
        QTest::newRow("drag off and back") << 4 << QList<int> { 0, 4 } << true;
        QTest::newRow("from an empty day onto a dot") << 0 << QList<int> { 4 } << false;
        QTest::newRow("from one dot onto another") << 4 << QList<int> { 5 } << false;
    }

    // The day whose mark is pressed is decided by the mouse, and painting shows it.
    void pressTracking()
    {
        QFETCH(int, pressDay);
        QFETCH(QList<int>, dragDays);
        QFETCH(bool, picked);
        m_owner.marks = { { day(2026, 3, 4), false }, { day(2026, 3, 5), false } };
        makeView();
        const auto pointOf = [this](int dayOfMonth) { return markOfMarchDay(dayOfMonth ? dayOfMonth : 10).center(); };

        sendMouse(m_view.get(), QEvent::MouseButtonPress, pointOf(pressDay));
        for (int dragDay : dragDays)
            sendMouse(m_view.get(), QEvent::MouseMove, pointOf(dragDay));
        const bool pressedNow = m_view->clickDate().has_value();
        QCOMPARE(pressedNow, picked);
        if (picked) {
            QCOMPARE(*m_view->clickDate(), day(2026, 3, 4));
            QVERIFY(near(render().pixel(dotPoint(markOfMarchDay(4))), StandardColors::deepTeal()));
        } else {
            QVERIFY(near(render().pixel(dotPoint(markOfMarchDay(4))), StandardColors::darkTeal()));
        }
        sendMouse(m_view.get(), QEvent::MouseButtonRelease, pointOf(dragDays.isEmpty() ? pressDay : dragDays.last()));
        QCOMPARE(m_owner.picked, picked ? QList<QDateTime> { day(2026, 3, 4) } : QList<QDateTime> {});
        QVERIFY(!m_view->clickDate());
        QVERIFY(near(render().pixel(dotPoint(markOfMarchDay(4))), StandardColors::darkTeal()));
    }

    void marks()
    {
        // The 4th has a plain entry, the 5th a favourite and today (the 15th) a favourite.
        m_owner.marks = { { day(2026, 3, 4), false }, { day(2026, 3, 5), true }, { day(2026, 3, 15), true } };
        makeView();
        const QColor heart(0xb5, 0x40, 0x5c);
        const QColor pressedHeart(0x7f, 0x2b, 0x40);
        const QColor todayHeart(0xcf, 0x4f, 0x6d);
        const QColor pressedTodayHeart(0x96, 0x35, 0x4d);
        QImage image = render();
        QVERIFY(near(image.pixel(dotPoint(markOfMarchDay(4))), StandardColors::darkTeal()));
        QVERIFY(near(image.pixel(heartPoint(markOfMarchDay(5))), heart));
        QVERIFY(near(image.pixel(heartPoint(markOfMarchDay(15))), todayHeart));
        // No mark on a day without entries.
        QVERIFY(!near(image.pixel(dotPoint(markOfMarchDay(6))), StandardColors::darkTeal()));

        sendMouse(m_view.get(), QEvent::MouseButtonPress, markOfMarchDay(5).center());
        QVERIFY(near(render().pixel(heartPoint(markOfMarchDay(5))), pressedHeart));
        sendMouse(m_view.get(), QEvent::MouseButtonRelease, markOfMarchDay(5).center());
        sendMouse(m_view.get(), QEvent::MouseButtonPress, markOfMarchDay(15).center());
        image = render();
        QVERIFY(near(image.pixel(heartPoint(markOfMarchDay(15))), pressedTodayHeart));
        QVERIFY(near(image.pixel(heartPoint(markOfMarchDay(5))), heart));
        sendMouse(m_view.get(), QEvent::MouseButtonRelease, markOfMarchDay(15).center());
        QCOMPARE(m_owner.picked, (QList<QDateTime> { day(2026, 3, 5), day(2026, 3, 15) }));
    }

    void today_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<bool>("withDelegate");
        QTest::addColumn<int>("cellDay"); // March day of the cell looked at; 32 and up: April (day - 31)
        QTest::addColumn<bool>("amber");
        QTest::newRow("today in the month") << QDate(2026, 3, 15) << true << 15 << true;
        QTest::newRow("without a delegate") << QDate(2026, 3, 15) << false << 15 << false;
        QTest::newRow("among the next month's days") << QDate(2026, 4, 2) << true << 33 << false;
    }

    void today()
    {
        QFETCH(QDate, today);
        QFETCH(bool, withDelegate);
        QFETCH(int, cellDay);
        QFETCH(bool, amber);
        Clock::shared().freeze(QDateTime(today, QTime(12, 0), Utc));
        makeView();
        if (!withDelegate)
            m_view->setDelegate(nullptr);
        QCOMPARE(cellHasColour(cellDay, StandardColors::amber()), amber);
        // Without a delegate nothing is marked and clicks pick nothing.
        if (!withDelegate) {
            sendMouse(m_view.get(), QEvent::MouseButtonPress, markOfMarchDay(cellDay).center());
            sendMouse(m_view.get(), QEvent::MouseButtonRelease, markOfMarchDay(cellDay).center());
            QVERIFY(m_owner.picked.isEmpty());
        }
    }

    void layoutAndDate()
    {
        makeView();
        // A month starting on the first weekday fills the top row from the left; the bottom rows
        // show April in grey unless marked.
        m_owner.marks = { { day(2026, 4, 3), false } };
        QVERIFY(near(render().pixel(dotPoint(markOfMarchDay(34))), StandardColors::darkTeal()));
        sendMouse(m_view.get(), QEvent::MouseButtonPress, markOfMarchDay(34).center());
        sendMouse(m_view.get(), QEvent::MouseButtonRelease, markOfMarchDay(34).center());
        QCOMPARE(m_owner.picked, QList<QDateTime> { day(2026, 4, 3) });
    }

    // A screen reader meets the month by its title, the arrows by name and then one child per day:
    // its date as the name, whether it has entries or a favourite as the description. A day with
    // entries is a button that picks the day.
    void accessibleDays()
    {
        m_owner.marks[day(2026, 3, 3)] = false;
        m_owner.marks[day(2026, 3, 10)] = true;
        makeView();
        QObject target;
        m_view->addNavigationButtonsForTarget(&target, [](QAbstractButton *) {});
        QAccessibleInterface *calendar = QAccessible::queryAccessibleInterface(m_view.get());
        QVERIFY(calendar);
        QCOMPARE(calendar->text(QAccessible::Name), m_view->title());
        QVERIFY(calendar->text(QAccessible::Name).contains(QLatin1String("2026")));
        QCOMPARE(calendar->childCount(), 2 + 42);
        QCOMPARE(calendar->child(0)->text(QAccessible::Name), QStringLiteral("Previous Month"));
        QCOMPARE(calendar->child(1)->text(QAccessible::Name), QStringLiteral("Next Month"));

        // The grid begins on Sunday 1 March.
        const auto dayChild = [&](int dayOfMonth) { return calendar->child(2 + dayOfMonth - 1); };
        QCOMPARE(dayChild(1)->text(QAccessible::Name), QLocale().toString(QDate(2026, 3, 1), QLocale::LongFormat));
        QCOMPARE(dayChild(3)->text(QAccessible::Description), QStringLiteral("Entries"));
        QCOMPARE(dayChild(10)->text(QAccessible::Description), QStringLiteral("Entries, a favourite among them"));
        QCOMPARE(dayChild(4)->text(QAccessible::Description), QStringLiteral("No entries"));
        QCOMPARE(dayChild(3)->role(), QAccessible::Button);
        QCOMPARE(dayChild(4)->role(), QAccessible::StaticText);
        QCOMPARE(calendar->indexOfChild(dayChild(10)), 2 + 9);
        QCOMPARE(dayChild(10)->parent(), calendar);
        const QPoint center = dayChild(10)->rect().center();
        QCOMPARE(calendar->childAt(center.x(), center.y()), dayChild(10));

        QVERIFY(dayChild(4)->actionInterface()->actionNames().isEmpty());
        dayChild(4)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        dayChild(3)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(m_owner.picked, QList<QDateTime> { day(2026, 3, 3) });

        // The children follow the month shown.
        m_view->setDate(QDateTime(QDate(2026, 4, 15), QTime(12, 0), Utc));
        QVERIFY(dayChild(1)->text(QAccessible::Name) != QLocale().toString(QDate(2026, 3, 1), QLocale::LongFormat));
    }

    // The keyboard's day starts on today, moves by arrows (a day, a week) and pages (a month), the
    // month shown following it; Return and Space pick it as a click on its mark does.
    void keyboard_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QDateTime>("focused");
        QTest::addColumn<QList<QDateTime>>("picked");
        const QList<QDateTime> none;
        QTest::newRow("days and weeks")
            << QList<int> { Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up, Qt::Key_Up } << day(2026, 3, 8)
            << none;
        QTest::newRow("into the month before") << QList<int> { Qt::Key_Up, Qt::Key_Up, Qt::Key_Up } << day(2026, 2, 22)
                                               << none;
        QTest::newRow("a month on") << QList<int> { Qt::Key_PageDown } << day(2026, 4, 15) << none;
        QTest::newRow("Return on a day without entries") << QList<int> { Qt::Key_Return } << day(2026, 3, 15) << none;
        QTest::newRow("Return on a marked day")
            << QList<int> { Qt::Key_Up, Qt::Key_Up, Qt::Key_Right, Qt::Key_Right, Qt::Key_Return } << day(2026, 3, 3)
            << QList<QDateTime> { day(2026, 3, 3) };
        QTest::newRow("Space on a marked day of the next month")
            << QList<int> { Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Left, Qt::Key_Left, Qt::Key_Space }
            << day(2026, 4, 3) << QList<QDateTime> { day(2026, 4, 3) };
    }
    void keyboard()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QDateTime, focused);
        QFETCH(QList<QDateTime>, picked);
        m_owner.marks = { { day(2026, 3, 3), false }, { day(2026, 4, 3), false } };
        makeView();
        QVERIFY(m_view->focusPolicy() & Qt::TabFocus);
        QApplication::setActiveWindow(m_view.get());
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        m_view->setFocus(Qt::TabFocusReason);
        QCOMPARE(m_view->focusedDate(), day(2026, 3, 15));
        for (int key : keys)
            QTest::keyClick(m_view.get(), Qt::Key(key));
        QCOMPARE(m_view->focusedDate(), focused);
        QCOMPARE(m_view->calendar().components(Calendar::Month, m_view->date()).month, focused.date().month());
        QCOMPARE(m_owner.picked, picked);
    }

    // The keyboard's day is ringed while the view has the focus, and is the calendar's focused child
    // for screen readers; a month changed by the arrow buttons gets a day of its own.
    void focusedDayShows()
    {
        makeView();
        QObject target;
        m_view->addNavigationButtonsForTarget(&target, [](QAbstractButton *) {});
        const auto ringed = [this](int dayOfMonth) {
            const QImage image = render();
            const QRect cell = m_view->days().at(dayOfMonth - 1).rect.toAlignedRect();
            for (int y = cell.top(); y <= cell.bottom(); ++y) {
                if (near(image.pixel(cell.left() + 1, y), StandardColors::lightTeal(), 30))
                    return true;
            }
            return false;
        };
        m_view->clearFocus();
        QVERIFY(!ringed(15));
        QApplication::setActiveWindow(m_view.get());
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        m_view->setFocus(Qt::TabFocusReason);
        QVERIFY(ringed(15));
        QAccessibleInterface *calendar = QAccessible::queryAccessibleInterface(m_view.get());
        const auto focusedName = [calendar] {
            QAccessibleInterface *day = calendar->focusChild();
            return day && day->state().focused ? day->text(QAccessible::Name) : QString();
        };
        QCOMPARE(focusedName(), QLocale().toString(QDate(2026, 3, 15), QLocale::LongFormat));
        QTest::keyClick(m_view.get(), Qt::Key_Right);
        QVERIFY(ringed(16) && !ringed(15));
        QCOMPARE(focusedName(), QLocale().toString(QDate(2026, 3, 16), QLocale::LongFormat));

        // Next month by its arrow, without the focus: the keyboard comes back on its first day.
        m_view->clearFocus();
        QVERIFY(!ringed(16));
        m_view->setDate(QDateTime(QDate(2026, 4, 15), QTime(12, 0), Utc));
        m_view->setFocus(Qt::TabFocusReason);
        QCOMPARE(m_view->focusedDate(), day(2026, 4, 1));
    }

    // In the narrowest sidebar the longest month's title still fits between the arrows.
    void titleClearsTheArrows_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 220;
        QTest::newRow("sidebar's minimum") << 160;
        QTest::newRow("beside a scroll bar") << 140;
    }
    void titleClearsTheArrows()
    {
        QFETCH(int, width);
        makeView(width);
        m_view->setDate(QDateTime(QDate(2026, 9, 15), QTime(12, 0), Utc));
        QObject target;
        m_view->addNavigationButtonsForTarget(&target, [](QAbstractButton *) {});
        QString text;
        const QRectF title = m_view->titleTextRect(nullptr, &text);
        QVERIFY(!text.isEmpty());
        QVERIFY2(title.left() > m_view->leftButton()->geometry().right(), qPrintable(text));
        QVERIFY2(title.right() < m_view->rightButton()->geometry().left(), qPrintable(text));
        if (width == 220)
            QCOMPARE(text, m_view->title());
    }
};

QTEST_MAIN(tst_MiniCalendarView)
#include "tst_MiniCalendarView.moc"

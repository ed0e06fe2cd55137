// SPDX-License-Identifier: MIT
// What one redraw of the month calendar asks of the calendar code: the 42-cell grid, the day of each
// cell, the weekday initials and the month title. Prints the median of several runs in microseconds.
#include "library/Calendar.h"
#include "library/DateFormatter.h"

#include "support/BenchmarkTiming.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

double medianMicroseconds(int runs, const std::function<void()> &work)
{
    return BenchmarkTiming::medianMilliseconds(runs, work) * 1000.0;
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    const int runs = 201;
    const Calendar calendar = Calendar::nonLeakyCurrentCalendar();
    const QDateTime date(QDate(2015, 2, 14), QTime(12, 0));
    QTextStream out(stdout);

    QList<DateComponents> layout;
    const double grid = medianMicroseconds(runs, [&] { layout = calendar.dateComponentsLayoutOfMonthForDate(date); });
    const double days = medianMicroseconds(runs, [&] {
        for (const DateComponents &cell : layout)
            calendar.dateFromComponents(cell);
    });
    const double names = medianMicroseconds(runs, [&] { calendar.shortWeekdayNames(); });
    const double title = medianMicroseconds(runs, [&] { calendar.miniCalendarDateFormatter().stringFromDate(date); });
    const DateFormatter formatter = calendar.miniCalendarDateFormatter();
    const double format = medianMicroseconds(runs, [&] { formatter.stringFromDate(date); });

    out << "month grid (42 cells):        " << grid << " us\n"
        << "42 cell days from components: " << days << " us\n"
        << "short weekday names:          " << names << " us\n"
        << "title formatter and text:     " << title << " us\n"
        << "title text, formatter kept:   " << format << " us\n"
        << "one redraw, all of the above: " << grid + days + names + title << " us\n";
    return 0;
}

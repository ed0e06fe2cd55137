// SPDX-License-Identifier: MIT
#include "weather/widgets/WeatherPopoverKit.h"

#include "library/DateFormatter.h"
#include "platform/LocalizedStrings.h"
#include "weather/VLWeather.h"

#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QToolButton>

#include <cmath>

QString WeatherPopoverKit::localized(const QString &key)
{
    // The key is looked up in the "Localizable" table.
    return localizedString(QStringLiteral("Localizable"), key);
}

QString WeatherPopoverKit::number(double value)
{
    // Rounds to a whole number with no decimals: 21.6 gives "22".
    return QString::asprintf("%.0f", value);
}

QString WeatherPopoverKit::percent(double fraction)
{
    // A fraction of 1 is 100 percent: 0.374 gives "37%". The "%%" prints a literal percent sign.
    return QString::asprintf("%.0f%%", fraction * 100);
}

QString WeatherPopoverKit::shown(const QString &text)
{
    QString result = text;
    // Carriage returns become line feeds so that labels break lines at them.
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

QString WeatherPopoverKit::withoutFinalPeriod(const QString &text)
{
    // Only one final period is dropped.
    return text.endsWith(QLatin1Char('.')) ? text.chopped(1) : text;
}

QDateTime WeatherPopoverKit::startOfDay(const QDateTime &date)
{
    // The date is turned into local time first so that the day is the local calendar day, then its
    // local midnight is taken.
    return date.toLocalTime().date().startOfDay(Qt::LocalTime);
}

QDateTime WeatherPopoverKit::dayAfter(const QDateTime &date, int days)
{
    // Moves by calendar days and returns local midnight, so a 23- or 25-hour day still lands on a
    // day's start; a negative count goes back.
    return date.toLocalTime().date().addDays(days).startOfDay(Qt::LocalTime);
}

QString WeatherPopoverKit::fullDate(const QDateTime &date)
{
    const DateFormatter formatter = DateFormatter::dateFormatterWithCalendarDateStyleTimeStyle(
        std::nullopt, DateFormatter::Style::Full, DateFormatter::Style::None);
    return formatter.stringFromDate(date);
}

QString WeatherPopoverKit::unit(const VLWeather &weather, const QString &dataType)
{
    const auto &main = weather.main();
    // With no main data or no units type, an empty units string is passed on, and a missing unit
    // becomes empty text.
    const QString units = main ? main->unitsType.value_or(QString()) : QString();
    return weather.unitStringForDataType(dataType, units).value_or(QString());
}

QString WeatherPopoverKit::firstOfUnit(const VLWeather &weather, const QString &dataType)
{
    return unit(weather, dataType).left(1);
}

QString WeatherPopoverKit::timeText(double seconds)
{
    const DateFormatter formatter = DateFormatter::dateFormatterWithCalendarDateStyleTimeStyle(
        std::nullopt, DateFormatter::Style::None, DateFormatter::Style::Short);
    // The seconds since the epoch are rounded to milliseconds: 1.5 becomes 1500.
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000)), Qt::UTC);
    return stringByDeleting00FromTimeString(formatter.stringFromDate(date));
}

QString WeatherPopoverKit::windText(const VLWeather &weather, double speed, double bearing)
{
    const QString speedText = QStringLiteral("%1 %2").arg(number(speed), unit(weather, QStringLiteral("windSpeed")));
    const auto direction = windDirectionForDegrees(bearing);
    return direction ? QStringLiteral("%1 %2").arg(speedText, *direction) : speedText;
}

QString WeatherPopoverKit::stringByDeleting00FromTimeString(const QString &text)
{
    // ":00" is removed only when it occurs exactly once: "7:00 PM" becomes "7 PM", while
    // "12:00:00" splits into three pieces and is kept.
    const QStringList pieces = text.split(QStringLiteral(":00"));
    return pieces.size() == 2 ? pieces.join(QString()) : text;
}

std::optional<QString> WeatherPopoverKit::windDirectionForDegrees(double b)
{
    const char *direction = nullptr;
    // Eight sectors of about 45 degrees, with north wrapping past 0. A fractional bearing between
    // two sectors, such as 22.5 or 68.5, gets no direction.
    if (b >= 339 || b <= 22)
        direction = "from north";
    else if (b >= 23 && b <= 68)
        direction = "from northeast";
    else if (b >= 69 && b <= 113)
        direction = "from east";
    else if (b >= 114 && b <= 158)
        direction = "from southeast";
    else if (b >= 159 && b <= 203)
        direction = "from south";
    else if (b >= 204 && b <= 248)
        direction = "from southwest";
    else if (b >= 249 && b <= 293)
        direction = "from west";
    else if (b >= 294 && b <= 338)
        direction = "from northwest";
    if (!direction)
        return std::nullopt;
    // The English phrase is the localization key.
    return localized(QString::fromLatin1(direction));
}

QString WeatherPopoverKit::cloudWord(double cover)
{
    // Cover is a fraction: 0.05 gives Clear, 0.3 Scattered clouds, 0.7 Broken clouds, and 0.9 or
    // more Overcast.
    if (cover < 0.1)
        return localized(QStringLiteral("Clear"));
    if (cover < 0.5)
        return localized(QStringLiteral("Scattered clouds"));
    if (cover < 0.9)
        return localized(QStringLiteral("Broken clouds"));
    return localized(QStringLiteral("Overcast"));
}

QLabel *WeatherPopoverKit::label(QWidget *parent, const QString &name, int pointSize, bool bold)
{
    auto *text = new QLabel(parent);
    text->setObjectName(name);
    // Plain text, so the weather texts are never read as markup.
    text->setTextFormat(Qt::PlainText);
    // The font is changed only when a size or bold is asked for.
    if (pointSize > 0 || bold) {
        QFont font = text->font();
        if (pointSize > 0)
            font.setPointSize(pointSize);
        font.setBold(bold);
        text->setFont(font);
    }
    return text;
}

QLabel *WeatherPopoverKit::detail(
    QWidget *parent, QGridLayout *grid, int index, int rows, const QString &title, const QString &name)
{
    QLabel *heading = label(parent, name + QStringLiteral("Title"));
    heading->setText(title);
    // The heading is dimmed, and the value carries the title as its accessible description.
    heading->setForegroundRole(QPalette::PlaceholderText);
    QLabel *value = label(parent, name);
    value->setAccessibleDescription(title);
    // Details fill columns from top to bottom: with 3 rows, index 4 goes to row 1, with its title
    // in column 2 and its value in column 3.
    grid->addWidget(heading, index % rows, (index / rows) * 2);
    grid->addWidget(value, index % rows, (index / rows) * 2 + 1);
    return value;
}

QToolButton *WeatherPopoverKit::arrowButton(QWidget *parent, Qt::ArrowType arrow, const QString &name)
{
    auto *button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setAutoRaise(true);
    button->setAccessibleName(name);
    // The accessible name also serves as the tooltip.
    button->setToolTip(name);
    return button;
}

QPixmap WeatherPopoverKit::pixmapOf(const QImage &image, int side)
{
    // A null image gives an empty pixmap.
    if (image.isNull())
        return {};
    // The image is scaled to fit a side-by-side square and keeps its aspect ratio: 64×32 with a
    // side of 32 becomes 32×16.
    return QPixmap::fromImage(image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

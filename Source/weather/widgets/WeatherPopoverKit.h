// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <optional>

class QGridLayout;
class QImage;
class QLabel;
class QToolButton;
class QWidget;
class VLWeather;

// What the weather popover's views share: their texts (looked up in the default string table, keyed by their
// English text), the units and times of the forecast, day steps, and the labels and buttons they are built of.
class WeatherPopoverKit
{
public:
    static QString localized(const QString &key);
    static QString number(double value);
    static QString percent(double fraction);
    // Line breaks written "\r" in the texts show as line breaks.
    static QString shown(const QString &text);
    static QString withoutFinalPeriod(const QString &text);

    static QDateTime startOfDay(const QDateTime &date);
    // Days step by calendar day, whatever their length.
    static QDateTime dayAfter(const QDateTime &date, int days);
    // The date in the full date style, without a time.
    static QString fullDate(const QDateTime &date);

    // The unit of a forecast field, and its first character, for the forecast's units.
    static QString unit(const VLWeather &weather, const QString &dataType);
    static QString firstOfUnit(const VLWeather &weather, const QString &dataType);
    // A forecast time (seconds since 1970) in the short time style, whole hours without ":00".
    static QString timeText(double seconds);
    static QString windText(const VLWeather &weather, double speed, double bearing);

    static QString stringByDeleting00FromTimeString(const QString &text);
    static std::optional<QString> windDirectionForDegrees(double degrees);
    static QString cloudWord(double cover);

    static QLabel *label(QWidget *parent, const QString &name, int pointSize = 0, bool bold = false);
    // A detail's grey heading and its value label, placed at index of a grid filled column pair by
    // column pair, rows high; the value answers screen readers with the heading.
    static QLabel *detail(QWidget *parent, QGridLayout *grid, int index, int rows, const QString &title,
        const QString &name);
    static QToolButton *arrowButton(QWidget *parent, Qt::ArrowType arrow, const QString &name);
    // The image scaled into a square of the side; none for a null image.
    static QPixmap pixmapOf(const QImage &image, int side);
};

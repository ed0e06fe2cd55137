// SPDX-License-Identifier: MIT
#include "weather/widgets/HourBarPictures.h"

#include "weather/Hour.h"
#include "weather/VLWeather.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace {

// Counts every call of hourBarImageForRect for the whole process; trackPicturesDrawn only reads
// it, so the tally never resets.
int tracksDrawn = 0;

}

// Reduces a summary to the first listed name it contains, matching case. Names that contain
// shorter ones, such as Partly Cloudy, Light Rain and Heavy Snow, come before those shorter names,
// so "Mostly Cloudy" gives "Cloudy" while "Partly Cloudy" stays itself. A summary containing no
// name is returned whole.
QString HourBarPictures::segmentNameForHourSummary(const QString &summary)
{
    static const QStringList names {
        "Clear", "Partly Cloudy", "Cloudy", "Overcast", "Foggy", "Light Rain", "Heavy Rain",
        "Rain", "Drizzle", "Light Precipitation", "Heavy Precipitation", "Light Sleet", "Heavy Sleet", "Sleet",
        "Light Snow", "Heavy Snow", "Snow", "Flurries", "Windy", "Humid",
    };
    for (const QString &name : names) {
        if (summary.contains(name, Qt::CaseSensitive))
            return name;
    }
    return summary;
}

// Names must match exactly, so only reduced names from segmentNameForHourSummary reach the
// coloured branches. Partly Cloudy, Windy, Humid and any other name take the final grey pair. Only
// the blue rain, sleet and snow families return true.
bool HourBarPictures::textIsWhiteForSegmentName(const QString &name, QColor &startColor, QColor &endColor)
{
    const auto is = [&name](std::initializer_list<const char *> names) {
        return std::any_of(names.begin(), names.end(), [&name](const char *n) { return name == QLatin1String(n); });
    };
    bool white = false;
    if (is({ "Clear" })) {
        startColor = QColor(240, 240, 246);
        endColor = QColor(191, 191, 197);
    } else if (is({ "Cloudy", "Foggy" })) {
        startColor = QColor(189, 197, 207);
        endColor = QColor(146, 154, 162);
    } else if (is({ "Overcast" })) {
        startColor = QColor(174, 182, 191);
        endColor = QColor(135, 143, 150);
    } else if (is({ "Light Rain", "Light Sleet", "Light Snow" })) {
        startColor = QColor(141, 175, 216);
        endColor = QColor(104, 133, 170);
        white = true;
    } else if (is({ "Drizzle", "Flurries", "Light Precipitation" })) {
        startColor = QColor(161, 195, 226);
        endColor = QColor(142, 164, 192);
        white = true;
    } else if (is({ "Rain", "Sleet", "Snow" })) {
        startColor = QColor(94, 142, 203);
        endColor = QColor(62, 105, 158);
        white = true;
    } else if (is({ "Heavy Rain", "Heavy Sleet", "Heavy Snow", "Heavy Precipitation" })) {
        startColor = QColor(73, 120, 179);
        endColor = QColor(43, 84, 137);
        white = true;
    } else if (name == VLWeather::Unavailable) {
        startColor = Qt::white;
        endColor = Qt::white;
    } else {
        startColor = QColor(217, 222, 229);
        endColor = QColor(171, 175, 182);
    }
    return white;
}

HourBarPictures::TemperatureLabel HourBarPictures::hourBarTemperatureStringForTemperature(
    double temperature, double minTemp, double maxTemp, const QString &unitsStr, bool centerJustify)
{
    TemperatureLabel result;
    // %.0f rounds to whole degrees. A text of one to three characters in all, such as 7 followed
    // by a one-character unit, gets a leading space. -12 with that unit makes four characters, so
    // it does not.
    result.text = QString::asprintf("%.0f", temperature) + unitsStr;
    if (result.text.size() >= 1 && result.text.size() <= 3)
        result.text = QLatin1Char(' ') + result.text;
    // 0 for the warmest hour of the day, 1 for the coldest; kept within 0..1 whatever the hour says.
    const double f = maxTemp > minTemp ? std::clamp((maxTemp - temperature) / (maxTemp - minTemp), 0.0, 1.0) : 0.0;
    // Hue stays at 205°. Brightness runs from 0.35 at the warmest to 0.95 at the coldest, and
    // opacity from 1 down to 0.5. With minTemp 10, maxTemp 20 and temperature 15, f is 0.5, which
    // gives value 0.65 and alpha 0.75. Equal bounds force f to 0, the warmest colour.
    result.color = QColor::fromHsvF(205.0 / 360.0, 0.89, 0.35 + 0.6 * f, 1 - 0.5 * f);
    result.alignment = centerJustify ? Qt::AlignHCenter : Qt::AlignLeft;
    result.font = QFont();
    result.font.setPointSize(15);
    return result;
}

// The tests run in order on case-sensitive substrings, so the first family wins. "Partly Cloudy"
// is caught before "Cloudy", and a summary naming both rain and snow gives "rain".
QString HourBarPictures::iconResourceForHourSummary(const QString &summary)
{
    const auto has = [&summary](std::initializer_list<const char *> parts) {
        return std::any_of(parts.begin(), parts.end(),
                           [&summary](const char *part) { return summary.contains(QLatin1String(part)); });
    };
    if (has({ "Clear" }))
        return QStringLiteral("clear-day");
    if (has({ "Partly Cloudy" }))
        return QStringLiteral("partly-cloudy-day");
    if (has({ "Cloudy", "Overcast" }))
        return QStringLiteral("cloudy");
    if (has({ "Fog" }))
        return QStringLiteral("fog");
    if (has({ "Rain", "Drizzle", "Precipitation" }))
        return QStringLiteral("rain");
    if (has({ "Sleet" }))
        return QStringLiteral("sleet");
    if (has({ "Snow", "Flurry", "Flurries" }))
        return QStringLiteral("snow");
    if (has({ "Wind", "Breezy" }))
        return QStringLiteral("wind");
    if (has({ "Humid" }))
        return QStringLiteral("partly-cloudy-day");
    return {};
}

QImage HourBarPictures::iconForHourSummary(const QString &summary)
{
    const QString name = iconResourceForHourSummary(summary);
    if (name.isEmpty())
        return {};
    // Drawn once per run: the knob asks again at every step.
    static QHash<QString, QImage> icons;
    const auto known = icons.constFind(name);
    if (known != icons.constEnd())
        return *known;
    // The SVG is rasterised at 64×64 onto a transparent image. A renderer that fails to load
    // leaves a null image, which is cached too, so a missing resource is not tried again.
    QSvgRenderer renderer(QStringLiteral(":/weather/icons/%1.svg").arg(name));
    QImage image;
    if (renderer.isValid()) {
        image = QImage(64, 64, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    icons.insert(name, image);
    return image;
}

int HourBarPictures::trackPicturesDrawn()
{
    return tracksDrawn;
}

QImage HourBarPictures::hourBarImageForRect(const QVariantList &hours, const QSize &size, bool magnified)
{
    ++tracksDrawn;
    // expandedTo keeps the image at least 1×1, so a zero or negative size still yields an image
    // that can be painted.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Fills and dividers are drawn without antialiasing so their edges stay hard on pixel
    // boundaries, while text keeps its own smoothing.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // This is integer division. A 500-pixel bar gives 20-pixel hours, so the 24 slots cover 480
    // pixels and the last 20 stay transparent.
    const int hourWidthHere = size.width() / 24;
    const int y = magnified ? 3 : 8;
    const int height = magnified ? 40 : 30;
    QFont font;
    font.setPointSize(magnified ? 12 : 9);
    painter.setFont(font);

    // String entries and values that cannot become an Hour both count as Unavailable. A missing
    // summary is read as an empty string.
    const auto nameOf = [](const QVariant &entry) {
        if (entry.typeId() == QMetaType::QString || !entry.canConvert<Hour>())
            return VLWeather::Unavailable;
        return segmentNameForHourSummary(entry.value<Hour>().summary.value_or(QString()));
    };
    const auto drawSegment = [&](int start, int end, const QString &name) {
        const QRect segment(hourWidthHere * start, y, hourWidthHere * (end - start), height);
        QColor top;
        QColor bottom;
        const bool white = textIsWhiteForSegmentName(name, top, bottom);
        QLinearGradient gradient(segment.topLeft(), segment.bottomLeft() + QPoint(0, 1));
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, bottom);
        painter.fillRect(segment, gradient);
        // Unavailable runs get a gray outline, inset on the right and bottom so it stays inside
        // the segment. Other runs get a one-pixel divider in their right column, using the fill's
        // colours lowered by 0.2 in value.
        if (name == VLWeather::Unavailable) {
            painter.setPen(QPen(QColor(Qt::gray), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(segment.adjusted(0, 0, -1, -1));
        } else {
            const auto darker = [](const QColor &color) {
                const QColor hsv = color.toHsv();
                return QColor::fromHsvF(hsv.hsvHueF(), hsv.hsvSaturationF(), std::max(0.0, hsv.valueF() - 0.2), 1.0);
            };
            QLinearGradient divider(segment.topLeft(), segment.bottomLeft() + QPoint(0, 1));
            divider.setColorAt(0, darker(top));
            divider.setColorAt(1, darker(bottom));
            painter.fillRect(QRect(segment.right(), segment.y(), 1, segment.height()), divider);
        }
        const QRect textRect = magnified ? QRect(segment.x() + 4, segment.y() + 12, segment.width() - 8, 16)
                                         : QRect(segment.x() + 3, segment.y() + 9, segment.width() - 6, 12);
        painter.setPen(white ? Qt::white : Qt::black);
        const QString text = painter.fontMetrics().elidedText(name, Qt::ElideRight, textRect.width());
        painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignVCenter, text);
    };

    // Consecutive hours with the same segment name are grouped into runs. A run is drawn when the
    // next name differs, and the final run always stretches to slot 24. With 24 hours, where 0–5
    // are Clear and 6–23 are Rain, the loop draws [0,6) at i = 6 and [6,24) at i = 24. A single
    // hour fills the bar, and an empty list draws nothing.
    int start = 0;
    for (int i = 1; i <= hours.size(); ++i) {
        if (start >= 24)
            break;
        const bool last = i == hours.size() || i >= 24;
        if (last || nameOf(hours.at(i)) != nameOf(hours.at(start))) {
            drawSegment(start, last ? 24 : i, nameOf(hours.at(start)));
            if (last)
                break;
            start = i;
        }
    }
    return image;
}

// String entries mark hours without data. The range starts half an hour into the first real hour
// and ends half an hour before the next string, or at 23.5. With strings at 0–2 and 21–23, the
// range is 3.5 to 20.5. With only strings, 0 and 23.5 clamp to 0.52 and 23.47.
std::pair<double, double> HourBarPictures::knobRangeForHours(const QVariantList &hours)
{
    double low = 0;
    double high = 23.5;
    qsizetype first = -1;
    for (qsizetype i = 0; i < hours.size(); ++i) {
        if (hours.at(i).typeId() != QMetaType::QString) {
            first = i;
            break;
        }
    }
    if (first >= 0) {
        low = first + 0.5;
        for (qsizetype i = first + 1; i < hours.size(); ++i) {
            if (hours.at(i).typeId() == QMetaType::QString) {
                high = i - 0.5;
                break;
            }
        }
    }
    return { std::clamp(low, 0.52, 23.47), std::clamp(high, 0.52, 23.47) };
}


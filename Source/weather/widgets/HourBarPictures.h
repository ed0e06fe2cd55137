// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QVariantList>

#include <utility>

// The hour bar's pictures: its track cut into segments of equal weather, the icons and temperature labels
// of its hours, and the range its knob may take.
class HourBarPictures
{
public:
    // A temperature label of the hour bar.
    struct TemperatureLabel
    {
        QString text;
        QColor color;
        Qt::Alignment alignment;
        QFont font;
    };

    static QString segmentNameForHourSummary(const QString &summary);
    // The gradient colours of a segment name; whether its text is white.
    static bool textIsWhiteForSegmentName(const QString &name, QColor &startColor, QColor &endColor);
    static TemperatureLabel hourBarTemperatureStringForTemperature(double temperature, double minTemp, double maxTemp,
                                                                   const QString &unitsStr, bool centerJustify);
    // The icon resource of an hour's summary ("clear-day", "rain", ...); empty for none.
    static QString iconResourceForHourSummary(const QString &summary);
    static QImage iconForHourSummary(const QString &summary);
    // The track picture of an hour list for a bar of the size; counted by trackPicturesDrawn().
    static QImage hourBarImageForRect(const QVariantList &hours, const QSize &size, bool magnified);
    static int trackPicturesDrawn();
    // The knob's range over an hour list, within 0.52 to 23.47.
    static std::pair<double, double> knobRangeForHours(const QVariantList &hours);
};

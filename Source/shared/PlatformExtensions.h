// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QGeoCoordinate>
#include <QImage>
#include <QPainterPath>
#include <QRect>
#include <QRectF>
#include <QString>

#include <optional>

// A new image of the same size whose visible pixels all take colour: the image's shape (its alpha scaled
// by the colour's alpha) filled with the opaque colour. The image's own colours do not show.
QImage imageTintedWithColor(const QImage &image, const QColor &colour);

// The image's bitmap: the image itself (sharing its pixels) in a format that can be drawn into, none for a
// null image.
std::optional<QImage> forcedBitmapImageRep(const QImage &image);

// "48°51'30"N 2°17'40"E": degrees, minutes and whole seconds (cut, never rounded) with the hemisphere
// letter, latitude first. Empty when a coordinate is not a finite number of degrees.
QString coordinateString(double latitude, double longitude);
QString coordinateString(const QGeoCoordinate &coordinate);

// "{{x, y}, {w, h}}": a rectangle as text, the way views hand anchor rectangles to one another.
QString stringFromRect(const QRect &rect);

// A rectangle path whose two corners at the larger y are rounded with radius (the top corners where y grows
// upwards, the bottom ones on a widget's canvas).
QPainterPath bezierPathWithTopRoundedRectCornerRadius(const QRectF &rect, qreal radius);

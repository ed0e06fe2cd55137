// SPDX-License-Identifier: MIT
#include "location/widgets/MapView.h"

#include "location/LocationGuru.h"
#include "location/MapTileLoader.h"
#include "location/WebMercator.h"
#include "shared/PlatformExtensions.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QVariantAnimation>

#include <cmath>
#include <utility>

namespace {

constexpr int maximumTileZoom = 19;
constexpr int animationMSecs = 250;
constexpr int wheelSettleMSecs = 200;
// Levels of coarser tiles searched for a stand-in while a tile is missing.
constexpr int fallbackLevels = 4;

const QColor &backgroundColour()
{
    static const QColor colour(0xe5, 0xe3, 0xdf);
    return colour;
}

const QColor &missingTileColour()
{
    static const QColor colour(0xd9, 0xd9, 0xd9);
    return colour;
}

double worldPixels(double zoom)
{
    return WebMercator::tileSize * std::exp2(zoom);
}

int tileZoomFor(double zoom)
{
    return std::clamp(int(std::lround(zoom)), 0, maximumTileZoom);
}

bool isNoLocation(const QGeoCoordinate &coordinate)
{
    return coordinate.latitude() == 0 || coordinate.longitude() == 0;
}

}

// Starts at zoom 15 over (0, 0), but m_hasView stays false, so settled() fetches nothing until a
// centre, region or zoom is set.
MapView::MapView(QWidget *parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    setAccessibleName(tr("Map"));
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(false);
    m_view.zoom = 15;
    m_centerCoordinate = QGeoCoordinate(0, 0);
    m_view.center = WebMercator::project(m_centerCoordinate);
    m_shown = m_view;
    m_animation->setDuration(animationMSecs);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    // The animation only runs a fraction t from 0 to 1; moveTo's handlers turn t into a point
    // between the start and target views.
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_wheelSettle.setSingleShot(true);
    m_wheelSettle.setInterval(wheelSettleMSecs);
    connect(&m_wheelSettle, &QTimer::timeout, this, &MapView::settled);
    updateAccessibleDescription();
}

// Withdraws this map's tile requests from the loader so it stops holding wants for a widget that
// no longer exists.
MapView::~MapView()
{
    if (m_loader)
        m_loader->forgetWantedTiles(this);
}

// Replacing a loader drops the old one's signals and wanted tiles first, so a late tileLoaded from
// it no longer repaints this map.
void MapView::setTileLoader(MapTileLoader *loader)
{
    if (m_loader) {
        m_loader->disconnect(this);
        m_loader->forgetWantedTiles(this);
    }
    m_loader = loader;
    if (m_loader) {
        connect(m_loader, &MapTileLoader::tileLoaded, this, [this] { update(); });
        // Asks the new loader for the settled view's tiles at once; settled() returns early if
        // there is no view yet or the map is hidden, sized zero or being moved.
        settled();
    }
}

// Connects to locationUpdated only while the dot is on; otherwise setShowsUserLocation makes the
// connection when it is turned on.
void MapView::setLocationService(LocationGuru *location)
{
    if (m_location)
        m_location->disconnect(this);
    m_location = location;
    if (m_location && m_showsUserLocation)
        connect(m_location, &LocationGuru::locationUpdated, this, &MapView::userLocationChanged);
}

void MapView::setCenterCoordinate(const QGeoCoordinate &center, bool animated)
{
    // The first place is shown at once: there is nothing to move from.
    const bool hadView = std::exchange(m_hasView, true);
    animated = animated && hadView;
    // Rebuilt from latitude and longitude alone, so any altitude in the argument is dropped.
    m_centerCoordinate = QGeoCoordinate(center.latitude(), center.longitude());
    // While a region waits for the view's size, only that region's centre moves; its fit later
    // picks the zoom.
    if (m_pendingRegion) {
        m_pendingRegion->center = m_centerCoordinate;
        updateAccessibleDescription();
        return;
    }
    moveTo({ WebMercator::project(m_centerCoordinate), m_view.zoom }, animated);
}

// A zoom set directly replaces any pending region, and the change is never animated.
void MapView::setZoomLevel(double zoom)
{
    m_hasView = true;
    m_pendingRegion.reset();
    moveTo({ m_view.center, std::clamp(zoom, minimumZoom, maximumZoom) }, false);
}

// The view spans width and height pixels; dividing by worldPixels gives half spans in world units,
// where 1.0 is the whole world.
MapRegion MapView::region() const
{
    if (m_pendingRegion)
        return *m_pendingRegion;
    const double scale = worldPixels(m_view.zoom);
    const double halfWidth = width() / 2.0 / scale;
    const double halfHeight = height() / 2.0 / scale;
    const QGeoCoordinate north = WebMercator::unproject({ m_view.center.x(), m_view.center.y() - halfHeight });
    const QGeoCoordinate south = WebMercator::unproject({ m_view.center.x(), m_view.center.y() + halfHeight });
    MapRegion region;
    region.center = m_centerCoordinate;
    region.latitudeDelta = north.latitude() - south.latitude();
    // A world unit is 360 degrees of longitude; a view wider than the world still reports 360.
    region.longitudeDelta = std::min(360.0, 2 * halfWidth * 360.0);
    return region;
}

// The region waits in m_pendingRegion until fitPendingRegion can use the widget's size, here or
// from showEvent or resizeEvent.
void MapView::setRegion(const MapRegion &region, bool animated)
{
    const bool hadView = std::exchange(m_hasView, true);
    animated = animated && hadView;
    m_centerCoordinate = QGeoCoordinate(region.center.latitude(), region.center.longitude());
    m_pendingRegion = region;
    m_pendingRegion->center = m_centerCoordinate;
    // Only a shown, sized widget can work out the zoom that fits; otherwise just the centre is
    // applied now.
    if (m_isShown && width() > 0 && height() > 0) {
        fitPendingRegion(animated);
        return;
    }
    // Fitted once the view shows with its size.
    m_view = { WebMercator::project(m_centerCoordinate), m_view.zoom };
    m_shown = m_view;
    updateAccessibleDescription();
}

// Finds the zoom whose scale fits both spans into the widget. For example, 400 pixels across and a
// longitudeDelta of 90 (spanX 0.25) allow 1600 pixels per world, so zoom is log2(1600 / tileSize)
// unless the height gives less.
void MapView::fitPendingRegion(bool animated)
{
    const MapRegion region = *m_pendingRegion;
    // Cleared before moveTo, so region() reports the fitted view from here on.
    m_pendingRegion.reset();
    const double latitude = region.center.latitude();
    const QPointF north = WebMercator::project(latitude + region.latitudeDelta / 2, region.center.longitude());
    const QPointF south = WebMercator::project(latitude - region.latitudeDelta / 2, region.center.longitude());
    // The floor keeps a zero delta from dividing by zero; the huge scale it gives is clamped to
    // maximumZoom.
    const double spanY = std::max(south.y() - north.y(), 1e-12);
    const double spanX = std::max(region.longitudeDelta / 360.0, 1e-12);
    const double scale = std::min(width() / spanX, height() / spanY);
    const double zoom = std::clamp(std::log2(scale / WebMercator::tileSize), minimumZoom, maximumZoom);
    moveTo({ WebMercator::project(m_centerCoordinate), zoom }, animated);
}

void MapView::setShowsUserLocation(bool shows)
{
    if (shows == m_showsUserLocation)
        return;
    m_showsUserLocation = shows;
    // Falls back to the program's shared location service when none was set.
    if (!m_location)
        m_location = &LocationGuru::shared();
    if (shows) {
        connect(m_location, &LocationGuru::locationUpdated, this, &MapView::userLocationChanged);
        const QGeoCoordinate current = m_location->currentCoordinate();
        // Keeps no dot for a current coordinate that isNoLocation rejects; the next
        // locationUpdated may supply one.
        if (!isNoLocation(current))
            m_userLocation = current;
    } else {
        disconnect(m_location, &LocationGuru::locationUpdated, this, &MapView::userLocationChanged);
        m_userLocation.reset();
    }
    update();
}

void MapView::userLocationChanged(const QGeoCoordinate &coordinate)
{
    // Updates that arrive after the dot was turned off, or that are invalid, are ignored.
    if (!m_showsUserLocation || !coordinate.isValid())
        return;
    m_userLocation = coordinate;
    update();
    Q_EMIT userLocationUpdated(coordinate);
}

int MapView::addAnnotation(const QGeoCoordinate &coordinate)
{
    m_annotations.append(QGeoCoordinate(coordinate.latitude(), coordinate.longitude()));
    updateAccessibleDescription();
    update();
    // Indices follow insertion order and stay valid until removeAllAnnotations.
    return int(m_annotations.size()) - 1;
}

void MapView::removeAllAnnotations()
{
    m_annotations.clear();
    // A pin drag under way is abandoned without a signal, since its index no longer exists.
    if (m_draggedPin >= 0) {
        m_draggedPin = -1;
        m_pinDragState = DragState::None;
    }
    updateAccessibleDescription();
    update();
}

QPointF MapView::pointForCoordinate(const QGeoCoordinate &coordinate) const
{
    return pointIn(m_view, coordinate);
}

QGeoCoordinate MapView::coordinateForPoint(const QPointF &point) const
{
    return coordinateIn(m_view, point);
}

// Both this and coordinateIn take a View, so painting can use the animated m_shown while the
// public conversions use the settled m_view.
QPointF MapView::pointIn(const View &view, const QGeoCoordinate &coordinate) const
{
    const double scale = worldPixels(view.zoom);
    const QPointF world = WebMercator::project(coordinate);
    // The copy of the world nearest the centre.
    double dx = world.x() - view.center.x();
    // Chooses the copy of the world nearest the centre: a dx of 0.9 rounds to 1 and becomes -0.1,
    // so a point across the antimeridian lands just left of centre, not a world away.
    dx -= std::round(dx);
    return { width() / 2.0 + dx * scale, height() / 2.0 + (world.y() - view.center.y()) * scale };
}

QGeoCoordinate MapView::coordinateIn(const View &view, const QPointF &point) const
{
    const double scale = worldPixels(view.zoom);
    return WebMercator::unproject({ view.center.x() + (point.x() - width() / 2.0) / scale,
                                    view.center.y() + (point.y() - height() / 2.0) / scale });
}

QList<MapTileKey> MapView::visibleTiles() const
{
    return tilesOf(m_view);
}

// Lists the tiles covering the view at the nearest whole tile level, deduplicated and sorted by
// distance from the centre, so the loader can fetch the middle of the map first.
QList<MapTileKey> MapView::tilesOf(const View &view) const
{
    const int tileZoom = tileZoomFor(view.zoom);
    const qint64 count = qint64(1) << tileZoom;
    // At zoom 15.3 the tile level is 15 and scale is 2^0.3, about 1.23: each tile pixel covers
    // 1.23 widget pixels.
    const double scale = std::exp2(view.zoom - tileZoom);
    const double tileWorld = WebMercator::tileSize * count; // pixels of the world at the tile zoom
    const double centerX = view.center.x() * tileWorld;
    const double centerY = view.center.y() * tileWorld;
    const double left = centerX - width() / 2.0 / scale;
    const double top = centerY - height() / 2.0 / scale;
    const auto first = [](double pixel) { return qint64(std::floor(pixel / WebMercator::tileSize)); };
    // The tiny subtraction stops a right or bottom edge lying exactly on a tile boundary from
    // pulling in the next tile. Columns are not clamped, because the world repeats sideways.
    const qint64 x0 = first(left), x1 = first(left + width() / scale - 1e-9);
    // Rows are clamped to the world, which does not repeat vertically.
    const qint64 y0 = std::max<qint64>(0, first(top)), y1 = std::min<qint64>(count - 1, first(top + height() / scale - 1e-9));
    struct Candidate
    {
        MapTileKey key;
        double distance;
    };
    QList<Candidate> candidates;
    QSet<MapTileKey> seen;
    for (qint64 y = y0; y <= y1; ++y) {
        for (qint64 x = x0; x <= x1; ++x) {
            // Wraps a column index into 0..count-1, negatives included: with count 4, column -1
            // becomes 3.
            const MapTileKey key { tileZoom, int(((x % count) + count) % count), int(y) };
            // A view wider than the world meets the same column twice; only the first, reached in
            // row-major order, is kept.
            if (seen.contains(key))
                continue;
            seen.insert(key);
            const double dx = (x + 0.5) * WebMercator::tileSize - centerX;
            const double dy = (y + 0.5) * WebMercator::tileSize - centerY;
            candidates.append({ key, dx * dx + dy * dy });
        }
    }
    // Sorting on squared distance is enough for the order; the stable sort keeps row-major order
    // among ties.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate &a, const Candidate &b) { return a.distance < b.distance; });
    QList<MapTileKey> tiles;
    tiles.reserve(candidates.size());
    for (const Candidate &candidate : candidates)
        tiles.append(candidate.key);
    return tiles;
}

// m_view becomes the target at once, so fetching, conversions and the accessible text use the
// destination while m_shown is drawn along the way.
void MapView::moveTo(const View &target, bool animated)
{
    // Starting from what is drawn, not the old target, lets a new move begin smoothly in the
    // middle of one still running.
    const View from = m_shown;
    m_view = target;
    m_animation->stop();
    // Drops the previous move's handlers, which would otherwise keep running alongside the new
    // ones.
    m_animation->disconnect(this);
    if (animated && m_isShown) {
        // Each step interpolates longitude along the shorter way round the world, using the same
        // wrap as pointIn.
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this, from](const QVariant &value) {
            const double t = value.toDouble();
            double dx = m_view.center.x() - from.center.x();
            dx -= std::round(dx);
            m_shown.center = { from.center.x() + dx * t, from.center.y() + (m_view.center.y() - from.center.y()) * t };
            m_shown.zoom = from.zoom + (m_view.zoom - from.zoom) * t;
            update();
        });
        connect(m_animation, &QVariantAnimation::finished, this, [this] {
            m_shown = m_view;
            update();
        });
        m_animation->start();
    } else {
        m_shown = m_view;
    }
    // Tiles for the destination are requested while the animation runs.
    settled();
    updateAccessibleDescription();
    update();
}

// Hands the loader the tiles of the settled view, replacing whatever this map wanted before.
void MapView::settled()
{
    // Nothing is asked while panning or within wheelSettleMSecs of a wheel turn; mouseReleaseEvent
    // and the wheel timer call this again afterwards.
    if (!m_hasView || !m_isShown || isInteracting() || width() <= 0 || height() <= 0)
        return;
    // setTileLoader calls settled() itself, which then takes the else branch.
    if (!m_loader)
        setTileLoader(&MapTileLoader::shared()); // settles again
    else
        m_loader->setWantedTiles(tilesOf(m_view), this);
}

void MapView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A region that was waiting for a size is fitted now instead of only refetching.
    if (m_pendingRegion && m_isShown && width() > 0 && height() > 0)
        fitPendingRegion(false);
    else
        settled();
}

void MapView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_isShown = true;
    // m_isShown must be set before fitPendingRegion, which animates and fetches only for a shown
    // map.
    if (m_pendingRegion && width() > 0 && height() > 0)
        fitPendingRegion(false);
    else
        settled();
}

void MapView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_isShown = false;
    // A map out of sight asks for nothing, also not again for the tiles that failed.
    if (m_loader)
        m_loader->forgetWantedTiles(this);
}

// Paints tiles at the nearest whole level, scaled to the fractional zoom, then the user dot and
// pins, then the attribution in the bottom-right corner.
void MapView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColour());
    // Draws the animation's current step, not the settled target.
    const View view = m_shown;
    const int tileZoom = tileZoomFor(view.zoom);
    const qint64 count = qint64(1) << tileZoom;
    const double scale = std::exp2(view.zoom - tileZoom);
    const double tileWorld = WebMercator::tileSize * count;
    const double left = view.center.x() * tileWorld - width() / 2.0 / scale;
    const double top = view.center.y() * tileWorld - height() / 2.0 / scale;
    const qint64 x0 = qint64(std::floor(left / WebMercator::tileSize));
    const qint64 x1 = qint64(std::floor((left + width() / scale) / WebMercator::tileSize));
    const qint64 y0 = std::max<qint64>(0, qint64(std::floor(top / WebMercator::tileSize)));
    const qint64 y1 = std::min<qint64>(count - 1, qint64(std::floor((top + height() / scale) / WebMercator::tileSize)));
    for (qint64 y = y0; y <= y1; ++y) {
        for (qint64 x = x0; x <= x1; ++x) {
            // Whole pixels, each tile ending where the next begins: no seam, and at a whole zoom level
            // every tile is copied unscaled.
            const auto edge = [scale](double pixel) { return double(std::lround(pixel * scale)); };
            // Both edges of a tile come from the same rounding, so neighbouring tiles share their
            // boundary pixel exactly.
            const double tileLeft = edge(x * WebMercator::tileSize - left);
            const double tileTop = edge(y * WebMercator::tileSize - top);
            const QRectF target(tileLeft, tileTop, edge((x + 1) * WebMercator::tileSize - left) - tileLeft,
                                edge((y + 1) * WebMercator::tileSize - top) - tileTop);
            // Drawn at its wrapped column, the same key tilesOf asks the loader for.
            drawTile(painter, { tileZoom, int(((x % count) + count) % count), int(y) }, target);
        }
    }

    painter.setRenderHint(QPainter::Antialiasing);
    const auto pointOf = [&](const QGeoCoordinate &coordinate) { return pointIn(view, coordinate); };
    if (m_showsUserLocation && m_userLocation) {
        const QPointF dot = pointOf(*m_userLocation);
        painter.setPen(QPen(Qt::white, 2.5));
        painter.setBrush(QColor(0x1a, 0x7c, 0xf0));
        painter.drawEllipse(dot, 7, 7);
    }
    for (int i = 0; i < m_annotations.size(); ++i) {
        // The dragged pin follows the pointer and is drawn from m_pinPoint; its coordinate changes
        // only on release.
        const QPointF tip = i == m_draggedPin && m_pinDragState != DragState::None ? m_pinPoint : pointOf(m_annotations[i]);
        painter.setPen(QPen(QColor(0x55, 0x55, 0x55), 2));
        painter.drawLine(tip, tip - QPointF(0, 16));
        painter.setPen(QPen(QColor(0x80, 0x10, 0x10), 1));
        painter.setBrush(QColor(0xe0, 0x2a, 0x2a));
        painter.drawEllipse(tip - QPointF(0, 22), 7, 7);
    }

    // The attribution is drawn once and then copied: text layout is the dearest part of a frame.
    const qreal ratio = devicePixelRatioF();
    // Rebuilt only when missing or after the device pixel ratio changes, as when the window moves
    // to another screen.
    if (m_attribution.isNull() || m_attribution.devicePixelRatio() != ratio) {
        QFont font = this->font();
        font.setPointSizeF(std::max(7.0, font.pointSizeF() * 0.8));
        const QRect textRect = QFontMetrics(font).boundingRect(attributionText()).adjusted(-4, -1, 4, 1);
        m_attribution = QImage(textRect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        m_attribution.setDevicePixelRatio(ratio);
        m_attribution.fill(QColor(255, 255, 255, 190));
        QPainter text(&m_attribution);
        text.setFont(font);
        text.setPen(QColor(0x33, 0x33, 0x33));
        text.drawText(QRect(QPoint(), textRect.size()), Qt::AlignCenter, attributionText());
    }
    // Pinned to the bottom-right corner in device-independent pixels.
    const QSize box = m_attribution.deviceIndependentSize().toSize();
    painter.drawImage(QPoint(width() - box.width(), height() - box.height()), m_attribution);
}

// Falls back in order: the tile itself, then up to fallbackLevels coarser ancestors, then the four
// children one level finer, then a flat fill.
void MapView::drawTile(QPainter &painter, const MapTileKey &key, const QRectF &target)
{
    if (m_loader) {
        if (const QImage *image = m_loader->image(key)) {
            // A tile that exactly fits its target is copied unscaled.
            if (target.size() == QSizeF(image->deviceIndependentSize()))
                painter.drawImage(target.topLeft(), *image);
            else
                painter.drawImage(target, *image);
            return;
        }
        // A coarser tile the loader holds, scaled up, stands in.
        for (int level = 1; level <= fallbackLevels && key.zoom - level >= 0; ++level) {
            // An ancestor level steps up holds the tile in a 2^level by 2^level grid; shifting
            // finds that ancestor.
            const MapTileKey parent { key.zoom - level, key.x >> level, key.y >> level };
            if (const QImage *image = m_loader->image(parent)) {
                const double part = double(image->width()) / (1 << level);
                // The low bits choose the sub-square: at level 2 with key.x = 13 the parent is
                // column 3 and 13 & 3 = 1 picks its second quarter across.
                const QRectF source((key.x & ((1 << level) - 1)) * part, (key.y & ((1 << level) - 1)) * part, part,
                                    part);
                painter.drawImage(target, *image, source);
                return;
            }
        }
        // Or the four finer ones, scaled down.
        if (key.zoom < maximumTileZoom) {
            bool any = false;
            for (int i = 0; i < 4; ++i) {
                // Bit 0 of i is the column and bit 1 the row, so the four children fill the target
                // as top-left, top-right, bottom-left, bottom-right.
                const MapTileKey child { key.zoom + 1, key.x * 2 + (i & 1), key.y * 2 + (i >> 1) };
                const QRectF quarter(target.x() + (i & 1) * target.width() / 2, target.y() + (i >> 1) * target.height() / 2,
                                     target.width() / 2, target.height() / 2);
                if (const QImage *image = m_loader->image(child)) {
                    painter.drawImage(quarter, *image);
                    any = true;
                } else {
                    painter.fillRect(quarter, missingTileColour());
                }
            }
            // With no child at all, the whole target is filled below; with some, the missing
            // quarters are already filled.
            if (any)
                return;
        }
    }
    painter.fillRect(target, missingTileColour());
}

// Hit-tests pins at the settled view's positions.
int MapView::annotationAt(const QPointF &point) const
{
    // Searching from the last pin finds the one drawn on top where pins overlap.
    for (int i = int(m_annotations.size()) - 1; i >= 0; --i) {
        const QPointF tip = pointForCoordinate(m_annotations[i]);
        // The box reaches from just below the tip to above the head, so both the stem and the
        // round head can be grabbed.
        if (QRectF(tip.x() - 9, tip.y() - 31, 18, 32).contains(point))
            return i;
    }
    return -1;
}

void MapView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_pressPoint = event->position();
    m_pressView = m_view;
    // The press decides the gesture: on a pin it drags that pin; anywhere else it pans the map.
    m_draggedPin = annotationAt(event->position());
    if (m_draggedPin >= 0) {
        m_pinPoint = pointForCoordinate(m_annotations[m_draggedPin]);
        // The grab point's offset from the tip keeps the pin from jumping to the pointer when it
        // starts to move.
        m_pinOffset = event->position() - m_pinPoint;
    }
    event->accept();
}

void MapView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const QPointF moved = event->position() - m_pressPoint;
    if (m_draggedPin >= 0) {
        // A pin drag begins only past the system's drag distance; a plain click on a pin sends no
        // signals.
        if (m_pinDragState == DragState::None) {
            if (moved.manhattanLength() < QApplication::startDragDistance())
                return;
            // Listeners see None to Starting and then Starting to Dragging as two separate
            // signals.
            setPinDragState(DragState::Starting);
            setPinDragState(DragState::Dragging);
        }
        m_pinPoint = event->position() - m_pinOffset;
        update();
        return;
    }
    // Panning also waits for the drag distance, and once begun continues for every move.
    if (!m_panning && moved.manhattanLength() < QApplication::startDragDistance())
        return;
    m_panning = true;
    // Offsets are measured from the press, not the last move, so rounding does not build up over
    // many events.
    const double scale = worldPixels(m_pressView.zoom);
    View view = m_pressView;
    // Latitude is clamped to the world's edges; longitude is left free and wraps when drawn.
    view.center = { m_pressView.center.x() - moved.x() / scale,
                    std::clamp(m_pressView.center.y() - moved.y() / scale, 0.0, 1.0) };
    // Panning takes over from any move in progress and shows the new centre without animation.
    m_animation->stop();
    m_view = view;
    m_shown = view;
    m_centerCoordinate = WebMercator::unproject(view.center);
    update();
}

void MapView::mouseReleaseEvent(QMouseEvent *event)
{
    // A release without a matching press does nothing.
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    if (m_draggedPin >= 0) {
        const int pin = m_draggedPin;
        // The size check guards against the pin list having shrunk since the press.
        if (m_pinDragState != DragState::None && pin < m_annotations.size()) {
            m_pinPoint = event->position() - m_pinOffset;
            m_annotations[pin] = coordinateForPoint(m_pinPoint);
            // The pin holds its new coordinate before Ending is sent, so listeners read it there.
            setPinDragState(DragState::Ending);
            // Set back to None without a signal; Ending is the last one listeners get.
            m_pinDragState = DragState::None;
            updateAccessibleDescription();
        }
        m_draggedPin = -1;
        update();
        return;
    }
    // Only now is the panned view fetched and its accessible description updated.
    if (m_panning) {
        m_panning = false;
        settled();
        updateAccessibleDescription();
    }
}

// Sends the dragged pin's index with the new and the previous state.
void MapView::setPinDragState(DragState state)
{
    const DragState old = m_pinDragState;
    m_pinDragState = state;
    Q_EMIT annotationDragStateChanged(m_draggedPin, state, old);
}

void MapView::wheelEvent(QWheelEvent *event)
{
    // One notch of a common wheel is 120 units and zooms one level; finer trackpad deltas give
    // fractional steps.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) {
        event->ignore();
        return;
    }
    // The place under the cursor stays where it is.
    const QPointF anchor = event->position();
    // The coordinate under the cursor is taken before zooming, so the new centre can keep it at
    // the same pixel.
    const QGeoCoordinate under = coordinateForPoint(anchor);
    const double zoom = std::clamp(m_view.zoom + steps, minimumZoom, maximumZoom);
    View view { m_view.center, zoom };
    const double scale = worldPixels(zoom);
    const QPointF world = WebMercator::project(under);
    double dx = world.x() - m_view.center.x();
    dx -= std::round(dx);
    // The new centre is the anchor's world point minus the cursor's offset at the new scale, the
    // anchor taken as the copy nearest the old centre.
    view.center = { m_view.center.x() + dx - (anchor.x() - width() / 2.0) / scale,
                    std::clamp(world.y() - (anchor.y() - height() / 2.0) / scale, 0.0, 1.0) };
    // Wheel zoom is immediate: any animation stops and any pending region is dropped.
    m_animation->stop();
    m_pendingRegion.reset();
    m_view = view;
    m_shown = view;
    m_centerCoordinate = WebMercator::unproject(view.center);
    // Restarted by every wheel event, so the tiles are fetched only once the wheel has been still
    // for wheelSettleMSecs.
    m_wheelSettle.start();
    update();
    event->accept();
}

// Lists the centre and then each pin in order, for screen readers.
void MapView::updateAccessibleDescription()
{
    QString description = tr("Centred on %1").arg(coordinateString(m_centerCoordinate));
    for (const QGeoCoordinate &pin : std::as_const(m_annotations))
        description += QLatin1String("; ") + tr("pin at %1").arg(coordinateString(pin));
    setAccessibleDescription(description);
}

// Public access to the colour painted under the tiles.
QColor MapView::groundColor()
{
    return backgroundColour();
}

// The text painted in the bottom-right corner of every frame.
QString MapView::attributionText()
{
    return QStringLiteral("© OpenStreetMap contributors");
}

// SPDX-License-Identifier: MIT
#pragma once

#include "location/MapRegion.h"
#include "location/MapTileKey.h"

#include <QGeoCoordinate>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class LocationGuru;
class MapTileLoader;
class QVariantAnimation;

// A tile map: drag to pan, wheel to zoom, draggable pins and a dot at the user's location. Tiles
// come from a MapTileLoader; while the map is dragged or wheel-zoomed it draws the tiles it holds
// (scaled where needed) and only the settled view is fetched.
class MapView : public QWidget
{
    Q_OBJECT
public:
    enum class DragState
    {
        None = 0,
        Starting = 1,
        Dragging = 2,
        Canceling = 3,
        Ending = 4,
    };
    Q_ENUM(DragState)

    static constexpr double minimumZoom = 1.0;
    static constexpr double maximumZoom = 19.0;

    explicit MapView(QWidget *parent = nullptr);
    ~MapView() override;

    // The loader of the tiles (the program's one unless set); must outlive the map.
    void setTileLoader(MapTileLoader *loader);
    // Where the user location comes from (the program's service unless set).
    void setLocationService(LocationGuru *location);

    QGeoCoordinate centerCoordinate() const { return m_centerCoordinate; }
    void setCenterCoordinate(const QGeoCoordinate &center, bool animated = false);
    double zoomLevel() const { return m_view.zoom; }
    void setZoomLevel(double zoom);
    // The part of the map the view shows (the region asked for until the view has a size).
    MapRegion region() const;
    // Shows at least the region, centred on its centre.
    void setRegion(const MapRegion &region, bool animated = false);

    bool showsUserLocation() const { return m_showsUserLocation; }
    void setShowsUserLocation(bool shows);
    std::optional<QGeoCoordinate> userLocation() const { return m_userLocation; }

    // Pins, each draggable; answers the pin's index.
    int addAnnotation(const QGeoCoordinate &coordinate);
    void removeAllAnnotations();
    QList<QGeoCoordinate> annotations() const { return m_annotations; }

    // Widget point <-> coordinate for the view as it settles.
    QPointF pointForCoordinate(const QGeoCoordinate &coordinate) const;
    QGeoCoordinate coordinateForPoint(const QPointF &point) const;

    // The tiles the settled view shows, nearest the centre first.
    QList<MapTileKey> visibleTiles() const;
    // True while the user drags the map or turns the wheel.
    bool isInteracting() const { return m_panning || m_wheelSettle.isActive(); }

    static QString attributionText();
    // What the map shows beneath its tiles.
    static QColor groundColor();

Q_SIGNALS:
    // A pin's drag went from one state to another; at Ending the pin holds its new coordinate.
    void annotationDragStateChanged(int index, MapView::DragState newState, MapView::DragState oldState);
    // The user location moved.
    void userLocationUpdated(const QGeoCoordinate &coordinate);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    QSize sizeHint() const override { return { 400, 300 }; }

private:
    struct View
    {
        QPointF center; // normalised world point
        double zoom = 0;
    };
    QList<MapTileKey> tilesOf(const View &view) const;
    QPointF pointIn(const View &view, const QGeoCoordinate &coordinate) const;
    QGeoCoordinate coordinateIn(const View &view, const QPointF &point) const;
    int annotationAt(const QPointF &point) const;
    void moveTo(const View &target, bool animated);
    void fitPendingRegion(bool animated);
    void settled();
    void setPinDragState(DragState state);
    void userLocationChanged(const QGeoCoordinate &coordinate);
    void updateAccessibleDescription();
    void drawTile(class QPainter &painter, const MapTileKey &key, const QRectF &target);

    QPointer<MapTileLoader> m_loader;
    QPointer<LocationGuru> m_location;
    QGeoCoordinate m_centerCoordinate;
    View m_view; // the settled view
    View m_shown; // what is drawn: the settled view, or a step of the animation towards it
    std::optional<MapRegion> m_pendingRegion;
    QVariantAnimation *m_animation;
    bool m_hasView = false; // nothing is fetched before a place is set
    bool m_isShown = false;
    bool m_showsUserLocation = false;
    std::optional<QGeoCoordinate> m_userLocation;
    QList<QGeoCoordinate> m_annotations;

    bool m_panning = false;
    bool m_pressed = false;
    QPointF m_pressPoint;
    View m_pressView;
    int m_draggedPin = -1;
    QPointF m_pinOffset;
    QPointF m_pinPoint;
    DragState m_pinDragState = DragState::None;
    QTimer m_wheelSettle;
    QImage m_attribution;
};

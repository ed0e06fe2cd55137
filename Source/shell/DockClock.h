// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <memory>

class ClockTimer;
class DockTileView;

// The clock as the program's window icon (DockTileView): drawn at once, then again at each local full
// and half hour, and at once after the clock or the time zone changed or the computer woke.
class DockClock : public QObject
{
    Q_OBJECT
public:
    explicit DockClock(QObject *parent = nullptr);
    ~DockClock() override;

    // Installs the icon, observes those events and starts the timer.
    void startDockTile();
    // The timer's firing: redraws and arms the timer for the next full or half hour.
    void updateDockTile();
    // After a clock, time-zone or wake event: redraws and realigns the timer.
    void updateDockTileTimer();
    void resetDockTileTimer();
    // Stops observing the clock, time-zone and wake events.
    void removeObservers();

private:
    std::unique_ptr<DockTileView> m_dockTileView;
    ClockTimer *m_updateDockTileTimer = nullptr;
};

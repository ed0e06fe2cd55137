// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

#include <optional>

class CursorButton;
class FlexibleBackgroundView;
class QFont;
class QWidget;
class VLWeather;

// The sidebar's weather band: the forecast icon, the day's figures and its summary, which is cut with
// "…" to the room the figures button leaves (its width less 10). The whole band asks for the weather
// popover of today, anchored at the icon.
class SourceWeatherStrip : public QObject
{
    Q_OBJECT
public:
    // The band's widgets are made as children of owner, which also posts the popover request.
    // service null: the program's shared service.
    SourceWeatherStrip(VLWeather *service, QWidget *owner);

    void updateWeatherUI();
    void truncateWeatherButtonTitle();
    void openWeatherPopover();
    // The longest leading part of text that fits width together with a trailing "…"; the text itself
    // when it fits; "…" alone when nothing more fits, except that a single character is never cut.
    // Whole characters (grapheme clusters) only.
    static QString truncateStringToWidth(const QString &text, const QFont &font, qreal width);

    std::optional<QString> weatherSummaryStr() const { return m_weatherSummaryStr; }
    FlexibleBackgroundView *weatherView() const { return m_weatherView; }
    CursorButton *weatherImageButton() const { return m_weatherImageButton; }
    CursorButton *weather1Button() const { return m_weather1Button; }
    CursorButton *weather2Button() const { return m_weather2Button; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    VLWeather &weather() const;
    // The icon, the band's stop in the Tab order, tells screen readers the figures and the summary.
    void describeWeather();

    QWidget *m_owner;
    VLWeather *m_weather;
    FlexibleBackgroundView *m_weatherView = nullptr;
    CursorButton *m_weatherImageButton = nullptr;
    CursorButton *m_weather1Button = nullptr;
    CursorButton *m_weather2Button = nullptr;
    std::optional<QString> m_weatherSummaryStr;
};

// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Notifications between the weather service and the sidebar's weather strip, on the default centre.
struct WeatherNotifications
{
    static inline const QString RefreshWeather = QStringLiteral("RefreshWeather");
    static inline const QString OpenWeatherPopover = QStringLiteral("OpenWeatherPopover");
};

// SPDX-License-Identifier: MIT
#include "platform/WindowSystem.h"

#include <QGuiApplication>

namespace {

const QString Wayland = QStringLiteral("wayland");

}

QString WindowSystem::platformName(const QString &qtPlatform)
{
    // Qt's Wayland plugins are "wayland", "wayland-egl", "wayland-brcm" and so on.
    return qtPlatform.startsWith(Wayland) ? Wayland : qtPlatform;
}

QString WindowSystem::platformName()
{
    return platformName(QGuiApplication::platformName());
}

bool WindowSystem::positionsWindows()
{
    return platformName() != Wayland;
}

bool WindowSystem::masksCutWhatShows()
{
    return platformName() != Wayland;
}

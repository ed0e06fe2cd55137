// SPDX-License-Identifier: MIT
#include "shared/StandardColors.h"

namespace {

// An opaque colour from components on the 0 to 1 scale that QColor::fromRgbF takes.
QColor rgb(float red, float green, float blue)
{
    return QColor::fromRgbF(red, green, blue, 1.0f);
}

// A grey with the same value in all three components; only gray85Translucent below passes an alpha
// other than the default 1.
QColor white(float white, float alpha = 1.0f)
{
    return QColor::fromRgbF(white, white, white, alpha);
}

}

// Function-local statics: made once, thread-safe, alive for the whole run.
#define STANDARD_COLOR(name, value)                                                                                    \
    const QColor &StandardColors::name()                                                                               \
    {                                                                                                                  \
        static const QColor color = value;                                                                             \
        return color;                                                                                                  \
    }

// Each line defines StandardColors::name() through the macro above; the greys' names give their
// level times a hundred, gray80 being white(0.8).
STANDARD_COLOR(deepTeal, rgb(0.07f, 0.28f, 0.30f))
STANDARD_COLOR(darkTeal, rgb(0.08f, 0.34f, 0.36f))
STANDARD_COLOR(mediumTeal, rgb(0.20f, 0.58f, 0.60f))
STANDARD_COLOR(teal, rgb(0.32f, 0.68f, 0.70f))
STANDARD_COLOR(lightTeal, rgb(0.50f, 0.81f, 0.83f))
STANDARD_COLOR(paleTeal, rgb(0.70f, 0.91f, 0.93f))
STANDARD_COLOR(amber, rgb(0.99f, 0.80f, 0.20f))

STANDARD_COLOR(gray80, white(0.8f))
STANDARD_COLOR(gray20, white(0.2f))
STANDARD_COLOR(gray85, white(0.85f))
STANDARD_COLOR(gray85Translucent, white(0.85f, 0.3f))
STANDARD_COLOR(gray65, white(0.65f))
STANDARD_COLOR(gray13, white(0.13f))
STANDARD_COLOR(gray50, white(0.5f))
STANDARD_COLOR(gray90, white(0.9f))

STANDARD_COLOR(systemGray, QColor(Qt::gray))

#undef STANDARD_COLOR

QPalette StandardColors::lightPalette()
{
    // A default QPalette sets no roles, so any role not set here is resolved from the palette the
    // widget would otherwise inherit.
    QPalette palette;
    // Calls without a colour group set the role in the Active, Inactive and Disabled groups alike.
    palette.setColor(QPalette::Window, QColor(0xf4, 0xf4, 0xf4));
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(0xf0, 0xf0, 0xf0));
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Button, QColor(0xe8, 0xe8, 0xe8));
    palette.setColor(QPalette::ButtonText, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(0x30, 0x78, 0xd8));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(0x80, 0x80, 0x80));
    // These must follow the group-less calls above, which would otherwise overwrite the Disabled
    // colours with the enabled ones.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x90, 0x90, 0x90));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x90, 0x90, 0x90));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x90, 0x90, 0x90));
    return palette;
}

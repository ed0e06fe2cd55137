// SPDX-License-Identifier: MIT
#pragma once

#include "platform/text/RichText.h"
#include "platform/text/TextDocument.h"

#include <QByteArray>
#include <QGuiApplication>

// What the fuzz targets check, shared with the test that replays their findings. Besides not
// crashing: whatever is accepted writes to RTFD data that reads back and writes again to the same
// bytes and the same text.
namespace TextFuzzing {

// Text layout needs a QGuiApplication; the fuzzers run it offscreen.
inline void startApplication(const char *name)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char *argv[] = { const_cast<char *>(name), nullptr };
    new QGuiApplication(argc, argv);
}

inline bool writeIsStable(const QTextDocument &document)
{
    const std::optional<QByteArray> first = RichText::rtfdData(document);
    if (!first)
        return true;
    TextDocument again;
    if (RichText::readRtfdData(*first, &again) != TextReadResult::Ok)
        return false;
    return RichText::rtfdData(again) == first && RichText::plainText(again) == RichText::plainText(document);
}

inline bool checkRtf(const QByteArray &data)
{
    TextDocument document;
    if (RichText::readRtf(data, &document) != TextReadResult::Ok)
        return true;
    return writeIsStable(document);
}

inline bool checkRtfd(const QByteArray &data)
{
    TextDocument document;
    if (RichText::readRtfdData(data, &document) != TextReadResult::Ok)
        return true;
    return writeIsStable(document);
}

}

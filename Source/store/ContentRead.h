// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// What a read of an entry's text gives: its RTFD data, or why there is none, in words for the user.
struct ContentRead
{
    std::optional<QByteArray> data;
    QString problem;
    // Which write of the file the data came from (SideFileReader::versionOf); empty without data.
    QByteArray version;

    // The read made for another thread: its record is read when it is made, its file, which may be
    // large, when read runs (on any thread: it touches no database).
    struct Detached;
};

struct ContentRead::Detached
{
    qint64 size = 0; // of the file as found when the read was made, 0 when there is none
    std::function<ContentRead()> read;
};

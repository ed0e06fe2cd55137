// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Where and why the open library's database turned out damaged or unreadable (NoteManager::damage).
struct LibraryDamage
{
    QString path;
    QString reason;
};

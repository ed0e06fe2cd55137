// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

class NoteManager;

// Reads a whole open library and compares its records with its files: every page of the database,
// the settings and special journals it cannot do without, every entry's text file and every
// attachment's two files (each opened), and the files that no record names. Changes nothing.
namespace LibraryCheck {

struct Finding
{
    enum class Kind
    {
        Damaged,
        Missing,
        Unreferenced,
        Unchecked // could not be read to its end for a reason that is no damage (a busy file)
    };
    Kind kind;
    QString what;
};

struct Result
{
    QList<Finding> findings;
    qsizetype entries = 0;
    qsizetype attachments = 0;
    bool whole() const { return findings.isEmpty(); }
};

Result run(NoteManager &manager);

// "damaged", "missing", "unreferenced" or "unchecked".
QString kindName(Finding::Kind kind);

}

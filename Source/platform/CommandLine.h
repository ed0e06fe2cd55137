// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

// What a desktop program does with its command line before anything else starts (no application
// object, no display): --help and --version print and end it, and an option it does not know ends it
// with a word on standard error. The windowing toolkit's own options (-platform NAME, -session ID and
// the rest Qt reads) pass on to the toolkit; arguments that are no options are left to the program.
class CommandLine
{
public:
    struct Program
    {
        QString name; // as typed: "larkway"
        QString version;
        // What the program is, one line, for the help.
        QString summary;
    };

    // The exit status when the program is to end now, having printed what it was asked for (0) or
    // why it cannot run (1); none when it runs.
    static std::optional<int> answer(
        const QStringList &arguments, const Program &program, std::FILE *output, std::FILE *errors);
    // The arguments after the program's name, as the locale encodes them.
    static QStringList arguments(int argc, char **argv);
    // The help that --help prints.
    static QString help(const Program &program);
};

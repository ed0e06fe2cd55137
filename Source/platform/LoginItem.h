// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

// A program started at every login through the desktop's autostart folder
// ("$XDG_CONFIG_HOME/autostart/<identifier>.desktop"). Switching on writes the entry and starts the
// program now unless it already holds its name on the session bus; switching off removes the entry
// and asks the running program to quit over the bus.
class LoginItem
{
public:
    enum class Result
    {
        Switched,
        // The program is missing, not executable, or its path cannot be written into an entry.
        ProgramUnusable,
        // The autostart entry could not be written or removed.
        EntryNotWritten,
    };

    // program: the executable, made canonical when the item is switched; busName: the name the
    // running program holds on the session bus.
    LoginItem(const QString &identifier, const QString &name, const QString &program, const QString &busName);

    static QString autostartDirectory();
    QString entryPath() const;
    // The canonical path of the program when it is an executable file whose path an entry can hold.
    std::optional<QString> programPath() const;

    Result enable() const;
    Result disable() const;
    // Whether the program starts at login: its autostart entry is there.
    bool isEnabled() const;

    // The entry's text for a program path; none for a path with a control character or a line break.
    // Exec names the program itself, or, for a path with a "%", runs it through /bin/sh.
    std::optional<QByteArray> desktopEntry(const QString &programPath) const;
    // An argument of an Exec line: in double quotes with ", `, $ and \ escaped, % doubled.
    static QString quotedExecArgument(const QString &argument);
    // A string value of a key file: \ doubled, line breaks and tabs escaped, a leading space as \s.
    static QString escapedKeyFileValue(const QString &value);
    // Whether a path can be written into an entry: valid text without control characters.
    static bool isWritablePath(const QString &path);

private:
    QString m_identifier;
    QString m_name;
    QString m_program;
    QString m_busName;
};

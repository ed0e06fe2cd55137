// SPDX-License-Identifier: MIT
#pragma once

#include "store/NoteManager.h"

#include <QStringList>
#include <QTextStream>

#include <optional>

// The developer tool's commands over the real store, keychain and XDG_DATA_HOME. A password is
// read from standard input, one line, never from the command line. Each result is one plain line
// on standard output; a failure is one line on standard error and a non-zero exit code.
class DevTool
{
public:
    DevTool(QTextStream &input, QTextStream &output, QTextStream &errors);

    // Before the application starts: --help and --version print and answer 0, another option where
    // the command goes is named with the usage and answers 1; none for a command, which run() runs.
    std::optional<int> answerBeforeStart(const QStringList &arguments);
    int run(const QStringList &arguments);

private:
    int create();
    int sample();
    int quickEntry(const QStringList &arguments);
    int importQuickEntries();
    int stats();
    // Reads the whole library and says what is damaged, missing or named by no record; 0 only when
    // all is whole.
    int check();

    // Opens the library with the keychain password, or with one read from standard input when the
    // keychain holds none. A library that does not open is named with its fault.
    bool openLibrary(NoteManager &manager);
    // "damaged: "<file>": <reason>", "missing: ..." or "unreadable: ...", or the words for a refused
    // password.
    static QString openProblemText(const NoteManager::OpenProblem &problem);
    // Names the damaged file and the fault on standard error, then what it means for the command.
    int failOnDamage(const NoteManager &manager, const QString &consequence);
    std::optional<QString> readPassword();
    int fail(const QString &message);
    int usage();
    static QString usageLine();

    QTextStream &m_input;
    QTextStream &m_output;
    QTextStream &m_errors;
};

// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class NoteManager;

namespace TestSupport {

// A quick entry written as the helper writes it, sealed under password, with the weather "Rain, 12°"
// at 51.5, -0.1; false when the exchange store did not take it.
bool writeQuickEntry(const QString &password, const QString &text, const QString &journal = QString(),
    bool favorite = false);

// The quick entries waiting in the exchange store opened with password; -1 when it does not open.
qint64 waitingQuickEntries(const QString &password);

// Imports until the pass is over: after its first batch a pass goes on in the event loop.
void importAll(NoteManager &manager);

// The password the keychain holds for the library, if any.
std::optional<QString> keychainPassword();

// The summaries of every entry of the library, sorted: each quick entry must be there once.
QStringList sortedSummaries(const NoteManager &manager);

// A file of the library's bundle folder.
QString bundleFile(const QString &name);

} // namespace TestSupport

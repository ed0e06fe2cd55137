// SPDX-License-Identifier: MIT
#include "support/QuickEntries.h"

#include "store/EntryReads.h"
#include "store/NoteManager.h"
#include "store/RealmShare.h"

#include <QDir>
#include <QTest>

namespace TestSupport {

bool writeQuickEntry(const QString &password, const QString &text, const QString &journal, bool favorite)
{
    RealmShare helper(password);
    // Short-circuit: nothing is written when the share does not open.
    return helper.openShare()
        && helper.writeSharedNote(text, journal, favorite, QStringLiteral("Rain, 12°"), 51.5, -0.1);
}

qint64 waitingQuickEntries(const QString &password)
{
    RealmShare share(password);
    // Also -1 when the share opens but its count cannot be read.
    return share.openShare() ? share.sharedNoteCount().value_or(-1) : -1;
}

void importAll(NoteManager &manager)
{
    manager.importSharedNotes();
    // Spins the event loop for up to 30000 ms. A timeout fails the test but returns only from
    // importAll.
    QTRY_VERIFY_WITH_TIMEOUT(!manager.isImporting(), 30000);
}

std::optional<QString> keychainPassword()
{
    return NoteManager().readKeychainPassword();
}

QStringList sortedSummaries(const NoteManager &manager)
{
    QStringList summaries;
    // A failed read counts as an empty library, not an error.
    for (const Note &note : manager.entries().allNotes().value_or(QList<Note>()))
        summaries << note.summary;
    summaries.sort();
    return summaries;
}

QString bundleFile(const QString &name)
{
    // value() throws std::bad_optional_access when the store has no bundle path.
    return QDir(NoteManager().databaseBundlePath().value()).filePath(name);
}

} // namespace TestSupport

// SPDX-License-Identifier: MIT
#include "viewer/NoteImport.h"

#include "platform/Clock.h"
#include "platform/Progress.h"
#include "platform/text/RichText.h"
#include "platform/text/RtfdPackage.h"
#include "platform/text/TextDocument.h"
#include "shared/EntryText.h"
#include "store/NoteManager.h"
#include "store/Paperclips.h"
#include "store/SaveRequest.h"
#include "store/TagAssignmentLog.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

#include <optional>

struct NoteImport::Pending
{
    QString path;
    Note note;
};

namespace {

NoteImport::Failure failureOf(TextReadResult result)
{
    switch (result) {
    case TextReadResult::Unreadable:
        return NoteImport::Failure::Unreadable;
    case TextReadResult::TooLarge:
        return NoteImport::Failure::TooLarge;
    case TextReadResult::Malformed:
        return NoteImport::Failure::Damaged;
    case TextReadResult::Ok:
    case TextReadResult::Unsupported:
        break;
    }
    return NoteImport::Failure::NotText;
}

qsizetype bytesOf(const Note &note)
{
    return note.convenienceContentData->size() + note.convenienceSearchableUtf8.value_or(QByteArray()).size()
        + (note.searchable.size() + note.summary.size()) * qsizetype(sizeof(QChar));
}

}

NoteImport::NoteImport(NoteManager &store, const QString &folderIdentifier)
    : m_store(store)
    , m_folderIdentifier(folderIdentifier)
{
}

QString NoteImport::packagePath(const QString &path)
{
    const QFileInfo info(path);
    const QFileInfo parent(info.absolutePath());
    if (info.fileName() == RtfdPackage::textFileName && parent.suffix().compare(QLatin1String("rtfd"), Qt::CaseInsensitive) == 0)
        return parent.absoluteFilePath();
    return path;
}

void NoteImport::run(const QStringList &paths)
{
    const qint64 count = paths.size();
    Progress progress(count + 1);
    const QString timeZone = QString::fromUtf8(QTimeZone::systemTimeZoneId());

    QList<Pending> pending;
    qsizetype pendingBytes = 0;
    qint64 handled = 0;
    for (const QString &chosen : paths) {
        const QString path = packagePath(chosen);
        TextDocument text;
        std::optional<QByteArray> plain;
        const TextReadResult read = RichText::readFile(path, &text, &plain);
        std::optional<ContentParts> parts;
        if (read == TextReadResult::Ok && plain)
            parts = plainTextContentParts(std::move(*plain), text.defaultFont());
        else if (read == TextReadResult::Ok)
            parts = attributedContentParts(text);
        if (read != TextReadResult::Ok) {
            m_skipped.append({ chosen, failureOf(read) });
        } else if (!parts) {
            // The text system gives no stored form only for a text past its limits.
            m_skipped.append({ chosen, Failure::TooLarge });
        } else {
            const QDateTime now = Clock::shared().now();
            Note note = Note::initWithNewIdentifier(m_folderIdentifier, parts->summary, parts->searchable, now, now,
                now, timeZone, false, QString(), 0, 0, std::move(parts->contentData), Paperclips(), TagAssignmentLog());
            if (!parts->searchableUtf8.isNull())
                note.convenienceSearchableUtf8 = std::move(parts->searchableUtf8);
            const qsizetype bytes = bytesOf(note);
            if (!pending.isEmpty() && pendingBytes + bytes > m_requestByteLimit) {
                store(pending);
                pendingBytes = 0;
            }
            pending.append({ chosen, std::move(note) });
            pendingBytes += bytes;
        }
        if (++handled % 100 == 0)
            progress.setCompletedUnitCount(handled);
    }
    progress.setCompletedUnitCount(count + 1);
    store(pending);
}

void NoteImport::store(QList<Pending> &pending)
{
    if (pending.isEmpty())
        return;
    // The request takes the entries over and lets go of each one's text once it is sealed: a long
    // text is not held beside its database record.
    SaveRequest request;
    request.setReleasesSealedContent(true);
    QStringList identifiers;
    for (Pending &entry : pending) {
        identifiers << entry.note.identifier;
        request.addNote(std::move(entry.note));
    }
    const bool stored = m_store.executeSaveRequest(request);
    for (qsizetype i = 0; i < pending.size(); ++i) {
        if (stored)
            m_imported << identifiers.at(i);
        else
            m_skipped.append({ pending.at(i).path, Failure::NotStored });
    }
    pending.clear();
}

// SPDX-License-Identifier: MIT
#include "viewer/NoteImport.h"

#include "platform/Clock.h"
#include "platform/Progress.h"
#include "platform/text/RichText.h"
#include "platform/text/RtfdPackage.h"
#include "platform/text/TextDocument.h"
#include "shared/EntryText.h"
#include "shared/PreparationRunner.h"
#include "store/NoteManager.h"
#include "store/Paperclips.h"
#include "store/PreparedSideFiles.h"
#include "store/SaveRequest.h"
#include "store/TagAssignmentLog.h"

#include <QFileInfo>
#include <QTimeZone>

#include <optional>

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

// The files' way through the worker, one part (what one save request stores) at a time. The worker
// works on it only while the calling thread waits for the part, and PreparationRunner orders the two.
struct NoteImport::Conversion
{
    struct Pending
    {
        QString path;
        Note note;
    };

    QStringList paths;
    QString folderIdentifier;
    QString timeZone;
    qsizetype requestByteLimit = 0;
    NoteManager::DetachedContentPreparation prepare;
    // The shared clock belongs to the calling thread, which may move it while the worker reads: a
    // frozen clock's moment is taken there before each part, a running clock is the system's.
    std::optional<QDateTime> frozenNow;

    qsizetype next = 0; // the next file to convert
    std::optional<Pending> carried; // converted past the last part's bound: it opens the next part
    QList<Pending> converted; // the last part's entries
    QList<Skipped> refused; // the last part's files that the text system refused

    bool stopped = false; // asked to stop: the files not yet converted are left as they are

    bool isFinished() const { return stopped || (next == paths.size() && !carried); }

    // On the worker: converts files, writing each entry's content ahead, until the part's texts reach
    // the bound or it is asked to stop (the entries converted by then make the part). None when a
    // content could not be written (the part's entries are then not stored).
    std::shared_ptr<PreparedSideFiles> convertPart(const PreparationControl &control)
    {
        auto prepared = std::make_shared<PreparedSideFiles>();
        qsizetype bytes = 0;
        const auto take = [&](Pending entry) {
            bytes += bytesOf(entry.note);
            const bool written
                = !prepare || prepare(*prepared, entry.note.identifier, *entry.note.convenienceContentData);
            converted.append(std::move(entry));
            return written;
        };
        if (carried && !take(*std::exchange(carried, std::nullopt)))
            return nullptr;
        const int total = int(paths.size()) + 1;
        while (next < paths.size()) {
            if (control.shouldStop()) {
                stopped = true;
                return prepared;
            }
            std::optional<Pending> entry = convert(paths.at(next));
            if (++next % 100 == 0)
                control.report(int(next), total);
            if (!entry)
                continue;
            if (!converted.isEmpty() && bytes + bytesOf(entry->note) > requestByteLimit) {
                carried = std::move(entry);
                break;
            }
            if (!take(std::move(*entry)))
                return nullptr;
        }
        if (next == paths.size())
            control.report(total, total);
        return prepared;
    }

    std::optional<Pending> convert(const QString &chosen)
    {
        TextDocument text;
        std::optional<QByteArray> plain;
        const TextReadResult read = RichText::readFile(packagePath(chosen), &text, &plain);
        if (read != TextReadResult::Ok) {
            refused.append({ chosen, failureOf(read) });
            return std::nullopt;
        }
        std::optional<ContentParts> parts
            = plain ? plainTextContentParts(std::move(*plain), text.defaultFont()) : attributedContentParts(text);
        if (!parts) {
            // The text system gives no stored form only for a text past its limits.
            refused.append({ chosen, Failure::TooLarge });
            return std::nullopt;
        }
        const QDateTime now = frozenNow.value_or(QDateTime::currentDateTimeUtc());
        Note note = Note::initWithNewIdentifier(folderIdentifier, parts->summary, parts->searchable, now, now, now,
            timeZone, false, QString(), 0, 0, std::move(parts->contentData), Paperclips(), TagAssignmentLog());
        if (!parts->searchableUtf8.isNull())
            note.convenienceSearchableUtf8 = std::move(parts->searchableUtf8);
        return Pending { chosen, std::move(note) };
    }
};

NoteImport::NoteImport(NoteManager &store, const QString &folderIdentifier)
    : m_store(store)
    , m_folderIdentifier(folderIdentifier)
{
}

NoteImport::~NoteImport() = default;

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
    auto conversion = std::make_shared<Conversion>();
    conversion->paths = paths;
    conversion->folderIdentifier = m_folderIdentifier;
    conversion->timeZone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    conversion->requestByteLimit = m_requestByteLimit;
    conversion->prepare = m_store.detachedContentPreparation();
    Progress progress(paths.size() + 1);
    do {
        conversion->frozenNow = Clock::shared().isFrozen() ? std::optional(Clock::shared().now()) : std::nullopt;
        std::shared_ptr<PreparedSideFiles> prepared = PreparationRunner::run(
            [conversion](const PreparationControl &control) { return conversion->convertPart(control); }, progress);
        m_skipped.append(std::exchange(conversion->refused, {}));
        store(*conversion, std::move(prepared));
    } while (!conversion->isFinished());
    m_stopped = conversion->stopped;
}

void NoteImport::store(Conversion &conversion, std::shared_ptr<PreparedSideFiles> prepared)
{
    QList<Conversion::Pending> pending = std::exchange(conversion.converted, {});
    if (pending.isEmpty())
        return;
    bool stored = false;
    QStringList identifiers;
    if (prepared) {
        // The request takes the entries over and lets go of each one's text once its file is
        // staged: a long text is not held beside its database record.
        SaveRequest request;
        request.setReleasesSealedContent(true);
        request.setPreparedSideFiles(std::move(prepared));
        for (Conversion::Pending &entry : pending) {
            identifiers << entry.note.identifier;
            request.addNote(std::move(entry.note));
        }
        stored = m_store.executeSaveRequest(request);
    }
    for (qsizetype i = 0; i < pending.size(); ++i) {
        if (stored)
            m_imported << identifiers.at(i);
        else
            m_skipped.append({ pending.at(i).path, Failure::NotStored });
    }
}

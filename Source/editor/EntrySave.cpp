// SPDX-License-Identifier: MIT
#include "editor/EntrySave.h"

#include "editor/EntryJobAlerts.h"
#include "editor/NoteAttachmentStrip.h"
#include "editor/StoreJob.h"
#include "location/LocationGuru.h"
#include "platform/Clock.h"
#include "platform/LocalizedStrings.h"
#include "shared/EntryText.h"
#include "shared/PreparationRunner.h"
#include "store/EntryReads.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/IdentifierPrefixes.h"
#include "store/JournalReads.h"
#include "store/NoteManager.h"
#include "store/PreparedSideFiles.h"
#include "store/SaveRequest.h"
#include "store/SealedFiles.h"
#include "store/TagAssignmentLog.h"
#include "weather/WeatherWrapper.h"

#include <QGeoCoordinate>
#include <QGuiApplication>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>
#include <tuple>
#include <utility>

namespace {

using KeptApart = NoteSaveAlerts::KeptApart;

const QString Unreadable = QStringLiteral("The library could not be read.");

}

EntrySaveDelegate::~EntrySaveDelegate() = default;

EntrySave::EntrySave(NoteManager &store, LocationGuru &location, WeatherWrapper &weather, EntryValues &values,
    NoteTextContent &text, NoteAttachmentStrip &strip, TagAssignmentLog &tags, EntrySaveDelegate &delegate)
    : m_store(store)
    , m_location(location)
    , m_weather(weather)
    , m_values(values)
    , m_text(text)
    , m_strip(strip)
    , m_tags(tags)
    , m_delegate(delegate)
    , m_autosaveTimer(std::make_unique<ClockTimer>())
{
    m_stamps.fill(Clock::shared().monotonicMSecs());
    m_lastSavedAt = Clock::shared().monotonicMSecs();
    m_autosaveTimer->setSingleShot(true);
    m_autosaveTimer->setInterval(AutosaveLimits::interval * 1000);
    QObject::connect(m_autosaveTimer.get(), &ClockTimer::timeout, m_autosaveTimer.get(), [this] { autosaveTimerFired(); });
}

EntrySave::~EntrySave() = default;

// The autosave.

void EntrySave::edited(std::optional<EditStamp> stamp)
{
    if (stamp)
        m_stamps[size_t(*stamp)] = Clock::shared().monotonicMSecs();
    if (!isAutosavePending())
        armAutosave();
}

void EntrySave::entryReplaced()
{
    stopAutosave();
    // The text's stamp stays: a load or a clear is no edit of it.
    const qint64 now = Clock::shared().monotonicMSecs();
    for (const EditStamp stamp :
        { EditStamp::Folder, EditStamp::Favorite, EditStamp::Weather, EditStamp::Location, EditStamp::Attachments })
        m_stamps[size_t(stamp)] = now;
}

bool EntrySave::isAutosavePending() const
{
    return m_autosaveTimer->isActive();
}

void EntrySave::armAutosave()
{
    m_autosaveTimer->start();
}

void EntrySave::stopAutosave()
{
    m_autosaveTimer->stop();
}

void EntrySave::autosaveTimerFired()
{
    // Counted on the monotonic clock: setting the computer's clock neither holds nor hurries a save.
    const qint64 now = Clock::shared().monotonicMSecs();
    const auto olderThan = [now](qint64 moment, qint64 seconds) { return now - moment > seconds * 1000; };
    const bool quiet = std::all_of(
        m_stamps.begin(), m_stamps.end(), [&](qint64 stamp) { return olderThan(stamp, AutosaveLimits::quietTime); });
    if (!quiet && !olderThan(m_lastSavedAt, AutosaveLimits::longestUnsaved)) {
        armAutosave();
        return;
    }
    m_delegate.entrySaveAutosave();
}

bool EntrySave::isSaving() const
{
    return m_state == State::Saving || m_state == State::ChangedWhileSaving || m_state == State::Storing;
}

EntrySave::Stored EntrySave::storedFields(const Note &note)
{
    return { note.folderIdentifier, note.favorite, note.dateAssigned, note.timeZoneIdentifier, note.weather,
        note.latitude, note.longitude, {} };
}

// Loading and clearing.

void EntrySave::loaded(const Note &note)
{
    ++m_generation;
    m_identifier = note.identifier;
    m_stored = storedFields(note);
    if (!isSaving())
        m_state = State::AsStored;
}

void EntrySave::loadedUnreadable(const QString &identifier)
{
    ++m_generation;
    m_identifier = identifier;
    m_stored = {};
    if (!isSaving())
        m_state = State::AsStored;
}

void EntrySave::cleared()
{
    ++m_generation;
    m_identifier.reset();
    m_stored = {};
    if (!isSaving())
        m_state = State::AsStored;
}

void EntrySave::becomeNew()
{
    m_identifier.reset();
    m_stored = {};
    m_strip.renewPaperclips();
    TagAssignmentLog log;
    for (TagAssignmentEntry entry : m_tags) {
        if (entry.status == TagAssignmentStatus::Unassigned)
            continue;
        entry.identifier = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::tagAssignment());
        entry.noteIdentifier.clear(); // filled in when the entry is added
        entry.status = TagAssignmentStatus::NewlyAssigned;
        log.add(entry);
    }
    m_tags = log;
    // The place and the weather are the entry's own, not the ones of the day it is added again.
    m_values.locationChosen = true;
    m_values.weatherKept = true;
}

void EntrySave::keepEditsApart()
{
    becomeNew();
    // A new entry, made now: the one the edits were made in was made and last edited before.
    const QDateTime now = Clock::shared().now();
    m_values.dateCreated = now;
    m_values.dateEdited = now;
    // Kept edits never go to the Trash unasked, nor to a journal that is gone.
    const QString journal = m_values.folderIdentifier;
    std::optional<Folder> folder;
    const bool kept = journal != HardcodedFolderIdentifiers::trash()
        && (!m_store.journals().readFolder(journal, folder) || folder);
    if (!kept)
        m_values.folderIdentifier
            = m_store.journals().unfiledFolderIdentifier().value_or(HardcodedFolderIdentifiers::unfiled());
    m_delegate.entrySaveValuesChanged();
}

void EntrySave::finishText(bool dirty)
{
    // Edits held while another window's text is looked at go with the text it finds, and keys typed
    // while a long text loads go into it: either waits for the load, the window drawing meanwhile.
    if (m_text.isLoading() && (dirty || m_text.holdsTyping()))
        m_text.awaitLoad();
    m_text.finishLoadIfTyped();
}

// Saving.

EntrySave::Saved EntrySave::save()
{
    Saved saved;
    const quint64 generation = m_generation;
    bool keptApart = m_state == State::KeptApart;
    if (m_state == State::ChangedElsewhere && m_identifier) {
        keepEditsApart();
        keptApart = true;
    }
    m_state = State::Saving;
    const bool longText = m_text.isLong();
    const bool largeAttachments = m_strip.newAttachmentBytes() > NoteAttachmentStrip::Constants::longSaveBytes;
    // A long text is built, sealed and written on workers, and large pictures sealed and written: the
    // window goes on drawing under a sheet that says why it takes no input.
    const std::unique_ptr<StoreJob> job = longText || largeAttachments ? m_delegate.entrySaveJob() : nullptr;
    const bool underSheet = job != nullptr;
    const quint64 textEdits = m_text.editCount();
    QByteArray digest;
    std::optional<ContentParts> parts;
    std::optional<Note> stored;
    const auto run = [&] {
        parts = contentParts(longText, underSheet, digest);
        if (!parts)
            return false;
        // An entry changed elsewhere while the save ran stays as the other window stored it: the edits
        // go to a new entry, once at most.
        for (int attempt = 0; attempt < 2 && !stored; ++attempt) {
            if (store(*parts, longText, underSheet, stored) != Execution::ChangedElsewhere
                || generation != m_generation)
                break;
            if (m_identifier)
                keepEditsApart();
            keptApart = true;
            m_state = State::Saving;
        }
        return stored.has_value();
    };
    if (job) {
        job->setSheet(localizedString(QStringLiteral("NoteView"), QStringLiteral("saving-entry-progress-sheet.title"),
                          QStringLiteral("Saving the entry\u2026")),
            1);
        // What follows the save (the word that the edits were kept apart) needs the window.
        job->setSheetClosesAtOnce();
        job->run(run);
    } else {
        run();
    }
    saved.note = stored;
    if (generation == m_generation) {
        m_lastSavedAt = Clock::shared().monotonicMSecs();
        m_stamps.fill(m_lastSavedAt);
    }
    if (generation != m_generation) {
        // The editor was given another entry meanwhile: nothing of this save is the editor's now.
        if (isSaving())
            m_state = State::AsStored;
        saved.entryLeft = true;
        return saved;
    }
    if (!stored) {
        if (keptApart)
            m_state = State::KeptApart;
        else
            m_state = m_state == State::ChangedWhileSaving ? State::ChangedElsewhere : State::AsStored;
        return saved;
    }
    m_state = State::AsStored;
    m_identifier = stored->identifier;
    m_stored = storedFields(*stored);
    m_stored.text = { m_store.entries().contentVersion(stored->identifier).value_or(QByteArray()), digest };
    // Typed into while it was saved, the text is not the one stored.
    if (m_text.editCount() == textEdits)
        m_text.saved(parts->contentData);
    m_values.locationChosen = false;
    m_values.weatherKept = false;
    // Only what the save stored counts as stored: an attachment added meanwhile stays new.
    m_strip.paperclipsSaved(*stored->conveniencePaperclips);
    m_tags.markNewlyAssignedAsAlreadyAssigned();
    m_tags.removeUnassigned();
    if (keptApart) {
        saved.keptApart = true;
        tellKeptApart(stored->folderIdentifier);
    }
    return saved;
}

std::optional<ContentParts> EntrySave::contentParts(bool longText, bool underSheet, QByteArray &digest)
{
    std::optional<ContentParts> parts;
    const auto build = [&parts, &digest, longText](const QTextDocument &document) {
        parts = attributedContentParts(document);
        if (!parts)
            return;
        digest = NoteTextContent::digestOf(parts->contentData);
        // The record's search column is stored as UTF-8: a long text's is encoded here, on the worker,
        // rather than by the store's write on the window's thread, and its UTF-16 copy goes at once.
        if (longText)
            parts->searchableUtf8 = std::exchange(parts->searchable, QString()).toUtf8();
    };
    if (longText)
        m_text.readDocumentAway(
            build, underSheet ? PreparationRunner::Input::Delivered : PreparationRunner::Input::HeldBack);
    else
        build(m_text.document());
    return parts;
}

EntrySave::Execution EntrySave::store(
    const ContentParts &parts, bool longText, bool underSheet, std::optional<Note> &stored)
{
    const std::optional<QString> identifier = m_identifier;
    const quint64 generation = m_generation;
    if (identifier) {
        // It keeps this date when the store then fails.
        m_values.dateEdited = Clock::shared().now();
    } else {
        // A new entry takes the current place, unless it is its own or the location picker shows it,
        // and today's weather, unless its weather is its own.
        bool changed = false;
        if (!m_values.locationChosen && !m_delegate.entrySaveShowsPlace()) {
            const QGeoCoordinate coordinate = m_location.currentCoordinate();
            m_values.latitude = coordinate.isValid() ? coordinate.latitude() : 0;
            m_values.longitude = coordinate.isValid() ? coordinate.longitude() : 0;
            changed = true;
        }
        if (!m_values.weatherKept) {
            if (const std::optional<QString> field = m_weather.buildFieldForToday()) {
                m_values.weather = *field;
                changed = true;
            }
        }
        if (changed)
            m_delegate.entrySaveValuesChanged();
    }
    const QString noteIdentifier = identifier.value_or(IdentifierPrefixes::newIdentifier(IdentifierPrefixes::note()));
    // Tags chosen before the first save are the new entry's.
    for (qint64 i = 0; i < m_tags.count(); ++i)
        m_tags.entry(i)->noteIdentifier = noteIdentifier;
    const Note note = makeNote(noteIdentifier, parts);
    SaveRequest request;
    if (identifier)
        request.updateNote(note);
    else
        request.addNote(note);
    bool failed = false;
    if (std::shared_ptr<PreparedSideFiles> prepared = writeAhead(note, !identifier, longText, underSheet, failed))
        request.setPreparedSideFiles(std::move(prepared));
    if (failed)
        return Execution::Refused;
    // The event loop may have turned meanwhile: another window may have stored the entry, or deleted it.
    if (identifier && generation == m_generation) {
        if (m_identifier != identifier)
            return Execution::ChangedElsewhere;
        if (m_state == State::ChangedWhileSaving) {
            if (const std::optional<KeptApart> change = changeElsewhere()) {
                m_apartBecause = *change;
                m_apartProblem = *change == KeptApart::Unreadable ? Unreadable : QString();
                return Execution::ChangedElsewhere;
            }
            m_state = State::Saving;
        }
    }
    const State state = std::exchange(m_state, State::Storing);
    const bool executed = m_store.executeSaveRequest(request);
    m_state = state;
    if (!executed)
        return Execution::Refused;
    stored = note;
    if (!identifier && generation == m_generation)
        m_delegate.entrySaveAdded(note);
    return Execution::Stored;
}

Note EntrySave::makeNote(const QString &identifier, const ContentParts &parts) const
{
    Note note = Note::initWithIdentifier(identifier, m_values.folderIdentifier, parts.summary, parts.searchable,
        m_values.dateCreated, m_values.dateEdited, m_values.dateAssigned, m_values.timeZoneIdentifier,
        m_values.favorite, m_values.weather, m_values.latitude, m_values.longitude, parts.contentData,
        m_strip.paperclips(), m_tags);
    if (!parts.searchableUtf8.isNull())
        note.convenienceSearchableUtf8 = parts.searchableUtf8;
    return note;
}

std::shared_ptr<PreparedSideFiles> EntrySave::writeAhead(
    const Note &note, bool add, bool longText, bool underSheet, bool &failed)
{
    const Paperclips &paperclips = *note.conveniencePaperclips;
    const bool largeAttachments = m_strip.newAttachmentBytes() > NoteAttachmentStrip::Constants::longSaveBytes;
    std::shared_ptr<PreparedSideFiles> prepared;
    // Pictures sealed as they were attached need only second names of their files, made at once.
    if (largeAttachments || m_strip.holdsSealedAttachments(paperclips)) {
        prepared = m_strip.writeAttachmentsAhead(paperclips, largeAttachments);
        if (!prepared) {
            failed = true;
            return nullptr;
        }
    }
    if (!longText)
        return prepared;
    // Without a library open there is nothing to write ahead: the store refuses the request.
    const SealedFiles::DetachedContentPreparation prepare
        = add ? m_store.sealedFiles().detachedContentPreparation() : SealedFiles::DetachedContentPreparation();
    const SealedFiles::DetachedContentRewrite rewrite
        = add ? SealedFiles::DetachedContentRewrite() : m_store.sealedFiles().detachedContentRewrite(note.identifier);
    if (!prepare && !rewrite)
        return prepared;
    if (!prepared)
        prepared = std::make_shared<PreparedSideFiles>();
    // Once begun, the text is sealed and written whole, also when the program quits meanwhile: the
    // save that follows stores it before the program ends.
    const QByteArray &content = *note.convenienceContentData;
    const bool written = PreparationRunner::run(
        [&](const PreparationControl &) {
            return prepare ? prepare(*prepared, note.identifier, content) : rewrite(*prepared, content);
        },
        0, underSheet ? PreparationRunner::Input::Delivered : PreparationRunner::Input::HeldBack);
    // A file that could not be written ahead could not be written by the store either.
    failed = !written;
    return written ? prepared : nullptr;
}

std::optional<KeptApart> EntrySave::changeElsewhere() const
{
    std::optional<Note> note;
    if (!m_identifier || !m_store.entries().readNote(*m_identifier, note, EntryReads::NoteFields::AllButSearchText))
        return KeptApart::Unreadable;
    if (!note)
        return KeptApart::DeletedElsewhere;
    const std::optional<QByteArray> version = m_store.entries().contentVersion(*m_identifier);
    if (!version)
        return KeptApart::Unreadable;
    const Stored found = storedFields(*note);
    if (found.folderIdentifier != m_stored.folderIdentifier
        && found.folderIdentifier == HardcodedFolderIdentifiers::trash())
        return KeptApart::TrashedElsewhere;
    if (*version != m_stored.text.version || !sameFields(found, m_stored))
        return KeptApart::ChangedElsewhere;
    return std::nullopt;
}

bool EntrySave::sameFields(const Stored &a, const Stored &b)
{
    return a.folderIdentifier == b.folderIdentifier && a.favorite == b.favorite && a.dateAssigned == b.dateAssigned
        && a.timeZoneIdentifier == b.timeZoneIdentifier && a.weather == b.weather && a.latitude == b.latitude
        && a.longitude == b.longitude;
}

void EntrySave::tellKeptApart(const QString &folderIdentifier)
{
    QWidget *window = m_delegate.entrySaveWindow();
    // A modal window up is the question about these edits, or stands in front of the sheet.
    if (!window || QGuiApplication::modalWindow())
        return;
    NoteSaveAlerts::showKeptAsNewEntry(
        window, m_apartBecause, EntryJobAlerts::journalName(m_store, folderIdentifier), m_apartProblem);
}

// Another window's changes.

EntrySave::Merge EntrySave::merge(const Note &note) const
{
    Merge merge;
    merge.stored = storedFields(note);
    const Stored &theirs = merge.stored;
    const Stored &known = m_stored;
    Stored &values = merge.values;
    values = { m_values.folderIdentifier, m_values.favorite, m_values.dateAssigned, m_values.timeZoneIdentifier,
        m_values.weather, m_values.latitude, m_values.longitude, {} };
    // A field changed elsewhere is taken where the edits left it alone; edited here too, it conflicts
    // unless both made it the same.
    bool conflict = false;
    const auto field = [&conflict](const auto &theirs, const auto &known, auto &ours) {
        if (theirs == known || ours == theirs)
            return;
        if (ours == known)
            ours = theirs;
        else
            conflict = true;
    };
    if (theirs.folderIdentifier != known.folderIdentifier && theirs.folderIdentifier == HardcodedFolderIdentifiers::trash()
        && values.folderIdentifier != theirs.folderIdentifier) {
        merge.conflict = KeptApart::TrashedElsewhere;
        return merge;
    }
    field(theirs.folderIdentifier, known.folderIdentifier, values.folderIdentifier);
    field(theirs.favorite, known.favorite, values.favorite);
    auto date = std::pair(values.dateAssigned, values.timeZoneIdentifier);
    field(std::pair(theirs.dateAssigned, theirs.timeZoneIdentifier), std::pair(known.dateAssigned, known.timeZoneIdentifier),
        date);
    std::tie(values.dateAssigned, values.timeZoneIdentifier) = date;
    field(theirs.weather, known.weather, values.weather);
    auto place = std::pair(values.latitude, values.longitude);
    field(std::pair(theirs.latitude, theirs.longitude), std::pair(known.latitude, known.longitude), place);
    std::tie(values.latitude, values.longitude) = place;
    if (conflict)
        merge.conflict = KeptApart::ChangedElsewhere;
    return merge;
}

void EntrySave::take(const Merge &merge, const NoteTextContent::StoredText &text)
{
    m_stored = merge.stored;
    m_stored.text = text;
    const Stored &values = merge.values;
    const Stored before { m_values.folderIdentifier, m_values.favorite, m_values.dateAssigned,
        m_values.timeZoneIdentifier, m_values.weather, m_values.latitude, m_values.longitude, {} };
    if (sameFields(before, values))
        return;
    m_values.folderIdentifier = values.folderIdentifier;
    m_values.favorite = values.favorite;
    m_values.dateAssigned = values.dateAssigned;
    m_values.timeZoneIdentifier = values.timeZoneIdentifier;
    m_values.weather = values.weather;
    m_values.latitude = values.latitude;
    m_values.longitude = values.longitude;
    m_delegate.entrySaveValuesChanged();
}

void EntrySave::diverge(KeptApart reason, const QString &problem)
{
    m_state = State::ChangedElsewhere;
    m_apartBecause = reason;
    m_apartProblem = problem;
}

void EntrySave::storedElsewhere()
{
    switch (m_state) {
    case State::AsStored:
        break;
    case State::Saving:
        // Looked at before the save stores: the event loop turns under it.
        m_state = State::ChangedWhileSaving;
        return;
    case State::Storing: // the save's own
    case State::ChangedWhileSaving:
    case State::ChangedElsewhere: // the edits go to a new entry already
    case State::KeptApart:
        return;
    }
    if (!m_identifier)
        return;
    const QString identifier = *m_identifier;
    std::optional<Note> note;
    if (!m_store.entries().readNote(identifier, note, EntryReads::NoteFields::AllButSearchText)) {
        diverge(KeptApart::Unreadable, Unreadable);
        return;
    }
    // Deleted: its own notice follows.
    if (!note)
        return;
    const Merge found = merge(*note);
    if (found.conflict) {
        diverge(*found.conflict);
        return;
    }
    const std::optional<QByteArray> version = m_store.entries().contentVersion(identifier);
    if (!version) {
        diverge(KeptApart::Unreadable, m_store.entries().contentProblem(identifier).value_or(Unreadable));
        return;
    }
    if (*version == m_stored.text.version) {
        take(found, m_stored.text);
        return;
    }
    // Its text file was written again: whether with another text is told by its digest.
    const quint64 generation = m_generation;
    m_text.showStoredUnlessTyped(m_store.entries().detachedContentRead(identifier), m_stored.text.digest,
        [this, found, generation](NoteTextContent::Loaded loaded, const QString &problem,
            const NoteTextContent::StoredText &text) {
            if (generation != m_generation || m_state != State::AsStored)
                return;
            switch (loaded) {
            case NoteTextContent::Loaded::Unchanged:
            case NoteTextContent::Loaded::Shown:
                take(found, text);
                return;
            case NoteTextContent::Loaded::Kept:
                diverge(KeptApart::ChangedElsewhere);
                return;
            case NoteTextContent::Loaded::NotRead:
                diverge(KeptApart::Unreadable, problem.isEmpty() ? Unreadable : problem);
                return;
            case NoteTextContent::Loaded::NotRichText:
                diverge(KeptApart::Unreadable,
                    localizedString(QStringLiteral("NoteView"), QStringLiteral("unreadable-text.not-rich-text"),
                        QStringLiteral("Its text is in no format Larkway reads.")));
                return;
            }
        });
}

void EntrySave::deletedElsewhere()
{
    // The unsaved edits survive: the next save adds them as a new entry, or the one running does.
    keepEditsApart();
    m_apartBecause = KeptApart::DeletedElsewhere;
    m_apartProblem.clear();
    if (!isSaving())
        m_state = State::KeptApart;
}

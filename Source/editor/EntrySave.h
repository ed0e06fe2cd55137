// SPDX-License-Identifier: MIT
#pragma once

#include "editor/NoteSaveAlerts.h"
#include "editor/NoteTextContent.h"
#include "store/Note.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <memory>
#include <optional>

class ClockTimer;
class LocationGuru;
class NoteAttachmentStrip;
class NoteManager;
class PreparedSideFiles;
class SaveRequest;
class StoreJob;
class TagAssignmentLog;
class WeatherWrapper;
class QWidget;
struct ContentParts;

// The autosave rule, in seconds.
struct AutosaveLimits
{
    static constexpr qint64 interval = 15; // the one-shot timer armed by an edit
    static constexpr qint64 quietTime = 5; // every stamped edit must be older than this to save
    static constexpr qint64 longestUnsaved = 120; // since the last save attempt: save anyway
};

// The values of the entry an editor shows that a save writes besides its text, attachments and tags.
struct EntryValues
{
    QDateTime dateCreated;
    QDateTime dateEdited;
    QDateTime dateAssigned;
    QString timeZoneIdentifier;
    QString folderIdentifier;
    bool favorite = false;
    QString weather;
    double latitude = 0;
    double longitude = 0;
    // Of a new entry: the user chose its place (or removed it), and its weather is its own. Its first
    // save keeps them rather than taking the current place and today's weather.
    bool locationChosen = false;
    bool weatherKept = false;
};

// What the save asks of the editor around it.
class EntrySaveDelegate
{
public:
    virtual ~EntrySaveDelegate();
    // The window the editor is in, for sheets; null while it has none or it is not shown.
    virtual QWidget *entrySaveWindow() = 0;
    // A long store job whose sheet stands on the editor's window; null without a window or a host.
    virtual std::unique_ptr<StoreJob> entrySaveJob() = 0;
    // The values changed other than by the user: a save took the current place or weather, or another
    // window's change was taken. The lines and buttons follow them.
    virtual void entrySaveValuesChanged() = 0;
    // A new entry was stored.
    virtual void entrySaveAdded(const Note &note) = 0;
    // The location picker shows the entry's place now: a new entry's first save keeps that place.
    virtual bool entrySaveShowsPlace() = 0;
    // The autosave is due: the user paused, or the last save attempt is long past.
    virtual void entrySaveAutosave() = 0;
};

// The save of the entry an editor shows, and what becomes of the editor's unsaved edits when another
// window stores, moves or deletes the entry.
//
// What the editor loaded or last stored is kept (its journal, favourite mark, date, weather and
// place, and the version and digest of its text), so that a change stored elsewhere is known from
// what is stored, never from the text alone. A change elsewhere is taken where the editor's edits
// leave that field alone (a text only where nothing was typed); where the edits change the same
// field otherwise, or the entry went to the Trash, or what is stored cannot be read, the next save
// adds the edits as a new entry beside it, never in the Trash, and says so and where. Neither window's
// change is written over or dropped.
//
// The autosave: an edit arms a one-shot timer (when none is pending) that saves once every stamped
// edit is more than 5 s old, or at the latest once the last save attempt is more than 120 s old, and
// is armed again otherwise. Time comes from Clock, so the rule is tested by moving it.
//
// A long text (NoteTextContent::isLong) is saved away from the window's thread: its RTFD is built,
// sealed and written ahead on workers, under the window's "Saving the entry…" sheet, the window's
// thread taking only the store's write. So are new attachments of more than longSaveBytes. A quit
// meanwhile waits for the save to end, and the entry is stored.
class EntrySave
{
public:
    EntrySave(NoteManager &store, LocationGuru &location, WeatherWrapper &weather, EntryValues &values,
        NoteTextContent &text, NoteAttachmentStrip &strip, TagAssignmentLog &tags, EntrySaveDelegate &delegate);
    ~EntrySave();

    enum class State
    {
        // No save runs; the edits go into the entry shown (or a new one, for a new entry).
        AsStored,
        // No save runs; another window stored what the edits would write over: the next save adds them
        // as a new entry.
        ChangedElsewhere,
        // No save runs; the edits were made a new entry, which is told once it is stored.
        KeptApart,
        // A save runs; the event loop may turn meanwhile, under its sheet.
        Saving,
        // A save runs, and another window stored the entry meanwhile: before it stores, the save
        // looks whether the entry is still as it was, and keeps the edits apart if not.
        ChangedWhileSaving,
        // The save's request is being executed: the store's notices of the entry are its own.
        Storing,
    };
    State state() const { return m_state; }
    bool isSaving() const;

    // The groups of values whose last edit is stamped; the autosave rule reads all six.
    enum class EditStamp
    {
        Content,
        Folder,
        Favorite,
        Weather,
        Location,
        Attachments,
    };
    // An edit, of a group with a stamp or of a value without one: stamped now, and the autosave armed
    // unless it is pending.
    void edited(std::optional<EditStamp> stamp);
    // A load or a clear: every group but the text is stamped now, and no autosave is pending.
    void entryReplaced();
    // When each part was last edited, and the last save was tried: Clock's monotonic milliseconds.
    qint64 editStamp(EditStamp stamp) const { return m_stamps[size_t(stamp)]; }
    qint64 lastSavedAt() const { return m_lastSavedAt; }
    bool isAutosavePending() const;
    void armAutosave();
    void stopAutosave();

    // The stored entry shown; none for a new entry not stored yet.
    const std::optional<QString> &representedNoteIdentifier() const { return m_identifier; }

    // The editor shows the stored entry note, as stored; the version and digest of its text come
    // with textLoaded once it shows.
    void loaded(const Note &note);
    void textLoaded(const NoteTextContent::StoredText &text) { m_stored.text = text; }
    // The editor shows the entry, whose text or parts cannot be read: nothing is saved over it.
    void loadedUnreadable(const QString &identifier);
    // The editor holds a blank new entry.
    void cleared();
    // The entry shown is not stored (any more): the edits are a new entry's, with the place and weather
    // they have, their attachments and tag assignments under fresh identifiers.
    void becomeNew();

    // Edits held while a long text loads, or while another window's text is looked at, go in once
    // it is known which text they go with: the load is waited for while the window draws.
    void finishText(bool dirty);

    // Adds a new entry or updates the stored one, as the state says; the save of a long text or large
    // new attachments runs under the window's sheet (without one, user input waits for its end).
    struct Saved
    {
        // None when the library refused, or the text could not be made into its stored parts.
        std::optional<Note> note;
        // The edits were added as a new entry for another window's change (told on the window).
        bool keptApart = false;
        // The editor was given another entry while the save ran: what it holds is not the note's.
        bool entryLeft = false;
    };
    Saved save();

    // Another window stored the entry while the editor holds unsaved edits of it; none of them when it
    // was deleted.
    void storedElsewhere();
    void deletedElsewhere();

private:
    // What the store held of the entry when it was loaded or last stored, or taken from another window.
    struct Stored
    {
        QString folderIdentifier;
        bool favorite = false;
        QDateTime dateAssigned;
        QString timeZoneIdentifier;
        QString weather;
        double latitude = 0;
        double longitude = 0;
        NoteTextContent::StoredText text;
    };
    static Stored storedFields(const Note &note);
    // The fields alike, the text aside.
    static bool sameFields(const Stored &a, const Stored &b);
    // Another window's fields: where the editor's edits leave one alone it is taken; it conflicts when
    // an edit changed it otherwise, or the entry went to the Trash while the edits did not.
    struct Merge
    {
        // What is stored now.
        Stored stored;
        // The editor's values with those taken.
        Stored values;
        std::optional<NoteSaveAlerts::KeptApart> conflict;
    };
    Merge merge(const Note &stored) const;
    void take(const Merge &merge, const NoteTextContent::StoredText &text);
    // The edits go to a new entry at the next save, for this reason.
    void diverge(NoteSaveAlerts::KeptApart reason, const QString &problem = {});
    // The edits are no longer the stored entry's but a new entry's, made now, in a journal that is not
    // the Trash.
    void keepEditsApart();
    // Why the stored entry is no longer what the editor knows of it (its fields and text version); none
    // when it is.
    std::optional<NoteSaveAlerts::KeptApart> changeElsewhere() const;

    enum class Execution
    {
        Stored,
        Refused,
        // The entry changed elsewhere, or went, after the note was made: it was not stored.
        ChangedElsewhere,
    };
    // The stored parts of the view's text, with their digest: made on a worker for a long text.
    std::optional<ContentParts> contentParts(bool longText, bool underSheet, QByteArray &digest);
    // Adds or updates the entry with parts; long: the text's file is sealed and written on a worker.
    Execution store(const ContentParts &parts, bool longText, bool underSheet, std::optional<Note> &stored);
    Note makeNote(const QString &identifier, const ContentParts &parts) const;
    // The new attachments' and the long text's files, written ahead of the request that stores note.
    std::shared_ptr<PreparedSideFiles> writeAhead(
        const Note &note, bool add, bool longText, bool underSheet, bool &failed);
    void tellKeptApart(const QString &folderIdentifier);

    NoteManager &m_store;
    LocationGuru &m_location;
    WeatherWrapper &m_weather;
    EntryValues &m_values;
    NoteTextContent &m_text;
    NoteAttachmentStrip &m_strip;
    TagAssignmentLog &m_tags;
    EntrySaveDelegate &m_delegate;

    State m_state = State::AsStored;
    std::optional<QString> m_identifier;
    Stored m_stored;
    // Why the edits go, or went, to a new entry.
    NoteSaveAlerts::KeptApart m_apartBecause = NoteSaveAlerts::KeptApart::ChangedElsewhere;
    QString m_apartProblem;
    // Counts loads and clears, so that a save during which the event loop turned knows whether the
    // editor still holds the entry it saved.
    quint64 m_generation = 0;

    void autosaveTimerFired();
    std::array<qint64, 6> m_stamps {};
    qint64 m_lastSavedAt = 0;
    std::unique_ptr<ClockTimer> m_autosaveTimer;
};

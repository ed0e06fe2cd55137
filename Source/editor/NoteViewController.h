// SPDX-License-Identifier: MIT
#pragma once

#include "editor/AttachmentReader.h"
#include "editor/EntrySave.h"
#include "editor/InfoViewController.h"
#include "editor/NoteAttachmentStrip.h"
#include "editor/NoteAttachmentStripDelegate.h"
#include "editor/NoteCommands.h"
#include "editor/NoteStoreObserverDelegate.h"
#include "editor/Slide.h"
#include "editor/TagViewControllerDelegate.h"
#include "location/GeocoderGuru.h"
#include "location/widgets/LocationViewControllerDelegate.h"
#include "platform/widgets/Popover.h"
#include "shared/widgets/ClickableTextField.h"
#include "store/Folder.h"
#include "store/Note.h"
#include "store/Paperclips.h"
#include "store/SaveRequest.h"
#include "store/TagAssignmentLog.h"

#include <QDateTime>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class ContentTextView;
class EditorHost;
class EntryNotice;
class LocationGuru;
class NoteManager;
class NoteStoreObserver;
class NoteTextContent;
class NoteViewController;
class Popover;
class QAction;
class QLabel;
class QToolButton;
class SlideCollectionView;
class StoreJob;
class WeatherWrapper;
struct Notification;

// The host of an editor: a viewer window or an entry window.
class NoteViewControllerDelegate
{
public:
    virtual ~NoteViewControllerDelegate();
    // The shown entry was deleted: by the editor's own delete command, or elsewhere while the
    // editor held no unsaved edits.
    virtual void noteViewControllerDidDeleteNote(NoteViewController *editor) = 0;
    // True when the editor is its window's whole content: then it sets the window's title and, at
    // a new entry's first save, the window's identifier.
    virtual bool noteViewControllerOwnsWindow(NoteViewController *editor) = 0;
};

// The editor of one journal entry: body text, assigned date, favourite mark, tags line and
// information line (weather and place). It holds every value a save writes back, loads a stored
// entry, turns into a blank new entry, and saves: when its host asks, and by itself once the user
// pauses (15 s after an edit, when every edit is more than 5 s old) or at the latest when the last
// save attempt is more than 120 s old. Time comes from Clock, so the rule is tested by moving it.
//
// Every change by the user follows one rule: store the value, stamp its group's edit time where it
// has one, mark the editor dirty, arm the autosave timer when none is pending. Loading, clearing and
// the store's own notifications are never counted as edits. The save itself, the autosave and what
// becomes of unsaved edits when another window stores the entry are its EntrySave's.
class NoteViewController : public QWidget,
                           public TagViewControllerDelegate,
                           public InfoViewControllerDelegate,
                           public LocationViewControllerDelegate,
                           private NoteAttachmentStripDelegate,
                           private NoteStoreObserverDelegate,
                           private EntrySaveDelegate
{
    Q_OBJECT
    Q_PROPERTY(bool dirty READ dirty WRITE setDirty NOTIFY dirtyChanged)
public:
    // What the editor talks to; null members mean the program's shared ones.
    struct Services
    {
        NoteManager *store = nullptr;
        LocationGuru *location = nullptr;
        WeatherWrapper *weather = nullptr;
        GeocoderGuru *geocoder = nullptr;
        // The journal for a new entry; the Unfiled journal when not given.
        std::function<QString()> newNoteFolderIdentifier;
        // The program around the editor: privacy state, sheets, journal choosers. Without one no
        // shield is known, saves show no sheet and the information popover lists no journals.
        EditorHost *host = nullptr;
    };

    using EditStamp = EntrySave::EditStamp;

    // Builds the view; the editor starts as a clean new entry dated now, in the journal for new
    // entries.
    explicit NoteViewController(QWidget *parent = nullptr);
    explicit NoteViewController(const Services &services, QWidget *parent = nullptr);
    ~NoteViewController() override;

    NoteViewControllerDelegate *delegate() const { return m_delegate; }
    // The host sets itself when its window has loaded; it must outlive the editor or unset itself.
    void setDelegate(NoteViewControllerDelegate *delegate) { m_delegate = delegate; }

    // Loads the stored entry; unsaved edits are dropped (hosts save first). An entry that is not in
    // the store leaves the editor holding a new entry with no text. An entry whose text cannot be
    // read (its file missing, unreadable or failing its check) is shown read-only: a notice says why
    // in place of the text, no edit is taken and nothing is saved over it or in its name.
    void specifyRepresentedNoteIdentifier(const QString &identifier);
    // The shown entry's text could not be read; the notice shows in place of the text.
    bool isTextUnreadable() const { return m_textUnreadable; }
    // A long text (NoteTextContent::longTextBytes) is read on a worker: until it shows, the entry
    // takes no edit, and the keys typed into its text are kept for it.
    bool isLoadingText() const;
    // The text cannot be read or is being read: nothing of the entry is changed or saved.
    bool refusesEdits() const;
    QLabel *unreadableNotice() const;
    // Shown above the text once a load's check on a worker found attachments whose picture or
    // thumbnail file is missing, unreadable or damaged, naming each.
    QLabel *attachmentNotice() const { return m_strip->attachmentNotice(); }
    // Turns into a blank new entry, unsaved edits dropped; without force an unsaved new entry
    // stays as it is.
    void clearRepresentedNoteWithForceForNewNote(bool force);
    // Adds a new entry or updates the stored one when dirty; the saved entry, or none when there
    // was nothing to save, the store refused (the editor then stays dirty) or a save is running.
    // Edits that would write over what another window stored since are added as a new entry
    // instead (told on the window, and by editsKeptAsNewNote). A long text, and new attachments of
    // more than longSaveBytes, are built, sealed and written on workers under a progress sheet while
    // the event loop turns; the request that stores them is still one transaction. Pictures attached
    // from files were sealed then: the save stores second names of their files (EntrySave).
    std::optional<Note> saveRepresentedNote();
    // What made a save that no question follows.
    enum class SaveOccasion
    {
        // The editor's own, once the user pauses.
        Autosave,
        // The window lost the focus or was minimised.
        WindowLeft,
        // The user's Save command.
        SaveCommand,
    };
    // Saves as saveRepresentedNote does; when the library refuses, the user is told at once, on a
    // sheet of the window, that the edits stay and are tried again (an autosave is then pending).
    // Told once until a save succeeds again, but each time for the Save command; not while a modal
    // window is up (it is the one asking about the edits), in a window not shown, or once the
    // library was found damaged (which was said).
    std::optional<Note> saveRepresentedNoteTellingRefusal(SaveOccasion occasion);
    // Saves before the window goes away. When that fails the user is told that the edits could
    // not be saved and chooses: true to close anyway, false to keep the window open. Without a
    // window to ask on, true. False, asking nothing, while a save runs.
    bool saveRepresentedNoteBeforeClosing();
    // After the library refused the edits (dirty after a save), asks what becomes of them: kept
    // (true; the next save, tried again within 15 s, stores them) or discarded (false; the editor
    // then holds a blank new entry until it is given another). Kept, asking nothing, without a window.
    bool askToKeepUnsavedEdits();
    // A save runs: with a long text or large new attachments the event loop turns meanwhile.
    bool isSaving() const;
    // A long store job whose sheet stands on the editor's window; null without a window or a host.
    std::unique_ptr<StoreJob> makeStoreJob(const QString &activityReason);

    void makeContentTextViewFirstResponder();
    bool isContentTextViewFirstResponder() const;

    // The stored entry shown; none for a new entry not stored yet.
    std::optional<QString> representedNoteIdentifier() const;

    bool dirty() const { return m_dirty; }
    void setDirty(bool dirty);

    // Edits owned by the editor itself, each by the edit rule.
    void favoriteAction();
    // Moves the entry to the journal; with save, saves at once, and a move the library refuses is
    // taken back (the entry's other edits stay), so that no later save puts the entry there unasked:
    // false only then. Nothing at all when it is already the entry's journal.
    bool moveRepresentedNoteToFolderWithIdentifier(const QString &folderIdentifier, bool save);
    // The tag log was changed in place (by the tag popover): dirty, tags line redrawn, no stamp.
    void tagAssignmentsChanged();
    void tagViewControllerTagAssignmentsChanged(TagViewController *) override { tagAssignmentsChanged(); }
    // A renamed tag changes the store, not the entry: the tags line is redrawn, nothing is edited.
    void tagViewControllerTagRenamed(TagViewController *) override { refreshTagsText(); }
    // The tags line's popover, in AssignToNote mode over the entry's log; none for an entry whose
    // text cannot be read. Loading or clearing an entry closes it.
    TagViewController *showTags() { return m_commands->showTags(); }
    Popover *tagPopover() const { return m_commands->tagPopover(); }
    // A location chosen by the user ((0, 0) removes it): dirty, no stamp. A new entry keeps it at
    // its first save instead of taking the current location.
    void changeLocation(double latitude, double longitude);

    // The attachment strip's measurements.
    using StripConstants = NoteAttachmentStrip::Constants;

    // The strip follows the attachments: kept items stay where they are, new ones are appended,
    // removed and Deleted ones go; it opens with the first item and closes with the last.
    void rebuildSlides() { m_strip->rebuildSlides(); }
    void updateSlideStripLayout() { m_strip->updateSlideStripLayout(); }
    const QList<Slide> &slides() const { return m_strip->slides(); }
    // After a load the attachments' files are taken in and the thumbnails decoded on a worker; this
    // holds until what it found has come in as events.
    bool isFillingAttachmentStrip() const { return m_strip->isFilling(); }
    // Then, once the entry has stayed shown a moment (a ClockTimer of StripConstants::checkDelay),
    // the attachments' files are checked on a worker, for the notice; this holds until its answer
    // has come in as an event.
    bool isCheckingAttachments() const { return m_strip->isChecking(); }
    SlideCollectionView *collectionView() const { return m_strip->collectionView(); }
    int stripHeight() const { return m_strip->stripHeight(); }
    // Asks for picture files and attaches them.
    void addAttachmentsAction() { m_strip->addAttachmentsAction(); }
    // Reads the files and makes their thumbnails on a worker, under a progress sheet that can
    // cancel them, then attaches them in the order given. Files that are no picture, too large or
    // unreadable are named in one alert. attachmentsRead() follows, also when nothing was added.
    void addAttachmentFiles(const QStringList &paths) { m_strip->addAttachmentFiles(paths); }
    // Marks the attachments of the selected items Deleted; the next save removes them. Counts as
    // an edit even with nothing selected.
    void deleteAttachmentsAction() { m_strip->deleteAttachmentsAction(); }
    // The JPEG thumbnail and the type of a picture file's bytes; none for anything else.
    static std::optional<std::pair<QByteArray, QString>> makeAttachmentThumbnail(const QByteArray &data)
    {
        return AttachmentReader::makeAttachmentThumbnail(data);
    }

    // The entry commands. Moving is an edit that the next save stores; copying saves first and then
    // copies the stored entry (a refused save or copy is reported on the window). Nothing happens for
    // the entry's own journal.
    void moveToFolderWithIdentifier(const QString &folderIdentifier)
    {
        m_commands->moveToFolderWithIdentifier(folderIdentifier);
    }
    void copyToFolderWithIdentifier(const QString &folderIdentifier)
    {
        m_commands->copyToFolderWithIdentifier(folderIdentifier);
    }
    // Moves the entry to the Trash after the question that fits (unsaved edits are discarded, never
    // stored); needs a window for the question. An entry whose text cannot be read goes too, its
    // files untouched. When the store refuses the move, the user is told and the host is not.
    void deleteAction() { m_commands->deleteAction(); }
    // Opens the information popover below the date line.
    void noteInfoAction() { m_commands->noteInfoAction(); }
    // Opens the location picker below the information line.
    void locationAction() { m_commands->locationAction(); }
    // The information command is enabled while the privacy shields are down; every other item is not.
    bool validateMenuItem(const QAction *item) const { return m_commands->validateMenuItem(item); }
    // The Entry menu's items that open the tag popover and the location picker (NoteCommands).
    bool validateEntryLineItem(const QAction *item) const { return m_commands->validateEntryLineItem(item); }
    bool performEntryLineItem(const QAction *item) { return m_commands->performEntryLineItem(item); }
    // The popover the editor shows, while one is open.
    Popover *popover() const { return m_commands->popover(); }

    // The information popover's reports.
    void infoViewControllerMoveToFolderWithIdentifier(
        InfoViewController *popover, const QString &folderIdentifier) override;
    void infoViewControllerDeleteAction(InfoViewController *popover) override;
    // A date on another day becomes the entry's, time included; a new time on the same day is dropped.
    void infoViewControllerDateAssignedChanged(InfoViewController *popover, const QDateTime &date) override;
    // The location picker's report; (0, 0) removes the location.
    void locationViewControllerChangedToLocation(
        LocationViewController *picker, const QGeoCoordinate &location) override;

    // The entry's values.
    QDateTime currentDateCreated() const { return m_values.dateCreated; }
    QDateTime currentDateEdited() const { return m_values.dateEdited; }
    QDateTime currentDateAssigned() const { return m_values.dateAssigned; }
    QString currentTimeZoneIdentifier() const { return m_values.timeZoneIdentifier; }
    QString currentFolderIdentifier() const { return m_values.folderIdentifier; }
    bool currentFavorite() const { return m_values.favorite; }
    QString currentWeather() const { return m_values.weather; }
    double currentLatitude() const { return m_values.latitude; }
    double currentLongitude() const { return m_values.longitude; }
    // The attachments and tag assignments, changed in place by the strip and the tag popover.
    // A stored attachment's data is read only when it is needed; Existing items hold none.
    Paperclips &currentPaperclips() { return m_strip->paperclips(); }
    // The data of the attachment with this identifier: the item's own bytes, else the stored ones,
    // read from the files held since the entry's load (kept when the stored entry has since been
    // deleted); none when neither opens.
    std::optional<QByteArray> paperclipData(const QString &identifier) const
    {
        return m_strip->paperclipData(identifier);
    }
    TagAssignmentLog &currentTagAssignmentLog() { return m_tagAssignmentLog; }

    // When each part was last edited, and the last save was tried: Clock's monotonic milliseconds.
    qint64 editStamp(EditStamp stamp) const { return m_save->editStamp(stamp); }
    qint64 lastSavedAt() const { return m_save->lastSavedAt(); }
    bool isAutosavePending() const { return m_save->isAutosavePending(); }

    // The views.
    ContentTextView *contentTextView() const { return m_contentTextView; }
    QLabel *dateAssignedTextField() const { return m_dateAssignedTextField; }
    QLabel *assignedTagsTextField() const { return m_assignedTagsTextField; }
    QLabel *infoTextField() const { return m_infoTextField; }
    QToolButton *favoriteButton() const { return m_favoriteButton; }
    // The window the editor sits in; null while it has none.
    QWidget *hostWindow() const;

    // The display lines, rebuilt from the values.
    void refreshDateAssignedText();
    // False when a tag could not be read: the line then keeps what it shows.
    bool refreshTagsText();
    void refreshInfoText();

Q_SIGNALS:
    void dirtyChanged(bool dirty);
    // Another window stored other text of the entry while this editor held typed edits of it: its save
    // added them as this new entry beside it, rather than writing over the other window's.
    void editsKeptAsNewNote(const QString &noteIdentifier);
    // The files given to addAttachmentFiles were read (or the reading was cancelled).
    void attachmentsRead();

protected:
    void showEvent(QShowEvent *event) override;

private:
    NoteManager &store() const;
    LocationGuru &location() const;
    WeatherWrapper &weather() const;
    GeocoderGuru &geocoder() const;
    QString newNoteFolderIdentifier() const;
    bool ownsWindow();

    // The strip's reports: additions and deletions are edits of the attachments.
    QWidget *noteAttachmentStripWindow(NoteAttachmentStrip *) override { return hostWindow(); }
    void noteAttachmentStripDidAddAttachments(NoteAttachmentStrip *strip, qsizetype count) override;
    void noteAttachmentStripDidDeleteAttachments(NoteAttachmentStrip *) override { edited(EditStamp::Attachments); }
    void noteAttachmentStripReturnFocusToText(NoteAttachmentStrip *) override;
    void noteAttachmentStripDidReadFiles(NoteAttachmentStrip *) override { Q_EMIT attachmentsRead(); }

    // What the store and the geocoder say. An update of the shown entry reloads it when the editor
    // holds no unsaved edits; with edits, the save takes what it can of it (EntrySave). A deletion
    // tells the host, or turns unsaved edits into a new entry; renamed and deleted tags and a place
    // found for the entry redraw their lines.
    void noteStoreObserverNotesUpdated(const QStringList &noteIdentifiers) override;
    void noteStoreObserverNotesDeleted(const QStringList &noteIdentifiers) override;
    void noteStoreObserverTagUpdated() override { refreshTagsText(); }
    void noteStoreObserverTagDeleted(const QString &tagIdentifier) override;
    void noteStoreObserverPlacemarkFound(const QGeoCoordinate &found) override;
    // The stored entry shown is one of these.
    bool showsOneOf(const QStringList &noteIdentifiers) const;

    void buildView();
    void viewDidLoad();
    void applyTitleRule();

    // The edit rule, after the value is stored.
    void edited(std::optional<EditStamp> stamp);
    // Tells the user that a save was refused, as saveRepresentedNoteTellingRefusal says.
    void reportRefusedSave(SaveOccasion occasion);
    void textDidChange();

    // With a reason, the notice in place of the text and no edits; without, the text again.
    void showUnreadableNotice(const std::optional<QString> &reason);
    // Shows the entry's text, or why it cannot; reload: the entry shown is loaded again.
    void loadText(const QString &identifier, bool reload);
    // The controls that edit follow refusesEdits.
    void updateEditability();
    // False, with an empty log, when the entry's tags cannot be read.
    bool loadTagAssignments(const QString &identifier);
    // The date, title, favourite and information lines follow the values.
    void valuesChanged();

    // What the save asks.
    QWidget *entrySaveWindow() override;
    std::unique_ptr<StoreJob> entrySaveJob() override;
    void entrySaveValuesChanged() override { valuesChanged(); }
    void entrySaveAdded(const Note &note) override;
    bool entrySaveShowsPlace() override;
    void entrySaveAutosave() override;

    Services m_services;
    NoteViewControllerDelegate *m_delegate = nullptr;
    std::unique_ptr<NoteAttachmentStrip> m_strip;
    std::unique_ptr<NoteCommands> m_commands;
    std::unique_ptr<NoteStoreObserver> m_storeObserver;

    ContentTextView *m_contentTextView = nullptr;
    NoteTextContent *m_text = nullptr;
    QLabel *m_dateAssignedTextField = nullptr;
    ClickableTextField *m_assignedTagsTextField = nullptr;
    QLabel *m_infoTextField = nullptr;
    QToolButton *m_favoriteButton = nullptr;
    EntryNotice *m_unreadableNotice = nullptr;

    EntryValues m_values;
    // The entry's place in the information line, named before places no view shows.
    GeocoderGuru::ShownPlace m_shownPlace;
    TagAssignmentLog m_tagAssignmentLog;
    std::unique_ptr<EntrySave> m_save;

    bool m_dirty = false;
    bool m_textUnreadable = false;
    // A refused save was told (or asked about) since the last save that succeeded.
    bool m_refusalReported = false;
    // Counts the edits taken, so that a save knows whether one came while it ran.
    quint64 m_edits = 0;
};

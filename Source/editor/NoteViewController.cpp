// SPDX-License-Identifier: MIT
#include "editor/NoteViewController.h"

#include "editor/EditorHost.h"
#include "editor/EntrySave.h"
#include "editor/EntryNotice.h"
#include "editor/NoteAttachmentStrip.h"
#include "editor/NoteCommands.h"
#include "editor/NoteLineTexts.h"
#include "editor/NoteSaveAlerts.h"
#include "editor/NoteStoreObserver.h"
#include "editor/NoteTextContent.h"
#include "editor/NoteView.h"
#include "editor/SlideCollectionView.h"
#include "editor/StoreJob.h"
#include "editor/TagViewController.h"
#include "location/GeocoderGuru.h"
#include "location/LocationGuru.h"
#include "location/widgets/LocationViewController.h"
#include "platform/Clock.h"
#include "platform/LocalizedStrings.h"
#include "platform/NotificationCenter.h"
#include "platform/widgets/Popover.h"
#include "shared/EntryText.h"
#include "shared/PlatformExtensions.h"
#include "shared/StandardColors.h"
#include "shared/StartOfDay.h"
#include "shared/WindowIdentifiers.h"
#include "shared/widgets/ClickableTextField.h"
#include "shared/widgets/ContentTextView.h"
#include "store/EntryReads.h"
#include "store/IdentifierPrefixes.h"
#include "store/JournalReads.h"
#include "store/NoteManager.h"
#include "store/PreparedSideFiles.h"
#include "store/SaveRequest.h"
#include "weather/WeatherWrapper.h"

#include <QGeoCoordinate>
#include <QGuiApplication>
#include <QLabel>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

NoteViewControllerDelegate::~NoteViewControllerDelegate() = default;

NoteViewController::NoteViewController(QWidget *parent)
    : NoteViewController(Services {}, parent)
{ }

NoteViewController::NoteViewController(const Services &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_strip(std::make_unique<NoteAttachmentStrip>(store(), static_cast<NoteAttachmentStripDelegate &>(*this)))
    , m_commands(std::make_unique<NoteCommands>(*this, store(), services.host))
    , m_storeObserver(std::make_unique<NoteStoreObserver>(*this, static_cast<NoteStoreObserverDelegate &>(*this)))
{
    const QDateTime now = Clock::shared().now();
    m_values.dateCreated = now;
    m_values.dateEdited = now;
    m_values.dateAssigned = now;
    m_values.timeZoneIdentifier = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    buildView();
    m_save = std::make_unique<EntrySave>(
        store(), location(), weather(), m_values, *m_text, *m_strip, m_tagAssignmentLog,
        static_cast<EntrySaveDelegate &>(*this));
    viewDidLoad();
}

NoteViewController::~NoteViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

NoteManager &NoteViewController::store() const
{
    return m_services.store ? *m_services.store : NoteManager::shared();
}

LocationGuru &NoteViewController::location() const
{
    return m_services.location ? *m_services.location : LocationGuru::shared();
}

WeatherWrapper &NoteViewController::weather() const
{
    return m_services.weather ? *m_services.weather : WeatherWrapper::shared();
}

GeocoderGuru &NoteViewController::geocoder() const
{
    return m_services.geocoder ? *m_services.geocoder : GeocoderGuru::shared();
}

QString NoteViewController::newNoteFolderIdentifier() const
{
    if (m_services.newNoteFolderIdentifier)
        return m_services.newNoteFolderIdentifier();
    return store().journals().unfiledFolderIdentifier().value_or(QString());
}

QWidget *NoteViewController::hostWindow() const
{
    QWidget *window = this->window();
    return window == this ? nullptr : window;
}

std::unique_ptr<StoreJob> NoteViewController::makeStoreJob(const QString &activityReason)
{
    if (!hostWindow() || !m_services.host)
        return nullptr;
    return m_services.host->makeStoreJob(this, activityReason);
}

bool NoteViewController::ownsWindow()
{
    return m_delegate && m_delegate->noteViewControllerOwnsWindow(this);
}

void NoteViewController::buildView()
{
    setObjectName(QStringLiteral("NoteViewController"));
    auto *background = new NoteView(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(background);
    const NoteView::Controls controls = background->makeControls(*m_strip);
    m_dateAssignedTextField = controls.dateLine;
    m_favoriteButton = controls.favoriteButton;
    m_assignedTagsTextField = controls.tagsLine;
    m_infoTextField = controls.infoLine;
    m_contentTextView = controls.text;
    m_unreadableNotice = controls.textNotice;
    // The three lines open their popovers when clicked.
    connect(controls.dateLine, &ClickableTextField::clicked, this, &NoteViewController::noteInfoAction);
    connect(controls.tagsLine, &ClickableTextField::clicked, this, [this] { showTags(); });
    connect(controls.infoLine, &ClickableTextField::clicked, this, &NoteViewController::locationAction);
    connect(m_favoriteButton, &QToolButton::clicked, this, &NoteViewController::favoriteAction);
    m_text = new NoteTextContent(m_contentTextView);
    connect(m_text, &NoteTextContent::edited, this, &NoteViewController::textDidChange);
    connect(m_text, &NoteTextContent::loadingChanged, this, &NoteViewController::updateEditability);
}

void NoteViewController::viewDidLoad()
{
    m_contentTextView->setUsesFindBar(false);
    m_contentTextView->setAcceptsPictures(true);
    m_contentTextView->setAllowsFormatting(true);
    m_contentTextView->setUsesFindPanel(true);
    applyTitleRule();
    // An entry window's fresh editor keeps this journal; the viewer's hosts load or clear first.
    m_values.folderIdentifier = newNoteFolderIdentifier();
    refreshDateAssignedText();
    refreshInfoText();
    m_favoriteButton->setChecked(m_values.favorite);
    QPalette palette = m_assignedTagsTextField->palette();
    palette.setColor(QPalette::WindowText, StandardColors::mediumTeal());
    m_assignedTagsTextField->setPalette(palette);
    refreshTagsText();
    updateSlideStripLayout();
    m_storeObserver->observe();
}

void NoteViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applyTitleRule();
}

void NoteViewController::applyTitleRule()
{
    QWidget *window = hostWindow();
    if (window && ownsWindow())
        window->setWindowTitle(NoteLineTexts::windowTitle(m_values.dateAssigned));
}

void NoteViewController::setDirty(bool dirty)
{
    if (m_dirty == dirty)
        return;
    m_dirty = dirty;
    Q_EMIT dirtyChanged(dirty);
}

QLabel *NoteViewController::unreadableNotice() const
{
    return m_unreadableNotice;
}

void NoteViewController::makeContentTextViewFirstResponder()
{
    if (hostWindow())
        m_contentTextView->setFocus(Qt::OtherFocusReason);
}

bool NoteViewController::isContentTextViewFirstResponder() const
{
    QWidget *window = hostWindow();
    return window && window->focusWidget() == m_contentTextView;
}

// Loading and clearing.

void NoteViewController::specifyRepresentedNoteIdentifier(const QString &givenIdentifier)
{
    // A copy: the identifier given may be the editor's own (a reload), which clearing lets go.
    const QString identifier = givenIdentifier;
    const bool reload = representedNoteIdentifier() == identifier && !m_textUnreadable;
    // A tick must not land in the next entry's log.
    m_commands->closePopovers();
    setDirty(false);
    m_save->entryReplaced();
    showUnreadableNotice(std::nullopt);
    m_strip->beginEntry();
    m_values.locationChosen = false;
    m_values.weatherKept = false;

    // An entry that cannot be read is no entry gone: it stays this editor's, blank and read-only,
    // so that nothing is saved over it or added again as a new entry.
    const auto showUnreadable = [this, &identifier] {
        clearRepresentedNoteWithForceForNewNote(true);
        m_save->loadedUnreadable(identifier);
        showUnreadableNotice(localizedString(QStringLiteral("NoteView"), QStringLiteral("unreadable-text.no-record"),
            QStringLiteral("The library could not be read.")));
    };
    // Its search text, which may be megabytes, is not needed: the stored text is told by its own file.
    std::optional<Note> note;
    if (!store().entries().readNote(identifier, note, EntryReads::NoteFields::AllButSearchText)) {
        showUnreadable();
        return;
    }
    if (!note) {
        // Whatever was shown stays, but not the text of an entry that this one no longer is.
        m_save->cleared();
        m_text->showNone();
        m_save->becomeNew();
        return;
    }
    m_save->loaded(*note);
    m_values.dateCreated = note->dateCreated;
    m_values.dateEdited = note->dateEdited;
    m_values.dateAssigned = note->dateAssigned;
    m_values.timeZoneIdentifier = note->timeZoneIdentifier;
    m_values.folderIdentifier = note->folderIdentifier;
    m_values.favorite = note->favorite;
    m_values.weather = note->weather;
    m_values.latitude = note->latitude;
    m_values.longitude = note->longitude;
    valuesChanged();

    // Without its attachments or tags the entry is not whole: an edit kept without them could pass
    // for it, so it is shown as one that cannot be read.
    if (!m_strip->loadPaperclips(identifier) || !loadTagAssignments(identifier) || !refreshTagsText()) {
        showUnreadable();
        return;
    }
    rebuildSlides();
    loadText(identifier, reload);
}

void NoteViewController::loadText(const QString &identifier, bool reload)
{
    m_text->showStored(store().entries().detachedContentRead(identifier),
        reload ? NoteTextContent::LoadOptions(NoteTextContent::LoadOption::KeepShown) : NoteTextContent::LoadOptions(),
        [this](NoteTextContent::Loaded loaded, const QString &problem, const NoteTextContent::StoredText &text) {
            if (loaded == NoteTextContent::Loaded::Shown) {
                m_save->textLoaded(text);
                return;
            }
            // The entry stays as it is on disk: its values are shown, and nothing is saved over it or
            // in its name.
            m_text->showNone();
            showUnreadableNotice(!problem.isEmpty()
                    ? problem
                    : localizedString(QStringLiteral("NoteView"), QStringLiteral("unreadable-text.not-rich-text"),
                        QStringLiteral("Its text is in no format Larkway reads.")));
        });
}

bool NoteViewController::isLoadingText() const
{
    return m_text->isLoading();
}

bool NoteViewController::refusesEdits() const
{
    return m_textUnreadable || m_text->isLoading();
}

bool NoteViewController::isSaving() const
{
    return m_save->isSaving();
}

std::optional<QString> NoteViewController::representedNoteIdentifier() const
{
    return m_save->representedNoteIdentifier();
}

void NoteViewController::updateEditability()
{
    m_favoriteButton->setEnabled(!refusesEdits());
    m_strip->setReadOnly(refusesEdits());
    m_contentTextView->setReadOnly(m_textUnreadable);
}

void NoteViewController::showUnreadableNotice(const std::optional<QString> &reason)
{
    m_textUnreadable = reason.has_value();
    updateEditability();
    if (!m_textUnreadable) {
        m_unreadableNotice->dismiss();
        m_contentTextView->show();
        return;
    }
    const QString table = QStringLiteral("NoteView");
    const bool hadFocus = m_contentTextView->hasFocus();
    m_contentTextView->hide();
    m_unreadableNotice->showNotice(localizedString(table, QStringLiteral("unreadable-text.headline"),
                                       QStringLiteral("This entry's text cannot be read.")),
        *reason,
        localizedString(table, QStringLiteral("unreadable-text.information"),
            QStringLiteral("The entry is kept as it is: nothing is saved over it. Put its file back from a backup "
                           "to read it again.")));
    if (hadFocus)
        m_unreadableNotice->setFocus(Qt::OtherFocusReason);
}

void NoteViewController::clearRepresentedNoteWithForceForNewNote(bool force)
{
    if (!representedNoteIdentifier() && !force)
        return;
    m_commands->closePopovers();
    setDirty(false);
    m_save->entryReplaced();
    showUnreadableNotice(std::nullopt);
    m_strip->beginEntry();
    m_save->cleared();

    const QDateTime now = Clock::shared().now();
    const QGeoCoordinate coordinate = location().currentCoordinate();
    m_values = { now, now, now, QString::fromUtf8(QTimeZone::systemTimeZoneId()), newNoteFolderIdentifier(), false,
        weather().buildFieldForToday().value_or(QString()), coordinate.isValid() ? coordinate.latitude() : 0,
        coordinate.isValid() ? coordinate.longitude() : 0 };
    valuesChanged();
    m_text->showNone();
    m_strip->removeAll();
    m_tagAssignmentLog.removeAll();
    refreshTagsText();
}

bool NoteViewController::loadTagAssignments(const QString &identifier)
{
    m_tagAssignmentLog.removeAll();
    const std::optional<QList<TagAssignment>> assignments = store().entries().tagAssignments(identifier);
    if (!assignments)
        return false;
    for (const TagAssignment &assignment : *assignments) {
        m_tagAssignmentLog.add(TagAssignmentEntry { assignment.identifier, assignment.tagIdentifier,
            assignment.noteIdentifier, TagAssignmentStatus::AlreadyAssigned });
    }
    return true;
}

// The display lines.

void NoteViewController::valuesChanged()
{
    refreshDateAssignedText();
    applyTitleRule();
    m_favoriteButton->setChecked(m_values.favorite);
    refreshInfoText();
}

void NoteViewController::refreshDateAssignedText()
{
    const QString text = NoteLineTexts::dateLine(m_values.dateAssigned);
    m_dateAssignedTextField->setText(text);
    m_dateAssignedTextField->setToolTip(text);
}

bool NoteViewController::refreshTagsText()
{
    const std::optional<QString> text = NoteLineTexts::tagsLine(m_tagAssignmentLog, store());
    if (text)
        m_assignedTagsTextField->setText(*text);
    return text.has_value();
}

void NoteViewController::refreshInfoText()
{
    m_infoTextField->setText(NoteLineTexts::infoLine(
        m_values.weather, m_shownPlace.showLine(geocoder(), QGeoCoordinate(m_values.latitude, m_values.longitude))));
}

// Edits.

void NoteViewController::edited(std::optional<EditStamp> stamp)
{
    // An entry whose text cannot be read, or is being read, is shown, never changed.
    if (refusesEdits())
        return;
    ++m_edits;
    setDirty(true);
    m_save->edited(stamp);
}

void NoteViewController::noteAttachmentStripDidAddAttachments(NoteAttachmentStrip *strip, qsizetype count)
{
    Q_UNUSED(strip);
    // A reading that attached nothing still stamps the attachments of an entry already edited.
    if (count > 0 || m_dirty)
        edited(EditStamp::Attachments);
}

void NoteViewController::noteAttachmentStripReturnFocusToText(NoteAttachmentStrip *strip)
{
    Q_UNUSED(strip);
    m_contentTextView->setFocus(Qt::OtherFocusReason);
}

void NoteViewController::textDidChange()
{
    edited(EditStamp::Content);
}

void NoteViewController::favoriteAction()
{
    if (refusesEdits())
        return;
    m_values.favorite = m_favoriteButton->isChecked();
    edited(EditStamp::Favorite);
}

bool NoteViewController::moveRepresentedNoteToFolderWithIdentifier(const QString &folderIdentifier, bool save)
{
    if (folderIdentifier == m_values.folderIdentifier || refusesEdits())
        return true;
    const QString folderBefore = m_values.folderIdentifier;
    const bool dirtyBefore = m_dirty;
    m_values.folderIdentifier = folderIdentifier;
    edited(EditStamp::Folder);
    if (!save)
        return true;
    saveRepresentedNote();
    if (!m_dirty)
        return true;
    m_values.folderIdentifier = folderBefore;
    if (!dirtyBefore) {
        setDirty(false);
        m_save->stopAutosave();
    }
    return false;
}

void NoteViewController::tagAssignmentsChanged()
{
    edited(std::nullopt);
    refreshTagsText();
}

void NoteViewController::changeLocation(double latitude, double longitude)
{
    if (refusesEdits())
        return;
    // The choice stands even when it changes nothing: a new entry whose location was removed gets
    // none at its first save.
    m_values.locationChosen = true;
    // A removal reports (0, 0): any coordinate that differs counts, one alone included.
    if (latitude == m_values.latitude && longitude == m_values.longitude)
        return;
    m_values.latitude = latitude;
    m_values.longitude = longitude;
    edited(std::nullopt);
    refreshInfoText();
}

// The store's and the geocoder's notifications.

bool NoteViewController::showsOneOf(const QStringList &noteIdentifiers) const
{
    const std::optional<QString> &shown = m_save->representedNoteIdentifier();
    return shown && noteIdentifiers.contains(*shown);
}

void NoteViewController::noteStoreObserverNotesUpdated(const QStringList &noteIdentifiers)
{
    if (!showsOneOf(noteIdentifiers))
        return;
    m_text->finishLoadIfTyped();
    if (!m_dirty && !m_save->isSaving()) {
        specifyRepresentedNoteIdentifier(*representedNoteIdentifier());
        return;
    }
    m_save->storedElsewhere();
}

void NoteViewController::noteStoreObserverNotesDeleted(const QStringList &noteIdentifiers)
{
    if (!showsOneOf(noteIdentifiers))
        return;
    if (m_dirty) {
        m_save->deletedElsewhere();
        return;
    }
    if (m_delegate)
        m_delegate->noteViewControllerDidDeleteNote(this);
}

void NoteViewController::noteStoreObserverTagDeleted(const QString &tagIdentifier)
{
    // The store has removed the tag's assignments already: no edit.
    for (qint64 i = 0; i < m_tagAssignmentLog.count(); ++i) {
        if (m_tagAssignmentLog.entry(i)->tagIdentifier == tagIdentifier) {
            m_tagAssignmentLog.removeEntry(i);
            refreshTagsText();
            return;
        }
    }
}

void NoteViewController::noteStoreObserverPlacemarkFound(const QGeoCoordinate &found)
{
    if (m_values.latitude == 0 || m_values.longitude == 0)
        return;
    if (found.distanceTo(QGeoCoordinate(m_values.latitude, m_values.longitude)) < GeocoderGuruConstants::matchDistance)
        refreshInfoText();
}

// Saving.

std::optional<Note> NoteViewController::saveRepresentedNoteTellingRefusal(SaveOccasion occasion)
{
    // A save running already is no refusal: it ends by itself.
    if (m_save->isSaving())
        return std::nullopt;
    std::optional<Note> note = saveRepresentedNote();
    if (!note && m_dirty)
        reportRefusedSave(occasion);
    return note;
}

void NoteViewController::reportRefusedSave(SaveOccasion occasion)
{
    // The edits must not wait for the next keystroke to be tried again.
    if (!isAutosavePending())
        m_save->armAutosave();
    if (m_refusalReported && occasion != SaveOccasion::SaveCommand)
        return;
    // A modal window up is the question about these edits, or stands in front of the sheet.
    QWidget *window = hostWindow();
    if (!window || !window->isVisible() || QGuiApplication::modalWindow() || store().isDamaged())
        return;
    m_refusalReported = true;
    NoteSaveAlerts::showSaveRefused(window);
}

std::optional<Note> NoteViewController::saveRepresentedNote()
{
    // A save asked for while one runs (from the event loop that turns under its sheet) is left to
    // the next one.
    if (m_save->isSaving())
        return std::nullopt;
    m_save->finishText(m_dirty);
    if (!m_dirty || refusesEdits())
        return std::nullopt;
    const quint64 edits = m_edits;
    const EntrySave::Saved saved = m_save->save();
    if (saved.entryLeft)
        return saved.note;
    if (saved.note) {
        // An edit made while the save ran is not in it.
        if (m_edits == edits) {
            setDirty(false);
            m_save->stopAutosave();
        }
        m_refusalReported = false;
    }
    if (!saved.note)
        return std::nullopt;
    refreshTagsText();
    if (saved.keptApart)
        Q_EMIT editsKeptAsNewNote(saved.note->identifier);
    return saved.note;
}

bool NoteViewController::saveRepresentedNoteBeforeClosing()
{
    // The window stays while its save runs; it can close once the save is over.
    if (m_save->isSaving())
        return false;
    saveRepresentedNote();
    if (!m_dirty)
        return true;
    m_refusalReported = true;
    return NoteSaveAlerts::askToCloseAnyway();
}

bool NoteViewController::askToKeepUnsavedEdits()
{
    if (!hostWindow())
        return true;
    // Told now: the alert of a refused save would only say it again.
    m_refusalReported = true;
    if (NoteSaveAlerts::askToKeepUnsavedEdits()) {
        if (m_dirty && !isAutosavePending())
            m_save->armAutosave();
        return true;
    }
    // Not the stored entry loaded again: the caller gives the editor what it shows next.
    clearRepresentedNoteWithForceForNewNote(true);
    return false;
}

// What the save asks of the editor.

QWidget *NoteViewController::entrySaveWindow()
{
    QWidget *window = hostWindow();
    return window && window->isVisible() ? window : nullptr;
}

std::unique_ptr<StoreJob> NoteViewController::entrySaveJob()
{
    return makeStoreJob(QStringLiteral("Saving Entry"));
}

void NoteViewController::entrySaveAdded(const Note &note)
{
    if (QWidget *window = hostWindow(); window && ownsWindow())
        window->setObjectName(noteWindowIdentifier(note.identifier));
}

void NoteViewController::entrySaveAutosave()
{
    saveRepresentedNoteTellingRefusal(SaveOccasion::Autosave);
    // A save that ran on under its sheet leaves edits made meanwhile to the next firing.
    if (m_dirty && !isAutosavePending())
        m_save->armAutosave();
}

bool NoteViewController::entrySaveShowsPlace()
{
    const Popover *shown = m_commands->popover();
    return shown && shown->isVisible() && qobject_cast<LocationViewController *>(shown->contentWidget());
}

// The information popover's and the location picker's reports.

void NoteViewController::infoViewControllerMoveToFolderWithIdentifier(
    InfoViewController *popover, const QString &folderIdentifier)
{
    Q_UNUSED(popover);
    moveToFolderWithIdentifier(folderIdentifier);
}

void NoteViewController::infoViewControllerDeleteAction(InfoViewController *popover)
{
    Q_UNUSED(popover);
    deleteAction();
}

void NoteViewController::infoViewControllerDateAssignedChanged(InfoViewController *popover, const QDateTime &date)
{
    Q_UNUSED(popover);
    if (refusesEdits() || startOfDay(date) == startOfDay(m_values.dateAssigned))
        return;
    m_values.dateAssigned = date;
    edited(std::nullopt);
    applyTitleRule();
    refreshDateAssignedText();
}

void NoteViewController::locationViewControllerChangedToLocation(
    LocationViewController *picker, const QGeoCoordinate &location)
{
    Q_UNUSED(picker);
    changeLocation(location.latitude(), location.longitude());
}

// SPDX-License-Identifier: MIT
#include "editor/NoteViewController.h"

#include "editor/EditorHost.h"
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
#include <QHBoxLayout>
#include <QLabel>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Shown in place of a long text while it is read.
QString loadingNotice()
{
    return localizedString(
        QStringLiteral("NoteView"), QStringLiteral("loading-text.notice"), QStringLiteral("Opening the entry\u2026"));
}

}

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
    , m_autosaveTimer(new ClockTimer(this))
{
    const QDateTime now = Clock::shared().now();
    m_dateCreated = now;
    m_dateEdited = now;
    m_dateAssigned = now;
    m_timeZoneIdentifier = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    m_stamps.fill(Clock::shared().monotonicMSecs());
    m_lastSavedAt = Clock::shared().monotonicMSecs();

    m_autosaveTimer->setSingleShot(true);
    m_autosaveTimer->setInterval(AutosaveLimits::interval * 1000);
    connect(m_autosaveTimer, &ClockTimer::timeout, this, &NoteViewController::autosaveTimerFired);

    buildView();
    viewDidLoad();
}

NoteViewController::~NoteViewController()
{
    stopAutosaveTimer();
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

    // The three lines open their popovers when clicked; wider texts than the pane end with "…" rather
    // than widening it.
    const auto makeLine
        = [this](const char *name, const QString &accessibleName, const QString &placeholder, auto action) {
              auto *line = new ClickableTextField(this);
              line->setObjectName(QString::fromLatin1(name));
              line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
              line->setFocusPolicy(Qt::TabFocus);
              line->setAccessibleName(accessibleName);
              line->setPlaceholderText(placeholder);
              connect(line, &ClickableTextField::clicked, this, action);
              return line;
          };
    const QString table = QStringLiteral("NoteView");
    auto *dateLine = makeLine("dateAssignedTextField",
        localizedString(table, QStringLiteral("date-line.accessible-name"), QStringLiteral("Date")), QString(),
        &NoteViewController::noteInfoAction);
    dateLine->setElidesText(true);
    m_dateAssignedTextField = dateLine;
    QFont dateFont = m_dateAssignedTextField->font();
    dateFont.setBold(true);
    dateFont.setStretch(QFont::Condensed);
    dateFont.setPointSizeF(21);
    m_dateAssignedTextField->setFont(dateFont);

    m_favoriteButton = new QToolButton(this);
    m_favoriteButton->setObjectName(QStringLiteral("favoriteButton"));
    m_favoriteButton->setCheckable(true);
    m_favoriteButton->setAutoRaise(true);
    // The list's heart: grey, blue when on.
    QIcon heart(QStringLiteral(":/images/HeartGray.svg"));
    heart.addFile(QStringLiteral(":/images/HeartBlue.svg"), QSize(), QIcon::Normal, QIcon::On);
    m_favoriteButton->setIcon(heart);
    m_favoriteButton->setToolTip(
        localizedString(table, QStringLiteral("favorite-button.tooltip"), QStringLiteral("Favorite")));
    m_favoriteButton->setAccessibleName(m_favoriteButton->toolTip());
    connect(m_favoriteButton, &QToolButton::clicked, this, &NoteViewController::favoriteAction);

    QToolButton *addAttachmentsButton = m_strip->makeAddAttachmentsButton(this);

    // An entry without tags or a place shows where to add them.
    m_assignedTagsTextField = makeLine("assignedTagsTextField",
        localizedString(table, QStringLiteral("tags-line.accessible-name"), QStringLiteral("Tags")),
        localizedString(table, QStringLiteral("tags-line.placeholder"), QStringLiteral("Add Tags\u2026")),
        [this] { showTags(); });
    // Tag names are shown as typed, never as markup.
    m_assignedTagsTextField->setTextFormat(Qt::PlainText);
    m_infoTextField = makeLine("infoTextField",
        localizedString(table, QStringLiteral("info-line.accessible-name"), QStringLiteral("Weather and Location")),
        localizedString(table, QStringLiteral("info-line.placeholder"), QStringLiteral("Add Location\u2026")),
        &NoteViewController::locationAction);

    m_contentTextView = new ContentTextView(this);
    m_contentTextView->setObjectName(QStringLiteral("contentTextView"));
    m_contentTextView->setAccessibleName(
        localizedString(table, QStringLiteral("content-text-view.accessible-name"), QStringLiteral("Entry Text")));
    m_text = new NoteTextContent(m_contentTextView);
    connect(m_text, &NoteTextContent::edited, this, &NoteViewController::textDidChange);
    connect(m_text, &NoteTextContent::loadingChanged, this, &NoteViewController::updateEditability);

    SlideCollectionView *collectionView = m_strip->makeCollectionView(this);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(40, 12, 12, 0);
    header->addWidget(m_dateAssignedTextField, 1);
    header->addWidget(addAttachmentsButton);
    header->addWidget(m_favoriteButton);
    auto *lines = new QVBoxLayout;
    lines->setContentsMargins(40, 0, 40, 6);
    lines->setSpacing(2);
    lines->addWidget(m_assignedTagsTextField);
    lines->addWidget(m_infoTextField);
    auto *background = new NoteView(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(background);
    auto *layout = new QVBoxLayout(background);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addLayout(lines);
    layout->addWidget(collectionView);
    layout->addWidget(m_contentTextView, 1);

    m_unreadableNotice = new EntryNotice(EntryNotice::Place::InPlaceOfText, this);
    m_unreadableNotice->setObjectName(QStringLiteral("unreadableNotice"));
    layout->addWidget(m_unreadableNotice, 1);

    QLabel *attachmentNotice = m_strip->makeAttachmentNotice(this);
    layout->insertWidget(layout->indexOf(collectionView) + 1, attachmentNotice);

    // Tab goes through the editor as it is drawn: the header's line and buttons from the left, the
    // tags and place lines, the pictures, then the text (or the notice in its place). The editor
    // itself takes no focus: a focus proxy on it would let Tab jump from the list straight into the
    // text, past the lines.
    const QList<QWidget *> order { m_dateAssignedTextField, addAttachmentsButton, m_favoriteButton,
        m_assignedTagsTextField, m_infoTextField, collectionView, attachmentNotice, m_contentTextView,
        m_unreadableNotice };
    for (qsizetype index = 1; index < order.size(); ++index)
        setTabOrder(order.at(index - 1), order.at(index));
}

void NoteViewController::viewDidLoad()
{
    m_contentTextView->setUsesFindBar(false);
    m_contentTextView->setAcceptsPictures(true);
    m_contentTextView->setAllowsFormatting(true);
    m_contentTextView->setUsesFindPanel(true);
    applyTitleRule();
    // An entry window's fresh editor keeps this journal; the viewer's hosts load or clear first.
    m_folderIdentifier = newNoteFolderIdentifier();
    refreshDateAssignedText();
    refreshInfoText();
    m_favoriteButton->setChecked(m_favorite);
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
        window->setWindowTitle(NoteLineTexts::windowTitle(m_dateAssigned));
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

bool NoteViewController::isAutosavePending() const
{
    return m_autosaveTimer->isActive();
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
    const bool reload = m_representedNoteIdentifier == identifier && !m_textUnreadable;
    // A tick must not land in the next entry's log.
    m_commands->closePopovers();
    ++m_generation;
    setDirty(false);
    stopAutosaveTimer();
    showUnreadableNotice(std::nullopt);
    m_strip->beginEntry();
    m_representedNoteIdentifier = identifier;
    m_locationChosen = false;
    m_weatherKept = false;
    m_changedElsewhere = false;
    m_editsKeptApart = false;

    // An entry that cannot be read is no entry gone: it stays this editor's, blank and read-only,
    // so that nothing is saved over it or added again as a new entry.
    const auto showUnreadable = [this, &identifier] {
        clearRepresentedNoteWithForceForNewNote(true);
        m_representedNoteIdentifier = identifier;
        showUnreadableNotice(localizedString(QStringLiteral("NoteView"), QStringLiteral("unreadable-text.no-record"),
            QStringLiteral("The library could not be read.")));
    };
    std::optional<Note> note;
    // A search text of megabytes is read with the text, away from here.
    const std::optional<QHash<QString, qint64>> sizes = store().entries().searchTextSizes({ identifier });
    const bool longSearchText = sizes && sizes->value(identifier) > NoteTextContent::longTextBytes();
    if (!store().entries().readNote(identifier, note,
            longSearchText ? EntryReads::NoteFields::AllButSearchText : EntryReads::NoteFields::All)) {
        showUnreadable();
        return;
    }
    if (!note) {
        // Whatever was shown stays, but not the text of an entry that this one no longer is.
        m_representedNoteIdentifier.reset();
        m_storedFolderIdentifier.clear();
        m_text->showNone();
        becomeNewNote();
        return;
    }

    const QDateTime now = Clock::shared().now();
    m_dateCreated = note->dateCreated;
    m_dateEdited = note->dateEdited;
    m_dateAssigned = note->dateAssigned;
    m_timeZoneIdentifier = note->timeZoneIdentifier;
    refreshDateAssignedText();
    applyTitleRule();

    m_folderIdentifier = note->folderIdentifier;
    m_storedFolderIdentifier = note->folderIdentifier;
    m_storedTextHash = NoteTextContent::storedTextHash(note->searchable);
    m_stamps[size_t(EditStamp::Folder)] = Clock::shared().monotonicMSecs();
    m_favorite = note->favorite;
    m_stamps[size_t(EditStamp::Favorite)] = Clock::shared().monotonicMSecs();
    m_favoriteButton->setChecked(m_favorite);
    m_weather = note->weather;
    m_stamps[size_t(EditStamp::Weather)] = Clock::shared().monotonicMSecs();
    m_latitude = note->latitude;
    m_longitude = note->longitude;
    m_stamps[size_t(EditStamp::Location)] = Clock::shared().monotonicMSecs();
    refreshInfoText();

    // Without its attachments or tags the entry is not whole: an edit kept without them could pass
    // for it, so it is shown as one that cannot be read.
    if (!m_strip->loadPaperclips(identifier) || !loadTagAssignments(identifier) || !refreshTagsText()) {
        showUnreadable();
        return;
    }
    m_stamps[size_t(EditStamp::Attachments)] = Clock::shared().monotonicMSecs();
    rebuildSlides();
    loadText(identifier, reload, longSearchText);
}

void NoteViewController::loadText(const QString &identifier, bool reload, bool longSearchText)
{
    m_text->showStored(store(), identifier, loadingNotice(), reload, longSearchText,
        [this](NoteTextContent::Loaded loaded, const QString &problem, std::optional<size_t> textHash) {
            if (textHash)
                m_storedTextHash = *textHash;
            if (loaded == NoteTextContent::Loaded::Shown)
                return;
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
    if (!m_representedNoteIdentifier && !force)
        return;
    m_commands->closePopovers();
    ++m_generation;
    setDirty(false);
    stopAutosaveTimer();
    showUnreadableNotice(std::nullopt);
    m_strip->beginEntry();
    m_representedNoteIdentifier.reset();
    m_storedFolderIdentifier.clear();
    m_locationChosen = false;
    m_weatherKept = false;
    m_changedElsewhere = false;
    m_editsKeptApart = false;

    const QDateTime now = Clock::shared().now();
    m_dateCreated = now;
    m_dateEdited = now;
    m_dateAssigned = now;
    m_timeZoneIdentifier = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    refreshDateAssignedText();
    applyTitleRule();

    m_folderIdentifier = newNoteFolderIdentifier();
    m_stamps[size_t(EditStamp::Folder)] = Clock::shared().monotonicMSecs();
    m_favorite = false;
    m_stamps[size_t(EditStamp::Favorite)] = Clock::shared().monotonicMSecs();
    m_favoriteButton->setChecked(false);
    m_weather = weather().buildFieldForToday().value_or(QString());
    m_stamps[size_t(EditStamp::Weather)] = Clock::shared().monotonicMSecs();
    const QGeoCoordinate coordinate = location().currentCoordinate();
    m_latitude = coordinate.isValid() ? coordinate.latitude() : 0;
    m_longitude = coordinate.isValid() ? coordinate.longitude() : 0;
    m_stamps[size_t(EditStamp::Location)] = Clock::shared().monotonicMSecs();
    refreshInfoText();

    m_text->showNone();

    m_stamps[size_t(EditStamp::Attachments)] = Clock::shared().monotonicMSecs();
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

void NoteViewController::becomeNewNote()
{
    m_strip->renewPaperclips();

    TagAssignmentLog log;
    for (TagAssignmentEntry entry : m_tagAssignmentLog) {
        if (entry.status == TagAssignmentStatus::Unassigned)
            continue;
        entry.identifier = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::tagAssignment());
        entry.noteIdentifier.clear(); // filled in when the entry is added
        entry.status = TagAssignmentStatus::NewlyAssigned;
        log.add(entry);
    }
    m_tagAssignmentLog = log;

    // The place and the weather are the entry's own, not the ones of the day it is added again.
    m_locationChosen = true;
    m_weatherKept = true;
    m_changedElsewhere = false;
}

void NoteViewController::keepEditsApart(const QDateTime &now)
{
    m_representedNoteIdentifier.reset();
    m_storedFolderIdentifier.clear();
    becomeNewNote();
    m_dateEdited = now;
    m_editsKeptApart = true;
}

void NoteViewController::tellEditsKeptApart()
{
    QWidget *window = hostWindow();
    if (!window || !window->isVisible() || QGuiApplication::modalWindow())
        return;
    NoteSaveAlerts::showKeptAsNewEntry(window);
}

// The display lines.

void NoteViewController::refreshDateAssignedText()
{
    const QString text = NoteLineTexts::dateLine(m_dateAssigned);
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
    m_infoTextField->setText(
        NoteLineTexts::infoLine(m_weather, m_shownPlace.showLine(geocoder(), QGeoCoordinate(m_latitude, m_longitude))));
}

// Edits.

void NoteViewController::edited(std::optional<EditStamp> stamp)
{
    // An entry whose text cannot be read, or is being read, is shown, never changed.
    if (refusesEdits())
        return;
    ++m_edits;
    if (stamp)
        m_stamps[size_t(*stamp)] = Clock::shared().monotonicMSecs();
    setDirty(true);
    if (!isAutosavePending())
        armAutosaveTimer();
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
    m_favorite = m_favoriteButton->isChecked();
    edited(EditStamp::Favorite);
}

bool NoteViewController::moveRepresentedNoteToFolderWithIdentifier(const QString &folderIdentifier, bool save)
{
    if (folderIdentifier == m_folderIdentifier || refusesEdits())
        return true;
    const QString folderBefore = m_folderIdentifier;
    const bool dirtyBefore = m_dirty;
    m_folderIdentifier = folderIdentifier;
    edited(EditStamp::Folder);
    if (!save)
        return true;
    saveRepresentedNote();
    if (!m_dirty)
        return true;
    m_folderIdentifier = folderBefore;
    if (!dirtyBefore) {
        setDirty(false);
        stopAutosaveTimer();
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
    m_locationChosen = true;
    // A removal reports (0, 0): any coordinate that differs counts, one alone included.
    if (latitude == m_latitude && longitude == m_longitude)
        return;
    m_latitude = latitude;
    m_longitude = longitude;
    edited(std::nullopt);
    refreshInfoText();
}

// The store's and the geocoder's notifications.

bool NoteViewController::showsOneOf(const QStringList &noteIdentifiers) const
{
    return m_representedNoteIdentifier && noteIdentifiers.contains(*m_representedNoteIdentifier);
}

void NoteViewController::noteStoreObserverNotesUpdated(const QStringList &noteIdentifiers)
{
    if (!showsOneOf(noteIdentifiers))
        return;
    m_text->takeTypingHeld();
    if (!m_dirty) {
        specifyRepresentedNoteIdentifier(*m_representedNoteIdentifier);
        return;
    }
    // The editor's own save tells it nothing new.
    if (m_storing)
        return;
    // The unsaved edits stay. A move made elsewhere since the entry was loaded or saved is taken
    // over, as it is newer than any journal change held here.
    const QString identifier = *m_representedNoteIdentifier;
    std::optional<Note> stored;
    if (!store().entries().readNote(identifier, stored, EntryReads::NoteFields::Journal) || !stored)
        return;
    if (stored->folderIdentifier != m_storedFolderIdentifier) {
        m_storedFolderIdentifier = stored->folderIdentifier;
        m_folderIdentifier = stored->folderIdentifier;
    }
    // Another window may have stored other text. With nothing typed here it is taken; typed edits are
    // never written over it: the next save adds them as a new entry beside it.
    m_text->takeStored(store(), identifier, loadingNotice(), m_storedTextHash,
        [this, identifier](NoteTextContent::Loaded loaded, const QString &, std::optional<size_t> textHash) {
            // Deleted meanwhile, the entry's edits are a new entry already.
            if (m_representedNoteIdentifier != identifier)
                return;
            if (loaded == NoteTextContent::Loaded::Shown && textHash)
                m_storedTextHash = *textHash;
            else if (loaded == NoteTextContent::Loaded::Kept)
                m_changedElsewhere = true;
        });
}

void NoteViewController::noteStoreObserverNotesDeleted(const QStringList &noteIdentifiers)
{
    if (!showsOneOf(noteIdentifiers))
        return;
    if (m_dirty) {
        // The unsaved edits survive: the next save adds them as a new entry.
        m_representedNoteIdentifier.reset();
        m_storedFolderIdentifier.clear();
        becomeNewNote();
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
    if (m_latitude == 0 || m_longitude == 0)
        return;
    if (found.distanceTo(QGeoCoordinate(m_latitude, m_longitude)) < GeocoderGuruConstants::matchDistance)
        refreshInfoText();
}

// Autosave.

void NoteViewController::armAutosaveTimer()
{
    m_autosaveTimer->start();
}

void NoteViewController::stopAutosaveTimer()
{
    m_autosaveTimer->stop();
}

void NoteViewController::autosaveTimerFired()
{
    // Counted on the monotonic clock: setting the computer's clock neither holds nor hurries a save.
    const qint64 now = Clock::shared().monotonicMSecs();
    const auto olderThan = [now](qint64 moment, qint64 seconds) { return now - moment > seconds * 1000; };
    const bool quiet = std::all_of(
        m_stamps.begin(), m_stamps.end(), [&](qint64 stamp) { return olderThan(stamp, AutosaveLimits::quietTime); });
    if (!quiet && !olderThan(m_lastSavedAt, AutosaveLimits::longestUnsaved)) {
        armAutosaveTimer();
        return;
    }
    saveRepresentedNoteTellingRefusal(SaveOccasion::Autosave);
    // A save that ran on under its sheet leaves edits made meanwhile to the next firing.
    if (m_dirty && !isAutosavePending())
        armAutosaveTimer();
}

std::optional<Note> NoteViewController::saveRepresentedNoteTellingRefusal(SaveOccasion occasion)
{
    // A save running already is no refusal: it ends by itself.
    if (m_saving)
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
        armAutosaveTimer();
    if (m_refusalReported && occasion != SaveOccasion::SaveCommand)
        return;
    // A modal window up is the question about these edits, or stands in front of the sheet.
    QWidget *window = hostWindow();
    if (!window || !window->isVisible() || QGuiApplication::modalWindow() || store().isDamaged())
        return;
    m_refusalReported = true;
    NoteSaveAlerts::showSaveRefused(window);
}

// Saving.

std::optional<Note> NoteViewController::saveRepresentedNote()
{
    m_text->takeTypingHeld();
    // Edits held while another window's text is looked at are stored once it is known which text
    // they go with.
    if (m_dirty)
        m_text->finishLoad();
    // A save asked for while one runs (from the event loop that turns under its sheet) is left to
    // the next one.
    if (!m_dirty || refusesEdits() || m_saving)
        return std::nullopt;
    const QDateTime now = Clock::shared().now();
    const quint64 generation = m_generation;
    const quint64 edits = m_edits;
    std::optional<Note> note;
    const auto save = [&] {
        // Text another window stored since this one loaded or saved the entry is not written over:
        // these edits become a new entry. Found while large pictures were written ahead, once more.
        for (int attempt = 0; attempt < 2 && !note; ++attempt) {
            if (m_changedElsewhere && m_representedNoteIdentifier)
                keepEditsApart(now);
            note = m_representedNoteIdentifier ? updateNote(now) : addNote(now);
            if (!m_changedElsewhere || !m_representedNoteIdentifier)
                break;
        }
        return note.has_value();
    };
    m_saving = true;
    // Sealing and writing large pictures takes a while: it runs on a worker first, while the window
    // goes on drawing under a sheet that says why it takes no input.
    m_writesAttachmentsAhead = m_strip->newAttachmentBytes() > StripConstants::longSaveBytes;
    if (m_writesAttachmentsAhead && hostWindow() && m_services.host) {
        const std::unique_ptr<StoreJob> job = m_services.host->makeStoreJob(this, QStringLiteral("Saving Entry"));
        job->setSheet(localizedString(QStringLiteral("NoteView"), QStringLiteral("saving-entry-progress-sheet.title"),
                          QStringLiteral("Saving the entry\u2026")),
            1);
        job->run(save);
    } else {
        save();
    }
    m_writesAttachmentsAhead = false;
    m_saving = false;
    // Another entry was loaded while the save ran: the editor's state is that entry's now.
    if (generation != m_generation)
        return note;
    if (note) {
        // An edit made while the save ran is not in it.
        if (m_edits == edits) {
            setDirty(false);
            stopAutosaveTimer();
        }
        m_refusalReported = false;
    }
    m_lastSavedAt = Clock::shared().monotonicMSecs();
    m_stamps.fill(Clock::shared().monotonicMSecs());
    if (!note)
        return std::nullopt;

    m_representedNoteIdentifier = note->identifier;
    m_storedFolderIdentifier = note->folderIdentifier;
    m_storedTextHash = NoteTextContent::storedTextHash(note->searchable);
    m_locationChosen = false;
    m_weatherKept = false;
    // Only what the save stored counts as stored: an attachment added meanwhile stays new.
    m_strip->paperclipsSaved(*note->conveniencePaperclips);
    m_tagAssignmentLog.markNewlyAssignedAsAlreadyAssigned();
    m_tagAssignmentLog.removeUnassigned();
    refreshTagsText();
    if (std::exchange(m_editsKeptApart, false)) {
        tellEditsKeptApart();
        Q_EMIT editsKeptAsNewNote(note->identifier);
    }
    return note;
}

Note NoteViewController::makeNote(const QString &identifier, const ContentParts &parts) const
{
    return Note::initWithIdentifier(identifier, m_folderIdentifier, parts.summary, parts.searchable, m_dateCreated,
        m_dateEdited, m_dateAssigned, m_timeZoneIdentifier, m_favorite, m_weather, m_latitude, m_longitude,
        parts.contentData, m_strip->paperclips(), m_tagAssignmentLog);
}

std::optional<Note> NoteViewController::addNote(const QDateTime &now)
{
    const std::optional<ContentParts> parts = attributedContentParts(*m_contentTextView->document());
    if (!parts)
        return std::nullopt;
    if (!m_locationChosen) {
        const QGeoCoordinate coordinate = location().currentCoordinate();
        m_latitude = coordinate.isValid() ? coordinate.latitude() : 0;
        m_longitude = coordinate.isValid() ? coordinate.longitude() : 0;
        m_stamps[size_t(EditStamp::Location)] = Clock::shared().monotonicMSecs();
        refreshInfoText();
    }
    if (!m_weatherKept) {
        if (const std::optional<QString> field = weather().buildFieldForToday()) {
            m_weather = *field;
            m_stamps[size_t(EditStamp::Weather)] = Clock::shared().monotonicMSecs();
            refreshInfoText();
        }
    }

    const QString identifier = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::note());
    // Tags chosen before the first save are the new entry's.
    for (qint64 i = 0; i < m_tagAssignmentLog.count(); ++i)
        m_tagAssignmentLog.entry(i)->noteIdentifier = identifier;
    const Note note = makeNote(identifier, *parts);
    SaveRequest request;
    request.addNote(note);
    const quint64 generation = m_generation;
    if (!executeSaveRequest(request, note))
        return std::nullopt;
    if (generation != m_generation)
        return note;
    m_text->saved(parts->contentData);

    if (QWidget *window = hostWindow(); window && ownsWindow())
        window->setObjectName(noteWindowIdentifier(identifier));
    return note;
}

std::optional<Note> NoteViewController::updateNote(const QDateTime &now)
{
    if (!m_representedNoteIdentifier)
        return std::nullopt;
    const std::optional<ContentParts> parts = attributedContentParts(*m_contentTextView->document());
    if (!parts)
        return std::nullopt;
    m_dateEdited = now;
    for (qint64 i = 0; i < m_tagAssignmentLog.count(); ++i)
        m_tagAssignmentLog.entry(i)->noteIdentifier = *m_representedNoteIdentifier;
    const Note note = makeNote(*m_representedNoteIdentifier, *parts);
    SaveRequest request;
    request.updateNote(note);
    const quint64 generation = m_generation;
    if (!executeSaveRequest(request, note))
        return std::nullopt;
    if (generation == m_generation)
        m_text->saved(parts->contentData);
    return note;
}

bool NoteViewController::executeSaveRequest(SaveRequest &request, const Note &note)
{
    // Pictures sealed as they were attached need only second names of their files, made at once.
    if (m_writesAttachmentsAhead || m_strip->holdsSealedAttachments(*note.conveniencePaperclips)) {
        std::shared_ptr<PreparedSideFiles> prepared
            = m_strip->writeAttachmentsAhead(*note.conveniencePaperclips, m_writesAttachmentsAhead);
        if (!prepared)
            return false;
        request.setPreparedSideFiles(std::move(prepared));
        // Another window stored the entry meanwhile: the update would write over its text.
        if (m_changedElsewhere && m_representedNoteIdentifier)
            return false;
    }
    m_storing = true;
    const bool stored = store().executeSaveRequest(request);
    m_storing = false;
    return stored;
}

bool NoteViewController::saveRepresentedNoteBeforeClosing()
{
    // The window stays while its save runs; it can close once the save is over.
    if (m_saving)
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
            armAutosaveTimer();
        return true;
    }
    // Not the stored entry loaded again: the caller gives the editor what it shows next.
    clearRepresentedNoteWithForceForNewNote(true);
    return false;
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
    if (refusesEdits() || startOfDay(date) == startOfDay(m_dateAssigned))
        return;
    m_dateAssigned = date;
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

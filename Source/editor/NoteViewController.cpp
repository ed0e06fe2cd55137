// SPDX-License-Identifier: MIT
#include "editor/NoteViewController.h"

#include "editor/EditorHost.h"
#include "editor/FolderMenuBuilder.h"
#include "editor/NoteView.h"
#include "editor/SlideCollectionView.h"
#include "editor/StoreJob.h"
#include "editor/TagViewController.h"
#include "library/DateFormatter.h"
#include "library/StringExtensions.h"
#include "location/GeocoderGuru.h"
#include "location/LocationGuru.h"
#include "location/widgets/LocationViewController.h"
#include "platform/Clock.h"
#include "platform/LocalizedStrings.h"
#include "platform/NotificationCenter.h"
#include "platform/Progress.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"
#include "platform/text/RichText.h"
#include "platform/text/TextDocument.h"
#include "platform/widgets/Alert.h"
#include "platform/widgets/OpenPanel.h"
#include "platform/widgets/Popover.h"
#include "shared/EntryText.h"
#include "shared/PlatformExtensions.h"
#include "shared/StandardColors.h"
#include "shared/StartOfDay.h"
#include "shared/WindowIdentifiers.h"
#include "shared/widgets/ClickableTextField.h"
#include "shared/widgets/ContentTextView.h"
#include "store/EncryptedContainer.h"
#include "store/IdentifierPrefixes.h"
#include "store/NoteManager.h"
#include "store/NoteManagerNotifications.h"
#include "store/NoteManagerUserInfoKeys.h"
#include "store/PreparedSideFiles.h"
#include "store/RealmManager.h"
#include "weather/WeatherWrapper.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressDialog>
#include <QTextBlock>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QThreadPool>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <future>

namespace {

const QString tagSeparator = QStringLiteral("  |  ");

// Runs its action on Space or Return while the watched line has the focus.
class LineKeyFilter : public QObject
{
public:
    LineKeyFilter(std::function<void()> action, QObject *parent)
        : QObject(parent)
        , m_action(std::move(action))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_action();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_action;
};

QString localDate(const QDateTime &date, DateFormatter::Style style)
{
    return DateFormatter::dateFormatterWithCalendarDateStyleTimeStyle(std::nullopt, style, DateFormatter::Style::None)
        .stringFromDate(date);
}

// The identifiers of a "NoteIdentifiers" value; none when it is not a list of texts.
std::optional<QStringList> noteIdentifiers(const QVariant &value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList identifiers;
    for (const QVariant &item : value.toList()) {
        if (item.typeId() != QMetaType::QString)
            return std::nullopt;
        identifiers.append(item.toString());
    }
    return identifiers;
}

}

NoteViewControllerDelegate::~NoteViewControllerDelegate() = default;

NoteViewController::NoteViewController(QWidget *parent)
    : NoteViewController(Services {}, parent)
{ }

NoteViewController::NoteViewController(const Services &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_autosaveTimer(new ClockTimer(this))
{
    const QDateTime now = Clock::shared().now();
    m_dateCreated = now;
    m_dateEdited = now;
    m_dateAssigned = now;
    m_timeZoneIdentifier = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    m_stamps.fill(now);
    m_lastSaveDate = now;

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
    return store().unfiledFolderIdentifier().value_or(QString());
}

QWidget *NoteViewController::hostWindow() const
{
    QWidget *window = this->window();
    return window == this ? nullptr : window;
}

bool NoteViewController::ownsWindow()
{
    return m_delegate && m_delegate->noteViewControllerOwnsWindow(this);
}

void NoteViewController::buildView()
{
    setObjectName(QStringLiteral("NoteViewController"));

    auto *dateLine = new ClickableTextField(this);
    dateLine->setElidesText(true);
    connect(dateLine, &ClickableTextField::clicked, this, &NoteViewController::noteInfoAction);
    m_dateAssignedTextField = dateLine;
    m_dateAssignedTextField->setObjectName(QStringLiteral("dateAssignedTextField"));
    QFont dateFont = m_dateAssignedTextField->font();
    dateFont.setBold(true);
    dateFont.setStretch(QFont::Condensed);
    dateFont.setPointSizeF(21);
    m_dateAssignedTextField->setFont(dateFont);
    // Long dates end with "…" rather than widening the pane.
    m_dateAssignedTextField->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    m_favoriteButton = new QToolButton(this);
    m_favoriteButton->setObjectName(QStringLiteral("favoriteButton"));
    m_favoriteButton->setCheckable(true);
    m_favoriteButton->setAutoRaise(true);
    // The list's heart: grey, blue when on.
    QIcon heart(QStringLiteral(":/images/HeartGray.svg"));
    heart.addFile(QStringLiteral(":/images/HeartBlue.svg"), QSize(), QIcon::Normal, QIcon::On);
    m_favoriteButton->setIcon(heart);
    m_favoriteButton->setToolTip(localizedString(
        QStringLiteral("NoteView"), QStringLiteral("favorite-button.tooltip"), QStringLiteral("Favorite")));
    m_favoriteButton->setAccessibleName(m_favoriteButton->toolTip());
    connect(m_favoriteButton, &QToolButton::clicked, this, &NoteViewController::favoriteAction);

    m_addAttachmentsButton = new QToolButton(this);
    m_addAttachmentsButton->setObjectName(QStringLiteral("addAttachmentsButton"));
    m_addAttachmentsButton->setAutoRaise(true);
    // Drawn, not a character: few desktops have a font with the paperclip.
    m_addAttachmentsButton->setIcon(QIcon(QStringLiteral(":/images/Paperclip.svg")));
    const QString attachText = localizedString(
        QStringLiteral("NoteView"), QStringLiteral("add-attachments-button.tooltip"), QStringLiteral("Add Attachments"));
    m_addAttachmentsButton->setToolTip(attachText);
    m_addAttachmentsButton->setAccessibleName(attachText);
    connect(m_addAttachmentsButton, &QToolButton::clicked, this, &NoteViewController::addAttachmentsAction);

    m_assignedTagsTextField = new ClickableTextField(this);
    m_assignedTagsTextField->setObjectName(QStringLiteral("assignedTagsTextField"));
    m_assignedTagsTextField->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Tag names are shown as typed, never as markup.
    m_assignedTagsTextField->setTextFormat(Qt::PlainText);
    m_assignedTagsTextField->setFocusPolicy(Qt::TabFocus);
    m_assignedTagsTextField->setAccessibleName(
        localizedString(QStringLiteral("NoteView"), QStringLiteral("tags-line.accessible-name"), QStringLiteral("Tags")));
    connect(m_assignedTagsTextField, &ClickableTextField::clicked, this, [this] { showTags(); });
    m_assignedTagsTextField->installEventFilter(new LineKeyFilter([this] { showTags(); }, m_assignedTagsTextField));

    auto *infoLine = new ClickableTextField(this);
    connect(infoLine, &ClickableTextField::clicked, this, &NoteViewController::locationAction);
    m_infoTextField = infoLine;
    m_infoTextField->setObjectName(QStringLiteral("infoTextField"));
    m_infoTextField->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    m_contentTextView = new ContentTextView(this);
    m_contentTextView->setObjectName(QStringLiteral("contentTextView"));
    m_contentTextView->setAccessibleName(localizedString(
        QStringLiteral("NoteView"), QStringLiteral("content-text-view.accessible-name"), QStringLiteral("Entry Text")));
    connect(m_contentTextView->document(), &QTextDocument::contentsChange, this,
        [this](int position, int removed, int added) {
            if (m_settingText)
                return;
            m_shownTextData.reset();
            if (added)
                encodeInsertedImages(position, added);
            if (removed || added)
                textDidChange();
        });

    m_collectionView = new SlideCollectionView(this);
    m_collectionView->setFixedHeight(m_stripHeight);
    connect(m_collectionView, &SlideCollectionView::deleteAttachmentsRequested, this,
        &NoteViewController::deleteAttachmentsAction);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(40, 12, 12, 0);
    header->addWidget(m_dateAssignedTextField, 1);
    header->addWidget(m_addAttachmentsButton);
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
    layout->addWidget(m_collectionView);
    layout->addWidget(m_contentTextView, 1);
    setFocusProxy(m_contentTextView);

    m_unreadableNotice = new QLabel(this);
    m_unreadableNotice->setObjectName(QStringLiteral("unreadableNotice"));
    m_unreadableNotice->setWordWrap(true);
    m_unreadableNotice->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_unreadableNotice->setContentsMargins(40, 24, 40, 24);
    m_unreadableNotice->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_unreadableNotice->setFocusPolicy(Qt::StrongFocus);
    m_unreadableNotice->hide();
    layout->addWidget(m_unreadableNotice, 1);

    m_attachmentNotice = new QLabel(this);
    m_attachmentNotice->setObjectName(QStringLiteral("attachmentNotice"));
    // File names are shown as they are, never as markup.
    m_attachmentNotice->setTextFormat(Qt::PlainText);
    m_attachmentNotice->setWordWrap(true);
    m_attachmentNotice->setContentsMargins(40, 6, 40, 6);
    m_attachmentNotice->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_attachmentNotice->setFocusPolicy(Qt::TabFocus);
    m_attachmentNotice->hide();
    layout->insertWidget(layout->indexOf(m_collectionView) + 1, m_attachmentNotice);
}

void NoteViewController::viewDidLoad()
{
    m_contentTextView->setUsesFindBar(false);
    m_contentTextView->setAcceptsPictures(true);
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
    observeNotifications();
}

void NoteViewController::observeNotifications()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, NoteManagerNotifications::notesUpdated(),
        [this](const Notification &notification) { notesUpdated(notification); });
    center.addObserver(this, NoteManagerNotifications::notesDeleted(),
        [this](const Notification &notification) { notesDeleted(notification); });
    center.addObserver(
        this, NoteManagerNotifications::tagUpdated(), [this](const Notification &) { refreshTagsText(); });
    center.addObserver(this, NoteManagerNotifications::tagDeleted(),
        [this](const Notification &notification) { tagDeleted(notification); });
    center.addObserver(this, GeocoderGuruNotifications::PlacemarkFound,
        [this](const Notification &notification) { placemarkFound(notification); });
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
        window->setWindowTitle(localDate(m_dateAssigned, DateFormatter::Style::Long));
}

void NoteViewController::setDirty(bool dirty)
{
    if (m_dirty == dirty)
        return;
    m_dirty = dirty;
    Q_EMIT dirtyChanged(dirty);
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

void NoteViewController::specifyRepresentedNoteIdentifier(const QString &identifier)
{
    // A tick must not land in the next entry's log.
    if (m_tagPopover)
        m_tagPopover->close();
    closePopover();
    ++m_generation;
    setDirty(false);
    stopAutosaveTimer();
    showUnreadableNotice(std::nullopt);
    showAttachmentNotice({});
    m_representedNoteIdentifier = identifier;
    m_locationChosen = false;
    m_weatherKept = false;

    const std::optional<Note> note = store().note(identifier);
    if (!note) {
        // Whatever was shown stays, but not the text of an entry that this one no longer is.
        m_representedNoteIdentifier.reset();
        m_storedFolderIdentifier.clear();
        showNoText();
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
    m_stamps[size_t(EditStamp::Folder)] = now;
    m_favorite = note->favorite;
    m_stamps[size_t(EditStamp::Favorite)] = now;
    m_favoriteButton->setChecked(m_favorite);
    m_weather = note->weather;
    m_stamps[size_t(EditStamp::Weather)] = now;
    m_latitude = note->latitude;
    m_longitude = note->longitude;
    m_stamps[size_t(EditStamp::Location)] = now;
    refreshInfoText();

    const std::optional<QByteArray> content = loadContentAndPaperclips(identifier);
    m_stamps[size_t(EditStamp::Attachments)] = now;
    rebuildSlides();
    const bool textShown = content && showText(*content);
    loadTagAssignments(identifier);
    refreshTagsText();

    if (!textShown) {
        // The entry stays as it is on disk: its values are shown, its text is not, and nothing is
        // saved over it or in its name.
        showNoText();
        showUnreadableNotice(
            store()
                .contentProblem(identifier)
                .value_or(localizedString(QStringLiteral("NoteView"), QStringLiteral("unreadable-text.not-rich-text"),
                    QStringLiteral("Its text is in no format Larkway reads."))));
    }
}

void NoteViewController::showUnreadableNotice(const std::optional<QString> &reason)
{
    m_textUnreadable = reason.has_value();
    m_favoriteButton->setEnabled(!m_textUnreadable);
    m_addAttachmentsButton->setEnabled(!m_textUnreadable);
    m_contentTextView->setReadOnly(m_textUnreadable);
    if (!m_textUnreadable) {
        m_unreadableNotice->hide();
        m_contentTextView->show();
        return;
    }
    const QString table = QStringLiteral("NoteView");
    const QString headline = localizedString(
        table, QStringLiteral("unreadable-text.headline"), QStringLiteral("This entry's text cannot be read."));
    m_unreadableNotice->setText(headline + QStringLiteral("\n\n") + *reason + QStringLiteral("\n\n")
        + localizedString(table, QStringLiteral("unreadable-text.information"),
            QStringLiteral("The entry is kept as it is: nothing is saved over it. Put its file back from a backup "
                           "to read it again.")));
    m_unreadableNotice->setAccessibleName(headline);
    m_unreadableNotice->setAccessibleDescription(*reason);
    const bool hadFocus = m_contentTextView->hasFocus();
    m_contentTextView->hide();
    m_unreadableNotice->show();
    if (hadFocus)
        m_unreadableNotice->setFocus(Qt::OtherFocusReason);
}

void NoteViewController::clearRepresentedNoteWithForceForNewNote(bool force)
{
    if (!m_representedNoteIdentifier && !force)
        return;
    if (m_tagPopover)
        m_tagPopover->close();
    closePopover();
    ++m_generation;
    setDirty(false);
    stopAutosaveTimer();
    showUnreadableNotice(std::nullopt);
    showAttachmentNotice({});
    m_representedNoteIdentifier.reset();
    m_storedFolderIdentifier.clear();
    m_locationChosen = false;
    m_weatherKept = false;

    const QDateTime now = Clock::shared().now();
    m_dateCreated = now;
    m_dateEdited = now;
    m_dateAssigned = now;
    m_timeZoneIdentifier = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    refreshDateAssignedText();
    applyTitleRule();

    m_folderIdentifier = newNoteFolderIdentifier();
    m_stamps[size_t(EditStamp::Folder)] = now;
    m_favorite = false;
    m_stamps[size_t(EditStamp::Favorite)] = now;
    m_favoriteButton->setChecked(false);
    m_weather = weather().buildFieldForToday().value_or(QString());
    m_stamps[size_t(EditStamp::Weather)] = now;
    const QGeoCoordinate coordinate = location().currentCoordinate();
    m_latitude = coordinate.isValid() ? coordinate.latitude() : 0;
    m_longitude = coordinate.isValid() ? coordinate.longitude() : 0;
    m_stamps[size_t(EditStamp::Location)] = now;
    refreshInfoText();

    showNoText();

    m_paperclips.removeAll();
    m_sealedAttachmentData.clear();
    m_stamps[size_t(EditStamp::Attachments)] = now;
    rebuildSlides();
    m_tagAssignmentLog.removeAll();
    refreshTagsText();
}

void NoteViewController::encodeInsertedImages(int position, int added)
{
    const auto *document = qobject_cast<const TextDocument *>(m_contentTextView->document());
    if (!document)
        return;
    const int end = position + added;
    for (QTextBlock block = document->findBlock(position); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.position() >= end || fragment.position() + fragment.length() <= position
                || !fragment.charFormat().isImageFormat())
                continue;
            const QVariant resource
                = document->resource(QTextDocument::ImageResource, QUrl(fragment.charFormat().toImageFormat().name()));
            if (resource.typeId() != QMetaType::QImage)
                continue;
            const QImage image = resource.value<QImage>();
            const qint64 key = image.cacheKey();
            if (image.isNull() || m_encodingImages.contains(key) || document->encodedImages().contains(key))
                continue;
            m_encodingImages.insert(key);
            // The worker holds its own copy of the image and touches nothing else; the result comes
            // back through the application object, and is dropped when the editor is gone.
            QThreadPool::globalInstance()->start([editor = QPointer(this), image, key] {
                const QByteArray png = RichText::pngData(image);
                QMetaObject::invokeMethod(
                    qApp,
                    [editor, key, png] {
                        if (editor)
                            editor->imageEncoded(key, png);
                    },
                    Qt::QueuedConnection);
            });
        }
    }
}

void NoteViewController::imageEncoded(qint64 cacheKey, const QByteArray &png)
{
    m_encodingImages.remove(cacheKey);
    const auto *document = qobject_cast<const TextDocument *>(m_contentTextView->document());
    if (!document || png.isEmpty())
        return;
    QHash<qint64, QByteArray> kept = document->encodedImages();
    kept.insert(cacheKey, png);
    document->keepEncodedImages(std::move(kept));
}

bool NoteViewController::showText(const QByteArray &rtfdData)
{
    QTextDocument &document = *m_contentTextView->document();
    // The same bytes mean the same text: leaving it alone keeps the selection and the scroll position.
    if (m_shownTextData ? *m_shownTextData == rtfdData : RichText::rtfdData(document) == rtfdData) {
        m_shownTextData = rtfdData;
        return true;
    }
    m_settingText = true;
    const TextReadResult result = RichText::readRtfdData(rtfdData, &document);
    m_settingText = false;
    if (result != TextReadResult::Ok)
        return false;
    document.clearUndoRedoStacks();
    m_shownTextData = rtfdData;
    return true;
}

void NoteViewController::showNoText()
{
    QTextDocument &document = *m_contentTextView->document();
    m_settingText = true;
    document.clear();
    m_settingText = false;
    document.clearUndoRedoStacks();
    m_shownTextData.reset();
}

std::optional<QByteArray> NoteViewController::loadContentAndPaperclips(const QString &identifier)
{
    m_paperclips.removeAll();
    m_sealedAttachmentData.clear();
    struct Stored
    {
        QString identifier;
        Attachment attachment;
        std::shared_ptr<QFile> sealedFile;
    };
    QList<Stored> stored;
    QList<std::pair<QString, QString>> named;
    // The text first, then one thumbnail for each attachment.
    QList<QByteArray> sealed { store().sealedContentData(identifier).value_or(QByteArray()) };
    const RealmManager *realm = store().realmManager();
    const QDir attachments(realm ? realm->attachmentDirectoryPath() : QString());
    for (const QString &attachmentIdentifier : store().attachments(identifier)) {
        const std::optional<Attachment> attachment = store().attachment(attachmentIdentifier);
        if (!attachment)
            continue;
        named.append({ attachmentIdentifier, attachment->filename });
        if (!realm || !IdentifierPrefixes::isIdentifier(attachmentIdentifier, IdentifierPrefixes::attachment()))
            continue;
        // Only the thumbnail is read; the data file is kept open, so that its bytes can be read
        // when needed even after the stored entry was deleted or changed meanwhile.
        auto file = std::make_shared<QFile>(attachments.filePath(attachmentIdentifier));
        if (!file->open(QIODevice::ReadOnly))
            continue;
        // A data file without a container's shape never opens: it is left out, as it always was.
        const QByteArray head = file->peek(2);
        if (file->size() < EncryptedContainer::headerLength + EncryptedContainer::hmacLength || head.size() < 2
            || head.at(0) != EncryptedContainer::formatVersion || head.at(1) != EncryptedContainer::passwordOptions)
            continue;
        if (const std::optional<QByteArray> thumbnail = store().sealedAttachmentThumbnailData(attachmentIdentifier)) {
            stored.append({ attachmentIdentifier, *attachment, file });
            sealed.append(*thumbnail);
        }
    }
    const QList<std::optional<QByteArray>> opened = store().openSealedDataList(sealed);
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const std::optional<QByteArray> &thumbnail = opened.at(i + 1);
        if (!thumbnail)
            continue;
        const Stored &item = stored.at(i);
        m_sealedAttachmentData.insert(item.identifier, item.sealedFile);
        m_paperclips.add(Paperclip { item.identifier, item.attachment.filename, item.attachment.type, std::nullopt,
            thumbnail, PaperclipStatus::Existing });
    }
    checkAttachments(named);
    return opened.at(0);
}

void NoteViewController::checkAttachments(const QList<std::pair<QString, QString>> &attachments)
{
    const NoteManager::DetachedAttachmentCheck check = store().detachedAttachmentCheck();
    if (!check || attachments.isEmpty())
        return;
    // Every file is read whole to check it, which takes a while for large pictures: on a worker, given
    // up when another entry is shown meanwhile.
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_attachmentCheckCancelled = cancelled;
    const quint64 generation = m_generation;
    QThreadPool::globalInstance()->start([editor = QPointer(this), check, attachments, cancelled, generation] {
        QStringList problems;
        for (const auto &[identifier, filename] : attachments) {
            if (*cancelled)
                return;
            if (const std::optional<QString> problem = check(identifier))
                problems.append(filename + QStringLiteral(": ") + *problem);
        }
        QMetaObject::invokeMethod(
            qApp,
            [editor, generation, problems] {
                if (editor && editor->m_generation == generation)
                    editor->showAttachmentNotice(problems);
            },
            Qt::QueuedConnection);
    });
}

void NoteViewController::showAttachmentNotice(const QStringList &problems)
{
    if (problems.isEmpty()) {
        if (m_attachmentCheckCancelled)
            *m_attachmentCheckCancelled = true;
        m_attachmentCheckCancelled.reset();
        m_attachmentNotice->hide();
        m_attachmentNotice->clear();
        return;
    }
    const QString table = QStringLiteral("NoteView");
    const QString headline = localizedString(table, QStringLiteral("unreadable-attachments.headline"),
        QStringLiteral("Some pictures of this entry cannot be read."));
    m_attachmentNotice->setText(headline + QStringLiteral("\n") + problems.join(QLatin1Char('\n'))
        + QStringLiteral("\n")
        + localizedString(table, QStringLiteral("unreadable-attachments.information"),
            QStringLiteral("Saving the entry leaves their files as they are. Put them back from a backup to have the "
                           "pictures whole again.")));
    m_attachmentNotice->setAccessibleName(headline);
    m_attachmentNotice->setAccessibleDescription(problems.join(QLatin1Char('\n')));
    m_attachmentNotice->show();
}

std::optional<QByteArray> NoteViewController::paperclipData(const QString &identifier) const
{
    if (const Paperclip *paperclip = m_paperclips.paperclipWithIdentifier(identifier); paperclip && paperclip->data)
        return paperclip->data;
    const auto file = m_sealedAttachmentData.constFind(identifier);
    if (file == m_sealedAttachmentData.constEnd())
        return std::nullopt;
    QFile &sealed = **file;
    if (sealed.seek(0)) {
        const QByteArray bytes = sealed.readAll();
        if (sealed.error() == QFileDevice::NoError) {
            if (std::optional<QByteArray> data = store().openSealedData(bytes))
                return data;
        }
    }
    // The password changed since the load: the file, when it is still there, is sealed with the new one.
    return store().attachmentData(identifier);
}

void NoteViewController::loadTagAssignments(const QString &identifier)
{
    m_tagAssignmentLog.removeAll();
    for (const TagAssignment &assignment : store().tagAssignments(identifier)) {
        m_tagAssignmentLog.add(TagAssignmentEntry { assignment.identifier, assignment.tagIdentifier,
            assignment.noteIdentifier, TagAssignmentStatus::AlreadyAssigned });
    }
}

void NoteViewController::becomeNewNote()
{
    Paperclips paperclips;
    for (Paperclip paperclip : m_paperclips) {
        if (paperclip.status == PaperclipStatus::Deleted)
            continue;
        // A new entry stores its attachments afresh: it needs their bytes now. One whose data
        // does not open is left out, as a load leaves it out.
        if (!paperclip.data) {
            paperclip.data = paperclipData(paperclip.identifier);
            if (!paperclip.data)
                continue;
        }
        paperclip.identifier = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment());
        paperclip.status = PaperclipStatus::New;
        paperclips.add(paperclip);
    }
    m_paperclips = paperclips;
    m_sealedAttachmentData.clear();
    rebuildSlides();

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
}

// The display lines.

void NoteViewController::refreshDateAssignedText()
{
    const QString text = localDate(m_dateAssigned, DateFormatter::Style::Full);
    m_dateAssignedTextField->setText(text);
    m_dateAssignedTextField->setToolTip(text);
}

void NoteViewController::refreshTagsText()
{
    QStringList names;
    for (const TagAssignmentEntry &entry : m_tagAssignmentLog) {
        if (entry.status == TagAssignmentStatus::Unassigned)
            continue;
        if (const std::optional<Tag> tag = store().tag(entry.tagIdentifier))
            names.append(tag->name);
    }
    std::stable_sort(names.begin(), names.end(),
        [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    m_assignedTagsTextField->setText(names.join(tagSeparator));
}

void NoteViewController::refreshInfoText()
{
    QString weatherPart;
    if (!m_weather.isEmpty())
        weatherPart = WeatherWrapper::synopsisFromField(m_weather).value_or(QString());
    const QString placePart = geocoder().placeLineForLocation(QGeoCoordinate(m_latitude, m_longitude));
    QString text;
    if (!weatherPart.isEmpty() && !placePart.isEmpty())
        text = weatherPart + QStringLiteral("\u2014") + placePart;
    else
        text = weatherPart.isEmpty() ? placePart : weatherPart;
    m_infoTextField->setText(text);
}

// Edits.

void NoteViewController::edited(std::optional<EditStamp> stamp)
{
    // An entry whose text cannot be read is shown, never changed.
    if (m_textUnreadable)
        return;
    ++m_edits;
    if (stamp)
        m_stamps[size_t(*stamp)] = Clock::shared().now();
    setDirty(true);
    if (!isAutosavePending())
        armAutosaveTimer();
}

void NoteViewController::textDidChange()
{
    edited(EditStamp::Content);
}

void NoteViewController::favoriteAction()
{
    if (m_textUnreadable)
        return;
    m_favorite = m_favoriteButton->isChecked();
    edited(EditStamp::Favorite);
}

void NoteViewController::moveRepresentedNoteToFolderWithIdentifier(const QString &folderIdentifier, bool save)
{
    if (folderIdentifier == m_folderIdentifier || m_textUnreadable)
        return;
    m_folderIdentifier = folderIdentifier;
    edited(EditStamp::Folder);
    if (save)
        saveRepresentedNote();
}

void NoteViewController::tagAssignmentsChanged()
{
    edited(std::nullopt);
    refreshTagsText();
}

TagViewController *NoteViewController::showTags()
{
    if (m_textUnreadable)
        return nullptr;
    if (m_tagPopover)
        m_tagPopover->close();
    auto *popover = new Popover(this);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setObjectName(QStringLiteral("tagPopover"));
    auto *controller = new TagViewController(store());
    controller->setMode(TagViewControllerMode::AssignToNote);
    controller->setDelegate(this);
    if (m_representedNoteIdentifier)
        controller->setRepresentedNoteIdentifier(*m_representedNoteIdentifier);
    controller->setCurrentTagAssignmentLog(m_tagAssignmentLog);
    controller->loadViewIfNeeded();
    popover->setContentWidget(controller);
    m_tagPopover = popover;
    popover->showRelativeTo(m_assignedTagsTextField->rect(), m_assignedTagsTextField, Popover::Edge::Below);
    return controller;
}

Popover *NoteViewController::tagPopover() const
{
    return m_tagPopover;
}

void NoteViewController::changeLocation(double latitude, double longitude)
{
    if (m_textUnreadable)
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
    const qint64 now = Clock::shared().nowMSecs();
    const auto olderThan = [now](const QDateTime &date, qint64 seconds) {
        return qAbs(now - date.toMSecsSinceEpoch()) > seconds * 1000;
    };
    const bool quiet = std::all_of(m_stamps.begin(), m_stamps.end(),
        [&](const QDateTime &stamp) { return olderThan(stamp, AutosaveLimits::quietTime); });
    if (!quiet && !olderThan(m_lastSaveDate, AutosaveLimits::longestUnsaved)) {
        armAutosaveTimer();
        return;
    }
    const bool refused = !m_saving && !saveRepresentedNote();
    // A save the store refused is tried again: the edits must not wait for the next keystroke.
    if (m_dirty && !isAutosavePending())
        armAutosaveTimer();
    if (refused && m_dirty)
        reportFailedAutosave();
}

void NoteViewController::reportFailedAutosave()
{
    // Once until a save succeeds again; a damaged library has said already that nothing more is written.
    QWidget *window = hostWindow();
    if (m_autosaveFailureReported || !window || store().isDamaged())
        return;
    m_autosaveFailureReported = true;
    const QString table = QStringLiteral("NoteView");
    Alert alert;
    alert.setMessageText(localizedString(table, QStringLiteral("autosave-failed-alert.message"),
        QStringLiteral("Your changes to this entry could not be saved.")));
    alert.setInformativeText(localizedString(table, QStringLiteral("autosave-failed-alert.information"),
        QStringLiteral("The journal library did not take them; the disk may be full. They stay in the editor, and "
                       "Larkway tries again every 15 seconds.")));
    alert.beginSheetModal(window, {});
}

// Saving.

std::optional<Note> NoteViewController::saveRepresentedNote()
{
    // A save asked for while one runs (from the event loop that turns under its sheet) is left to
    // the next one.
    if (!m_dirty || m_textUnreadable || m_saving)
        return std::nullopt;
    const QDateTime now = Clock::shared().now();
    const quint64 generation = m_generation;
    const quint64 edits = m_edits;
    std::optional<Note> note;
    const auto save = [&] {
        note = m_representedNoteIdentifier ? updateNote(now) : addNote(now);
        return note.has_value();
    };
    qint64 newBytes = 0;
    for (const Paperclip &paperclip : m_paperclips) {
        if (paperclip.status == PaperclipStatus::New && paperclip.data)
            newBytes += paperclip.data->size();
    }
    m_saving = true;
    // Sealing and writing large pictures takes a while: it runs on a worker first, while the window
    // goes on drawing under a sheet that says why it takes no input.
    m_writesAttachmentsAhead = newBytes > StripConstants::longSaveBytes;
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
        m_autosaveFailureReported = false;
    }
    m_lastSaveDate = now;
    m_stamps.fill(now);
    if (!note)
        return std::nullopt;

    m_representedNoteIdentifier = note->identifier;
    m_storedFolderIdentifier = note->folderIdentifier;
    m_locationChosen = false;
    m_weatherKept = false;
    // Only what the save stored counts as stored: an attachment added meanwhile stays new.
    for (const Paperclip &saved : *note->conveniencePaperclips) {
        Paperclip *paperclip = m_paperclips.paperclipWithIdentifier(saved.identifier);
        if (saved.status == PaperclipStatus::Deleted)
            m_paperclips.removePaperclip(saved.identifier);
        else if (saved.status == PaperclipStatus::New && paperclip && paperclip->status == PaperclipStatus::New)
            paperclip->status = PaperclipStatus::Existing;
    }
    rebuildSlides();
    m_tagAssignmentLog.markNewlyAssignedAsAlreadyAssigned();
    m_tagAssignmentLog.removeUnassigned();
    refreshTagsText();
    return note;
}

Note NoteViewController::makeNote(const QString &identifier, const ContentParts &parts) const
{
    return Note::initWithIdentifier(identifier, m_folderIdentifier, parts.summary, parts.searchable, m_dateCreated,
        m_dateEdited, m_dateAssigned, m_timeZoneIdentifier, m_favorite, m_weather, m_latitude, m_longitude,
        parts.contentData, m_paperclips, m_tagAssignmentLog);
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
        m_stamps[size_t(EditStamp::Location)] = now;
        refreshInfoText();
    }
    if (!m_weatherKept) {
        if (const std::optional<QString> field = weather().buildFieldForToday()) {
            m_weather = *field;
            m_stamps[size_t(EditStamp::Weather)] = now;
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
    m_shownTextData = parts->contentData;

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
        m_shownTextData = parts->contentData;
    return note;
}

bool NoteViewController::executeSaveRequest(SaveRequest &request, const Note &note)
{
    if (m_writesAttachmentsAhead) {
        std::shared_ptr<PreparedSideFiles> prepared = writeAttachmentsAhead(*note.conveniencePaperclips);
        if (!prepared)
            return false;
        request.setPreparedSideFiles(std::move(prepared));
    }
    return store().executeSaveRequest(request);
}

std::shared_ptr<PreparedSideFiles> NoteViewController::writeAttachmentsAhead(const Paperclips &paperclips)
{
    const NoteManager::DetachedAttachmentPreparation prepare = store().detachedAttachmentPreparation();
    if (!prepare)
        return nullptr;
    int files = 0;
    for (const Paperclip &paperclip : paperclips) {
        if (paperclip.status == PaperclipStatus::New && paperclip.data && paperclip.thumbnailData)
            files += 2;
    }
    // A child of the sheet's progress, which is current while the save runs.
    Progress progress(files);
    const QPointer<Progress> shownProgress(&progress);
    QEventLoop loop;
    const QPointer<QEventLoop> waiting(&loop);
    auto promise = std::make_shared<std::promise<std::shared_ptr<PreparedSideFiles>>>();
    std::future<std::shared_ptr<PreparedSideFiles>> prepared = promise->get_future();
    QThreadPool::globalInstance()->start([prepare, paperclips, promise, shownProgress, waiting] {
        std::shared_ptr<PreparedSideFiles> files = prepare(paperclips, [shownProgress](int done, int) {
            QMetaObject::invokeMethod(
                qApp,
                [shownProgress, done] {
                    if (shownProgress)
                        shownProgress->setCompletedUnitCount(done);
                },
                Qt::QueuedConnection);
        });
        // Posted before the files are handed over: until then the caller waits, with the loop and the
        // progress still there.
        QMetaObject::invokeMethod(
            qApp,
            [waiting] {
                if (waiting)
                    waiting->quit();
            },
            Qt::QueuedConnection);
        promise->set_value(std::move(files));
    });
    loop.exec();
    // The loop also ends when the program quits: then the files are awaited here.
    return prepared.get();
}

bool NoteViewController::saveRepresentedNoteBeforeClosing()
{
    // The window stays while its save runs; it can close once the save is over.
    if (m_saving)
        return false;
    saveRepresentedNote();
    if (!m_dirty)
        return true;
    const QString table = QStringLiteral("NoteView");
    Alert alert;
    alert.setMessageText(localizedString(table, QStringLiteral("entry-not-saved-alert.question"),
        QStringLiteral("Your changes to this entry could not be saved.")));
    alert.setInformativeText(localizedString(table, QStringLiteral("entry-not-saved-alert.information"),
        QStringLiteral("The journal could not store the entry. If you close the window, your changes are lost.")));
    alert.addButton(
        localizedString(table, QStringLiteral("entry-not-saved-alert.button.close"), QStringLiteral("Close Anyway")));
    alert.addButton(localizedString(
        QStringLiteral("Application"), QStringLiteral("generic.button.cancel"), QStringLiteral("Cancel")));
    return alert.runModal() == Alert::FirstButton;
}

// Store and geocoder notifications.

bool NoteViewController::namesRepresentedNote(const Notification &notification) const
{
    if (!m_representedNoteIdentifier)
        return false;
    const std::optional<QStringList> identifiers
        = noteIdentifiers(notification.userInfo.value(NoteManagerUserInfoKeys::noteIdentifiers()));
    return identifiers && identifiers->contains(*m_representedNoteIdentifier);
}

void NoteViewController::notesUpdated(const Notification &notification)
{
    if (!namesRepresentedNote(notification))
        return;
    if (!m_dirty) {
        specifyRepresentedNoteIdentifier(*m_representedNoteIdentifier);
        return;
    }
    // The unsaved edits stay; only a move made elsewhere since the entry was loaded or saved is
    // taken over, as it is newer than any journal change held here.
    const std::optional<Note> stored = store().note(*m_representedNoteIdentifier);
    if (stored && stored->folderIdentifier != m_storedFolderIdentifier) {
        m_storedFolderIdentifier = stored->folderIdentifier;
        m_folderIdentifier = stored->folderIdentifier;
    }
}

void NoteViewController::notesDeleted(const Notification &notification)
{
    if (!namesRepresentedNote(notification))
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

void NoteViewController::tagDeleted(const Notification &notification)
{
    const QVariant value = notification.userInfo.value(NoteManagerUserInfoKeys::tagIdentifier());
    if (value.typeId() != QMetaType::QString)
        return;
    const QString tagIdentifier = value.toString();
    for (qint64 i = 0; i < m_tagAssignmentLog.count(); ++i) {
        if (m_tagAssignmentLog.entry(i)->tagIdentifier == tagIdentifier) {
            m_tagAssignmentLog.removeEntry(i);
            refreshTagsText();
            return;
        }
    }
}

void NoteViewController::placemarkFound(const Notification &notification)
{
    if (m_latitude == 0 || m_longitude == 0)
        return;
    const QVariant placemark = notification.userInfo.value(GeocoderGuruUserInfoKeys::Placemark);
    const QVariant location = notification.userInfo.value(GeocoderGuruUserInfoKeys::Location);
    if (placemark.typeId() != qMetaTypeId<Placemark>() || location.typeId() != qMetaTypeId<QGeoCoordinate>())
        return;
    const QGeoCoordinate found = location.value<QGeoCoordinate>();
    if (found.distanceTo(QGeoCoordinate(m_latitude, m_longitude)) < GeocoderGuruConstants::matchDistance)
        refreshInfoText();
}

// Entry commands.

namespace {

QString viewerText(const char *key, const char *defaultText)
{
    return localizedString(QStringLiteral("Viewer"), QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

bool showsDeletionConfirmation()
{
    const UserDefaults &defaults = UserDefaults::standard();
    return !defaults.contains(UserDefaultsKeys::ShowNoteDeletionConfirmation)
        || defaults.boolValue(UserDefaultsKeys::ShowNoteDeletionConfirmation);
}

}

void NoteViewController::closePopover()
{
    if (m_popover)
        m_popover->close();
    m_popover = nullptr;
}

void NoteViewController::moveToFolderWithIdentifier(const QString &folderIdentifier)
{
    moveRepresentedNoteToFolderWithIdentifier(folderIdentifier, false);
}

void NoteViewController::copyToFolderWithIdentifier(const QString &folderIdentifier)
{
    if (folderIdentifier == m_folderIdentifier)
        return;
    // The store copies the stored entry: it must hold the latest edits first.
    saveRepresentedNote();
    if (m_dirty) {
        showCopyFailedAlert(folderIdentifier);
        return;
    }
    if (!m_representedNoteIdentifier)
        return;
    SaveRequest request;
    request.copyNotes({ *m_representedNoteIdentifier }, folderIdentifier);
    if (!store().executeSaveRequest(request))
        showCopyFailedAlert(folderIdentifier);
}

void NoteViewController::showCopyFailedAlert(const QString &folderIdentifier)
{
    const std::optional<Folder> folder = store().folder(folderIdentifier);
    Alert alert;
    alert.setMessageText(StringExtensions::fillFormat(
        viewerText("copying-entries-failed-alert.message", "The entries could not be copied to '%@'."),
        folder ? folder->name : QString()));
    alert.setInformativeText(viewerText("entries-job-failed-alert.information",
        "The journal library did not take the change. Nothing was changed; try again in a moment."));
    if (QWidget *window = hostWindow())
        alert.beginSheetModal(window, {});
    else
        alert.runModal();
}

void NoteViewController::deleteAction()
{
    closePopover();
    QWidget *window = hostWindow();
    if (!window)
        return;
    const bool discard = m_dirty;
    if (!discard && !showsDeletionConfirmation()) {
        deleteRepresentedNote(false);
        return;
    }
    Alert alert;
    if (discard) {
        alert.setMessageText(viewerText("delete-dirty-entry-sheet.question",
            "Discard the changes you've made to this entry and then delete it?"));
        alert.setInformativeText(viewerText("delete-dirty-entry-sheet.information",
            "Your changes will be lost and the entry will be moved to the Trash. The entry can be dragged out of "
            "the Trash if you change your mind."));
        alert.addButton(viewerText("delete-dirty-entry-sheet.button.discard-and-delete", "Discard & Delete"));
    } else {
        alert.setMessageText(viewerText("delete-entry-sheet.question", "Delete this entry?"));
        alert.setInformativeText(viewerText("delete-entry-sheet.information",
            "The entry will be moved to the Trash. The entry can be dragged out of the Trash if you change your "
            "mind."));
        alert.addButton(viewerText("delete-entry-sheet.button.delete", "Delete"));
        alert.setShowsSuppressionButton(true);
        alert.setSuppressionDefaultsKey(UserDefaultsKeys::ShowNoteDeletionConfirmation);
    }
    alert.addButton(localizedString(
        QStringLiteral("Application"), QStringLiteral("generic.button.cancel"), QStringLiteral("Cancel")));
    alert.beginSheetModal(window, [self = QPointer(this), discard](int response) {
        if (self && response == Alert::FirstButton)
            self->deleteRepresentedNote(discard);
    });
}

void NoteViewController::deleteRepresentedNote(bool discard)
{
    const std::optional<QString> trash = store().trashFolderIdentifier();
    if (!trash)
        return;
    // The unsaved edits are thrown away, never stored in the Trash.
    if (discard && m_representedNoteIdentifier)
        specifyRepresentedNoteIdentifier(*m_representedNoteIdentifier);
    if (!m_representedNoteIdentifier) {
        // Nothing stored to trash: the entry just goes away.
        clearRepresentedNoteWithForceForNewNote(true);
    } else if (m_folderIdentifier != *trash && !moveRepresentedNoteToTrash(*trash)) {
        // The entry stays where it is, and the window with it.
        showMoveToTrashFailedAlert(*trash);
        return;
    }
    if (m_delegate)
        m_delegate->noteViewControllerDidDeleteNote(this);
}

bool NoteViewController::moveRepresentedNoteToTrash(const QString &trashIdentifier)
{
    if (m_textUnreadable) {
        // Only its record moves: its files are left exactly as they are.
        SaveRequest request;
        request.moveNotes({ *m_representedNoteIdentifier }, trashIdentifier);
        return store().executeSaveRequest(request);
    }
    const QString folderIdentifier = m_folderIdentifier;
    const bool wasDirty = m_dirty;
    moveRepresentedNoteToFolderWithIdentifier(trashIdentifier, true);
    if (!m_dirty)
        return true;
    // Refused: the move is taken back, so that no later save puts the entry in the Trash unasked.
    m_folderIdentifier = folderIdentifier;
    if (!wasDirty) {
        setDirty(false);
        stopAutosaveTimer();
    }
    return false;
}

void NoteViewController::showMoveToTrashFailedAlert(const QString &trashIdentifier)
{
    const std::optional<Folder> trash = store().folder(trashIdentifier);
    Alert alert;
    alert.setMessageText(StringExtensions::fillFormat(
        viewerText("moving-entries-failed-alert.message", "The entries could not be moved to '%@'."),
        trash ? trash->name : QString()));
    alert.setInformativeText(viewerText("entries-job-failed-alert.information",
        "The journal library did not take the change. Nothing was changed; try again in a moment."));
    if (QWidget *window = hostWindow())
        alert.beginSheetModal(window, {});
    else
        alert.runModal();
}

void NoteViewController::noteInfoAction()
{
    closePopover();
    auto *info = new InfoViewController;
    info->setDelegate(this);
    info->setCurrentFolderIdentifier(m_folderIdentifier);
    info->setDateCreated(m_dateCreated);
    info->setDateEdited(m_dateEdited);
    info->setDateAssigned(m_dateAssigned);
    const std::unique_ptr<FolderMenuBuilder> builder
        = m_services.host ? m_services.host->makeFolderMenuBuilder(store()) : nullptr;
    info->viewDidLoad(builder.get());
    // An entry that cannot be read takes no edit; it can still go to the Trash.
    info->folderButton()->setEnabled(!m_textUnreadable);
    info->dateAssignedPicker()->setEnabled(!m_textUnreadable);

    auto *popover = new Popover(this);
    popover->setContentWidget(info);
    connect(popover, &Popover::didClose, popover, &QObject::deleteLater);
    m_popover = popover;
    popover->showRelativeTo(m_dateAssignedTextField->rect(), m_dateAssignedTextField, Popover::Edge::Below);
}

void NoteViewController::locationAction()
{
    closePopover();
    auto *picker = new LocationViewController;
    picker->setDelegate(this);
    picker->setAssignedLatitude(m_latitude);
    picker->setAssignedLongitude(m_longitude);

    auto *popover = new Popover(this);
    popover->setContentWidget(picker);
    connect(popover, &Popover::didClose, popover, &QObject::deleteLater);
    m_popover = popover;
    popover->showRelativeTo(m_infoTextField->rect(), m_infoTextField, Popover::Edge::Below);
}

void NoteViewController::locationViewControllerChangedToLocation(
    LocationViewController *picker, const QGeoCoordinate &location)
{
    Q_UNUSED(picker);
    changeLocation(location.latitude(), location.longitude());
}

bool NoteViewController::validateMenuItem(const QAction *item) const
{
    if (item->objectName() != QLatin1String("noteInfoAction"))
        return false;
    return !m_services.host || !m_services.host->privacyShieldsShowing();
}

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
    if (m_textUnreadable || startOfDay(date) == startOfDay(m_dateAssigned))
        return;
    m_dateAssigned = date;
    edited(std::nullopt);
    applyTitleRule();
    refreshDateAssignedText();
}

// The attachment strip.

QImage NoteViewController::stripImage(const QByteArray &thumbnailData) const
{
    // Decoded no larger than the strip draws it: a smaller decode is faster, and painting then
    // scales no further.
    QBuffer buffer;
    buffer.setData(thumbnailData);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize bound = QSize(StripConstants::itemSize, StripConstants::itemSize) * m_collectionView->devicePixelRatioF();
    if (const QSize size = reader.size(); size.isValid() && (size.width() > bound.width() || size.height() > bound.height()))
        reader.setScaledSize(size.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return reader.read();
}

void NoteViewController::rebuildSlides()
{
    for (qsizetype i = m_slides.size() - 1; i >= 0; --i) {
        const Paperclip *paperclip = m_paperclips.paperclipWithIdentifier(m_slides.at(i).attachmentIdentifier);
        if (!paperclip || paperclip->status == PaperclipStatus::Deleted)
            m_slides.removeAt(i);
    }
    for (const Paperclip &paperclip : m_paperclips) {
        if (paperclip.status == PaperclipStatus::Deleted || !paperclip.thumbnailData)
            continue;
        const bool shown = std::any_of(m_slides.cbegin(), m_slides.cend(),
            [&](const Slide &slide) { return slide.attachmentIdentifier == paperclip.identifier; });
        if (shown)
            continue;
        m_slides.append(Slide { paperclip.identifier, stripImage(*paperclip.thumbnailData), paperclip.filename });
    }
    m_collectionView->reloadData(m_slides);
    updateSlideStripLayout();
}

void NoteViewController::updateSlideStripLayout()
{
    const bool open = m_stripHeight > StripConstants::openThreshold;
    if (m_slides.isEmpty() && open) {
        m_collectionView->setItemSize(QSize(0, 0));
        m_stripHeight -= StripConstants::heightStep;
    } else if (!m_slides.isEmpty() && !open) {
        m_collectionView->setItemSize(QSize(StripConstants::itemSize, StripConstants::itemSize));
        m_stripHeight += StripConstants::heightStep;
    } else {
        return;
    }
    m_collectionView->setFixedHeight(m_stripHeight);
}

void NoteViewController::addAttachmentsAction()
{
    if (m_textUnreadable)
        return;
    const QString table = QStringLiteral("NoteView");
    QFileDialog panel(hostWindow(),
        localizedString(table, QStringLiteral("add-attachments-panel.title"), QStringLiteral("Add Attachments")));
    panel.setFileMode(QFileDialog::ExistingFiles);
    panel.setDirectory(OpenPanel::startingDirectory(QStandardPaths::PicturesLocation));
    panel.setLabelText(QFileDialog::Accept,
        localizedString(table, QStringLiteral("add-attachments-panel.button.choose"), QStringLiteral("Choose")));
    panel.setLabelText(QFileDialog::LookIn,
        localizedString(table, QStringLiteral("add-attachments-panel.message"),
            QStringLiteral("Select one or more photo files to attach.")));
    // A filter for browsing only: what is taken is decided by the files' bytes.
    panel.setNameFilter(
        localizedString(table, QStringLiteral("add-attachments-panel.filter"), QStringLiteral("Pictures"))
        + QStringLiteral(" (*.png *.jpg *.jpeg *.gif *.bmp *.tif *.tiff *.webp *.PNG *.JPG *.JPEG *.GIF *.BMP *.TIF "
                         "*.TIFF *.WEBP)"));
    if (panel.exec() != QDialog::Accepted)
        return;
    addAttachmentFiles(panel.selectedFiles());
}

void NoteViewController::addAttachmentFiles(const QStringList &paths)
{
    struct Job
    {
        std::atomic_bool cancelled { false };
    };
    auto job = std::make_shared<Job>();
    QPointer<QProgressDialog> sheet;
    if (QWidget *window = hostWindow()) {
        sheet = new QProgressDialog(localizedString(QStringLiteral("NoteView"),
                                        QStringLiteral("add-attachments-progress-sheet.title"),
                                        QStringLiteral("Reading the pictures\u2026")),
            localizedString(QStringLiteral("Application"), QStringLiteral("generic.button.cancel"),
                QStringLiteral("Cancel")),
            0, int(paths.size()), window);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->setAutoClose(false);
        sheet->setAutoReset(false);
        sheet->setMinimumDuration(400);
        sheet->setValue(0);
        connect(sheet, &QProgressDialog::canceled, sheet, [job] { job->cancelled = true; });
    }
    const quint64 generation = m_generation;
    QThreadPool::globalInstance()->start([editor = QPointer(this), paths, job, sheet, generation] {
        AttachmentReader::Result result = AttachmentReader::readFiles(paths, job->cancelled, [sheet](int done) {
            QMetaObject::invokeMethod(
                qApp,
                [sheet, done] {
                    if (sheet)
                        sheet->setValue(done);
                },
                Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(
            qApp,
            [editor, sheet, generation, result = std::move(result)] {
                if (sheet)
                    sheet->deleteLater();
                if (!editor)
                    return;
                if (generation == editor->m_generation)
                    editor->attachmentFilesRead(result);
                Q_EMIT editor->attachmentsRead();
            },
            Qt::QueuedConnection);
    });
}

void NoteViewController::attachmentFilesRead(const AttachmentReader::Result &result)
{
    if (result.cancelled || m_textUnreadable)
        return;
    for (const AttachmentReader::File &file : result.files) {
        m_paperclips.add(Paperclip { IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment()), file.filename,
            file.type, file.data, file.thumbnailData, PaperclipStatus::New });
        setDirty(true);
    }
    rebuildSlides();
    if (m_dirty)
        edited(EditStamp::Attachments);
    if (result.skipped.isEmpty())
        return;
    const QString table = QStringLiteral("NoteView");
    Alert alert;
    alert.setMessageText(localizedString(table, QStringLiteral("attachments-skipped-alert.message"),
        QStringLiteral("Some files could not be attached.")));
    alert.setInformativeText(localizedString(table, QStringLiteral("attachments-skipped-alert.information"),
                                 QStringLiteral("Only pictures (PNG, JPEG, GIF, BMP, TIFF, WebP) of up to 512 MB "
                                                "can be attached. These files were left out:"))
        + QStringLiteral("\n\n") + result.skipped.join(QLatin1Char('\n')));
    if (QWidget *window = hostWindow())
        alert.beginSheetModal(window, {});
    else
        alert.runModal();
}

void NoteViewController::deleteAttachmentsAction()
{
    if (m_textUnreadable)
        return;
    for (const int row : m_collectionView->selectedItems()) {
        if (row < 0 || row >= m_slides.size())
            continue;
        if (Paperclip *paperclip = m_paperclips.paperclipWithIdentifier(m_slides.at(row).attachmentIdentifier))
            paperclip->status = PaperclipStatus::Deleted;
    }
    rebuildSlides();
    edited(EditStamp::Attachments);
}

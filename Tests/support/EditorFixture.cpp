// SPDX-License-Identifier: MIT
#include "support/EditorFixture.h"

#include "platform/Clock.h"
#include "platform/text/RichText.h"
#include "platform/text/TextDocument.h"
#include "shared/EntryText.h"
#include "store/EncryptedContainer.h"
#include "store/EntryReads.h"
#include "store/IdentifierPrefixes.h"
#include "store/JournalReads.h"
#include "store/RealmManager.h"
#include "store/SaveRequest.h"
#include "store/SaveTransaction.h"
#include "store/Settings.h"
#include "store/Tag.h"
#include "weather/Main.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace TestSupport {

namespace {

// A data-access object whose read of every tag fails while its flag is up, as do the reads named in
// its set.
class FixtureRealmManager : public ReadFailingRealmManager
{
public:
    FixtureRealmManager(std::shared_ptr<bool> failTags, Reads failing, const SecureBytes &key,
        const QString &storePath, const QString &contentDirectoryPath, const QString &attachmentDirectoryPath)
        : ReadFailingRealmManager(std::move(failing), key, storePath, contentDirectoryPath, attachmentDirectoryPath)
        , m_failTags(std::move(failTags))
    { }
protected:
    bool fails(const QueryDescription &query, ObjectDatabase::ReadKind kind) const override
    {
        // A read fails when the tag flag is up and the query covers all tags, or when the base
        // class's set names the read.
        return (*m_failTags && readsOf(query, kind).contains(Read::AllTags))
            || ReadFailingRealmManager::fails(query, kind);
    }

private:
    // Shared with the store that made this object, so raising the flag later takes effect at the
    // next read.
    std::shared_ptr<bool> m_failTags;
};

}

bool RefusingNoteManager::executeSaveRequest(SaveRequest &request)
{
    ++attemptedSaves;
    if (refuseSaves)
        return false;
    // The condition re-tests refuseEntrySaves on each pass, so with it down no transaction is
    // looked at. With it up, one add or update anywhere refuses the whole request.
    for (qint64 i = 0; refuseEntrySaves && i < request.transactionCount(); ++i) {
        const SaveTransactionType type = request.transaction(i).type;
        if (type == SaveTransactionType::AddNote || type == SaveTransactionType::UpdateNote)
            return false;
    }
    return NoteManager::executeSaveRequest(request);
}

std::unique_ptr<RealmManager> RefusingNoteManager::makeRealmManager(const SecureBytes &key, const QString &storePath,
    const QString &contentDirectoryPath, const QString &attachmentDirectoryPath)
{
    // The new data-access object gets the store's own flag and read set, so a test may change
    // either after the library is opened.
    return std::make_unique<FixtureRealmManager>(
        failTagReads, failingReads, key, storePath, contentDirectoryPath, attachmentDirectoryPath);
}

void GivenLocationSource::fix(double latitude, double longitude)
{
    Q_EMIT locationsUpdated({ QGeoPositionInfo(QGeoCoordinate(latitude, longitude), Clock::shared().now()) });
}

void ScriptedGeocodingProvider::reverseGeocode(const QGeoCoordinate &location, Completion completion)
{
    m_asked.append(location);
    m_pending.append({ location, std::move(completion) });
}

void ScriptedGeocodingProvider::answerAll(const QVariantMap &addressDictionary)
{
    // The waiting list is taken and emptied before any completion runs. A completion that asks
    // again joins the fresh list and is not answered in this pass.
    const auto pending = std::exchange(m_pending, {});
    for (const auto &[location, completion] : pending) {
        Placemark placemark;
        placemark.location = location;
        placemark.addressDictionary = addressDictionary;
        // Each completion gets one placemark at its own asked location, all with the same
        // dictionary, and no error.
        completion({ placemark }, std::nullopt);
    }
}

void ScriptedGeocodingProvider::failAll(const QString &error)
{
    const auto pending = std::exchange(m_pending, {});
    for (const auto &[location, completion] : pending)
        completion({}, error);
}

QByteArray pngImage(int width, int height, Qt::GlobalColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return RichText::pngData(image);
}

EditorWorld::EditorWorld()
{
    auto source = std::make_unique<GivenLocationSource>();
    // The raw pointer is taken before the unique pointer moves into the services, so the test can
    // still feed fixes through it.
    locationSource = source.get();
    // No fixed point: the weather asks for nothing.
    buildServices({ QStringLiteral("editor-test"), std::move(source), &geocodingProvider,
                    QUrl(QStringLiteral("https://weather.invalid/forecast/")), std::nullopt });
    startWeather();
    // An already connected store counts as ready. Otherwise an existing bundle is opened or a
    // missing one created, and a failure leaves isReady false.
    m_ready = store.isConnected()
        || (store.databaseBundleExists() ? store.openDatabase(QStringLiteral("editor test"))
                                         : store.createDatabase(QStringLiteral("editor test")));
}

EditorWorld::~EditorWorld()
{
    // The body runs while the geocodingProvider member, whose address buildServices was given,
    // still exists. Members are destroyed only after it.
    releaseServices(); // before the geocoding provider goes
}

NoteViewController::Services EditorWorld::services()
{
    NoteViewController::Services services;
    services.store = &store;
    services.location = location.get();
    services.weather = weatherWrapper.get();
    services.geocoder = geocoder.get();
    return services;
}

void EditorWorld::setTodaysWeather(const QString &icon, const QString &summary)
{
    // Local midnight of today by the shared clock, which a frozen clock keeps fixed. This is the
    // time stamp of the single daily forecast item built below.
    const QDateTime midnight = Clock::shared().now().toLocalTime().date().startOfDay();
    weather->setMain(
        Main::modelObjectWithDictionary(QJsonObject { { "offset", 1 }, { "flags", QJsonObject { { "units", "si" } } },
            { "daily",
                QJsonObject { { "data",
                    QJsonArray { QJsonObject { { "time", midnight.toSecsSinceEpoch() }, { "icon", icon },
                        { "summary", summary }, { "temperatureMax", 21.6 }, { "temperatureMin", 12.4 },
                        { "precipProbability", 0.25 } } } } } } }));
}

void EditorWorld::clearWeather()
{
    weather->setMain(std::nullopt);
}

QString EditorWorld::addEntry(
    const QString &folderIdentifier, const QString &text, int images, const QStringList &tagIdentifiers)
{
    // The text goes in first and each image is appended after it, so the entry reads as the text
    // followed by the images in order.
    TextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(text);
    Paperclips paperclips;
    for (int i = 0; i < images; ++i) {
        const QString name = QStringLiteral("image%1.png").arg(i);
        // The document shows a small blue image under the name. The paperclip under the same name
        // carries two green images, one of 400 by 300 and one of 40 by 30.
        document.addResource(QTextDocument::ImageResource, QUrl(name), QImage::fromData(pngImage(40, 30, Qt::blue)));
        QTextImageFormat image;
        image.setName(name);
        cursor.insertImage(image);
        paperclips.add(Paperclip { IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment()), name,
            QStringLiteral("public.png"), pngImage(400, 300, Qt::green), pngImage(40, 30, Qt::green),
            PaperclipStatus::New });
    }
    // A conversion failure saves nothing and returns an empty identifier.
    const std::optional<ContentParts> parts = attributedContentParts(document);
    if (!parts)
        return {};
    const QString identifier = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::note());
    // One assignment per tag identifier, each with a new identifier of its own, all pointing at
    // the new entry.
    TagAssignmentLog log;
    for (const QString &tag : tagIdentifiers)
        log.add(TagAssignmentEntry { IdentifierPrefixes::newIdentifier(IdentifierPrefixes::tagAssignment()), tag,
            identifier, TagAssignmentStatus::NewlyAssigned });
    const QDateTime now = Clock::shared().now();
    const Note note = Note::initWithIdentifier(identifier, folderIdentifier, parts->summary, parts->searchable, now,
        now, now, QStringLiteral("Europe/Berlin"), false, QString(), 0, 0, parts->contentData, paperclips, log);
    SaveRequest request;
    request.addNote(note);
    // Both refusal flags are lowered for this save, so a test that has set them still gets its
    // entry stored. They are restored whatever the result.
    const bool refused = std::exchange(store.refuseSaves, false);
    const bool entriesRefused = std::exchange(store.refuseEntrySaves, false);
    const bool ok = store.executeSaveRequest(request);
    store.refuseSaves = refused;
    store.refuseEntrySaves = entriesRefused;
    return ok ? identifier : QString();
}

QString EditorWorld::addTag(const QString &name)
{
    const Tag tag = Tag::initWithNewIdentifier(name);
    SaveRequest request;
    request.addTag(tag);
    // Unlike addEntry, this save is subject to the refusal flags, so a refusing store gives an
    // empty identifier.
    return store.executeSaveRequest(request) ? tag.identifier : QString();
}

QString EditorWorld::contentFilePath(const QString &noteIdentifier) const
{
    const RealmManager *realm = store.realmManager();
    const std::optional<RealmContent> content = realm ? realm->records().realmContent(noteIdentifier) : std::nullopt;
    // The path joins the content directory with the content record's identifier, not the entry's.
    // With no data-access object or no record, it is empty.
    return content ? realm->contentDirectoryPath() + '/' + content->identifier : QString();
}

bool EditorWorld::spoilTextFile(const QString &noteIdentifier, const QString &fault, qsizetype garbageBytes) const
{
    const QString path = contentFilePath(noteIdentifier);
    QFile file(path);
    if (fault == QLatin1String("flip")) {
        char byte = 0;
        // Reads the byte at offset 60 and writes it back with its lowest bit inverted. A file too
        // short for that returns false.
        return file.open(QIODevice::ReadWrite) && file.seek(60) && file.getChar(&byte) && file.seek(60)
            && file.putChar(char(byte ^ 1));
    }
    if (fault == QLatin1String("missing"))
        return QFile::remove(path);
    if (fault == QLatin1String("unreadable"))
        return QFile::remove(path) && QDir().mkdir(path);
    // Any other fault seals bytes that are not rich text with the library's blob password, so the
    // file unseals but does not parse. leftJustified pads with spaces to garbageBytes and never
    // truncates, so a count below the phrase's length gives the bare phrase. With no password
    // stored, nothing is written and the call returns false.
    const std::optional<QString> password = store.journals().setting(Settings::blobPassword());
    const std::optional<QByteArray> sealed = password
        ? EncryptedContainer::seal(QByteArray("not rich text").leftJustified(garbageBytes, ' '), *password)
        : std::nullopt;
    return sealed && file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(*sealed) == sealed->size();
}

std::optional<QString> EditorWorld::storedText(const QString &noteIdentifier) const
{
    const std::optional<QByteArray> data = store.entries().contentData(noteIdentifier);
    TextDocument document;
    // No data, or any read result other than Ok, gives none.
    if (!data || RichText::readRtfdData(*data, &document) != TextReadResult::Ok)
        return std::nullopt;
    return RichText::plainText(document);
}

// The editor's parent is the window, so destroying the window deletes it.
EditorInWindow::EditorInWindow(const NoteViewController::Services &services, const QSize &size)
    : editor(new NoteViewController(services, &window))
{
    (new QVBoxLayout(&window))->addWidget(editor);
    window.resize(size);
}

bool turnEventLoopUntil(const std::function<bool()> &done, int bound)
{
    // The deadline decides the outcome. The single-shot timer only makes WaitForMoreEvents return
    // by the bound when no other event comes.
    const QDeadlineTimer deadline(bound);
    // Wakes the loop at the bound when no event comes.
    QTimer alarm;
    alarm.setSingleShot(true);
    alarm.start(bound);
    // done() is asked before the first wait, so a condition already true returns true without
    // turning the loop.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool waitForAttachments(const NoteViewController &editor)
{
    const bool done = turnEventLoopUntil([&editor] {
        // The check waits until the entry has stayed shown a moment: a frozen clock is moved past it.
        if (!editor.isFillingAttachmentStrip() && editor.isCheckingAttachments() && Clock::shared().isFrozen())
            Clock::shared().advance(NoteViewController::StripConstants::checkDelay);
        // The frozen clock is moved on by checkDelay only while the strip is filled and the check
        // still waits, so the check can start. A running clock is left alone.
        return !editor.isFillingAttachmentStrip() && !editor.isCheckingAttachments();
    });
    if (!done)
        qWarning("The editor's workers were not done after %d ms: filling the strip %d, checking the files %d",
            WorkerPatience, int(editor.isFillingAttachmentStrip()), int(editor.isCheckingAttachments()));
    return done;
}
}

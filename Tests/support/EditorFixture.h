// SPDX-License-Identifier: MIT
#pragma once

#include "editor/NoteViewController.h"
#include "store/NoteManager.h"
#include "support/PlaceAndWeatherServices.h"
#include "support/ReadFailingRealmManager.h"

#include <functional>
#include <memory>

namespace TestSupport {

// A store facade whose saves can be refused, as when the disk is full, and whose read of every tag,
// or the reads in failingReads, can be made to fail.
class RefusingNoteManager : public NoteManager
{
public:
    bool refuseSaves = false;
    // Only the saves that add or update an entry, whose text files need room, are refused.
    bool refuseEntrySaves = false;
    int attemptedSaves = 0;
    std::shared_ptr<bool> failTagReads = std::make_shared<bool>(false);
    ReadFailingRealmManager::Reads failingReads = std::make_shared<QSet<ReadFailingRealmManager::Read>>();
    bool executeSaveRequest(SaveRequest &request) override;

protected:
    std::unique_ptr<RealmManager> makeRealmManager(const SecureBytes &key, const QString &storePath,
        const QString &contentDirectoryPath, const QString &attachmentDirectoryPath) override;
};

// A geocoder service that answers when the test says so; until then places show as coordinates.
class ScriptedGeocodingProvider : public GeocodingProvider
{
public:
    void reverseGeocode(const QGeoCoordinate &location, Completion completion) override;
    // Answers every waiting request with a place at its location with this address dictionary.
    void answerAll(const QVariantMap &addressDictionary);
    // Answers every waiting request with the error.
    void failAll(const QString &error);
    qsizetype waiting() const { return m_pending.size(); }
    // Every location asked about, in order.
    const QList<QGeoCoordinate> &asked() const { return m_asked; }

private:
    QList<std::pair<QGeoCoordinate, Completion>> m_pending;
    QList<QGeoCoordinate> m_asked;
};

// A location source whose fixes the test gives.
class GivenLocationSource : public LocationSource
{
public:
    Authorization authorization() const override { return Authorization::Authorized; }
    void startUpdates() override { }
    void stopUpdates() override { }
    void fix(double latitude, double longitude);
};

// Everything an editor talks to, real where it can run here: a new encrypted library in the
// session's data directory, a location service fed by the test, today's forecast set by the test
// and a geocoder that answers when the test says so.
class EditorWorld : public PlaceAndWeatherServices
{
public:
    // Creates the library (once per process: the library's place is fixed by the environment).
    EditorWorld();
    ~EditorWorld();
    bool isReady() const { return m_ready; }

    RefusingNoteManager store;
    GivenLocationSource *locationSource = nullptr;
    ScriptedGeocodingProvider geocodingProvider;

    NoteViewController::Services services();
    // Today's forecast (by Clock) becomes known: a new entry's weather field can be built.
    void setTodaysWeather(const QString &icon, const QString &summary);
    void clearWeather();

    // An entry stored directly, with its text as RTFD data; the identifier.
    QString addEntry(
        const QString &folderIdentifier, const QString &text, int images = 0, const QStringList &tagIdentifiers = {});
    QString addTag(const QString &name);
    // The plain text of the stored entry; none when it cannot be read.
    std::optional<QString> storedText(const QString &noteIdentifier) const;
    // The path of the entry's text file; empty when it has none.
    QString contentFilePath(const QString &noteIdentifier) const;
    // Spoils the entry's text file: "flip" flips a bit of it, "missing" removes it, "unreadable" puts
    // a folder in its place (root reads any file), "garbage" seals other bytes than rich text in it,
    // at least garbageBytes of them. False when that failed.
    bool spoilTextFile(const QString &noteIdentifier, const QString &fault, qsizetype garbageBytes = 0) const;

private:
    bool m_ready = false;
};

// An editor as the whole content of a window of the size, which is not shown yet.
struct EditorInWindow
{
    explicit EditorInWindow(const NoteViewController::Services &services, const QSize &size = QSize(800, 600));
    QWidget window;
    NoteViewController *editor;
};

// A small PNG of the colour, width x height.
QByteArray pngImage(int width, int height, Qt::GlobalColor colour);

// How long a test waits at the most for work the editor left to workers, in real milliseconds:
// generous, for a loaded machine and the sanitized build. Waits end with the events they wait for;
// this bound only turns a fault into a failure with a message rather than a hang.
inline constexpr int WorkerPatience = 120000;

// Turns the event loop until done() holds, asking it after each event; false when bound milliseconds
// passed first.
bool turnEventLoopUntil(const std::function<bool()> &done, int bound = WorkerPatience);

// Turns the event loop until what the editor's load left to workers (the attachments' files, the
// thumbnails and the check of the files) has come in. A frozen Clock is moved on to start the check.
// False when it has not come within WorkerPatience.
bool waitForAttachments(const NoteViewController &editor);
}

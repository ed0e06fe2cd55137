// SPDX-License-Identifier: MIT
#include "helper/ActionButton.h"
#include "helper/CustomPopUpButton.h"
#include "helper/SolidColorButton.h"
#include "helper/StatusViewController.h"
#include "platform/Clock.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/NotificationCenter.h"
#include "shared/PlatformExtensions.h"
#include "shared/StandardColors.h"
#include "shared/StartOfDay.h"
#include "store/Folder.h"
#include "store/LibraryBundle.h"
#include "store/NoteManager.h"
#include "store/RealmShare.h"
#include "store/RealmShareNotifications.h"
#include "support/GeocoderOutage.h"
#include "support/HelperServices.h"
#include "support/TestSupport.h"
#include "weather/VLWeather.h"

#include <QAccessible>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

namespace {

// One password serves both sides: storePassword puts it in the keychain and makeLibraryBundle
// opens the exchange store with it. The form can only read a store that these tests wrote when
// both use this same value.
const QString Password = QStringLiteral("quick entry password");

// Stands in for GPS hardware: the test hands out fixes.
class ScriptedSource : public LocationSource
{
public:
    // The source always reports itself authorized, and starting or stopping does nothing, so a
    // position reaches listeners only when a test calls fix.
    Authorization authorization() const override { return Authorization::Authorized; }
    void startUpdates() override { }
    void stopUpdates() override { }
    // Each call emits one position stamped with the real current UTC time, not the frozen Clock. A
    // latitude of 0 is passed through like any other value.
    void fix(double latitude, double longitude)
    {
        Q_EMIT locationsUpdated({ QGeoPositionInfo(QGeoCoordinate(latitude, longitude), QDateTime::currentDateTimeUtc()) });
    }
};

// Gives a local-time moment on one fixed day at a whole hour. Because initTestCase sets TZ first,
// the day and hour mean the same instant on every machine.
QDateTime today(int hour)
{
    return QDateTime(QDate(2026, 12, 14), QTime(hour, 0), Qt::LocalTime);
}

// Builds a compact JSON answer holding one daily entry, timed at the given day's Unix seconds. Its
// values 1.6 max, -4.2 min and 0.6 probability are the ones the weather line later shows as
// "2°/-4° (60%)": each temperature rounded and the probability given as a percent.
QByteArray forecastFor(const QDateTime &day)
{
    const QJsonObject daily { { "time", double(day.toSecsSinceEpoch()) }, { "summary", "Snow showers through the whole afternoon and evening." },
                              { "icon", "snow" }, { "temperatureMax", 1.6 }, { "temperatureMin", -4.2 },
                              { "precipProbability", 0.6 } };
    const QJsonObject answer { { "offset", 1 }, { "flags", QJsonObject { { "units", "si" } } },
                               { "daily", QJsonObject { { "data", QJsonArray { daily } } } } };
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

// Deletes the stored password through the test support's secret tool. cleanup uses it so the next
// test starts without a password, and saveThatCannotStoreKeepsTheEntry uses it to pull the
// password away partway through.
void secretToolClear()
{
    TestSupport::secretTool({ QStringLiteral("clear"), QStringLiteral("generic"),
                              QStringLiteral("com.vestrel.LarkwayEncryptionPassword") });
}

// The journal list Larkway mirrors: [All, Unfiled, "zeta", "Alpha" > "beta", Trash > "x", a Smart one].
QList<Folder> mirroredJournals()
{
    // Special journals sit beside regular ones, and the order is deliberately not the menu's.
    // "zeta" comes before "Alpha", and "x" hangs under Trash, so the menu tests can see filtering,
    // nesting and ordering.
    return {
        Folder::initWithIdentifier("Folder-All", "All Journals", std::nullopt, FolderType::All),
        Folder::initWithIdentifier("Folder-Unfiled", "Unfiled", std::nullopt, FolderType::Unfiled),
        Folder::initWithIdentifier("Folder-zeta", "zeta", std::nullopt, FolderType::Regular),
        Folder::initWithIdentifier("Folder-Alpha", "Alpha", std::nullopt, FolderType::Regular),
        Folder::initWithIdentifier("Folder-beta", "beta", QStringLiteral("Folder-Alpha"), FolderType::Regular),
        Folder::initWithIdentifier("Folder-Trash", "Trash", std::nullopt, FolderType::Trash),
        Folder::initWithIdentifier("Folder-x", "x", QStringLiteral("Folder-Trash"), FolderType::Regular),
        Folder::initWithIdentifier("Folder-Smart", "Recent", std::nullopt, FolderType::Smart),
    };
}

// The exchange store cannot write: the place of its rollback journal is taken by a directory.
void blockWritesTo(const QString &databasePath)
{
    // mkpath also returns true when the directory already exists, so a second call still passes.
    // The directory takes the "-journal" name next to the store file.
    QVERIFY(QDir().mkpath(databasePath + QStringLiteral("-journal")));
}

}

// init builds fresh services and a fresh form for every test function, and cleanup tears them
// down. Tests that need other services replace both members themselves.
class tst_StatusViewController : public QObject
{
    Q_OBJECT
    std::unique_ptr<HelperServices> m_services;
    // The source is handed to HelperServices by move, so this is only an observer. QPointer turns
    // null once those services are destroyed instead of dangling.
    QPointer<ScriptedSource> m_source;
    // This is declared after m_services, so on destruction the form goes before the services it
    // was built over. cleanup and the tests also reset it first.
    std::unique_ptr<StatusViewController> m_form;

    // Dereferences the optional without checking it, so callers assume a bundle location exists in
    // the test environment.
    QString bundle() const { return *LibraryBundle::path(); }

    // Writing an empty folder list still makes the store, but it leaves the form nothing to read
    // as a journal list. That is the "no mirrored journal list" case.
    void makeLibraryBundle(bool withJournals)
    {
        QVERIFY(QDir().mkpath(bundle()));
        RealmShare share(Password);
        QVERIFY(share.openShare());
        QVERIFY(share.writeSharedFolders(withJournals ? mirroredJournals() : QList<Folder>()));
    }
    // The password is added only when none is found. A test can therefore call this again, as
    // disabledUntilPasswordAndJournalsExist does before its second opening, without adding a
    // duplicate.
    void storePassword()
    {
        if (!NoteManager::shared().keychainPassword())
            QVERIFY(NoteManager::shared().addKeychainPassword(Password));
    }
    // The form as the popover opens it.
    StatusViewController &open()
    {
        // These three calls, in this order, stand for one popover opening. Tests open again to
        // check what is refreshed at each opening: the journal menu, the message and the favourite
        // mark.
        m_form->viewWillAppear();
        m_form->show();
        m_form->popoverWillShow();
        return *m_form;
    }
    // The form, made anew over services whose places come from provider, as the popover opens it.
    StatusViewController &openOverPlaceService(GeocodingProvider &provider)
    {
        // The old form must go before the services it was built over are replaced below.
        m_form.reset();
        auto source = std::make_unique<ScriptedSource>();
        m_source = source.get();
        // Uses the same coordinates as init, but places come from the given provider. No server
        // answers are set here, unlike init.
        m_services = std::make_unique<HelperServices>(std::move(source), 52.52, 13.405, &provider);
        m_form = std::make_unique<StatusViewController>(m_services->services());
        return open();
    }
    // Each title is prefixed with two spaces per indentation level. For example, a level-1 item
    // "beta" becomes "  beta" and a level-2 "Gamma" becomes "    Gamma".
    QStringList menuTitles() const
    {
        QStringList titles;
        for (int i = 0; i < m_form->folderButton()->count(); ++i) {
            const int level = m_form->folderButton()->itemData(i, CustomPopUpButton::IndentationLevelRole).toInt();
            titles << QString(level * 2, QLatin1Char(' ')) + m_form->folderButton()->itemText(i);
        }
        return titles;
    }
    // The save button is checked only for the unusable case. When the form is usable, its state
    // follows the text instead, which the callers check themselves.
    void expectUsable(bool usable)
    {
        QCOMPARE(m_form->isUsable(), usable);
        QCOMPARE(m_form->folderButton()->isEnabled(), usable);
        QCOMPARE(m_form->favoriteButton()->isEnabled(), usable);
        QCOMPARE(m_form->textView()->isReadOnly(), !usable);
        if (!usable)
            QVERIFY(!m_form->saveButton()->isEnabled());
        // The way out and the weather stay usable.
        QVERIFY(m_form->actionButton()->isEnabled());
        QVERIFY(m_form->weatherImageButton()->isEnabled());
    }

private Q_SLOTS:
    // Set before any test runs so the local times built by today(), and the date line, use one
    // zone everywhere.
    void initTestCase() { qputenv("TZ", "Europe/Berlin"); }

    void init()
    {
        // With the clock frozen at 10:00 on the test day, a saved entry's dateCreated equals
        // today(10).
        Clock::shared().freeze(today(10).toUTC());
        auto source = std::make_unique<ScriptedSource>();
        m_source = source.get();
        m_services = std::make_unique<HelperServices>(std::move(source), 52.52, 13.405);
        // The forecast path carries the default API key and the coordinates to six decimals, 52.52
        // as 52.520000. A request for these coordinates therefore gets the forecast for the start
        // of the test day.
        m_services->server.setAnswer(
            QStringLiteral("/forecast/%1/52.520000,13.405000").arg(NimbrelConstants::DefaultAPIKey),
            { 200, forecastFor(today(0)) });
        // The reverse lookup answers with a house number, road and city. The location line is
        // expected to join these into one address.
        m_services->server.setAnswer("/reverse", { 200, R"({"lat": "52.52", "lon": "13.405", "category": "building",
            "address": {"house_number": "7", "road": "Elm Row", "city": "Berlin"}})" });
        m_form = std::make_unique<StatusViewController>(m_services->services());
    }
    void cleanup()
    {
        // The form goes first because it uses the services.
        m_form.reset();
        m_services.reset();
        // Removing observers keeps callbacks that capture a finished test's locals from running
        // later.
        NotificationCenter::defaultCenter().removeObserver(this);
        // An announcement still on its way must not reach a test's counter that is gone.
        DistributedNotificationCenter::defaultCenter().removeObserver(this);
        // Clearing the keychain and removing the bundle leaves the next test with neither. The
        // clock is unfrozen last.
        secretToolClear();
        if (const auto path = LibraryBundle::path())
            QDir(*path).removeRecursively();
        Clock::shared().unfreeze();
    }

    // Each missing piece leaves the form disabled with what was typed kept; once it is there, the
    // next opening enables the form.
    void disabledUntilPasswordAndJournalsExist_data()
    {
        // Each row says whether a password is stored, whether a bundle is made, whether it holds
        // journals, and what fragment the form's message must contain.
        QTest::addColumn<bool>("password");
        QTest::addColumn<bool>("bundle");
        QTest::addColumn<bool>("journals");
        QTest::addColumn<QString>("message");
        QTest::newRow("no keychain password") << false << true << true << "password is not in the keyring";
        QTest::newRow("no exchange store yet") << true << false << false << "Open Larkway to make one";
        QTest::newRow("no mirrored journal list") << true << true << false << "list of journals cannot be read";
        // This row looks like "no exchange store yet" in its flags. The body tells it apart by its
        // message and puts a directory where the store file would be.
        QTest::newRow("exchange store unreadable") << true << false << false << "Share.realm\" cannot be opened (";
    }
    void disabledUntilPasswordAndJournalsExist()
    {
        QFETCH(bool, password);
        QFETCH(bool, bundle);
        QFETCH(bool, journals);
        QFETCH(QString, message);
        if (password)
            storePassword();
        if (bundle)
            makeLibraryBundle(journals);
        // Only the "exchange store unreadable" message starts with "Share.realm". A directory at
        // that path makes the store impossible to open as a file.
        if (message.startsWith("Share.realm"))
            QVERIFY(QDir().mkpath(*LibraryBundle::path() + QStringLiteral("/Share.realm")));
        // The draft is set before an opening that finds the form unusable, to show that such an
        // opening keeps it.
        m_form->textView()->setPlainText(QStringLiteral("draft"));
        open();
        expectUsable(false);
        QVERIFY2(m_form->message().contains(message), qPrintable(m_form->message()));
        QCOMPARE(m_form->folderButton()->count(), 0);
        QCOMPARE(m_form->textView()->toPlainText(), QStringLiteral("draft"));
        // The view is read-only while the form is unusable, so typing leaves the draft as it was.
        QTest::keyClicks(m_form->textView(), "more");
        QCOMPARE(m_form->textView()->toPlainText(), QStringLiteral("draft"));

        // The blocking directory must be removed before makeLibraryBundle opens the store at that
        // same path.
        if (message.startsWith("Share.realm"))
            QVERIFY(QDir(*LibraryBundle::path() + QStringLiteral("/Share.realm")).removeRecursively());
        storePassword();
        makeLibraryBundle(true);
        // The mark is checked before a usable opening so the test can see that opening clear it.
        m_form->favoriteButton()->setChecked(true);
        open();
        expectUsable(true);
        QVERIFY(m_form->message().isEmpty());
        QVERIFY(m_form->saveButton()->isEnabled());
        QVERIFY(!m_form->favoriteButton()->isChecked()); // every usable opening starts with the mark off
        QCOMPARE(m_form->textView()->toPlainText(), QStringLiteral("draft"));
    }

    void journalMenuListsTheTreeWithoutSpecialJournals()
    {
        storePassword();
        makeLibraryBundle(true);
        open();
        // Of the eight folders only four show. All, Smart, Trash and Trash's child "x" are left
        // out, "beta" nests under "Alpha", and "Alpha" comes before "zeta" although the list gives
        // them the other way.
        QCOMPARE(menuTitles(), (QStringList { "Unfiled", "Alpha", "  beta", "zeta" }));
        // itemData with the default role carries the folder identifier. Index 2 is "  beta".
        QCOMPARE(m_form->folderButton()->itemData(2).toString(), QStringLiteral("Folder-beta"));

        // Journals renamed and added by Larkway show at the next opening.
        RealmShare share(Password);
        QVERIFY(share.openShare());
        QList<Folder> journals = mirroredJournals();
        // "Gamma" names "beta" as parent and so shows two levels deep. "loop" names itself as
        // parent, and the expected menu below leaves it out.
        journals << Folder::initWithIdentifier("Folder-gamma", "Gamma", QStringLiteral("Folder-beta"), FolderType::Regular)
                 << Folder::initWithIdentifier("Folder-loop", "loop", QStringLiteral("Folder-loop"), FolderType::Regular);
        QVERIFY(share.writeSharedFolders(journals));
        open();
        QCOMPARE(menuTitles(), (QStringList { "Unfiled", "Alpha", "  beta", "    Gamma", "zeta" }));
    }

    void saveFollowsTheText()
    {
        storePassword();
        makeLibraryBundle(true);
        open();
        // With an empty text, save starts disabled.
        QVERIFY(!m_form->saveButton()->isEnabled());
        QTest::keyClicks(m_form->textView(), "a");
        QVERIFY(m_form->saveButton()->isEnabled());
        QTest::keyClick(m_form->textView(), Qt::Key_Backspace);
        QVERIFY(!m_form->saveButton()->isEnabled());
        // A single space enables save again, so whitespace alone counts as text for this check.
        QTest::keyClicks(m_form->textView(), " ");
        QVERIFY(m_form->saveButton()->isEnabled());
        // Unsaved text survives closing and reopening.
        m_form->hide();
        open();
        QCOMPARE(m_form->textView()->toPlainText(), QStringLiteral(" "));
        QVERIFY(m_form->saveButton()->isEnabled());
    }

    void saveLeavesTheEntryForLarkwayAndAnnounces()
    {
        storePassword();
        makeLibraryBundle(true);
        int announcements = 0;
        // The counter is bumped by the saved-note announcement. cleanup removes this observer
        // before the local goes away.
        QVERIFY(RealmShareNotifications::observeNoteSavedInHelperApplication(this, [&] { ++announcements; }));
        // Waiting for the forecast here means the saved entry carries today's weather. The fix
        // that follows gives it coordinates.
        QTRY_VERIFY(m_services->weather->weatherDict()); // today's forecast from the local server
        m_source->fix(52.52, 13.405);
        open();
        // Leading spaces and the trailing newline must survive into the stored note unchanged.
        m_form->textView()->setPlainText(QStringLiteral("  Milk \n"));
        m_form->favoriteButton()->setChecked(true);
        // Index 2 is "  beta", so the note must be filed under Folder-beta.
        m_form->folderButton()->setCurrentIndex(2);
        QTest::mouseClick(m_form->saveButton(), Qt::LeftButton);

        RealmShare share(Password);
        QVERIFY(share.openShare());
        const QList<SmallNote> notes = share.readSharedNotes();
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes[0].plainText, QStringLiteral("  Milk \n"));
        QCOMPARE(notes[0].folderIdentifier, QStringLiteral("Folder-beta"));
        QVERIFY(notes[0].favorite);
        QCOMPARE(notes[0].weather, *m_services->weatherWrapper->buildFieldForToday());
        QCOMPARE(notes[0].latitude, 52.52);
        QCOMPARE(notes[0].longitude, 13.405);
        // The frozen clock makes the creation time exactly today(10).
        QCOMPARE(notes[0].dateCreated, today(10));

        // After a successful save the text is cleared, save is disabled and the mark is off. The
        // chosen journal stays selected for the next entry.
        QCOMPARE(m_form->textView()->toPlainText(), QString());
        QVERIFY(!m_form->saveButton()->isEnabled());
        QVERIFY(!m_form->favoriteButton()->isChecked());
        QCOMPARE(m_form->folderButton()->currentIndex(), 2);
        QVERIFY(m_form->message().isEmpty());
        // The announcement may arrive after the click returns, so QTRY waits for it.
        QTRY_COMPARE(announcements, 1);

        // No journal chosen: the entry goes without one, and Larkway files it under Unfiled.
        m_form->folderButton()->setCurrentIndex(-1);
        m_form->textView()->setPlainText(QStringLiteral("x"));
        m_form->saveAction();
        QCOMPARE(share.readSharedNotes().value(1).folderIdentifier, QString());
    }

    // The password gone from the keychain, or a store that refuses the entry: nothing is lost.
    void saveThatCannotStoreKeepsTheEntry()
    {
        storePassword();
        makeLibraryBundle(true);
        int announcements = 0;
        QVERIFY(RealmShareNotifications::observeNoteSavedInHelperApplication(this, [&] { ++announcements; }));
        open();
        m_form->textView()->setPlainText(QStringLiteral("Keep me"));
        m_form->favoriteButton()->setChecked(true);

        // Without a password the save cannot open the store, so the text and the enabled save
        // button remain.
        secretToolClear();
        m_form->saveAction();
        QCOMPARE(m_form->textView()->toPlainText(), QStringLiteral("Keep me"));
        QVERIFY(m_form->saveButton()->isEnabled());

        storePassword();
        // The password is back but the store cannot write. The entry, its mark and save stay, and
        // the form shows a visible failure message.
        blockWritesTo(bundle() + QStringLiteral("/Share.realm"));
        m_form->saveAction();
        QCOMPARE(m_form->textView()->toPlainText(), QStringLiteral("Keep me"));
        QVERIFY(m_form->favoriteButton()->isChecked());
        QVERIFY(m_form->saveButton()->isEnabled());
        QVERIFY(m_form->messageField()->isVisible());
        QVERIFY(m_form->message().contains(QStringLiteral("could not be saved")));
        // Waiting 100 ms gives any announcement time to arrive before the count is checked.
        QTest::qWait(100);
        QCOMPARE(announcements, 0);
    }

    void dateLocationAndWeatherLines()
    {
        open();
        // The date line is computed from the frozen clock, so it is the same on every run.
        QCOMPARE(m_form->dateTextField()->text(), QStringLiteral("Monday, December 14, 2026"));
        QCOMPARE(m_form->locationTextField()->text(), QString()); // no fix yet

        // A place not looked up yet shows its coordinate until the address arrives.
        m_source->fix(52.52, 13.405);
        // Right after a fix the line shows the coordinate text, with no waiting. QTRY then waits
        // for the reverse lookup's address to replace it.
        QCOMPARE(m_form->locationTextField()->text(), coordinateString(52.52, 13.405));
        QTRY_COMPARE(m_form->locationTextField()->text(), QStringLiteral("7 Elm Row, Berlin"));
        // A fix at latitude 0 leaves the line empty rather than showing a coordinate.
        m_source->fix(0, 13.405);
        QCOMPARE(m_form->locationTextField()->text(), QString());

        // 1.6 rounds to 2, -4.2 rounds to -4, and 0.6 shows as 60%.
        QTRY_COMPARE(m_form->weather1Button()->text(), QStringLiteral("2°/-4° (60%)"));
        // U+2026 is the ellipsis. Its presence while the text still starts with "Snow" shows the
        // cut falls inside the summary.
        QVERIFY(m_form->weather2Button()->text().contains(QChar(0x2026))); // long summary cut in the middle
        QVERIFY(m_form->weather2Button()->text().startsWith(QStringLiteral("Snow")));
        QVERIFY(!m_form->weatherImageButton()->icon().isNull());

        QVariantMap userInfo;
        QObject *sender = nullptr;
        // Clicking the summary button posts a popover request. It carries the form as sender, the
        // start of the frozen day, and the image button as anchor with its 36 by 36 rect in string
        // form.
        NotificationCenter::defaultCenter().addObserver(this, VLWeatherNotifications::OpenWeatherPopover,
                                                        [&](const Notification &n) {
                                                            userInfo = n.userInfo;
                                                            sender = n.sender;
                                                        });
        QTest::mouseClick(m_form->weather2Button(), Qt::LeftButton);
        QCOMPARE(sender, m_form.get());
        QCOMPARE(userInfo.value("weatherDate").toDateTime(), startOfDay(Clock::shared().now()));
        QCOMPARE(userInfo.value("parentView").value<QObject *>(), m_form->weatherImageButton());
        QCOMPARE(userInfo.value("weatherRect").toString(), QStringLiteral("{{0, 0}, {36, 36}}"));
    }

    // Once the form has been shown, the place service down for an hour while a fix comes every second,
    // then back: the form's place waits once, the service is asked at most once a second, and the place
    // is announced once when it answers again, no step of the helper's thread (by its CPU time) holding
    // the form for 100 ms.
    void placeServiceBackAfterAnHourOfFixes()
    {
        // The outage object plays out the whole hour. faultOfAnHour returns an empty string when
        // every condition held, and otherwise describes what failed.
        TestSupport::GeocoderOutage outage;
        openOverPlaceService(outage.provider());
        const QGeoCoordinate harbour(57.41, -6.19);
        const auto fix = [this](const QGeoCoordinate &here) { m_source->fix(here.latitude(), here.longitude()); };
        const QString fault = outage.faultOfAnHour(harbour, *m_services->geocoder, fix);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(m_form->locationTextField()->text(), QStringLiteral("Harbour Inn, Quay Street, Portree"));
        // Both are reset here, before outage leaves scope, because the services were given a
        // pointer to the outage's provider.
        m_form.reset();
        m_services.reset();
    }

    // A drive through an outage: a fix a second, each 50 m on, the service down for five minutes. One
    // place waits, where the car is; within a second of the service's first answer the form names it,
    // and from then on every fix is named before the next.
    void placeServiceBackDuringADrive()
    {
        TestSupport::GeocoderOutage outage;
        openOverPlaceService(outage.provider());
        GeocoderGuru &geocoder = *m_services->geocoder;
        const auto fix = [this](const QGeoCoordinate &here) { m_source->fix(here.latitude(), here.longitude()); };
        const auto carNamed = [&] {
            return m_form->locationTextField()->text().startsWith(TestSupport::GeocoderOutage::nameAt(outage.car()));
        };
        // Three hundred one-second fixes make the five minutes of outage. A longest queue of 1
        // means only one place was ever waiting.
        QVERIFY(outage.drive(300, geocoder, fix));
        QCOMPARE(outage.longestQueue(), 1);

        outage.recover();
        // maxBackoff is in milliseconds. Dividing by 1000 and adding one allows the longest wait
        // in whole seconds plus a spare, and the drive stops at the first announcement.
        QVERIFY(outage.driveUntil(
            int(GeocoderGuru::maxBackoff / 1000) + 1, geocoder, fix, [&] { return outage.announcements() > 0; }));
        // The first place announced may be the one that waited rather than where the car now is,
        // so at most one more second may pass before the car's place is named.
        QVERIFY(carNamed() || outage.driveUntil(1, geocoder, fix, carNamed));
        // For ten further seconds each fix must be named before the next arrives.
        for (int second = 0; second < 10; ++second) {
            QVERIFY(outage.drive(1, geocoder, fix));
            QVERIFY2(carNamed(), qPrintable(m_form->locationTextField()->text()));
        }
        QCOMPARE(outage.longestQueue(), 1);
        m_form.reset();
        m_services.reset();
    }

    // A forecast service that fails leaves no blank bar: it says the weather is unavailable, and clicks.
    void weatherBarWithoutForecast()
    {
        m_form.reset();
        // A null source means no fixes ever arrive. Only the forecast's 503 answer is set.
        m_services = std::make_unique<HelperServices>(nullptr, 52.52, 13.405);
        m_services->server.setAnswer(
            QStringLiteral("/forecast/%1/52.520000,13.405000").arg(NimbrelConstants::DefaultAPIKey),
            { 503, "busy", "text/plain", {} });
        m_form = std::make_unique<StatusViewController>(m_services->services());
        // Waiting for that request makes the failure already known when the form first opens.
        QVERIFY(m_services->server.waitForRequests(1));
        open();
        QCOMPARE(m_form->weather2Button()->text(), QStringLiteral("Weather unavailable"));
        QVERIFY(m_form->weather1Button()->text().isEmpty());
        int asked = 0;
        NotificationCenter::defaultCenter().addObserver(this, VLWeatherNotifications::OpenWeatherPopover,
                                                        [&asked](const Notification &) { ++asked; });
        QTest::mouseClick(m_form->weather2Button(), Qt::LeftButton);
        // Even without a forecast, one click posts exactly one popover request.
        QCOMPARE(asked, 1);
    }

    void formUsesTheEntryTextViewAndPointingHandButtons()
    {
        storePassword();
        makeLibraryBundle(true);
        open();
        // The form's measurements and its placeholder from the "StatusView" table.
        EntryTextView *text = m_form->textView();
        QCOMPARE(text->measurements().placeholderTable, QStringLiteral("StatusView"));
        // The view uses the shared form layout's vertical offset.
        QCOMPARE(text->measurements().verticalOffset, EntryTextView::formLayout().verticalOffset);
        QCOMPARE(text->placeholder(), QStringLiteral("Type journal entry\u2026"));
        QVERIFY(text->isShowingPlaceholder());
        QCOMPARE(text->toPlainText(), QString());

        // Each of the three weather buttons must hold a pointing-hand cursor and also apply it to
        // the widget.
        for (CursorButton *button : { m_form->weatherImageButton(), m_form->weather1Button(), m_form->weather2Button() }) {
            QVERIFY(button->buttonCursor());
            QCOMPARE(button->buttonCursor()->shape(), Qt::PointingHandCursor);
            QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
        }
    }

    // Every control of the form has a name for screen readers; the weather buttons' names carry what
    // they show (the summary whole, not cut), or say what they are while nothing is shown.
    void controlsHaveAccessibleNames()
    {
        // Returns an empty name when a widget has no accessibility interface, so the comparison
        // fails instead of crashing.
        auto name = [](QWidget *widget) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
            return accessible ? accessible->text(QAccessible::Name) : QString();
        };
        open();
        QCOMPARE(name(m_form->weatherImageButton()), QStringLiteral("Weather"));
        QCOMPARE(name(m_form->favoriteButton()), QStringLiteral("Favorite"));
        QCOMPARE(name(m_form->actionButton()), QStringLiteral("More"));
        QCOMPARE(name(m_form->textView()), QStringLiteral("Entry text"));
        QCOMPARE(name(m_form->folderButton()), QStringLiteral("Journal"));
        QCOMPARE(name(m_form->saveButton()), QStringLiteral("Save"));

        m_source->fix(52.52, 13.405);
        // The temperature button's name is its shown text with a prefix. QTRY waits for the
        // forecast to fill it.
        QTRY_COMPARE(name(m_form->weather1Button()), QStringLiteral("Temperature: 2°/-4° (60%)"));
        // The tooltip holds the whole summary, with no ellipsis. The button's accessible name must
        // use it rather than the cut visible text.
        const QString summary = m_form->weather2Button()->toolTip();
        QVERIFY(summary.startsWith(QStringLiteral("Snow")));
        QVERIFY(!summary.contains(QChar(0x2026)));
        QCOMPARE(name(m_form->weather2Button()), QStringLiteral("Forecast: ") + summary);
        // The casts give the braced list one element type, since the buttons' own types differ.
        for (QWidget *button : { static_cast<QWidget *>(m_form->weatherImageButton()),
                 static_cast<QWidget *>(m_form->weather1Button()), static_cast<QWidget *>(m_form->weather2Button()) })
            QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Description),
                QStringLiteral("Opens the forecast"));
    }

    void larkwayIsFoundBesideTheHelperThenOnPath()
    {
        // The three directories are the helper's own, one placed first on PATH, and one with no
        // program at all.
        QTemporaryDir own;
        QTemporaryDir onPath;
        QTemporaryDir empty;
        // Writes a small shell script that exits 0, then adds owner execute so a search that needs
        // an executable file can find it.
        const auto makeProgram = [](const QString &directory) {
            QFile file(directory + QStringLiteral("/larkway"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\nexit 0\n");
            file.close();
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        };
        makeProgram(own.path());
        makeProgram(onPath.path());
        const QByteArray path = qgetenv("PATH");
        // Prepending makes this directory win over any real installation later on PATH.
        qputenv("PATH", onPath.path().toUtf8() + ':' + path);
        // The program beside the helper is preferred to the one on PATH. An empty helper directory
        // falls back to PATH.
        QCOMPARE(StatusViewController::larkwayProgram(own.path()), own.path() + QStringLiteral("/larkway"));
        QCOMPARE(StatusViewController::larkwayProgram(empty.path()), onPath.path() + QStringLiteral("/larkway"));
        // With PATH holding only an empty directory, nothing is found and the result is an empty
        // string.
        qputenv("PATH", empty.path().toUtf8());
        QCOMPARE(StatusViewController::larkwayProgram(empty.path()), QString());
        qputenv("PATH", path);
    }

    // Long journal names lose whole characters at the end, never half of one.
    void journalTitlesAreCutByCharacters_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fits") << "Garden" << "Garden";
        QTest::newRow("letters") << "Gardening notes" << u"Garden\u2026"_qs;
        // Each "e" plus combining acute accent counts as one character, so the cut keeps three
        // whole pairs and never a lone accent.
        QTest::newRow("combining accents") << u"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"_qs
                                           << u"e\u0301e\u0301e\u0301\u2026"_qs;
        // Each tree emoji is a surrogate pair in QString, and the cut keeps two whole ones.
        QTest::newRow("emoji") << u"\U0001F332\U0001F332\U0001F332\U0001F332\U0001F332"_qs
                               << u"\U0001F332\U0001F332\u2026"_qs;
        // The width holds only the ellipsis, so the result is the ellipsis alone.
        QTest::newRow("nothing fits") << "Gardening" << u"\u2026"_qs;
    }
    void journalTitlesAreCutByCharacters()
    {
        QFETCH(QString, title);
        QFETCH(QString, expected);
        const QFont font;
        const QFontMetricsF metrics(font);
        // A width that holds the expected text and not one more character of the title.
        const qreal width = expected == title ? metrics.horizontalAdvance(title)
                                                              : metrics.horizontalAdvance(expected) + 0.01;
        QCOMPARE(CustomPopUpButton::truncateString(title, font, width), expected);
    }

    void popUpButtonDrawsOwnLookForLongerTitles()
    {
        CustomPopUpButton button;
        button.resize(200, 24);
        button.addItem(QStringLiteral("A"));
        QVERIFY(!button.drawsCustomLook()); // one character: the standard look
        button.addItem(QStringLiteral("A long journal name that does not fit into the button at all"));
        button.setCurrentIndex(1);
        // Selecting the long title switches to the custom look. Its displayed title is cut with an
        // ellipsis and measures at most 190 in the 200-wide button.
        QVERIFY(button.drawsCustomLook());
        QVERIFY(button.displayedTitle().endsWith(QChar(0x2026)));
        QVERIFY(QFontMetricsF(button.font()).horizontalAdvance(button.displayedTitle()) <= 190);
        // Grabbing the button makes it paint, checking that the custom look draws without trouble.
        QVERIFY(!button.grab().isNull());
    }

    void solidButtonColours_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("down");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("title");
        QTest::newRow("enabled") << true << false << StandardColors::teal() << QColor::fromRgbF(1, 1, 1);
        QTest::newRow("pressed") << true << true << StandardColors::teal() << QColor::fromRgbF(0.9f, 0.9f, 0.9f);
        // Disabled buttons are grey with a white title. Pressing dims the title to 0.9 only while
        // enabled, so disabled wins over pressed.
        QTest::newRow("disabled") << false << false << QColor::fromRgbF(0.7f, 0.7f, 0.7f) << QColor::fromRgbF(1, 1, 1);
        QTest::newRow("disabled wins over pressed") << false << true << QColor::fromRgbF(0.7f, 0.7f, 0.7f)
                                                    << QColor::fromRgbF(1, 1, 1);
    }
    void solidButtonColours()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, down);
        QFETCH(QColor, fill);
        QFETCH(QColor, title);
        SolidColorButton button(QStringLiteral("Save"));
        button.resize(64, 24);
        button.setEnabled(enabled);
        button.setDown(down);
        QCOMPARE(button.fillColor(), fill);
        QCOMPARE(button.titleColor(), title);
        const QImage image = button.grab().toImage();
        // Sampling the middle column three pixels down checks the painted fill as well as the
        // reported colour.
        QCOMPARE(image.pixelColor(image.width() / 2, 3).rgb(), fill.rgb());
    }

    void actionButtonShowsItsPressedImage()
    {
        open();
        ActionButton *button = m_form->actionButton();
        QVERIFY(!button->buttonImage().isNull());
        QCOMPARE(button->shownImage(), button->buttonImage());
        // Pressing swaps the shown image to the highlight image.
        button->setDown(true);
        QCOMPARE(button->shownImage(), button->highlightImage());
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
        // The menu holds exactly two items: the program's open item first, then quit.
        QCOMPARE(button->menu()->actions(), (QList<QAction *> { m_form->openLarkwayItem(), m_form->quitItem() }));
    }
};

QTEST_MAIN(tst_StatusViewController)
#include "tst_StatusViewController.moc"

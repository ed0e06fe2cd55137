// SPDX-License-Identifier: MIT
// The place service comes back after an outage of one and of six hours, during which a location fix
// came every second and every reverse lookup was answered 500: in Larkway with the location picker
// open, and in the helper with its form shown. For each: the lookups sent during the outage, the most
// places waiting, the announcements once the service is back, and the longest main-thread step from
// then until every waiting place is answered (CPU and wall-clock milliseconds).
// Then the same over a drive, a fix a second each 50 m on, with an outage of ten minutes: the picker
// open on an entry's place, and the helper's form. Once the service is back: the seconds until its
// first answer, until the entry's place is named, until the current location shows the name of where
// the car is, in how many of the following seconds it does, and how many fixes behind the car the
// places asked were (median and most).
#include "helper/StatusViewController.h"
#include "location/GeocoderGuru.h"
#include "location/widgets/LocationViewController.h"
#include "support/EditorFixture.h"
#include "support/GeocoderOutage.h"
#include "support/HelperServices.h"
#include "support/LocationPickerServices.h"

#include <QApplication>
#include <QLabel>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace {

const QGeoCoordinate harbour(57.41, -6.19);
constexpr int recoverySeconds = 180; // past the longest pause after a failure

// The outage, then the service back for long enough that every place waiting is answered.
void measure(const char *program, int hours, TestSupport::GeocoderOutage &outage, const GeocoderGuru &geocoder,
    const std::function<void(const QGeoCoordinate &)> &fix)
{
    bool completed = outage.runFixes(hours * 3600, harbour, geocoder, fix);
    const qsizetype waitingAtRecovery = geocoder.queue().size();
    const qsizetype outageRequests = outage.requestTimes().size();
    outage.recover();
    completed = completed && outage.runFixes(recoverySeconds, harbour, geocoder, fix);
    const auto longest = outage.steps.longest();
    std::printf("%-8s %d h  lookups during the outage %4lld, most waiting %6lld, waiting at recovery %6lld, "
                "announced %6d, longest step %9.1f ms CPU %9.1f ms wall%s\n",
        program, hours, qlonglong(outageRequests), qlonglong(outage.longestQueue()), qlonglong(waitingAtRecovery),
        outage.announcements(), longest.cpuNs / 1e6, longest.wallNs / 1e6,
        completed ? "" : "  (an answer did not come)");
    std::fflush(stdout);
}

// Larkway's location picker, shown, asking the outage's service for its places; on an entry's place
// where one is given.
struct ShownPicker
{
    explicit ShownPicker(TestSupport::GeocoderOutage &outage, const std::optional<QGeoCoordinate> &entry = std::nullopt)
    {
        world.geocoder = std::make_unique<GeocoderGuru>(&outage.provider());
        picker = std::make_unique<LocationViewController>(world.services());
        if (entry) {
            picker->setAssignedLatitude(entry->latitude());
            picker->setAssignedLongitude(entry->longitude());
        }
        picker->resize(360, 520);
        picker->show();
    }
    void fix(const QGeoCoordinate &here) { world.locationSource->fix(here.latitude(), here.longitude()); }

    TestSupport::LocationPickerServices world;
    std::unique_ptr<LocationViewController> picker;
};

// The helper's form, shown, asking the outage's service for its places.
struct ShownHelperForm
{
    explicit ShownHelperForm(TestSupport::GeocoderOutage &outage)
    {
        auto source = std::make_unique<TestSupport::GivenLocationSource>();
        given = source.get();
        services = std::make_unique<HelperServices>(std::move(source), 52.52, 13.405, &outage.provider());
        form = std::make_unique<StatusViewController>(services->services());
        form->viewWillAppear();
        form->show();
    }
    void fix(const QGeoCoordinate &here) { given->fix(here.latitude(), here.longitude()); }

    TestSupport::GivenLocationSource *given = nullptr;
    std::unique_ptr<HelperServices> services;
    std::unique_ptr<StatusViewController> form;
};

void picker(int hours)
{
    TestSupport::GeocoderOutage outage;
    ShownPicker shown(outage);
    measure("larkway", hours, outage, *shown.world.geocoder, [&shown](const QGeoCoordinate &here) { shown.fix(here); });
}

void helper(int hours)
{
    TestSupport::GeocoderOutage outage;
    ShownHelperForm shown(outage);
    measure(
        "helper", hours, outage, *shown.services->geocoder, [&shown](const QGeoCoordinate &here) { shown.fix(here); });
}

constexpr int outageMinutes = 10;
constexpr int driveAfterSeconds = 180;

QString seconds(const std::optional<int> &second)
{
    return second ? QStringLiteral("%1 s").arg(*second) : QStringLiteral("never");
}

// The drive: an outage, then the service back for driveAfterSeconds. entryNamed tells whether the
// entry's place is named (none without an entry); currentNamed whether the current location names
// where the car is.
void measureDrive(const char *program, TestSupport::GeocoderOutage &outage, const GeocoderGuru &geocoder,
    const std::function<void(const QGeoCoordinate &)> &fix, const std::function<bool()> &entryNamed,
    const std::function<bool()> &currentNamed)
{
    bool completed = outage.drive(outageMinutes * 60, geocoder, fix);
    const qsizetype outageRequests = outage.requestTimes().size();
    const qsizetype mostWaiting = outage.longestQueue();
    outage.recover();
    std::optional<int> firstAnswer;
    std::optional<int> entry;
    std::optional<int> current;
    int currentAfter = 0;
    for (int second = 1; completed && second <= driveAfterSeconds; ++second) {
        completed = outage.drive(1, geocoder, fix);
        if (!firstAnswer && outage.announcements() > 0)
            firstAnswer = second;
        if (!entry && entryNamed && entryNamed())
            entry = second;
        const bool named = currentNamed();
        if (!current && named)
            current = second;
        else if (current && named)
            ++currentAfter;
    }
    QList<int> lags = outage.answerLags();
    std::sort(lags.begin(), lags.end());
    const int median = lags.isEmpty() ? -1 : lags[lags.size() / 2];
    const int most = lags.isEmpty() ? -1 : lags.last();
    const int after = current ? driveAfterSeconds - *current : 0;
    std::printf("%-8s drive: lookups during %d min outage %4lld, most waiting %3lld; service back: first answer "
                "after %s, entry named after %s, current location named after %s and in %d of the %d s "
                "after; places asked %d fixes behind the car (median), %d at most%s\n",
        program, outageMinutes, qlonglong(outageRequests), qlonglong(mostWaiting), qPrintable(seconds(firstAnswer)),
        entryNamed ? qPrintable(seconds(entry)) : "(no entry)", qPrintable(seconds(current)), currentAfter, after,
        median, most, completed ? "" : "  (an answer did not come)");
    std::fflush(stdout);
}

void pickerDrive()
{
    TestSupport::GeocoderOutage outage;
    const QGeoCoordinate entry(57.4125, -6.1964);
    ShownPicker shown(outage, entry);
    measureDrive(
        "larkway", outage, *shown.world.geocoder, [&shown](const QGeoCoordinate &here) { shown.fix(here); },
        [&] { return TestSupport::rowTexts(*shown.picker)[0].contains(TestSupport::GeocoderOutage::nameAt(entry)); },
        [&] {
            return TestSupport::rowTexts(*shown.picker)[1].contains(TestSupport::GeocoderOutage::nameAt(outage.car()));
        });
}

void helperDrive()
{
    TestSupport::GeocoderOutage outage;
    ShownHelperForm shown(outage);
    measureDrive(
        "helper", outage, *shown.services->geocoder, [&shown](const QGeoCoordinate &here) { shown.fix(here); }, nullptr,
        [&] {
            return shown.form->locationTextField()->text().startsWith(
                TestSupport::GeocoderOutage::nameAt(outage.car()));
        });
}
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool driveOnly = app.arguments().contains(QStringLiteral("--drive"));
    for (const int hours : { 1, 6 }) {
        if (driveOnly)
            break;
        picker(hours);
        helper(hours);
    }
    pickerDrive();
    helperDrive();
    return 0;
}

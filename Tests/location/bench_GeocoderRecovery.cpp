// SPDX-License-Identifier: MIT
// The place service comes back after an outage of one and of six hours, during which a location fix
// came every second and every reverse lookup was answered 500: in Larkway with the location picker
// open, and in the helper with its form shown. For each: the lookups sent during the outage, the most
// places waiting, the announcements once the service is back, and the longest main-thread step from
// then until every waiting place is answered (CPU and wall-clock milliseconds).
#include "helper/StatusViewController.h"
#include "location/GeocoderGuru.h"
#include "location/widgets/LocationViewController.h"
#include "support/EditorFixture.h"
#include "support/GeocoderOutage.h"
#include "support/HelperServices.h"
#include "support/LocationPickerServices.h"

#include <QApplication>

#include <cstdio>
#include <functional>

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

void picker(int hours)
{
    TestSupport::GeocoderOutage outage;
    TestSupport::LocationPickerServices world;
    world.geocoder = std::make_unique<GeocoderGuru>(&outage.provider());
    LocationViewController picker(world.services());
    picker.resize(360, 520);
    picker.show();
    measure("larkway", hours, outage, *world.geocoder,
        [&world](const QGeoCoordinate &here) { world.locationSource->fix(here.latitude(), here.longitude()); });
}

void helper(int hours)
{
    TestSupport::GeocoderOutage outage;
    auto source = std::make_unique<TestSupport::GivenLocationSource>();
    TestSupport::GivenLocationSource *given = source.get();
    HelperServices services(std::move(source), 52.52, 13.405, &outage.provider());
    StatusViewController form(services.services());
    form.viewWillAppear();
    form.show();
    measure("helper", hours, outage, *services.geocoder,
        [given](const QGeoCoordinate &here) { given->fix(here.latitude(), here.longitude()); });
}

}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    for (const int hours : { 1, 6 }) {
        picker(hours);
        helper(hours);
    }
    return 0;
}

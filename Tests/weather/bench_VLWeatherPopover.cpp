// SPDX-License-Identifier: MIT
// The weather popover over an eight-day forecast with 48 hours: opening it on the day view until its first
// paint, and one knob step in the expanded hour view (value, hour texts and a repaint of the bar) beside
// drawing the bar's two prepared pictures alone. Prints medians in milliseconds.
#include "platform/HttpClient.h"
#include "platform/UserDefaults.h"
#include "weather/Nimbrel.h"
#include "weather/VLWeather.h"
#include "weather/widgets/HourBar.h"
#include "weather/widgets/VLWeatherPopover.h"

#include "support/BenchmarkTiming.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>

using BenchmarkTiming::medianMilliseconds;

namespace {

QJsonObject forecast()
{
    const QDateTime today = QDate::currentDate().startOfDay();
    QJsonArray days;
    for (int d = 0; d < 8; ++d) {
        const QDateTime day = today.addDays(d);
        days.append(QJsonObject { { "time", double(day.toSecsSinceEpoch()) },
                                  { "summary", "Light rain in the afternoon." },
                                  { "icon", "rain" },
                                  { "temperatureMax", 21.6 },
                                  { "temperatureMaxTime", double(day.addSecs(15 * 3600).toSecsSinceEpoch()) },
                                  { "temperatureMin", 12.4 },
                                  { "temperatureMinTime", double(day.addSecs(6 * 3600).toSecsSinceEpoch()) },
                                  { "sunriseTime", double(day.addSecs(7 * 3600).toSecsSinceEpoch()) },
                                  { "sunsetTime", double(day.addSecs(18 * 3600).toSecsSinceEpoch()) },
                                  { "precipProbability", 0.4 },
                                  { "cloudCover", 0.5 },
                                  { "visibility", 10 } });
    }
    static const char *summaries[] = { "Clear", "Partly Cloudy", "Mostly Cloudy", "Light Rain", "Rain", "Overcast" };
    QJsonArray hours;
    for (int h = 0; h < 48; ++h) {
        hours.append(QJsonObject { { "time", double(today.addSecs(3600 * h).toSecsSinceEpoch()) },
                                   { "summary", summaries[(h / 3) % 6] },
                                   { "temperature", 10.0 + h % 12 } });
    }
    return { { "offset", QDateTime::currentDateTime().offsetFromUtc() / 3600 },
             { "flags", QJsonObject { { "units", "si" } } },
             { "daily", QJsonObject { { "data", days } } },
             { "hourly", QJsonObject { { "data", hours } } } };
}

// Draws the hour bar's two prepared pictures and its knob at the value, nothing else.
class PicturesAlone : public QWidget
{
public:
    PicturesAlone(const HourBar &bar, const double &value, QWidget *parent)
        : QWidget(parent)
        , m_bar(bar)
        , m_value(value)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_bar.cell().drawWithFrame(painter, QRectF(rect()), m_value, 24);
    }

private:
    const HourBar &m_bar;
    const double &m_value;
};

}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = 15;
    QTextStream out(stdout);
    QTemporaryDir dir;
    UserDefaults defaults(dir.path(), QStringLiteral("bench"));
    HttpClient http(QUrl(QStringLiteral("http://127.0.0.1:9/")));
    Nimbrel nimbrel(defaults, http);
    defaults.setValue(QStringLiteral("WeatherFixedLocation"), true);
    VLWeather weather(defaults, nimbrel);
    weather.setMain(Main::modelObjectWithDictionary(forecast()));
    weather.updateWeatherRange();

    QWidget window;
    window.resize(300, 200);
    auto *anchor = new QPushButton(QStringLiteral("Weather"), &window);
    anchor->setGeometry(10, 10, 40, 20);
    window.show();
    QApplication::processEvents();

    const QVariantMap userInfo { { QStringLiteral("weatherDate"), QDate::currentDate().startOfDay() },
                                 { QStringLiteral("weatherRect"), QStringLiteral("{{0, 0}, {40, 20}}") },
                                 { QStringLiteral("parentView"), QVariant::fromValue<QObject *>(anchor) } };
    const auto closeAll = [&weather] {
        if (auto *open = qobject_cast<VLWeatherPopover *>(weather.weatherPopover()))
            open->closePopover();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    const double opening = medianMilliseconds(runs, [&] {
        closeAll();
        auto *popover = new VLWeatherPopover(weather, userInfo);
        // Until its first paint.
        popover->popoverWindow()->repaint();
    });
    closeAll();
    out << "opening on the day view: " << opening << " ms\n";
    out.flush();
    // Let the closings settle: a popup opened while the program turns inactive is closed at once.
    window.activateWindow();
    QApplication::processEvents();

    QPointer<VLWeatherPopover> popover = new VLWeatherPopover(weather, userInfo);
    QApplication::processEvents();
    popover->expandHourBar();
    QApplication::processEvents();
    if (!popover) {
        out << "the popover closed while expanding\n";
        return 1;
    }
    HourBar *bar = popover->hourBar();
    const int pictures = VLWeatherPopover::trackPicturesDrawn();
    double value = bar->cell().ourMinValue();
    const double step = medianMilliseconds(runs * 4, [&] {
        value += 0.25;
        if (value > bar->cell().ourMaxValue())
            value = bar->cell().ourMinValue();
        bar->setDoubleValue(value);
        bar->repaint();
    });
    const int redrawn = VLWeatherPopover::trackPicturesDrawn() - pictures;
    // The floor: a widget of the bar's size in the same window that draws the bar's two prepared
    // pictures and the knob, and nothing else, through the same repaint.
    auto *alone = new PicturesAlone(*bar, value, bar->parentWidget());
    alone->setGeometry(bar->geometry());
    alone->show();
    alone->raise();
    QApplication::processEvents();
    const double floor = medianMilliseconds(runs * 4, [&] {
        value += 0.25;
        if (value > bar->cell().ourMaxValue())
            value = bar->cell().ourMinValue();
        alone->repaint();
    });
    delete alone;
    // The same drawing into an image, without any widget.
    QImage target(bar->size(), QImage::Format_ARGB32_Premultiplied);
    const double image = medianMilliseconds(runs * 4, [&] {
        target.fill(Qt::transparent);
        QPainter painter(&target);
        bar->cell().drawWithFrame(painter, QRectF(target.rect()), value, 24);
    });
    out << "the two pictures into an image, without a widget: " << image << " ms\n";
    out << "knob step: " << step << " ms; the two pictures alone, repainted the same way: " << floor << " ms; ratio "
        << (floor > 0 ? step / floor : 0) << "; track pictures redrawn meanwhile: " << redrawn << "\n";
    closeAll();
    return 0;
}

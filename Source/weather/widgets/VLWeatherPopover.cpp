// SPDX-License-Identifier: MIT
#include "weather/widgets/VLWeatherPopover.h"

#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/widgets/Popover.h"
#include "shared/StandardColors.h"
#include "weather/Day.h"
#include "weather/VLWeather.h"
#include "weather/widgets/HourBar.h"
#include "weather/widgets/VLWeatherView.h"
#include "weather/widgets/WeatherPopoverKit.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

using Kit = WeatherPopoverKit;

namespace {

// A dialog whose Escape and close run the chooser's Cancel.
class LocationSheet : public QDialog
{
public:
    LocationSheet(QWidget *parent, std::function<void()> cancel)
        : QDialog(parent)
        , m_cancel(std::move(cancel))
    {
    }
    // Escape and closing the window both end in reject. Instead of only hiding the dialog, this
    // runs the callback, which goes through cancelLocationAction and so closes the whole popover.
    void reject() override { m_cancel(); }

private:
    std::function<void()> m_cancel;
};

}

// m_date stays invalid unless weatherDate holds a valid QDateTime, and an invalid date later opens
// the eight-day strip instead of a day. The QPointer anchor reads as null if the parent view is
// destroyed while opening waits.
VLWeatherPopover::VLWeatherPopover(VLWeather &weather, const QVariantMap &dict)
    : m_weather(weather)
    , m_dict(dict)
    , m_retryTimer(new ClockTimer(this))
{
    const QVariant date = dict.value(QStringLiteral("weatherDate"));
    if (date.typeId() == QMetaType::QDateTime && date.toDateTime().isValid())
        m_date = Kit::startOfDay(date.toDateTime());
    m_anchor = qobject_cast<QWidget *>(dict.value(QStringLiteral("parentView")).value<QObject *>());
    buildViews();
    awake();
}

// No dict, date or anchor is set here; the preferences window alone makes awake take the sheet
// branch.
VLWeatherPopover::VLWeatherPopover(VLWeather &weather, QWidget *preferencesWindow)
    : m_weather(weather)
    , m_preferencesWindow(preferencesWindow)
    , m_retryTimer(new ClockTimer(this))
{
    buildViews();
    awake();
}

VLWeatherPopover::~VLWeatherPopover()
{
    // Marking the popover closed first turns any closePopover reached during teardown into a
    // no-op. Disconnecting keeps didClose from the popover deleted below from reaching this
    // object.
    m_closed = true;
    if (m_popover)
        disconnect(m_popover, nullptr, this, nullptr);
    NotificationCenter::defaultCenter().removeObserver(this);
    m_chooser->stop();
    // The service's registration is cleared only when it still names this popover, so any other
    // registration is left alone.
    if (m_weather.weatherPopover() == this)
        m_weather.setWeatherPopover(nullptr);
    // When the container's parent was the sheet, deleting the sheet has already destroyed it. The
    // QPointer then yields null, so the last delete does nothing.
    delete m_popover.data();
    delete m_locationWindow.data();
    delete m_container.data();
}

void VLWeatherPopover::install()
{
    // Each opener allocates a popover and drops the pointer; the object frees itself through
    // deleteLater in giveUp or closePopover. Windows that are not widgets get no sheet.
    VLWeather::setPopoverOpener([](VLWeather &weather, const QVariantMap &userInfo) {
        new VLWeatherPopover(weather, userInfo);
    });
    VLWeather::setSheetOpener([](VLWeather &weather, QObject *window) {
        if (auto *widget = qobject_cast<QWidget *>(window))
            new VLWeatherPopover(weather, widget);
    });
}

// ---- Views

void VLWeatherPopover::buildViews()
{
    m_container = new QWidget;
    m_container->setObjectName(QStringLiteral("VLWeatherPopover"));
    m_container->setPalette(StandardColors::lightPalette());
    m_container->setAutoFillBackground(true);
    m_dayView = new WeatherDayView(m_weather, m_container, this);
    m_strip = new WeatherForecastStrip(m_weather, m_container, this);
    m_hourView = new WeatherHourView(m_weather, m_container, *m_dayView, this);
    m_chooser = new WeatherLocationChooser(m_weather, *this, m_container);
    // All five content views start hidden, so showContent can reveal exactly one at a time.
    for (QWidget *view : { weatherView(), forecastView(), expandedHourView(), locationView(), locationResultsView() })
        view->hide();

    // The day view and the expanded hour view share the same date actions, so paging works from
    // either screen.
    for (QToolButton *button : { m_dayView->prevDateButton(), m_hourView->prevDateButton2() })
        connect(button, &QToolButton::clicked, this, &VLWeatherPopover::prevDateAction);
    for (QToolButton *button : { m_dayView->nextDateButton(), m_hourView->nextDateButton2() })
        connect(button, &QToolButton::clicked, this, &VLWeatherPopover::nextDateAction);
    connect(m_dayView->changeLocationButton(), &QPushButton::clicked, this, &VLWeatherPopover::changeLocationAction);
    connect(m_dayView->onlineForecastButton(), &QPushButton::clicked, this, &VLWeatherPopover::onlineForecastAction);
    connect(m_chooser, &WeatherLocationChooser::cancelRequested, this, &VLWeatherPopover::cancelLocationAction);
    connect(m_chooser, &WeatherLocationChooser::locationUsed, this, &VLWeatherPopover::locationUsed);
}

QAbstractButton *VLWeatherPopover::changeLocationButton() const
{
    return m_dayView->changeLocationButton();
}

// The view is moved to the origin, and the container, plus the sheet if any, are sized to it. The
// window therefore matches whichever view is current.
void VLWeatherPopover::showContent(QWidget *view)
{
    if (m_current && m_current != view)
        m_current->hide();
    m_current = view;
    view->move(0, 0);
    view->show();
    setContentSize(view->size());
}

void VLWeatherPopover::setContentSize(const QSize &size)
{
    if (!m_container)
        return;
    m_container->setFixedSize(size);
    if (m_locationWindow)
        m_locationWindow->setFixedSize(size);
}

// ---- Opening and closing

void VLWeatherPopover::awake()
{
    if (m_preferencesWindow) {
        // The chooser alone, as a sheet on the window.
        auto *sheet = new LocationSheet(m_preferencesWindow, [this] { cancelLocationAction(); });
        m_locationWindow = sheet;
        sheet->setWindowModality(Qt::WindowModal);
        sheet->setWindowTitle(tr("Weather Location"));
        m_container->setParent(sheet);
        m_container->move(0, 0);
        m_chooser->openAsSheet();
        m_container->show();
        sheet->open();
        m_shown = true;
    } else {
        openPopover();
    }
    registerObservers();
}

void VLWeatherPopover::registerObservers()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Expansion is heard only from this popover's own hour bar. Mouse-downs are heard from any
    // weather view, and mouseDownInForecastView ignores them unless the strip is showing. A
    // missing day index reads as 0.
    center.addObserver(this, HourBar::ExpandHourBar, hourBar(), [this](const Notification &) { expandHourBar(); });
    center.addObserver(this, VLWeatherView::MouseDownInWeatherView, [this](const Notification &notification) {
        mouseDownInForecastView(notification.userInfo.value(VLWeatherView::DayIndex).toInt());
    });
}

void VLWeatherPopover::openPopover()
{
    // A retry that fires after closing or giving up finds m_closed set and stops here.
    if (m_closed)
        return;
    QObject *open = m_weather.weatherPopover();
    if (open && open != this) {
        // Another popover is still open: try again shortly, unless the anchor is gone meanwhile.
        if (!m_anchor || !m_anchor->isVisible()) {
            giveUp();
            return;
        }
        // The old connection is dropped before reconnecting, so repeated retries never stack
        // several openPopover calls on one timeout. Each retry waits retryInterval, 150 ms.
        m_retryTimer->setSingleShot(true);
        disconnect(m_retryTimer, nullptr, this, nullptr);
        connect(m_retryTimer, &ClockTimer::timeout, this, &VLWeatherPopover::openPopover);
        m_retryTimer->start(retryInterval);
        return;
    }
    if (!m_anchor || !m_anchor->window() || !m_anchor->isVisible()) {
        giveUp();
        return;
    }

    if (m_date.isValid()) {
        updateWeatherView();
        showContent(weatherView());
    } else {
        updateForecastView();
        showContent(forecastView());
    }

    // A weatherRect in the "{{x, y}, {w, h}}" form takes precedence; a missing or malformed one
    // falls back to the anchor's whole rect.
    const QRect anchor = rectFromString(m_dict.value(QStringLiteral("weatherRect")).toString())
                             .value_or(m_anchor->rect());
    m_popover = new Popover;
    m_popover->setPalette(StandardColors::lightPalette());
    m_popover->setBackgroundColor(StandardColors::lightPalette().color(QPalette::Window));
    m_popover->setAccessibleName(tr("Weather"));
    m_popover->setContentWidget(m_container);
    m_container->show();
    connect(m_popover, &Popover::didClose, this, &VLWeatherPopover::popoverDidClose);
    // Registering here makes other popovers of the service wait in their retry loop until this one
    // closes.
    m_weather.setWeatherPopover(this);
    m_shown = true;
    // A day opens to the anchor's right, the strip below it.
    m_popover->showRelativeTo(anchor, m_anchor, m_date.isValid() ? Popover::Edge::Right : Popover::Edge::Below);
}

void VLWeatherPopover::giveUp()
{
    // Stopping the timer keeps a pending retry from firing before deleteLater takes effect.
    m_closed = true;
    m_retryTimer->stop();
    deleteLater();
}

void VLWeatherPopover::popoverDidClose()
{
    closePopover();
}

void VLWeatherPopover::closePopover()
{
    // This guard makes closing idempotent: closing the popover below can emit didClose, which
    // comes back here and returns at once.
    if (m_closed)
        return;
    m_closed = true;
    m_retryTimer->stop();
    m_chooser->stop();
    if (m_weather.weatherPopover() == this)
        m_weather.setWeatherPopover(nullptr);
    if (m_popover && m_popover->isVisible())
        m_popover->close();
    if (m_locationWindow)
        m_locationWindow->hide();
    // Deletion is deferred so the signal handler or caller still on the stack can finish with this
    // object.
    deleteLater();
}

// ---- Day view

void VLWeatherPopover::updateWeatherView()
{
    if (!m_date.isValid())
        return;
    const auto &main = m_weather.main();
    // When the forecast has no day for the date but has the following one, the popover moves to
    // that day. Otherwise the day view gets no day and m_hours stays empty.
    const Day *day = main ? main->daily.dayForDate(m_date) : nullptr;
    if (!day && main) {
        const QDateTime next = Kit::dayAfter(m_date, 1);
        if ((day = main->daily.dayForDate(next)))
            m_date = next;
    }

    m_dayView->showDay(m_date, day);
    m_hourView->showDate(m_date);
    m_hours = day ? m_weather.hoursForDate(m_date) : std::nullopt;

    QWidget *view = weatherView();
    const int width = view->width();
    // When hours exist, the hour section is shown at full height. When they do not, it is hidden
    // and the view is shortened by the combo's height. The container follows only if this view is
    // current, or on the first call when hiding.
    if (hourViewBox()->isHidden() && m_hours) {
        hourViewBox()->show();
        view->setFixedSize(width, fullHeight());
        if (m_current == view)
            setContentSize(view->size());
    } else if (!hourViewBox()->isHidden() && !m_hours) {
        hourViewBox()->hide();
        view->setFixedSize(width, fullHeight() - hourComboView()->height());
        if (m_current == view || m_initialSetup)
            setContentSize(view->size());
    }
    m_initialSetup = false;

    if (m_hours)
        m_dayView->fillHourSection(*m_hours, m_date, day);
    // The expanded view, if open, is refreshed for the new date as well.
    if (m_current == expandedHourView() && m_hours)
        updateExpandedHourBar();
    m_container->update();
}

void VLWeatherPopover::prevDateAction()
{
    // Stepping back onto a date without forecast returns to the original date through
    // updateWeatherView's look-ahead, when that date has one.
    m_date = Kit::dayAfter(m_date, -1);
    updateWeatherView();
}

void VLWeatherPopover::nextDateAction()
{
    m_date = Kit::dayAfter(m_date, 1);
    updateWeatherView();
}

void VLWeatherPopover::onlineForecastAction()
{
    m_weather.showOnlineForecast();
}

// ---- Forecast strip and hour bar

void VLWeatherPopover::updateForecastView()
{
    m_strip->update();
    if (m_current == forecastView())
        setContentSize(forecastView()->size());
}

void VLWeatherPopover::mouseDownInForecastView(int dayIndex)
{
    // Only clicks while the strip is showing switch to a day, and a column without a date is
    // ignored.
    if (m_current != forecastView())
        return;
    const auto date = m_strip->dateOfColumn(dayIndex);
    if (!date)
        return;
    m_date = *date;
    updateWeatherView();
    showContent(weatherView());
}

void VLWeatherPopover::expandHourBar()
{
    if (!m_hours || m_current != weatherView())
        return;
    // takeHourBar moves the bar into the expanded view. UniqueConnection keeps repeated expansions
    // from connecting valueChanged more than once.
    m_hourView->takeHourBar();
    connect(hourBar(), &QAbstractSlider::valueChanged, this, &VLWeatherPopover::hourBarAction, Qt::UniqueConnection);
    showContent(expandedHourView());
    updateExpandedHourBar();
}

void VLWeatherPopover::updateExpandedHourBar()
{
    if (m_hours)
        m_hourView->update(m_date, *m_hours);
}

void VLWeatherPopover::hourBarAction()
{
    if (m_hours)
        m_hourView->showHourAtKnob(*m_hours);
}

// ---- Chooser

void VLWeatherPopover::changeLocationAction()
{
    m_chooser->open();
}

void VLWeatherPopover::searchLocationAction()
{
    m_chooser->search();
}

void VLWeatherPopover::useLocationAction()
{
    m_chooser->useSelected();
}

void VLWeatherPopover::locationUsed()
{
    // A sheet closes through the cancel path, which hides the sheet and then closes; a popover
    // closes directly.
    if (isChooserSheet())
        cancelLocationAction();
    else
        closePopover();
}

void VLWeatherPopover::cancelLocationAction()
{
    // Only the sheet mode sets m_locationWindow, so in a popover Cancel does nothing here.
    if (m_locationWindow) {
        m_locationWindow->hide();
        closePopover();
    }
}

// ---- Texts and pictures

QString VLWeatherPopover::stringByDeleting00FromTimeString(const QString &text)
{
    // These texts and pictures forward unchanged to the kit and HourBarPictures, so the popover
    // and the pictures class give identical answers.
    return Kit::stringByDeleting00FromTimeString(text);
}

std::optional<QString> VLWeatherPopover::windDirectionForDegrees(double degrees)
{
    return Kit::windDirectionForDegrees(degrees);
}

QString VLWeatherPopover::cloudWord(double cover)
{
    return Kit::cloudWord(cover);
}

QString VLWeatherPopover::segmentNameForHourSummary(const QString &summary)
{
    return HourBarPictures::segmentNameForHourSummary(summary);
}

bool VLWeatherPopover::textIsWhiteForSegmentName(const QString &name, QColor &startColor, QColor &endColor)
{
    return HourBarPictures::textIsWhiteForSegmentName(name, startColor, endColor);
}

VLWeatherPopover::TemperatureLabel VLWeatherPopover::hourBarTemperatureStringForTemperature(
    double temperature, double minTemp, double maxTemp, const QString &unitsStr, bool centerJustify)
{
    return HourBarPictures::hourBarTemperatureStringForTemperature(temperature, minTemp, maxTemp, unitsStr,
                                                                   centerJustify);
}

QString VLWeatherPopover::iconResourceForHourSummary(const QString &summary)
{
    return HourBarPictures::iconResourceForHourSummary(summary);
}

QImage VLWeatherPopover::iconForHourSummary(const QString &summary)
{
    return HourBarPictures::iconForHourSummary(summary);
}

QImage VLWeatherPopover::hourBarImageForRect(const QVariantList &hours, const QSize &size, bool magnified)
{
    return HourBarPictures::hourBarImageForRect(hours, size, magnified);
}

int VLWeatherPopover::trackPicturesDrawn()
{
    return HourBarPictures::trackPicturesDrawn();
}

std::optional<QRect> VLWeatherPopover::rectFromString(const QString &text)
{
    // x and y may be negative and all four values may have decimals, but width and height take no
    // sign. Values are truncated toward zero, so "{{10.7, -3.2}, {200, 40.9}}" gives QRect(10, -3,
    // 200, 40).
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*\{\s*\{\s*(-?\d+(?:\.\d+)?)\s*,\s*(-?\d+(?:\.\d+)?)\s*\}\s*,\s*\{\s*(\d+(?:\.\d+)?)\s*,\s*(\d+(?:\.\d+)?)\s*\}\s*\}\s*$)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return QRect(int(match.captured(1).toDouble()), int(match.captured(2).toDouble()),
                 int(match.captured(3).toDouble()), int(match.captured(4).toDouble()));
}

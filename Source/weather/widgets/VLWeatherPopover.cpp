// SPDX-License-Identifier: MIT
#include "weather/widgets/VLWeatherPopover.h"

#include "library/DateFormatter.h"
#include "location/GeocodingProvider.h"
#include "platform/Clock.h"
#include "platform/LocalizedStrings.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/widgets/Popover.h"
#include "shared/StandardColors.h"
#include "weather/Day.h"
#include "weather/Hour.h"
#include "weather/VLWeather.h"
#include "weather/widgets/HourBar.h"
#include "weather/widgets/VLWeatherView.h"

#include <QButtonGroup>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtDebug>

#include <algorithm>
#include <cmath>

namespace {

const QString stringTable = QStringLiteral("Localizable");
constexpr int dayViewWidth = 400;
constexpr int columnWidth = 100;
constexpr int summaryTop = 146;
constexpr int summaryBaseHeight = 17;
constexpr int hourLabelsHeight = 22;
constexpr int indicatorWidth = 11;
int tracksDrawn = 0;

QString L(const QString &key)
{
    return localizedString(stringTable, key);
}

// Fills each "%@" of the format in turn; the arguments are not read as formats themselves.
QString fill(const QString &format, const QStringList &arguments)
{
    QString result;
    qsizetype from = 0;
    int next = 0;
    for (;;) {
        const qsizetype at = format.indexOf(QStringLiteral("%@"), from);
        if (at < 0 || next >= arguments.size()) {
            result += format.mid(from);
            return result;
        }
        result += format.mid(from, at - from) + arguments.at(next++);
        from = at + 2;
    }
}

QString number(double value)
{
    return QString::asprintf("%.0f", value);
}

QString percent(double fraction)
{
    return QString::asprintf("%.0f%%", fraction * 100);
}

// Line breaks written "\r" in the texts show as line breaks.
QString shown(const QString &text)
{
    QString result = text;
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

QString withoutFinalPeriod(const QString &text)
{
    return text.endsWith(QLatin1Char('.')) ? text.chopped(1) : text;
}

QDateTime startOfDay(const QDateTime &date)
{
    return date.toLocalTime().date().startOfDay(Qt::LocalTime);
}

// Days step by calendar day, whatever their length.
QDateTime dayAfter(const QDateTime &date, int days)
{
    return date.toLocalTime().date().addDays(days).startOfDay(Qt::LocalTime);
}

QDateTime dateOfSeconds(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000)), Qt::UTC);
}

QLabel *label(QWidget *parent, const QString &name, int pointSize = 0, bool bold = false)
{
    auto *text = new QLabel(parent);
    text->setObjectName(name);
    text->setTextFormat(Qt::PlainText);
    if (pointSize > 0 || bold) {
        QFont font = text->font();
        if (pointSize > 0)
            font.setPointSize(pointSize);
        font.setBold(bold);
        text->setFont(font);
    }
    return text;
}

QToolButton *arrowButton(QWidget *parent, Qt::ArrowType arrow, const QString &name)
{
    auto *button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setAutoRaise(true);
    button->setAccessibleName(name);
    button->setToolTip(name);
    return button;
}

QPixmap pixmapOf(const QImage &image, int side)
{
    if (image.isNull())
        return {};
    return QPixmap::fromImage(image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

QImage timeIndicatorImage()
{
    QImage image(indicatorWidth, 12, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xd0, 0x30, 0x30));
    painter.drawPolygon(QPolygonF({ QPointF(0, 12), QPointF(indicatorWidth, 12), QPointF(indicatorWidth / 2.0, 2) }));
    return image;
}

// A dialog whose Escape and close run the chooser's Cancel.
class LocationSheet : public QDialog
{
public:
    LocationSheet(QWidget *parent, std::function<void()> cancel)
        : QDialog(parent)
        , m_cancel(std::move(cancel))
    {
    }
    void reject() override { m_cancel(); }

private:
    std::function<void()> m_cancel;
};

}

VLWeatherPopover::VLWeatherPopover(VLWeather &weather, const QVariantMap &dict)
    : m_weather(weather)
    , m_dict(dict)
    , m_retryTimer(new ClockTimer(this))
    , m_locationTimeout(new ClockTimer(this))
{
    const QVariant date = dict.value(QStringLiteral("weatherDate"));
    if (date.typeId() == QMetaType::QDateTime && date.toDateTime().isValid())
        m_date = startOfDay(date.toDateTime());
    m_anchor = qobject_cast<QWidget *>(dict.value(QStringLiteral("parentView")).value<QObject *>());
    buildViews();
    awake();
}

VLWeatherPopover::VLWeatherPopover(VLWeather &weather, QWidget *preferencesWindow)
    : m_weather(weather)
    , m_preferencesWindow(preferencesWindow)
    , m_retryTimer(new ClockTimer(this))
    , m_locationTimeout(new ClockTimer(this))
{
    buildViews();
    awake();
}

VLWeatherPopover::~VLWeatherPopover()
{
    m_closed = true;
    if (m_popover)
        disconnect(m_popover, nullptr, this, nullptr);
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_search)
        NominatimClient::shared().cancelSearch(*m_search);
    if (m_locationManager)
        m_locationManager->stopUpdates();
    if (m_weather.weatherPopover() == this)
        m_weather.setWeatherPopover(nullptr);
    delete m_popover.data();
    delete m_locationWindow.data();
    delete m_container.data();
}

void VLWeatherPopover::install()
{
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
    buildDayView();
    buildForecastView();
    buildExpandedHourView();
    buildLocationViews();
    for (QWidget *view : { m_weatherView, static_cast<QWidget *>(m_forecastView), m_expandedHourView, m_locationView,
                           m_locationResultsView })
        view->hide();
}

void VLWeatherPopover::buildDayView()
{
    m_weatherView = new QWidget(m_container);
    m_weatherView->setObjectName(QStringLiteral("weatherView"));
    auto *layout = new QVBoxLayout(m_weatherView);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    m_prevDateButton = arrowButton(m_weatherView, Qt::LeftArrow, tr("Previous Day"));
    m_nextDateButton = arrowButton(m_weatherView, Qt::RightArrow, tr("Next Day"));
    m_dateText = label(m_weatherView, QStringLiteral("dateText"), 0, true);
    m_dateText->setAlignment(Qt::AlignCenter);
    header->addWidget(m_prevDateButton);
    header->addWidget(m_dateText, 1);
    header->addWidget(m_nextDateButton);
    layout->addLayout(header);
    // Keeps the date centred and the row's height when a button hides.
    for (QToolButton *button : { m_prevDateButton, m_nextDateButton }) {
        QSizePolicy policy = button->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        button->setSizePolicy(policy);
    }
    connect(m_prevDateButton, &QToolButton::clicked, this, &VLWeatherPopover::prevDateAction);
    connect(m_nextDateButton, &QToolButton::clicked, this, &VLWeatherPopover::nextDateAction);

    auto *main = new QHBoxLayout;
    main->setContentsMargins(0, 6, 0, 6);
    m_iconView = label(m_weatherView, QStringLiteral("iconView"));
    m_iconView->setFixedSize(64, 64);
    m_tempMaxText = label(m_weatherView, QStringLiteral("tempMaxText"), 34);
    m_tempMinText = label(m_weatherView, QStringLiteral("tempMinText"), 16);
    m_tempMinText->setAlignment(Qt::AlignBottom | Qt::AlignLeft);
    m_popText = label(m_weatherView, QStringLiteral("popText"), 16);
    m_popText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_popTextTitle = label(m_weatherView, QStringLiteral("popTextTitle"), 7);
    m_popTextTitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    main->addWidget(m_iconView);
    main->addSpacing(8);
    main->addWidget(m_tempMaxText);
    main->addWidget(m_tempMinText);
    main->addStretch(1);
    main->addWidget(m_popText);
    main->addWidget(m_popTextTitle);
    layout->addLayout(main);

    m_summaryText = label(m_weatherView, QStringLiteral("summaryText"));
    m_summaryText->setWordWrap(true);
    m_summaryText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_summaryText->setFixedHeight(72);
    layout->addWidget(m_summaryText);

    auto *details = new QGridLayout;
    details->setContentsMargins(0, 4, 0, 8);
    details->setHorizontalSpacing(8);
    details->setVerticalSpacing(2);
    const auto addDetail = [&](int index, const QString &title, const QString &name) {
        QLabel *heading = label(m_weatherView, name + QStringLiteral("Title"));
        heading->setText(title);
        heading->setForegroundRole(QPalette::PlaceholderText);
        QLabel *value = label(m_weatherView, name);
        value->setAccessibleDescription(title);
        details->addWidget(heading, index % 4, (index / 4) * 2);
        details->addWidget(value, index % 4, (index / 4) * 2 + 1);
        return value;
    };
    m_apparentTempText = addDetail(0, tr("Feels like"), QStringLiteral("apparentTempText"));
    m_windText = addDetail(1, tr("Wind"), QStringLiteral("windText"));
    m_humidityText = addDetail(2, tr("Humidity"), QStringLiteral("humidityText"));
    m_pressureText = addDetail(3, tr("Pressure"), QStringLiteral("pressureText"));
    m_cloudCoverText = addDetail(4, tr("Clouds"), QStringLiteral("cloudCoverText"));
    m_visibilityText = addDetail(5, tr("Visibility"), QStringLiteral("visibilityText"));
    m_dewPointText = addDetail(6, tr("Dew point"), QStringLiteral("dewPointText"));
    details->setColumnStretch(1, 1);
    details->setColumnStretch(3, 1);
    layout->addLayout(details);

    // The hour section: the bar in a scroll view showing nine hours, with a temperature under every second one.
    m_hourViewBox = new QWidget(m_weatherView);
    m_hourViewBox->setObjectName(QStringLiteral("hourViewBox"));
    auto *boxLayout = new QVBoxLayout(m_hourViewBox);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    m_hourComboView = new QWidget(m_hourViewBox);
    m_hourComboView->setFixedHeight(barHeight + hourLabelsHeight + 8);
    boxLayout->addWidget(m_hourComboView);
    m_hourView = new QWidget(m_hourComboView);
    m_hourView->setObjectName(QStringLiteral("hourView"));
    m_hourView->setGeometry((dayViewWidth - 24 - visibleHours * hourWidth) / 2, 4, visibleHours * hourWidth,
                            barHeight + hourLabelsHeight);
    auto *hourLayout = new QVBoxLayout(m_hourView);
    hourLayout->setContentsMargins(0, 0, 0, 0);
    m_hourScroll = new QScrollArea(m_hourView);
    m_hourScroll->setFrameShape(QFrame::NoFrame);
    m_hourScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_hourScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_hourScroll->setWidgetResizable(false);
    hourLayout->addWidget(m_hourScroll);
    auto *hourContent = new QWidget;
    hourContent->setFixedSize(barWidth, barHeight + hourLabelsHeight);
    m_hourBar = new HourBar(hourContent);
    m_hourBar->setGeometry(0, 0, barWidth, barHeight);
    for (int k = 0; k < 12; ++k) {
        QLabel *temperature = label(hourContent, QStringLiteral("hourTemp%1").arg(k), 15);
        // Each label is centred under its hour; the first starts at the bar's left edge.
        temperature->setGeometry(k == 0 ? 0 : 2 * k * hourWidth + hourWidth / 2 - hourWidth, barHeight,
                                 2 * hourWidth, hourLabelsHeight);
        m_hourTemps.append(temperature);
    }
    m_hourScroll->setWidget(hourContent);
    layout->addWidget(m_hourViewBox);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(0, 4, 0, 0);
    m_locationText = label(m_weatherView, QStringLiteral("locationText"), 9);
    m_locationText->setWordWrap(true);
    m_locationText->setFixedWidth(170);
    m_changeLocationButton = new QPushButton(tr("Change Location…"), m_weatherView);
    m_onlineForecastButton = new QPushButton(tr("Forecast Online"), m_weatherView);
    footer->addWidget(m_locationText);
    footer->addStretch(1);
    footer->addWidget(m_changeLocationButton);
    footer->addWidget(m_onlineForecastButton);
    layout->addLayout(footer);
    connect(m_changeLocationButton, &QPushButton::clicked, this, &VLWeatherPopover::changeLocationAction);
    connect(m_onlineForecastButton, &QPushButton::clicked, this, &VLWeatherPopover::onlineForecastAction);

    m_summaryText->setFixedWidth(dayViewWidth - 24);
    m_fullHeight = layout->sizeHint().height();
    m_weatherView->setFixedSize(dayViewWidth, m_fullHeight);
}

void VLWeatherPopover::buildForecastView()
{
    m_forecastView = new VLWeatherView(m_container);
    m_forecastView->setObjectName(QStringLiteral("forecastView"));
    QFont summaryFont(QStringLiteral("Helvetica"));
    summaryFont.setPointSize(12);
    const QImage precipitation = m_weather.iconForName(QStringLiteral("rain"), false, QSize(16, 16));
    for (int n = 0; n < VLWeatherView::columns; ++n) {
        const int x = n * columnWidth;
        ForecastColumn column;
        column.date = label(m_forecastView, QStringLiteral("forecastDate%1").arg(n + 1), 0, true);
        column.date->setGeometry(x, 8, columnWidth, 18);
        column.icon = label(m_forecastView, QStringLiteral("forecastIcon%1").arg(n + 1));
        column.icon->setGeometry(x + (columnWidth - 48) / 2, 28, 48, 48);
        column.high = label(m_forecastView, QStringLiteral("forecastHighTemp%1").arg(n + 1), 16);
        column.high->setGeometry(x, 80, columnWidth, 22);
        column.low = label(m_forecastView, QStringLiteral("forecastLowTemp%1").arg(n + 1));
        column.low->setGeometry(x, 102, columnWidth, 18);
        column.precipIcon = label(m_forecastView, QStringLiteral("forecastPrecipIconView%1").arg(n + 1));
        column.precipIcon->setGeometry(x + 26, 123, 16, 16);
        column.precipIcon->setPixmap(QPixmap::fromImage(precipitation));
        column.precipIcon->setAccessibleName(tr("Chance of precipitation"));
        column.precip = label(m_forecastView, QStringLiteral("forecastPrecip%1").arg(n + 1));
        column.precip->setGeometry(x + 44, 122, columnWidth - 44, 18);
        column.summary = label(m_forecastView, QStringLiteral("forecastSummary%1").arg(n + 1));
        column.summary->setFont(summaryFont);
        column.summary->setWordWrap(true);
        column.summary->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        column.summary->setGeometry(x + 4, summaryTop, columnWidth - 8, summaryBaseHeight);
        for (QLabel *text : { column.date, column.high, column.low })
            text->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        m_columns.append(column);
    }
    m_forecastView->setFixedSize(VLWeatherView::columns * columnWidth, summaryTop + summaryBaseHeight + 20);
}

void VLWeatherPopover::buildExpandedHourView()
{
    m_expandedHourView = new QWidget(m_container);
    m_expandedHourView->setObjectName(QStringLiteral("expandedHourView"));
    auto *layout = new QVBoxLayout(m_expandedHourView);
    layout->setContentsMargins(10, 8, 10, 10);
    layout->setSpacing(6);

    auto *header = new QHBoxLayout;
    m_prevDateButton2 = arrowButton(m_expandedHourView, Qt::LeftArrow, tr("Previous Day"));
    m_nextDateButton2 = arrowButton(m_expandedHourView, Qt::RightArrow, tr("Next Day"));
    m_dateText2 = label(m_expandedHourView, QStringLiteral("dateText2"), 0, true);
    m_dateText2->setAlignment(Qt::AlignCenter);
    header->addWidget(m_prevDateButton2);
    header->addWidget(m_dateText2, 1);
    header->addWidget(m_nextDateButton2);
    for (QToolButton *button : { m_prevDateButton2, m_nextDateButton2 }) {
        QSizePolicy policy = button->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        button->setSizePolicy(policy);
    }
    layout->addLayout(header);
    connect(m_prevDateButton2, &QToolButton::clicked, this, &VLWeatherPopover::prevDateAction);
    connect(m_nextDateButton2, &QToolButton::clicked, this, &VLWeatherPopover::nextDateAction);

    m_hourViewPlaceholder = new QWidget(m_expandedHourView);
    m_hourViewPlaceholder->setObjectName(QStringLiteral("hourViewPlaceholder"));
    m_hourViewPlaceholder->setFixedSize(barWidth, barHeight + hourLabelsHeight);
    m_currentTimeIndicator = label(m_hourViewPlaceholder, QStringLiteral("currentTimeIndicator"));
    m_currentTimeIndicator->setPixmap(QPixmap::fromImage(timeIndicatorImage()));
    m_currentTimeIndicator->setGeometry(0, 34, indicatorWidth, 12);
    m_currentTimeIndicator->setAccessibleName(tr("Now"));
    layout->addWidget(m_hourViewPlaceholder);

    auto *details = new QHBoxLayout;
    m_iconView2 = label(m_expandedHourView, QStringLiteral("iconView2"));
    m_iconView2->setFixedSize(48, 48);
    m_tempText2 = label(m_expandedHourView, QStringLiteral("tempText2"), 28);
    m_summaryText2 = label(m_expandedHourView, QStringLiteral("summaryText2"), 13);
    details->addWidget(m_iconView2);
    details->addWidget(m_tempText2);
    details->addWidget(m_summaryText2, 1);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    const auto addDetail = [&](int index, const QString &title, const QString &name) {
        QLabel *heading = label(m_expandedHourView, name + QStringLiteral("Title"));
        heading->setText(title);
        heading->setForegroundRole(QPalette::PlaceholderText);
        QLabel *value = label(m_expandedHourView, name);
        value->setAccessibleDescription(title);
        grid->addWidget(heading, index % 3, (index / 3) * 2);
        grid->addWidget(value, index % 3, (index / 3) * 2 + 1);
        return value;
    };
    m_apparentTempText2 = addDetail(0, tr("Feels like"), QStringLiteral("apparentTempText2"));
    m_popText2 = addDetail(1, tr("Precipitation"), QStringLiteral("popText2"));
    m_windText2 = addDetail(2, tr("Wind"), QStringLiteral("windText2"));
    m_humidityText2 = addDetail(3, tr("Humidity"), QStringLiteral("humidityText2"));
    m_pressureText2 = addDetail(4, tr("Pressure"), QStringLiteral("pressureText2"));
    m_cloudCoverText2 = addDetail(5, tr("Clouds"), QStringLiteral("cloudCoverText2"));
    details->addLayout(grid);
    layout->addLayout(details);
    m_expandedHourView->setFixedSize(barWidth + 20, layout->sizeHint().height());
}

void VLWeatherPopover::buildLocationViews()
{
    const auto build = [this](bool results) {
        auto *view = new QWidget(m_container);
        view->setObjectName(results ? QStringLiteral("locationResultsView") : QStringLiteral("locationView"));
        auto *layout = new QVBoxLayout(view);
        layout->setContentsMargins(14, 12, 14, 12);
        auto *intro = label(view, QString());
        intro->setText(tr("Show the weather of:"));
        layout->addWidget(intro);
        auto *group = new QButtonGroup(view);
        auto *current = new QRadioButton(tr("My current location"), view);
        auto *fixed = new QRadioButton(tr("This place:"), view);
        group->addButton(current, 0);
        group->addButton(fixed, 1);
        layout->addWidget(current);
        auto *searchRow = new QHBoxLayout;
        auto *field = new QLineEdit(view);
        field->setPlaceholderText(tr("City, address or place"));
        field->setAccessibleName(tr("Place to search for"));
        field->setEnabled(false);
        auto *find = new QPushButton(tr("Find"), view);
        find->setAutoDefault(false);
        searchRow->addWidget(fixed);
        searchRow->addWidget(field, 1);
        searchRow->addWidget(find);
        layout->addLayout(searchRow);
        auto *progress = new QProgressBar(view);
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedHeight(6);
        progress->setAccessibleName(tr("Finding the current location"));
        QSizePolicy policy = progress->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        progress->setSizePolicy(policy);
        progress->hide();
        layout->addWidget(progress);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto *cancel = new QPushButton(tr("Cancel"), view);
        cancel->setAutoDefault(false);
        cancel->hide();
        buttons->addWidget(cancel);
        connect(cancel, &QPushButton::clicked, this, &VLWeatherPopover::cancelLocationAction);
        connect(group, &QButtonGroup::idClicked, this, [this, results] { locationRadioButtonAction(results ? 2 : 1); });
        connect(field, &QLineEdit::returnPressed, this, &VLWeatherPopover::searchLocationAction);
        connect(find, &QPushButton::clicked, this, &VLWeatherPopover::searchLocationAction);
        if (results) {
            m_locationsTable = new QListWidget(view);
            m_locationsTable->setAccessibleName(tr("Places found"));
            m_locationsTable->setFixedHeight(120);
            layout->addWidget(m_locationsTable);
            m_useLocationButton = new QPushButton(tr("Use"), view);
            m_useLocationButton->setDefault(true);
            m_useLocationButton->setEnabled(false);
            buttons->addWidget(m_useLocationButton);
            connect(m_useLocationButton, &QPushButton::clicked, this, &VLWeatherPopover::useLocationAction);
            connect(m_locationsTable, &QListWidget::currentRowChanged, this, &VLWeatherPopover::updateUseButton);
            connect(m_locationsTable, &QListWidget::itemActivated, this, [this] {
                if (m_useLocationButton->isEnabled())
                    useLocationAction();
            });
            m_locationsMatrix2 = group;
            m_searchField2 = field;
            m_progressIndicator2 = progress;
            m_locationCancelButton2 = cancel;
            m_locationResultsView = view;
        } else {
            m_locationsMatrix = group;
            m_searchField = field;
            m_progressIndicator = progress;
            m_locationCancelButton = cancel;
            m_locationView = view;
        }
        layout->addLayout(buttons);
        // Room for the cancel buttons, which only the sheet shows.
        view->setFixedSize(380, layout->sizeHint().height() + 36);
    };
    build(false);
    build(true);
}

QWidget *VLWeatherPopover::forecastView() const
{
    return m_forecastView;
}

QAbstractButton *VLWeatherPopover::changeLocationButton() const
{
    return m_changeLocationButton;
}

QLabel *VLWeatherPopover::forecastDate(int column) const
{
    return m_columns.value(column - 1).date;
}
QLabel *VLWeatherPopover::forecastIcon(int column) const
{
    return m_columns.value(column - 1).icon;
}
QLabel *VLWeatherPopover::forecastHighTemp(int column) const
{
    return m_columns.value(column - 1).high;
}
QLabel *VLWeatherPopover::forecastLowTemp(int column) const
{
    return m_columns.value(column - 1).low;
}
QLabel *VLWeatherPopover::forecastPrecip(int column) const
{
    return m_columns.value(column - 1).precip;
}
QLabel *VLWeatherPopover::forecastSummary(int column) const
{
    return m_columns.value(column - 1).summary;
}
QLabel *VLWeatherPopover::forecastPrecipIconView(int column) const
{
    return m_columns.value(column - 1).precipIcon;
}

QAbstractButton *VLWeatherPopover::locationRadio(int view, int row) const
{
    QButtonGroup *group = view == 0 ? m_locationsMatrix : m_locationsMatrix2;
    return group ? group->button(row) : nullptr;
}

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
        m_locationCancelButton->show();
        m_locationCancelButton2->show();
        m_locationsMatrix->button(
            m_weather.defaults().boolValue(QStringLiteral("WeatherFixedLocation")) ? 1 : 0)->setChecked(true);
        locationRadioButtonAction(1);
        showContent(m_locationView);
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
    center.addObserver(this, HourBar::ExpandHourBar, m_hourBar, [this](const Notification &) { expandHourBar(); });
    center.addObserver(this, VLWeatherView::MouseDownInWeatherView, [this](const Notification &notification) {
        mouseDownInForecastView(notification.userInfo.value(VLWeatherView::DayIndex).toInt());
    });
}

void VLWeatherPopover::openPopover()
{
    if (m_closed)
        return;
    QObject *open = m_weather.weatherPopover();
    if (open && open != this) {
        // Another popover is still open: try again shortly, unless the anchor is gone meanwhile.
        if (!m_anchor || !m_anchor->isVisible()) {
            giveUp();
            return;
        }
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
        showContent(m_weatherView);
    } else {
        updateForecastView();
        showContent(m_forecastView);
    }

    const QRect anchor = rectFromString(m_dict.value(QStringLiteral("weatherRect")).toString())
                             .value_or(m_anchor->rect());
    m_popover = new Popover;
    m_popover->setPalette(StandardColors::lightPalette());
    m_popover->setBackgroundColor(StandardColors::lightPalette().color(QPalette::Window));
    m_popover->setAccessibleName(tr("Weather"));
    m_popover->setContentWidget(m_container);
    m_container->show();
    connect(m_popover, &Popover::didClose, this, &VLWeatherPopover::popoverDidClose);
    m_weather.setWeatherPopover(this);
    m_shown = true;
    m_popover->showRelativeTo(anchor, m_anchor, m_date.isValid() ? Popover::Edge::Right : Popover::Edge::Below);
}

void VLWeatherPopover::giveUp()
{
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
    if (m_closed)
        return;
    m_closed = true;
    m_retryTimer->stop();
    m_locationTimeout->stop();
    if (m_locationManager)
        m_locationManager->stopUpdates();
    if (m_weather.weatherPopover() == this)
        m_weather.setWeatherPopover(nullptr);
    if (m_popover && m_popover->isVisible())
        m_popover->close();
    if (m_locationWindow)
        m_locationWindow->hide();
    deleteLater();
}

// ---- Day view

QString VLWeatherPopover::unit(const QString &dataType) const
{
    const auto &main = m_weather.main();
    const QString units = main ? main->unitsType.value_or(QString()) : QString();
    return m_weather.unitStringForDataType(dataType, units).value_or(QString());
}

QString VLWeatherPopover::firstOfUnit(const QString &dataType) const
{
    return unit(dataType).left(1);
}

QString VLWeatherPopover::timeText(double seconds) const
{
    const DateFormatter formatter = DateFormatter::dateFormatterWithCalendarDateStyleTimeStyle(
        std::nullopt, DateFormatter::Style::None, DateFormatter::Style::Short);
    return stringByDeleting00FromTimeString(formatter.stringFromDate(dateOfSeconds(seconds)));
}

QString VLWeatherPopover::windText(double speed, double bearing) const
{
    const QString speedText = QStringLiteral("%1 %2").arg(number(speed), unit(QStringLiteral("windSpeed")));
    const auto direction = windDirectionForDegrees(bearing);
    return direction ? QStringLiteral("%1 %2").arg(speedText, *direction) : speedText;
}

void VLWeatherPopover::updateWeatherView()
{
    if (!m_date.isValid())
        return;
    const auto &main = m_weather.main();
    const Day *day = main ? main->daily.dayForDate(m_date) : nullptr;
    if (!day && main) {
        const QDateTime next = dayAfter(m_date, 1);
        if ((day = main->daily.dayForDate(next)))
            m_date = next;
    }

    const DateFormatter dateFormatter = DateFormatter::dateFormatterWithCalendarDateStyleTimeStyle(
        std::nullopt, DateFormatter::Style::Full, DateFormatter::Style::None);
    const QString dateString = dateFormatter.stringFromDate(m_date);
    m_dateText->setText(dateString);
    m_dateText2->setText(dateString);

    fillDayTexts(day);

    const auto &range = m_weather.weatherRange();
    if (day && range) {
        m_prevDateButton->setVisible(dayAfter(m_date, -1) >= range->startDate());
        m_nextDateButton->setVisible(dayAfter(m_date, 1) <= range->endDate());
    } else {
        // Nothing to step through.
        m_prevDateButton->hide();
        m_nextDateButton->hide();
    }

    m_hours = day ? m_weather.hoursForDate(m_date) : std::nullopt;

    const int width = m_weatherView->width();
    if (m_hourViewBox->isHidden() && m_hours) {
        m_hourViewBox->show();
        m_weatherView->setFixedSize(width, m_fullHeight);
        if (m_current == m_weatherView)
            setContentSize(m_weatherView->size());
    } else if (!m_hourViewBox->isHidden() && !m_hours) {
        m_hourViewBox->hide();
        const int height = m_fullHeight - m_hourComboView->height();
        m_weatherView->setFixedSize(width, height);
        if (m_current == m_weatherView || m_initialSetup)
            setContentSize(m_weatherView->size());
    }
    m_initialSetup = false;

    if (m_hours)
        fillHourSection();
    if (m_current == m_expandedHourView && m_hours)
        updateExpandedHourBar();
    m_container->update();
}

void VLWeatherPopover::fillDayTexts(const Day *day)
{
    const QString dash = QStringLiteral("-");
    if (!day) {
        // No forecast for the date: no figures that would read as one.
        m_iconView->clear();
        for (QLabel *text : { m_tempMaxText, m_tempMinText, m_popText, m_apparentTempText, m_windText, m_humidityText,
                              m_pressureText, m_cloudCoverText, m_visibilityText, m_dewPointText })
            text->setText(dash);
        m_popTextTitle->setText(shown(L(QStringLiteral("CHANCE\rOF PRECIP"))));
        m_summaryText->clear();
    } else {
        const QImage icon = m_weather.iconForName(day->icon, false);
        m_iconView->setPixmap(pixmapOf(icon, 64));
        m_iconView->setAccessibleName(day->summary.value_or(QString()));

        const QString lowText = number(day->temperatureMin) + firstOfUnit(QStringLiteral("temperatureMin"));
        m_tempMaxText->setText(number(day->temperatureMax));
        m_tempMinText->setText(lowText);
        m_popText->setText(percent(day->precipProbability));
        if (!day->precipType || day->precipType->isEmpty())
            m_popTextTitle->setText(shown(L(QStringLiteral("CHANCE\rOF PRECIP"))));
        else
            m_popTextTitle->setText(shown(fill(L(QStringLiteral("CHANCE\rOF %@")), { day->precipType->toUpper() })));

        const double now = Clock::shared().nowMSecs() / 1000.0;
        const double shift = m_weather.main()->timezoneOffset * 3600
            - Clock::shared().now().toLocalTime().offsetFromUtc();
        const QString sunrise = fill(L(day->sunriseTime - shift > now ? QStringLiteral("will rise at %@")
                                                                       : QStringLiteral("rose at %@")),
                                     { timeText(day->sunriseTime) });
        const QString sunset = fill(L(day->sunsetTime - shift > now ? QStringLiteral("will set at %@")
                                                                     : QStringLiteral("set at %@")),
                                    { timeText(day->sunsetTime) });
        if (!day->summary) {
            m_summaryText->clear();
        } else {
            const QString highText = number(day->temperatureMax) + firstOfUnit(QStringLiteral("temperatureMin"));
            m_summaryText->setText(fill(
                L(QStringLiteral(
                    "%@, with a high temperature of %@ around %@, and a low of %@ around %@. The sun %@ and %@.")),
                { withoutFinalPeriod(*day->summary), highText, timeText(day->temperatureMaxTime), lowText,
                  timeText(day->temperatureMinTime), sunrise, sunset }));
        }
        m_apparentTempText->setText(
            QStringLiteral("%1/%2").arg(number(day->apparentTemperatureMax) + firstOfUnit(QStringLiteral("temperatureMax")),
                                        number(day->apparentTemperatureMin) + unit(QStringLiteral("temperatureMin"))));
        m_windText->setText(windText(day->windSpeed, day->windBearing));
        m_humidityText->setText(percent(day->humidity));
        m_pressureText->setText(QStringLiteral("%1 %2").arg(number(day->pressure), unit(QStringLiteral("pressure"))));
        m_cloudCoverText->setText(QStringLiteral("%1 (%2)").arg(cloudWord(day->cloudCover), percent(day->cloudCover)));
        m_visibilityText->setText(day->visibility != 0 ? QStringLiteral("%1 %2").arg(
                                      number(day->visibility), unit(QStringLiteral("visibility")))
                                                       : dash);
        m_dewPointText->setText(number(day->dewPoint) + firstOfUnit(QStringLiteral("temperature")));
    }

    QString location = m_weather.locationName();
    if (location.isEmpty() && (m_weather.latitude() != 0 || m_weather.longitude() != 0)) {
        location = fill(L(QStringLiteral("Latitude: %.0f\rLongitude: %.0f")).replace(QStringLiteral("%.0f"),
                                                                                       QStringLiteral("%@")),
                        { number(m_weather.latitude()), number(m_weather.longitude()) });
    }
    m_locationText->setText(shown(location));
}

void VLWeatherPopover::fillHourSection()
{
    const QVariantList &hours = *m_hours;
    m_hourBar->cell().setBarImage(hourBarImageForRect(hours, m_hourBar->size(), false));
    m_hourBar->update();

    const auto &main = m_weather.main();
    const Day *day = main ? main->daily.dayForDate(m_date) : nullptr;
    const double minimum = day ? day->temperatureMin : 0;
    const double maximum = day ? day->temperatureMax : 0;
    const QString unitText = firstOfUnit(QStringLiteral("temperature"));
    for (int k = 0; k < m_hourTemps.size(); ++k) {
        QLabel *text = m_hourTemps.at(k);
        const QVariant entry = hours.value(2 * k);
        if (!entry.canConvert<Hour>() || entry.typeId() == QMetaType::QString) {
            text->clear();
            continue;
        }
        const TemperatureLabel temperature = hourBarTemperatureStringForTemperature(
            entry.value<Hour>().temperature, minimum, maximum, unitText, k != 0);
        text->setText(temperature.text);
        text->setAlignment(temperature.alignment | Qt::AlignVCenter);
        text->setFont(temperature.font);
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, temperature.color);
        text->setPalette(palette);
    }

    int hour = int(m_weather.defaults().integerValue(QStringLiteral("DayStartHour")));
    const QDateTime now = Clock::shared().now();
    if (m_date == startOfDay(now))
        hour = int(m_date.secsTo(now) / 3600);
    const int offset = hourWidth * std::clamp(hour, 0, lastScrolledHour);
    // Set here as well as by the scroll view, which may not have been laid out yet.
    QScrollBar *scroll = m_hourScroll->horizontalScrollBar();
    const bool expanded = m_hourView->parentWidget() == m_hourViewPlaceholder;
    scroll->setRange(0, expanded ? 0 : barWidth - visibleHours * hourWidth);
    scroll->setValue(offset);
}

void VLWeatherPopover::prevDateAction()
{
    m_date = dayAfter(m_date, -1);
    updateWeatherView();
}

void VLWeatherPopover::nextDateAction()
{
    m_date = dayAfter(m_date, 1);
    updateWeatherView();
}

void VLWeatherPopover::onlineForecastAction()
{
    m_weather.showOnlineForecast();
}

// ---- Forecast strip

void VLWeatherPopover::updateForecastView()
{
    const auto &main = m_weather.main();
    QDateTime columnDate = startOfDay(Clock::shared().now());
    DateFormatter weekday;
    weekday.setDateFormat(QStringLiteral("EEEE"));
    DateFormatter monthDay;
    monthDay.setDateFormat(QStringLiteral("dd"));
    const QFontMetrics metrics(m_columns.first().summary->font());
    int tallest = 0;
    for (int n = 0; n < m_columns.size(); ++n) {
        const ForecastColumn &column = m_columns.at(n);
        const Day *day = main ? main->daily.dayForDate(columnDate) : nullptr;
        if (n == 0 && !day && main) {
            // No day for today: the strip starts with tomorrow.
            columnDate = dayAfter(columnDate, 1);
            day = main->daily.dayForDate(columnDate);
        }
        for (QLabel *text : { column.date, column.icon, column.high, column.low, column.precip, column.precipIcon })
            text->setVisible(day != nullptr);
        QString summary;
        if (day) {
            QString name = weekday.stringFromDate(columnDate);
            if (!name.isEmpty())
                name = name.left(1).toUpper() + name.mid(1);
            column.date->setText(QStringLiteral("%1 %2").arg(name.left(3), monthDay.stringFromDate(columnDate)));
            column.icon->setPixmap(pixmapOf(m_weather.iconForName(day->icon, false), 48));
            column.icon->setAccessibleName(day->summary.value_or(QString()));
            const QString high = number(day->temperatureMax) + firstOfUnit(QStringLiteral("temperatureMax"));
            const QString low = number(day->temperatureMin) + firstOfUnit(QStringLiteral("temperatureMin"));
            column.high->setText(high);
            column.low->setText(low);
            column.precip->setText(percent(day->precipProbability));
            if (day->summary) {
                summary = fill(L(QStringLiteral("%@, with a high temperature of %@ around %@, and a low of %@ around %@.")),
                               { withoutFinalPeriod(*day->summary), high, timeText(day->temperatureMaxTime), low,
                                 timeText(day->temperatureMinTime) });
            }
        }
        column.summary->setText(summary);
        const int height = summary.isEmpty()
            ? 0
            : metrics.boundingRect(QRect(0, 0, column.summary->width(), 10000), Qt::TextWordWrap, summary).height();
        tallest = std::max(tallest, height);
        columnDate = dayAfter(columnDate, 1);
    }
    for (const ForecastColumn &column : m_columns)
        column.summary->resize(column.summary->width(), summaryBaseHeight + tallest);
    m_forecastView->setFixedSize(m_forecastView->width(), tallest + summaryTop + summaryBaseHeight + 20);
    if (m_current == m_forecastView)
        setContentSize(m_forecastView->size());
}

void VLWeatherPopover::mouseDownInForecastView(int dayIndex)
{
    if (m_current != m_forecastView)
        return;
    const auto &main = m_weather.main();
    if (!main)
        return;
    const QDateTime today = startOfDay(Clock::shared().now());
    const int index = dayIndex + (main->daily.dayForDate(today) ? 0 : 1);
    const QDateTime date = dayAfter(today, index);
    if (!main->daily.dayForDate(date))
        return;
    m_date = date;
    updateWeatherView();
    showContent(m_weatherView);
}

// ---- Hour bar

void VLWeatherPopover::expandHourBar()
{
    if (!m_hours || m_current != m_weatherView)
        return;
    m_hourView->setParent(m_hourViewPlaceholder);
    m_hourView->setGeometry(0, 0, m_hourViewPlaceholder->width(), m_hourViewPlaceholder->height());
    m_hourView->show();
    m_currentTimeIndicator->raise();
    m_hourScroll->horizontalScrollBar()->setRange(0, 0);
    m_hourBar->setExpanded(true);
    m_hourBar->cell().setDrawKnob(true);
    connect(m_hourBar, &QAbstractSlider::valueChanged, this, &VLWeatherPopover::hourBarAction, Qt::UniqueConnection);
    showContent(m_expandedHourView);
    updateExpandedHourBar();
}

std::pair<double, double> VLWeatherPopover::knobRangeForHours(const QVariantList &hours)
{
    double low = 0;
    double high = 23.5;
    qsizetype first = -1;
    for (qsizetype i = 0; i < hours.size(); ++i) {
        if (hours.at(i).typeId() != QMetaType::QString) {
            first = i;
            break;
        }
    }
    if (first >= 0) {
        low = first + 0.5;
        for (qsizetype i = first + 1; i < hours.size(); ++i) {
            if (hours.at(i).typeId() == QMetaType::QString) {
                high = i - 0.5;
                break;
            }
        }
    }
    return { std::clamp(low, 0.52, 23.47), std::clamp(high, 0.52, 23.47) };
}

void VLWeatherPopover::updateExpandedHourBar()
{
    if (!m_hours)
        return;
    const auto [low, high] = knobRangeForHours(*m_hours);
    m_hourBar->cell().setOurMinValue(low);
    m_hourBar->cell().setOurMaxValue(high);
    m_hourBar->setMinValue(0);
    m_hourBar->setMaxValue(24);
    const QSize size = m_hourBar->size();
    m_hourBar->cell().setBarImage(hourBarImageForRect(*m_hours, size, false));
    m_hourBar->cell().setBarImageMagnified(
        hourBarImageForRect(*m_hours, QSize(size.width() * 4 / 3, size.height()), true));

    double value;
    const QDateTime now = Clock::shared().now().toLocalTime();
    if (m_date == startOfDay(now)) {
        const int hour = now.time().hour();
        const int minute = now.time().minute();
        const int x = int(std::floor(m_hourBar->x() + hourWidth * hour + hourWidth * minute / 60.0
                                     - m_currentTimeIndicator->width() / 2.0 + 0.5));
        m_currentTimeIndicator->move(x, 34);
        m_currentTimeIndicator->show();
        m_currentTimeIndicator->raise();
        value = double(m_date.secsTo(now) / 3600) + minute / 60.0;
    } else {
        m_currentTimeIndicator->hide();
        value = m_weather.defaults().integerValue(QStringLiteral("DayStartHour")) + 0.5;
    }
    {
        const QSignalBlocker blocker(m_hourBar);
        m_hourBar->setDoubleValue(std::clamp(value, low, high));
    }
    m_hourBar->update();

    const auto hasHours = [this](int days) {
        const auto hours = m_weather.hoursForDate(dayAfter(m_date, days));
        return hours && !hours->isEmpty();
    };
    m_prevDateButton2->setVisible(hasHours(-1));
    m_nextDateButton2->setVisible(hasHours(1));
    m_shownHour = -1;
    hourBarAction();
}

void VLWeatherPopover::hourBarAction()
{
    if (!m_hours)
        return;
    const HourBarCell &cell = m_hourBar->cell();
    const int index = int(std::floor(std::clamp(m_hourBar->doubleValue(), cell.ourMinValue(), cell.ourMaxValue())));
    // Steps within the hour shown change no text.
    if (index == m_shownHour)
        return;
    const QVariant entry = m_hours->value(index);
    if (entry.typeId() == QMetaType::QString || !entry.canConvert<Hour>())
        return;
    m_shownHour = index;
    const Hour hour = entry.value<Hour>();
    const QString summary = hour.summary.value_or(QString());
    m_iconView2->setPixmap(pixmapOf(iconForHourSummary(summary), 48));
    m_iconView2->setAccessibleName(summary);
    m_summaryText2->setText(summary);
    m_tempText2->setText(number(hour.temperature) + firstOfUnit(QStringLiteral("temperatureMax")));
    m_apparentTempText2->setText(number(hour.apparentTemperature) + unit(QStringLiteral("temperatureMax")));
    m_popText2->setText(percent(hour.precipProbability));
    m_humidityText2->setText(percent(hour.humidity));
    m_windText2->setText(windText(hour.windSpeed, hour.windBearing));
    m_pressureText2->setText(QStringLiteral("%1 %2").arg(number(hour.pressure), unit(QStringLiteral("pressure"))));
    m_cloudCoverText2->setText(QStringLiteral("%1 (%2)").arg(cloudWord(hour.cloudCover), percent(hour.cloudCover)));
}

// ---- Texts and pictures

QString VLWeatherPopover::stringByDeleting00FromTimeString(const QString &text)
{
    const QStringList pieces = text.split(QStringLiteral(":00"));
    return pieces.size() == 2 ? pieces.join(QString()) : text;
}

std::optional<QString> VLWeatherPopover::windDirectionForDegrees(double b)
{
    const char *direction = nullptr;
    if (b >= 339 || b <= 22)
        direction = "from north";
    else if (b >= 23 && b <= 68)
        direction = "from northeast";
    else if (b >= 69 && b <= 113)
        direction = "from east";
    else if (b >= 114 && b <= 158)
        direction = "from southeast";
    else if (b >= 159 && b <= 203)
        direction = "from south";
    else if (b >= 204 && b <= 248)
        direction = "from southwest";
    else if (b >= 249 && b <= 293)
        direction = "from west";
    else if (b >= 294 && b <= 338)
        direction = "from northwest";
    if (!direction)
        return std::nullopt;
    return L(QString::fromLatin1(direction));
}

QString VLWeatherPopover::cloudWord(double cover)
{
    if (cover < 0.1)
        return L(QStringLiteral("Clear"));
    if (cover < 0.5)
        return L(QStringLiteral("Scattered clouds"));
    if (cover < 0.9)
        return L(QStringLiteral("Broken clouds"));
    return L(QStringLiteral("Overcast"));
}

QString VLWeatherPopover::segmentNameForHourSummary(const QString &summary)
{
    static const QStringList names {
        "Clear", "Partly Cloudy", "Cloudy", "Overcast", "Foggy", "Light Rain", "Heavy Rain",
        "Rain", "Drizzle", "Light Precipitation", "Heavy Precipitation", "Light Sleet", "Heavy Sleet", "Sleet",
        "Light Snow", "Heavy Snow", "Snow", "Flurries", "Windy", "Humid",
    };
    for (const QString &name : names) {
        if (summary.contains(name, Qt::CaseSensitive))
            return name;
    }
    return summary;
}

bool VLWeatherPopover::textIsWhiteForSegmentName(const QString &name, QColor &startColor, QColor &endColor)
{
    const auto is = [&name](std::initializer_list<const char *> names) {
        return std::any_of(names.begin(), names.end(), [&name](const char *n) { return name == QLatin1String(n); });
    };
    bool white = false;
    if (is({ "Clear" })) {
        startColor = QColor(240, 240, 246);
        endColor = QColor(191, 191, 197);
    } else if (is({ "Cloudy", "Foggy" })) {
        startColor = QColor(189, 197, 207);
        endColor = QColor(146, 154, 162);
    } else if (is({ "Overcast" })) {
        startColor = QColor(174, 182, 191);
        endColor = QColor(135, 143, 150);
    } else if (is({ "Light Rain", "Light Sleet", "Light Snow" })) {
        startColor = QColor(141, 175, 216);
        endColor = QColor(104, 133, 170);
        white = true;
    } else if (is({ "Drizzle", "Flurries", "Light Precipitation" })) {
        startColor = QColor(161, 195, 226);
        endColor = QColor(142, 164, 192);
        white = true;
    } else if (is({ "Rain", "Sleet", "Snow" })) {
        startColor = QColor(94, 142, 203);
        endColor = QColor(62, 105, 158);
        white = true;
    } else if (is({ "Heavy Rain", "Heavy Sleet", "Heavy Snow", "Heavy Precipitation" })) {
        startColor = QColor(73, 120, 179);
        endColor = QColor(43, 84, 137);
        white = true;
    } else if (name == VLWeather::Unavailable) {
        startColor = Qt::white;
        endColor = Qt::white;
    } else {
        startColor = QColor(217, 222, 229);
        endColor = QColor(171, 175, 182);
    }
    return white;
}

VLWeatherPopover::TemperatureLabel VLWeatherPopover::hourBarTemperatureStringForTemperature(
    double temperature, double minTemp, double maxTemp, const QString &unitsStr, bool centerJustify)
{
    TemperatureLabel result;
    result.text = number(temperature) + unitsStr;
    if (result.text.size() >= 1 && result.text.size() <= 3)
        result.text = QLatin1Char(' ') + result.text;
    // 0 for the warmest hour of the day, 1 for the coldest; kept within 0..1 whatever the hour says.
    const double f = maxTemp > minTemp ? std::clamp((maxTemp - temperature) / (maxTemp - minTemp), 0.0, 1.0) : 0.0;
    result.color = QColor::fromHsvF(205.0 / 360.0, 0.89, 0.35 + 0.6 * f, 1 - 0.5 * f);
    result.alignment = centerJustify ? Qt::AlignHCenter : Qt::AlignLeft;
    result.font = QFont();
    result.font.setPointSize(15);
    return result;
}

QString VLWeatherPopover::iconResourceForHourSummary(const QString &summary)
{
    const auto has = [&summary](std::initializer_list<const char *> parts) {
        return std::any_of(parts.begin(), parts.end(),
                           [&summary](const char *part) { return summary.contains(QLatin1String(part)); });
    };
    if (has({ "Clear" }))
        return QStringLiteral("clear-day");
    if (has({ "Partly Cloudy" }))
        return QStringLiteral("partly-cloudy-day");
    if (has({ "Cloudy", "Overcast" }))
        return QStringLiteral("cloudy");
    if (has({ "Fog" }))
        return QStringLiteral("fog");
    if (has({ "Rain", "Drizzle", "Precipitation" }))
        return QStringLiteral("rain");
    if (has({ "Sleet" }))
        return QStringLiteral("sleet");
    if (has({ "Snow", "Flurry", "Flurries" }))
        return QStringLiteral("snow");
    if (has({ "Wind", "Breezy" }))
        return QStringLiteral("wind");
    if (has({ "Humid" }))
        return QStringLiteral("partly-cloudy-day");
    return {};
}

QImage VLWeatherPopover::iconForHourSummary(const QString &summary)
{
    const QString name = iconResourceForHourSummary(summary);
    if (name.isEmpty())
        return {};
    // Drawn once per run: the knob asks again at every step.
    static QHash<QString, QImage> icons;
    const auto known = icons.constFind(name);
    if (known != icons.constEnd())
        return *known;
    QSvgRenderer renderer(QStringLiteral(":/weather/icons/%1.svg").arg(name));
    QImage image;
    if (renderer.isValid()) {
        image = QImage(64, 64, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    icons.insert(name, image);
    return image;
}

int VLWeatherPopover::trackPicturesDrawn()
{
    return tracksDrawn;
}

QImage VLWeatherPopover::hourBarImageForRect(const QVariantList &hours, const QSize &size, bool magnified)
{
    ++tracksDrawn;
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const int hourWidthHere = size.width() / 24;
    const int y = magnified ? 3 : 8;
    const int height = magnified ? 40 : 30;
    QFont font;
    font.setPointSize(magnified ? 12 : 9);
    painter.setFont(font);

    const auto nameOf = [](const QVariant &entry) {
        if (entry.typeId() == QMetaType::QString || !entry.canConvert<Hour>())
            return VLWeather::Unavailable;
        return segmentNameForHourSummary(entry.value<Hour>().summary.value_or(QString()));
    };
    const auto drawSegment = [&](int start, int end, const QString &name) {
        const QRect segment(hourWidthHere * start, y, hourWidthHere * (end - start), height);
        QColor top;
        QColor bottom;
        const bool white = textIsWhiteForSegmentName(name, top, bottom);
        QLinearGradient gradient(segment.topLeft(), segment.bottomLeft() + QPoint(0, 1));
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, bottom);
        painter.fillRect(segment, gradient);
        if (name == VLWeather::Unavailable) {
            painter.setPen(QPen(QColor(Qt::gray), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(segment.adjusted(0, 0, -1, -1));
        } else {
            const auto darker = [](const QColor &color) {
                const QColor hsv = color.toHsv();
                return QColor::fromHsvF(hsv.hsvHueF(), hsv.hsvSaturationF(), std::max(0.0, hsv.valueF() - 0.2), 1.0);
            };
            QLinearGradient divider(segment.topLeft(), segment.bottomLeft() + QPoint(0, 1));
            divider.setColorAt(0, darker(top));
            divider.setColorAt(1, darker(bottom));
            painter.fillRect(QRect(segment.right(), segment.y(), 1, segment.height()), divider);
        }
        const QRect textRect = magnified ? QRect(segment.x() + 4, segment.y() + 12, segment.width() - 8, 16)
                                         : QRect(segment.x() + 3, segment.y() + 9, segment.width() - 6, 12);
        painter.setPen(white ? Qt::white : Qt::black);
        const QString text = painter.fontMetrics().elidedText(name, Qt::ElideRight, textRect.width());
        painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignVCenter, text);
    };

    int start = 0;
    for (int i = 1; i <= hours.size(); ++i) {
        if (start >= 24)
            break;
        const bool last = i == hours.size() || i >= 24;
        if (last || nameOf(hours.at(i)) != nameOf(hours.at(start))) {
            drawSegment(start, last ? 24 : i, nameOf(hours.at(start)));
            if (last)
                break;
            start = i;
        }
    }
    return image;
}

std::optional<QRect> VLWeatherPopover::rectFromString(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*\{\s*\{\s*(-?\d+(?:\.\d+)?)\s*,\s*(-?\d+(?:\.\d+)?)\s*\}\s*,\s*\{\s*(\d+(?:\.\d+)?)\s*,\s*(\d+(?:\.\d+)?)\s*\}\s*\}\s*$)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return QRect(int(match.captured(1).toDouble()), int(match.captured(2).toDouble()),
                 int(match.captured(3).toDouble()), int(match.captured(4).toDouble()));
}

// ---- Chooser

void VLWeatherPopover::changeLocationAction()
{
    const bool fixed = m_weather.defaults().boolValue(QStringLiteral("WeatherFixedLocation"));
    m_locationsMatrix->button(fixed ? 1 : 0)->setChecked(true);
    m_searchField->setEnabled(fixed);
    showContent(m_locationView);
    if (fixed)
        m_searchField->setFocus();
}

void VLWeatherPopover::locationRadioButtonAction(int group)
{
    QButtonGroup *matrix = group == 1 ? m_locationsMatrix : group == 2 ? m_locationsMatrix2 : nullptr;
    QLineEdit *field = group == 1 ? m_searchField : group == 2 ? m_searchField2 : nullptr;
    if (!matrix || !field)
        return;
    field->setEnabled(matrix->checkedId() == 1);
    field->setFocus();
}

void VLWeatherPopover::searchLocationAction()
{
    const bool onLocationView = m_current == m_locationView;
    QLineEdit *field = onLocationView ? m_searchField : m_searchField2;
    if (!field->isEnabled()) {
        getCurrentLocation();
        m_searchField2->clear();
        showProgressIndicator(true);
        return;
    }
    const QString query = field->text().trimmed();
    if (query.isEmpty())
        return;
    NominatimClient &client = NominatimClient::shared();
    if (m_search)
        client.cancelSearch(*m_search);
    QPointer<VLWeatherPopover> self(this);
    m_search = client.search(query, MapRegion(), [self](const std::optional<QList<MapItem>> &items) {
        if (!self)
            return;
        self->m_search.reset();
        QList<LocationResult> results;
        if (items) {
            for (const MapItem &item : *items)
                results.append({ item.placemark, VLWeather::addressStringForPlacemark(item.placemark), true });
        } else {
            qWarning().noquote() << QStringLiteral("Geocoder failed with error: %1")
                                        .arg(QStringLiteral("the place search failed"));
        }
        self->m_locationsArray = results;
        self->switchToLocationResultsView();
        self->reloadLocationsTable();
        if (results.isEmpty())
            self->m_searchField2->setFocus();
        else
            self->m_locationsTable->setFocus();
    });
}

void VLWeatherPopover::getCurrentLocation()
{
    if (!m_locationManager) {
        m_locationManager = LocationSource::create(LocationSource::Accuracy::Kilometre);
        if (m_locationManager) {
            connect(m_locationManager.get(), &LocationSource::locationsUpdated, this,
                    &VLWeatherPopover::locationsUpdated);
            connect(m_locationManager.get(), &LocationSource::failed, this, &VLWeatherPopover::locationFailed);
        }
    }
    if (!m_locationManager) {
        // No location service on this computer: say so at once.
        QMetaObject::invokeMethod(this, &VLWeatherPopover::currentLocationNotFound, Qt::QueuedConnection);
        return;
    }
    m_locationTimeout->setSingleShot(true);
    disconnect(m_locationTimeout, nullptr, this, nullptr);
    connect(m_locationTimeout, &ClockTimer::timeout, this, [this] {
        m_locationManager->stopUpdates();
        currentLocationNotFound();
    });
    m_locationTimeout->start(locationTimeout);
    m_locationManager->startUpdates();
}

void VLWeatherPopover::locationsUpdated(const QList<QGeoPositionInfo> &locations)
{
    if (locations.isEmpty())
        return;
    m_locationTimeout->stop();
    const QGeoCoordinate location = locations.last().coordinate();
    m_newLatitude = location.latitude();
    m_newLongitude = location.longitude();
    m_locationManager->stopUpdates();
    QPointer<VLWeatherPopover> self(this);
    GeocodingProvider::shared().reverseGeocode(
        location, [self](const QList<Placemark> &placemarks, const std::optional<QString> &error) {
            if (!self)
                return;
            if (error)
                qWarning().noquote() << QStringLiteral("Geocoder failed with error: %1").arg(*error);
            QList<LocationResult> results;
            if (!error && !placemarks.isEmpty()) {
                for (const Placemark &placemark : placemarks)
                    results.append({ placemark, VLWeather::addressStringForPlacemark(placemark), true });
            } else {
                QString line = L(QStringLiteral("Latitude: %.0f, longitude: %.0f"));
                line = fill(line.replace(QStringLiteral("%.0f"), QStringLiteral("%@")),
                            { number(self->m_newLatitude), number(self->m_newLongitude) });
                results.append({ std::nullopt, line, true });
            }
            self->m_locationsArray = results;
            self->switchToLocationResultsView();
            self->reloadLocationsTable();
            self->showProgressIndicator(false);
        });
}

void VLWeatherPopover::locationFailed(LocationSource::Failure failure)
{
    if (failure == LocationSource::Failure::Transient)
        return;
    m_locationTimeout->stop();
    m_locationManager->stopUpdates();
    currentLocationNotFound();
}

void VLWeatherPopover::currentLocationNotFound()
{
    m_locationsArray = QList<LocationResult> { { std::nullopt, L(QStringLiteral("Couldn't find current location")),
                                                 false } };
    switchToLocationResultsView();
    reloadLocationsTable();
    showProgressIndicator(false);
}

void VLWeatherPopover::switchToLocationResultsView()
{
    if (m_current != m_locationView)
        return;
    m_searchField2->setText(m_searchField->text());
    const bool fixed = m_locationsMatrix->checkedId() == 1;
    m_searchField2->setEnabled(fixed);
    m_locationsMatrix2->button(fixed ? 1 : 0)->setChecked(true);
    const bool progress = m_progressIndicator->isVisible();
    m_progressIndicator->hide();
    m_progressIndicator2->setVisible(progress);
    showContent(m_locationResultsView);
}

void VLWeatherPopover::showProgressIndicator(bool show)
{
    QProgressBar *progress = m_current == m_locationResultsView ? m_progressIndicator2 : m_progressIndicator;
    progress->setVisible(show);
}

void VLWeatherPopover::reloadLocationsTable()
{
    m_locationsTable->clear();
    const QList<LocationResult> results = m_locationsArray.value_or(QList<LocationResult>());
    if (results.isEmpty()) {
        auto *item = new QListWidgetItem(L(QStringLiteral("No matching locations found")));
        QFont font = m_locationsTable->font();
        font.setPointSize(std::max(7, font.pointSize() - 2));
        item->setFont(font);
        item->setForeground(QColor(Qt::gray));
        item->setFlags(Qt::ItemIsEnabled);
        m_locationsTable->addItem(item);
    } else {
        for (const LocationResult &result : results) {
            auto *item = new QListWidgetItem(result.text);
            if (!result.usable)
                item->setFlags(Qt::ItemIsEnabled);
            m_locationsTable->addItem(item);
        }
        if (results.first().usable)
            m_locationsTable->setCurrentRow(0);
    }
    updateUseButton();
}

void VLWeatherPopover::updateUseButton()
{
    const int row = m_locationsTable->currentRow();
    const auto &results = m_locationsArray;
    m_useLocationButton->setEnabled(results && row >= 0 && row < results->size() && results->at(row).usable);
}

void VLWeatherPopover::useLocationAction()
{
    const int row = m_locationsTable->currentRow();
    if (!m_locationsArray || row < 0 || row >= m_locationsArray->size() || !m_locationsArray->at(row).usable)
        return;
    const LocationResult result = m_locationsArray->at(row);
    std::optional<QString> name;
    if (result.placemark) {
        m_newLatitude = result.placemark->location.latitude();
        m_newLongitude = result.placemark->location.longitude();
        name = VLWeather::addressStringForPlacemark(*result.placemark);
    }
    m_weather.defaults().setValue(QStringLiteral("WeatherFixedLocation"), m_locationsMatrix2->checkedId() == 1);
    m_weather.setLocation(m_newLatitude, m_newLongitude, name);
    m_locationsArray.reset();
    m_locationsTable->clear();
    if (isChooserSheet())
        cancelLocationAction();
    else
        closePopover();
}

void VLWeatherPopover::cancelLocationAction()
{
    if (m_locationWindow) {
        m_locationWindow->hide();
        closePopover();
    }
}

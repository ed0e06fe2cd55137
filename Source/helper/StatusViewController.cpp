// SPDX-License-Identifier: MIT
#include "helper/StatusViewController.h"

#include "helper/ActionButton.h"
#include "helper/CustomPopUpButton.h"
#include "helper/SolidColorButton.h"
#include "library/DateFormatter.h"
#include "location/GeocoderGuru.h"
#include "location/LocationGuru.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/LocalizedStrings.h"
#include "platform/NotificationCenter.h"
#include "shared/EntryText.h"
#include "shared/PlatformExtensions.h"
#include "shared/SmallHelpers.h"
#include "shared/StandardColors.h"
#include "shared/StartOfDay.h"
#include "shared/widgets/FlexibleBackgroundView.h"
#include "store/FolderType.h"
#include "store/LibraryBundle.h"
#include "store/NoteManager.h"
#include "store/RealmFolder.h"
#include "store/RealmShare.h"
#include "store/RealmShareNotifications.h"
#include "weather/VLWeather.h"
#include "weather/WeatherWrapper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

// The form's fixed width in pixels; every row lays out inside it.
constexpr int formWidth = 360;
// Width of the summary button and also the width its text is elided to, so the cut text always
// fits.
constexpr int weatherSummaryWidth = 170;

// Images come from the helper's resources. A missing name gives a null image, which every caller
// here checks before use.
QImage namedImage(const QString &name)
{
    return QImage(QStringLiteral(":/helper/%1.svg").arg(name));
}

// Sets all three text roles, so the same call colours labels (WindowText), push buttons
// (ButtonText) and text fields (Text).
void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

// The weather buttons look like right-aligned text with no frame and never take the keyboard
// focus, so the focus stays in the entry text.
CursorButton *makeWeatherButton(QWidget *parent)
{
    auto *button = new CursorButton(parent);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: right; padding: 0px; }"));
    return button;
}

}

StatusViewController::StatusViewController(const Services &services, QWidget *parent)
    : PopoverContentView(parent)
    , m_services(services)
{
    // Only the widgets are made here; observers, tinted images and the weather are set up in
    // viewDidLoad.
    buildLayout();
}

StatusViewController::~StatusViewController()
{
    // Drops every observer registered for this object, so none of the lambdas capturing this runs
    // after destruction.
    NotificationCenter::defaultCenter().removeObserver(this);
}

// Each service accessor uses the instance passed in Services when one is set and the shared
// instance otherwise, so a default Services uses shared instances only.
NoteManager &StatusViewController::store() const
{
    return m_services.store ? *m_services.store : NoteManager::shared();
}

LocationGuru &StatusViewController::location() const
{
    return m_services.location ? *m_services.location : LocationGuru::shared();
}

GeocoderGuru &StatusViewController::geocoder() const
{
    return m_services.geocoder ? *m_services.geocoder : GeocoderGuru::shared();
}

VLWeather &StatusViewController::weather() const
{
    return m_services.weather ? *m_services.weather : VLWeather::sharedWeather();
}

WeatherWrapper &StatusViewController::weatherWrapper() const
{
    return m_services.weatherWrapper ? *m_services.weatherWrapper : WeatherWrapper::shared();
}

void StatusViewController::buildLayout()
{
    // Fixed width and a white, self-filled background; the heights come from the rows.
    setFixedWidth(formWidth);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::white);
    setPalette(background);

    // Top bar: today's weather.
    auto *weatherBar = new FlexibleBackgroundView(this);
    weatherBar->setObjectName(QStringLiteral("weatherView"));
    weatherBar->useSolidColorAppearanceWithColor(StandardColors::mediumTeal());
    m_weatherImageButton = makeWeatherButton(weatherBar);
    m_weatherImageButton->setIconSize(QSize(32, 32));
    m_weatherImageButton->setFixedSize(36, 36);
    m_weather1Button = makeWeatherButton(weatherBar);
    m_weather2Button = makeWeatherButton(weatherBar);
    m_weather2Button->setFixedWidth(weatherSummaryWidth);
    auto *weatherTexts = new QVBoxLayout;
    weatherTexts->setSpacing(0);
    weatherTexts->addWidget(m_weather1Button, 0, Qt::AlignRight);
    weatherTexts->addWidget(m_weather2Button, 0, Qt::AlignRight);
    auto *weatherLayout = new QHBoxLayout(weatherBar);
    weatherLayout->setContentsMargins(12, 6, 12, 6);
    weatherLayout->addStretch();
    weatherLayout->addLayout(weatherTexts);
    weatherLayout->addWidget(m_weatherImageButton);
    // All three weather controls open the same forecast.
    for (QPushButton *button : { m_weatherImageButton, m_weather1Button, m_weather2Button })
        connect(button, &QPushButton::clicked, this, &StatusViewController::openWeatherPopover);
    // Screen readers name each control; the weather buttons say what they show and where they lead.
    m_weatherImageButton->setAccessibleName(
        localizedString(stringTable, QStringLiteral("weather-image.accessibility-name"), QStringLiteral("Weather")));
    const QString forecast = localizedString(stringTable, QStringLiteral("weather.accessibility-description"),
        QStringLiteral("Opens the forecast"));
    for (QPushButton *button : { m_weatherImageButton, m_weather1Button, m_weather2Button })
        button->setAccessibleDescription(forecast);
    // The buttons get names before any weather arrives; updateWeatherUI renames them whenever it
    // changes their texts.
    nameWeatherButtons();

    m_dateTextField = new QLabel(this);
    QFont dateFont = m_dateTextField->font();
    dateFont.setBold(true);
    m_dateTextField->setFont(dateFont);
    m_locationTextField = new QLabel(this);
    // Lets the layout give the place line less width than its text asks for, so a long place
    // cannot widen the row.
    m_locationTextField->setMinimumWidth(1);
    // Draws its own placeholder from the "StatusView" table.
    m_textView = new EntryTextView(this);
    m_textView->setAcceptRichText(false);
    m_textView->setMinimumHeight(140);
    m_textView->setAccessibleName(
        localizedString(stringTable, QStringLiteral("text.accessibility-name"), QStringLiteral("Entry text")));
    connect(m_textView, &QTextEdit::textChanged, this, &StatusViewController::textDidChange);
    m_messageField = new QLabel(this);
    m_messageField->setWordWrap(true);
    setTextColor(m_messageField, StandardColors::amber().darker(160));
    // Hidden until showMessage is given a text.
    m_messageField->hide();

    // Bottom bar: journal, favourite, action menu and Save.
    auto *bottomBar = new FlexibleBackgroundView(this);
    bottomBar->setObjectName(QStringLiteral("bottomView"));
    bottomBar->useSolidColorAppearanceWithColor(StandardColors::darkTeal());
    m_folderButton = new CustomPopUpButton(bottomBar);
    // The journal chooser gets between 120 and 170 pixels, and CustomPopUpButton shortens titles
    // to whatever width it gets.
    m_folderButton->setMinimumWidth(120);
    m_folderButton->setMaximumWidth(170);
    m_folderButton->setIconSize(QSize(14, 14));
    m_folderButton->setAccessibleName(
        localizedString(stringTable, QStringLiteral("journal.accessibility-name"), QStringLiteral("Journal")));
    m_favoriteButton = new QPushButton(bottomBar);
    // The checked state is the favourite flag that saveAction stores.
    m_favoriteButton->setCheckable(true);
    m_favoriteButton->setFlat(true);
    m_favoriteButton->setIconSize(QSize(16, 16));
    m_favoriteButton->setIcon(QIcon(QStringLiteral(":/helper/Favorite.svg")));
    m_favoriteButton->setAccessibleName(
        localizedString(stringTable, QStringLiteral("favorite.accessibility-name"), QStringLiteral("Favorite")));
    m_actionButton = new ActionButton(bottomBar);
    // The menu is parented to the action button and is deleted with it.
    auto *actionMenu = new QMenu(m_actionButton);
    m_openLarkwayItem = actionMenu->addAction(
        localizedString(stringTable, QStringLiteral("open-larkway.menu-item"), QStringLiteral("Open Larkway")));
    m_quitItem = actionMenu->addAction(
        localizedString(stringTable, QStringLiteral("quit-helper.menu-item"), QStringLiteral("Quit Larkway Helper")));
    connect(m_openLarkwayItem, &QAction::triggered, this, &StatusViewController::openLarkwayAction);
    connect(m_quitItem, &QAction::triggered, this, &StatusViewController::quitLarkwayAction);
    m_actionButton->setMenu(actionMenu);
    m_actionButton->setAccessibleName(
        localizedString(stringTable, QStringLiteral("action.accessibility-name"), QStringLiteral("More")));
    m_saveButton = new SolidColorButton(
        localizedString(stringTable, QStringLiteral("save.button"), QStringLiteral("Save")), bottomBar);
    m_saveButton->setFixedSize(64, 24);
    connect(m_saveButton, &QPushButton::clicked, this, &StatusViewController::saveAction);
    auto *bottomLayout = new QHBoxLayout(bottomBar);
    bottomLayout->setContentsMargins(10, 6, 10, 6);
    bottomLayout->addWidget(m_folderButton);
    bottomLayout->addWidget(m_favoriteButton);
    bottomLayout->addStretch();
    bottomLayout->addWidget(m_actionButton);
    bottomLayout->addWidget(m_saveButton);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(14, 10, 14, 6);
    body->setSpacing(2);
    body->addWidget(m_dateTextField);
    body->addWidget(m_locationTextField);
    body->addSpacing(6);
    body->addWidget(m_textView, 1);
    body->addWidget(m_messageField);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(weatherBar);
    layout->addLayout(body, 1);
    layout->addWidget(bottomBar);

    // Save starts disabled; setFormUsable and textDidChange enable it only for a usable form that
    // holds text.
    m_saveButton->setEnabled(false);
}

void StatusViewController::viewDidLoad()
{
    // viewWillAppear calls this on every showing, and the flag limits the observers and images to
    // a single setup.
    if (m_viewLoaded)
        return;
    m_viewLoaded = true;

    // Asks for location updates; their notifications, like a found placemark, refresh the place
    // line.
    location().setNotifyWhenLocationUpdates(true);
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, LocationGuruNotifications::CurrentLocationUpdated,
                       [this](const Notification &) { updateLocationField(); });
    center.addObserver(this, GeocoderGuruNotifications::PlacemarkFound,
                       [this](const Notification &) { updateLocationField(); });

    setTextColor(m_dateTextField, StandardColors::gray20());
    setTextColor(m_locationTextField, StandardColors::gray65());
    const QImage favorite = namedImage(QStringLiteral("Favorite"));
    // Off state is the Favorite artwork tinted grey; on state is FavoriteOn in its own colours. If
    // Favorite is missing, the plain icon from buildLayout stays.
    if (!favorite.isNull()) {
        QIcon icon;
        icon.addPixmap(QPixmap::fromImage(imageTintedWithColor(favorite, StandardColors::gray85())), QIcon::Normal,
                       QIcon::Off);
        icon.addPixmap(QPixmap::fromImage(namedImage(QStringLiteral("FavoriteOn"))), QIcon::Normal, QIcon::On);
        m_favoriteButton->setIcon(icon);
    }
    const QImage action = namedImage(QStringLiteral("Action"));
    const QImage actionPressed = namedImage(QStringLiteral("Action1"));
    // The action button changes images only when both the normal and the pressed artwork load.
    if (!action.isNull() && !actionPressed.isNull())
        m_actionButton->setButtonImage(action, actionPressed);
    QFont popUpFont = m_folderButton->font();
    popUpFont.setPointSizeF(10);
    m_folderButton->setFont(popUpFont);
    m_folderButton->setTextColor(StandardColors::gray85());
    const QImage arrow = namedImage(QStringLiteral("PopupArrow"));
    if (!arrow.isNull())
        m_folderButton->setArrowImage(imageTintedWithColor(arrow, StandardColors::gray85()));
    for (CursorButton *button : { m_weatherImageButton, m_weather1Button, m_weather2Button })
        button->setButtonCursor(QCursor(Qt::PointingHandCursor));

    weather();
    // Subscribes to refreshes and then draws what the service already has, so the bar is filled
    // before the first refresh arrives.
    center.addObserver(this, VLWeatherNotifications::RefreshWeather,
                       [this](const Notification &) { updateWeatherUI(); });
    updateWeatherUI();
}

void StatusViewController::viewWillAppear()
{
    viewDidLoad();
    // Read anew on every showing. The checks below run in order, and the first one that fails sets
    // the message.
    const std::optional<QString> password = store().keychainPassword();
    // Why the form cannot save, said on the form itself.
    QString problem;
    if (!password) {
        problem = localizedString(stringTable, QStringLiteral("no-password.message"),
            QStringLiteral("Quick entries cannot be saved: the journal's password is not in the keyring. Open "
                           "Larkway and unlock the journal once."));
    } else if (!m_realmShare) {
        // An open share is kept between showings; only a form without one tries to open it.
        auto share = std::make_unique<RealmShare>(*password);
        const std::optional<QString> bundle = LibraryBundle::path();
        // If opening fails, a missing or non-directory library bundle means there is no journal
        // yet. Otherwise the share itself is reported, with its path ("Share.realm" when the path
        // is unknown) and the failure text.
        if (share->openShare()) {
            m_realmShare = std::move(share);
        } else if (!bundle || !QFileInfo(*bundle).isDir()) {
            problem = localizedString(stringTable, QStringLiteral("no-library.message"),
                QStringLiteral("Quick entries cannot be saved yet: there is no journal. Open Larkway to make one."));
        } else {
            problem = localizedString(stringTable, QStringLiteral("share-unreadable.message"),
                QStringLiteral("Quick entries cannot be saved: \"%1\" cannot be opened (%2)."))
                          .arg(QDir::toNativeSeparators(share->storePath().value_or(QStringLiteral("Share.realm"))),
                              share->openFailure());
        }
    }
    bool usable = false;
    if (m_realmShare && password) {
        // The password is set again before reading, also on a share opened at an earlier showing.
        m_realmShare->setEncryptionPassword(*password);
        m_folders = m_realmShare->readSharedFolders();
        // An empty journal list makes the form unusable even though the share opened.
        usable = !m_folders.isEmpty();
        if (!usable)
            problem = localizedString(stringTable, QStringLiteral("no-journals.message"),
                QStringLiteral("Quick entries cannot be saved: the list of journals cannot be read. Open Larkway "
                               "once so that it writes the list again."));
    }
    // An empty problem hides the message field, which clears a message left from an earlier
    // showing.
    showMessage(problem);

    // Full date with no time, in the default calendar.
    const DateFormatter formatter = DateFormatter::dateFormatterWithCalendarDateStyleTimeStyle(
        std::nullopt, DateFormatter::Style::Full, DateFormatter::Style::None);
    m_dateTextField->setText(formatter.stringFromDate(Clock::shared().now()));
    updateLocationField();

    setFormUsable(usable);
    // An unusable form drops the share, so the next showing opens it again from scratch. Example:
    // the password is present and the share opens, but no journals are read; the no-journals
    // message shows, the form is disabled and the share is reset.
    if (usable)
        buildFolderMenu();
    else
        m_realmShare.reset();
}

void StatusViewController::setFormUsable(bool usable)
{
    // Remembered for textDidChange, which must not enable Save on an unusable form.
    m_usable = usable;
    m_folderButton->setEnabled(usable);
    m_favoriteButton->setEnabled(usable);
    m_textView->setReadOnly(!usable);
    // Read-only alone still allows selecting; with no interaction flags the text cannot be touched
    // at all.
    m_textView->setTextInteractionFlags(usable ? Qt::TextEditorInteraction : Qt::NoTextInteraction);
    QPalette palette = m_textView->palette();
    // Black text when usable, and the palette's disabled text colour otherwise.
    palette.setColor(QPalette::Text, usable ? QColor(Qt::black) : palette.color(QPalette::Disabled, QPalette::Text));
    m_textView->setPalette(palette);
    if (usable) {
        // Any text already in the view enables Save at once.
        m_saveButton->setEnabled(!m_textView->toPlainText().isEmpty());
        // Each showing of a usable form starts with the favourite off.
        m_favoriteButton->setChecked(false);
    } else {
        m_saveButton->setEnabled(false);
    }
}

void StatusViewController::popoverWillShow()
{
    // Puts the cursor in the entry text so typing can start at once.
    m_textView->setFocus(Qt::PopupFocusReason);
}

void StatusViewController::updateLocationField()
{
    // The place line is worked out by the shown-place object from the geocoder and the present
    // coordinate.
    m_locationTextField->setText(m_shownPlace.showLine(geocoder(), location().currentCoordinate()));
}

void StatusViewController::updateWeatherUI()
{
    const std::optional<QVariantMap> today = weather().weatherDict();
    QFont small = font();
    // Weather texts are 85% of the default application font's size, not of the form's font.
    small.setPointSizeF(QFont().pointSizeF() * 0.85);
    if (!today) {
        // No forecast for today (no network, no place yet): say so where it would be.
        const QString unavailable = localizedString(stringTable, QStringLiteral("weather-unavailable.label"),
                                                    QStringLiteral("Weather unavailable"));
        // The icon and the first line are cleared. The summary line carries the notice, with the
        // same text as its tooltip, so its accessible name repeats it.
        m_weatherImageButton->setIcon(QIcon());
        m_weather1Button->setText(QString());
        m_weather2Button->setFont(small);
        setTextColor(m_weather2Button, StandardColors::gray85());
        m_weather2Button->setToolTip(unavailable);
        m_weather2Button->setText(unavailable);
        nameWeatherButtons();
        return;
    }
    const QVariant icon = today->value(VLWeatherSummaryKeys::icon);
    // Each value is used only when it is present with the expected type; a value that is missing
    // or of another type leaves what the button showed before.
    if (icon.metaType() == QMetaType::fromType<QImage>() && !icon.value<QImage>().isNull())
        m_weatherImageButton->setIcon(QIcon(QPixmap::fromImage(icon.value<QImage>())));
    const QVariant data = today->value(VLWeatherSummaryKeys::data);
    if (data.metaType() == QMetaType::fromType<QString>()) {
        m_weather1Button->setFont(small);
        setTextColor(m_weather1Button, StandardColors::gray85());
        m_weather1Button->setText(data.toString());
    }
    const QVariant summary = today->value(VLWeatherSummaryKeys::summary);
    if (summary.metaType() == QMetaType::fromType<QString>()) {
        m_weather2Button->setFont(small);
        setTextColor(m_weather2Button, StandardColors::gray85());
        m_weather2Button->setToolTip(summary.toString());
        // Cut in the middle to the button's width; the tooltip keeps the whole summary.
        m_weather2Button->setText(
            QFontMetrics(small).elidedText(summary.toString(), Qt::ElideMiddle, weatherSummaryWidth));
    }
    nameWeatherButtons();
}

void StatusViewController::nameWeatherButtons()
{
    // The summary's whole text, not the cut one shown.
    const QString temperature
        = localizedString(stringTable, QStringLiteral("temperature.accessibility-name"), QStringLiteral("Temperature"));
    const QString summary
        = localizedString(stringTable, QStringLiteral("forecast.accessibility-name"), QStringLiteral("Forecast"));
    const QString shown = m_weather1Button->text();
    // The name is "Temperature" alone while no text is shown and "Temperature: " followed by the
    // text otherwise; the forecast button's name is built the same way from its tooltip.
    m_weather1Button->setAccessibleName(shown.isEmpty() ? temperature : temperature + QStringLiteral(": ") + shown);
    const QString whole = m_weather2Button->toolTip();
    m_weather2Button->setAccessibleName(whole.isEmpty() ? summary : summary + QStringLiteral(": ") + whole);
}

void StatusViewController::buildFolderMenu()
{
    // Rebuilt from scratch on each usable showing; one listed set serves the whole tree.
    m_folderButton->clear();
    QSet<QString> listed;
    // Roots are the journals whose parent identifier is empty, at depth 0.
    addFolderItems(QString(), 0, listed);
}

void StatusViewController::addFolderItems(const QString &parentIdentifier, int depth, QSet<QString> &listed)
{
    QList<SmallFolder> children;
    // Scans all journals for the children of this parent.
    for (const SmallFolder &folder : std::as_const(m_folders)) {
        if (folder.parentIdentifier == parentIdentifier)
            children << folder;
    }
    const QList<SortDescriptor> descriptors {
        { RealmFolderKeys::type, true, SortDescriptor::Comparison::Default },
        { RealmFolderKeys::name, true, SortDescriptor::Comparison::LocalizedCaseInsensitive },
    };
    // Ordered by type first, then by name, case-insensitive and locale-aware.
    sortedByDescriptors(children, descriptors,
                        [](const SmallFolder &folder, const QString &key) { return folder.valueForKey(key); });
    for (const SmallFolder &folder : std::as_const(children)) {
        const qint64 type = folder.type;
        // All, smart and trash journals cannot take an entry. Their children are not visited
        // either, since the recursion follows listed journals only.
        if (type == rawValue(FolderType::All) || type == rawValue(FolderType::Smart)
            || type == rawValue(FolderType::Trash))
            continue;
        // The list comes from another process: a journal that is its own ancestor is listed once.
        if (listed.contains(folder.identifier))
            continue;
        listed.insert(folder.identifier);
        const bool unfiled = type == rawValue(FolderType::Unfiled);
        const QImage image
            = namedImage(unfiled ? QStringLiteral("SourceUnfiled14x14") : QStringLiteral("SourceFolder14x14"));
        // The identifier is the item's data; saveAction reads it back as the target journal.
        m_folderButton->addItem(QIcon(QPixmap::fromImage(image)), folder.name, folder.identifier);
        m_folderButton->setItemData(m_folderButton->count() - 1, depth, CustomPopUpButton::IndentationLevelRole);
        // Depth-first, so each journal is followed directly by its descendants one level deeper.
        // Example: Work with a child Meetings gives Work at depth 0, then Meetings at depth 1,
        // indented by 12 pixels.
        addFolderItems(folder.identifier, depth + 1, listed);
    }
}

void StatusViewController::saveAction()
{
    // An unusable form holds no share, so Save does nothing then.
    if (!m_realmShare)
        return;
    // The text is cut to the share's maximum length in characters before it is written.
    const QString text = truncatedToCharacters(m_textView->toPlainText(), RealmShare::maximumTextLength);
    const QVariant selected = m_folderButton->currentData();
    // No current item, or data that is not a string, gives an empty identifier.
    const QString folderIdentifier
        = selected.metaType() == QMetaType::fromType<QString>() ? selected.toString() : QString();
    const std::optional<QString> password = store().keychainPassword();
    // The password is checked again at the moment of saving; without one the save stops and no
    // message is shown.
    if (!password)
        return;
    const bool favorite = m_favoriteButton->isChecked();
    // Empty when there is no weather for today.
    const QString weatherField = weatherWrapper().buildFieldForToday().value_or(QString());
    const QGeoCoordinate coordinate = location().currentCoordinate();

    m_realmShare->setEncryptionPassword(*password);
    if (!m_realmShare->writeSharedNote(text, folderIdentifier, favorite, weatherField, coordinate.latitude(),
                                       coordinate.longitude())) {
        // The entry is not stored: keep everything so the user can try again.
        showMessage(localizedString(stringTable, QStringLiteral("save-failed.message"),
                                    QStringLiteral("The entry could not be saved. Your text is kept; try again.")));
        return;
    }
    // Once the entry is stored, the form is reset for the next one: empty text, Save off,
    // favourite off and the message hidden.
    m_textView->clear();
    m_saveButton->setEnabled(false);
    m_favoriteButton->setChecked(false);
    showMessage(QString());
    // Tells Larkway that a note waits in the share, then emits entrySaved for whoever listens.
    RealmShareNotifications::postNoteSavedInHelperApplication();
    Q_EMIT entrySaved();
}

void StatusViewController::textDidChange()
{
    // Only a usable form follows the text; otherwise Save stays off.
    if (m_usable)
        m_saveButton->setEnabled(!m_textView->toPlainText().isEmpty());
}

void StatusViewController::openWeatherPopover()
{
    // The forecast is requested by notification. It carries the start of today, the image button's
    // rectangle in its own coordinates as a string, and the button as the view to anchor to.
    const QVariantMap userInfo {
        { VLWeatherUserInfoKeys::weatherDate, startOfDay(Clock::shared().now()) },
        { VLWeatherUserInfoKeys::weatherRect, stringFromRect(m_weatherImageButton->rect()) },
        { VLWeatherUserInfoKeys::parentView, QVariant::fromValue<QObject *>(m_weatherImageButton) },
    };
    NotificationCenter::defaultCenter().post(VLWeatherNotifications::OpenWeatherPopover, this, userInfo);
}

QString StatusViewController::larkwayProgram(const QString &ownDirectory)
{
    const QFileInfo beside(QDir(ownDirectory).filePath(QStringLiteral("larkway")));
    // A larkway executable beside the helper comes first. An empty directory skips this check,
    // since a bare relative "larkway" would be looked up in the working directory.
    if (!ownDirectory.isEmpty() && beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    // Otherwise the first larkway on the search path is used; the result is empty when there is
    // none.
    return QStandardPaths::findExecutable(QStringLiteral("larkway"));
}

void StatusViewController::openLarkwayAction()
{
    // Started directly, never through a shell; a running Larkway brings itself forward.
    const QString program = larkwayProgram(QCoreApplication::applicationDirPath());
    // Failing to find it or to start it is reported on the form.
    if (program.isEmpty() || !QProcess::startDetached(program, {}))
        showMessage(localizedString(stringTable, QStringLiteral("open-larkway-failed.message"),
                                    QStringLiteral("Larkway could not be started.")));
}

void StatusViewController::quitLarkwayAction()
{
    // Goes through the platform's application object when there is one; otherwise Qt's event loop
    // is told to quit.
    if (Application *application = Application::shared())
        application->terminate();
    else
        QCoreApplication::quit();
}

void StatusViewController::showMessage(const QString &message)
{
    m_messageField->setText(message);
    // An empty message hides the field, so showMessage(QString()) clears it.
    m_messageField->setVisible(!message.isEmpty());
}

QString StatusViewController::message() const
{
    // Returns the text as shown, empty when there is no message.
    return m_messageField->text();
}

// SPDX-License-Identifier: MIT
#pragma once

#include "location/GeocoderGuru.h"
#include "shared/widgets/CursorButton.h"
#include "shared/widgets/EntryTextView.h"
#include "shared/widgets/PopoverContentView.h"
#include "store/SmallFolder.h"

#include <QList>
#include <QWidget>

#include <memory>

class ActionButton;
class CustomPopUpButton;
class LocationGuru;
class NoteManager;
class QAction;
class QLabel;
class QPushButton;
class RealmShare;
class SolidColorButton;
class VLWeather;
class WeatherWrapper;

// The services the quick-entry form reads; each one left null is the program's shared one.
struct StatusViewServices
{
    NoteManager *store = nullptr;
    LocationGuru *location = nullptr;
    GeocoderGuru *geocoder = nullptr;
    VLWeather *weather = nullptr;
    WeatherWrapper *weatherWrapper = nullptr;
};

// The helper's quick-entry form: today's date, the current place, today's weather, the entry text,
// the journal, the favourite mark, Save and the action menu. Save leaves the entry in the exchange
// store for Larkway and announces it. The form never opens the journal database: it needs the
// encryption password from the keychain and the journal list Larkway mirrors into the exchange
// store, and is disabled (keeping what was typed) while either is missing.
class StatusViewController : public PopoverContentView
{
    Q_OBJECT
public:
    using Services = StatusViewServices;

    static inline const QString stringTable = QStringLiteral("StatusView");

    explicit StatusViewController(const Services &services = {}, QWidget *parent = nullptr);
    ~StatusViewController() override;

    // Runs once, before the first showing: observers, styling and the weather service.
    void viewDidLoad();
    bool isViewLoaded() const { return m_viewLoaded; }
    // Before every showing: reopens the exchange store, rereads the journal list, and enables or
    // disables the form.
    void viewWillAppear();
    // Typing goes into the text at once.
    void popoverWillShow();

    void updateLocationField();
    void updateWeatherUI();
    void buildFolderMenu();

    // Writes the entry; once it is kept, empties the form and tells entrySaved.
    void saveAction();
    void textDidChange();
    void openWeatherPopover();
    void openLarkwayAction();
    void quitLarkwayAction();

    // Whether the last opening found the store, the password and a journal list.
    bool isUsable() const { return m_usable; }
    const QList<SmallFolder> &folders() const { return m_folders; }
    // A line under the text that tells the user what went wrong; hidden while empty.
    void showMessage(const QString &message);
    QString message() const;

    // The Larkway program beside this one in ownDirectory, else the first on PATH; empty when there
    // is none.
    static QString larkwayProgram(const QString &ownDirectory);

    CustomPopUpButton *folderButton() const { return m_folderButton; }
    SolidColorButton *saveButton() const { return m_saveButton; }
    EntryTextView *textView() const { return m_textView; }
    QPushButton *favoriteButton() const { return m_favoriteButton; }
    ActionButton *actionButton() const { return m_actionButton; }
    QAction *openLarkwayItem() const { return m_openLarkwayItem; }
    QAction *quitItem() const { return m_quitItem; }
    CursorButton *weatherImageButton() const { return m_weatherImageButton; }
    CursorButton *weather1Button() const { return m_weather1Button; }
    CursorButton *weather2Button() const { return m_weather2Button; }
    QLabel *dateTextField() const { return m_dateTextField; }
    QLabel *locationTextField() const { return m_locationTextField; }
    QLabel *messageField() const { return m_messageField; }

Q_SIGNALS:
    // The entry is in the exchange store and announced.
    void entrySaved();

private:
    // The weather buttons' names for screen readers, with what they show.
    void nameWeatherButtons();
    void buildLayout();
    void addFolderItems(const QString &parentIdentifier, int depth, QSet<QString> &listed);
    void setFormUsable(bool usable);
    NoteManager &store() const;
    LocationGuru &location() const;
    GeocoderGuru &geocoder() const;
    VLWeather &weather() const;
    WeatherWrapper &weatherWrapper() const;

    Services m_services;
    CustomPopUpButton *m_folderButton;
    SolidColorButton *m_saveButton;
    EntryTextView *m_textView;
    QPushButton *m_favoriteButton;
    ActionButton *m_actionButton;
    QAction *m_openLarkwayItem;
    QAction *m_quitItem;
    CursorButton *m_weatherImageButton;
    CursorButton *m_weather1Button;
    CursorButton *m_weather2Button;
    QLabel *m_dateTextField;
    QLabel *m_locationTextField;
    // The current location in m_locationTextField.
    GeocoderGuru::ShownPlace m_shownPlace;
    QLabel *m_messageField;

    std::unique_ptr<RealmShare> m_realmShare;
    QList<SmallFolder> m_folders;
    bool m_viewLoaded = false;
    bool m_usable = false;
};

// SPDX-License-Identifier: MIT
#include "shell/GeneralPrefsViewController.h"

#include "platform/LocalizedStrings.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"
#include "shell/AppDelegate.h"
#include "shell/HelperLoginItem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Texts come from the Application string table, falling back to the English default when a key has
// no entry.
QString text(const char *key, const char *defaultText)
{
    return localizedString(QStringLiteral("Application"), QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

// The items the update pop-up always has; a stored number of days that is none of them shows as an
// item of its own.
constexpr qint64 standardFrequencies[] = { 0, 1, 7, 30 };
// This role sits beside the item's data. It marks the single item added for a day count outside
// the standard four, so showUpdateFrequency can find and remove it.
constexpr int customFrequencyRole = Qt::UserRole + 1;

}

GeneralPrefsViewController::GeneralPrefsViewController(QWidget *parent)
    : QWidget(parent)
    , m_defaults(UserDefaults::standard())
    , m_textSize(new QComboBox(this))
    , m_createInViewer(new QCheckBox(
          text("preferences.create-in-viewer-window.title", "Start new entries in the viewer window"), this))
    , m_noteDeletion(
          new QCheckBox(text("preferences.note-deletion-confirmation.title", "Ask before deleting entries"), this))
    , m_emptyTrash(
          new QCheckBox(text("preferences.empty-trash-confirmation.title", "Ask before emptying the Trash"), this))
    , m_updateFrequency(new QComboBox(this))
    , m_helper(new QCheckBox(text("preferences.helper-login-item.title", "Start Larkway Helper at login"), this))
    , m_restoreDefaults(new QPushButton(text("preferences.restore-defaults.title", "Restore Defaults"), this))
{
    // The item data 0, 1 and 2 is the value stored under UITextSize. preferenceChanged finds the
    // item to show by that value.
    m_textSize->addItem(text("preferences.text-size.small", "Small"), 0);
    m_textSize->addItem(text("preferences.text-size.medium", "Medium"), 1);
    m_textSize->addItem(text("preferences.text-size.large", "Large"), 2);
    m_textSize->setAccessibleName(text("preferences.text-size.accessibility-name", "Text size"));
    // Day counts are stored as qint64 so that findData in showUpdateFrequency matches the qint64
    // variant built from the stored value.
    m_updateFrequency->addItem(text("preferences.update-frequency.never", "Never"), QVariant::fromValue(qint64(0)));
    m_updateFrequency->addItem(text("preferences.update-frequency.daily", "Daily"), QVariant::fromValue(qint64(1)));
    m_updateFrequency->addItem(text("preferences.update-frequency.weekly", "Weekly"), QVariant::fromValue(qint64(7)));
    m_updateFrequency->addItem(
        text("preferences.update-frequency.monthly", "Monthly"), QVariant::fromValue(qint64(30)));
    m_updateFrequency->setAccessibleName(text("preferences.update-frequency.accessibility-name", "Check for updates"));
    // Restore Defaults is not auto-default, so pressing Return in the pane never resets the
    // preferences.
    m_restoreDefaults->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(text("preferences.text-size.label", "Text size:"), m_textSize);
    // Rows with empty labels put the check boxes in the field column, lined up with the pop-ups.
    form->addRow(QString(), m_createInViewer);
    form->addRow(QString(), m_noteDeletion);
    form->addRow(QString(), m_emptyTrash);
    form->addRow(text("preferences.update-frequency.label", "Check for updates:"), m_updateFrequency);
    form->addRow(QString(), m_helper);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_restoreDefaults);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();
    layout->addLayout(buttons);

    // The user's changes, stored at once; activated and clicked come from the user only.
    connect(m_textSize, &QComboBox::activated, this,
        [this](int index) { m_defaults.setValue(UserDefaultsKeys::UITextSize, m_textSize->itemData(index)); });
    // The stored value is the item's data, so choosing the custom item stores its own day count
    // again.
    connect(m_updateFrequency, &QComboBox::activated, this, [this](int index) {
        m_defaults.setValue(UserDefaultsKeys::VLUpdateFrequency, m_updateFrequency->itemData(index));
    });
    // Each box writes its checked state under its own key. The key is copied through an
    // init-capture because the structured binding refers into the temporary array returned by
    // checkBoxes.
    for (const auto &[box, key] : checkBoxes())
        connect(box, &QCheckBox::clicked, this, [this, key = key](bool checked) { m_defaults.setValue(key, checked); });
    // The helper box shows the helper's login item itself: its preference is written once the
    // question is answered and the item switched (or not).
    connect(m_helper, &QCheckBox::clicked, this, [this] { quickEntryAction(m_helper); });
    // The sender is passed so factoryResetAction has the same shape as the other actions; it does
    // not use it.
    connect(m_restoreDefaults, &QPushButton::clicked, this, [this] { factoryResetAction(m_restoreDefaults); });

    // Every preference change, from this pane or from elsewhere, comes back through
    // preferenceChanged, which updates the matching control.
    connect(&m_defaults, &UserDefaults::valueChanged, this, &GeneralPrefsViewController::preferenceChanged);
    // At construction each control is shown once, by the same path that later changes take.
    for (const QString &key : { UserDefaultsKeys::UITextSize, UserDefaultsKeys::CreateNotesInViewerWindow,
             UserDefaultsKeys::ShowNoteDeletionConfirmation, UserDefaultsKeys::ShowEmptyTrashConfirmation,
             UserDefaultsKeys::VLUpdateFrequency, UserDefaultsKeys::EnableHelperApplicationLoginItem })
        preferenceChanged(key);
}

std::array<std::pair<QCheckBox *, QString>, 3> GeneralPrefsViewController::checkBoxes() const
{
    return { {
        { m_createInViewer, UserDefaultsKeys::CreateNotesInViewerWindow },
        { m_noteDeletion, UserDefaultsKeys::ShowNoteDeletionConfirmation },
        { m_emptyTrash, UserDefaultsKeys::ShowEmptyTrashConfirmation },
    } };
}

void GeneralPrefsViewController::preferenceChanged(const QString &key)
{
    if (key == UserDefaultsKeys::UITextSize) {
        const QSignalBlocker blocker(m_textSize);
        // A stored value outside 0 to 2 matches no item, so findData gives -1 and the pop-up shows
        // no selection. The blocker keeps this update from emitting the pop-up's signals.
        m_textSize->setCurrentIndex(m_textSize->findData(int(m_defaults.integerValue(key))));
    } else if (key == UserDefaultsKeys::VLUpdateFrequency) {
        showUpdateFrequency();
    } else if (key == UserDefaultsKeys::EnableHelperApplicationLoginItem) {
        showHelperLoginItem();
    } else {
        // A key that belongs to no box matches nothing here and is ignored.
        for (const auto &[box, boxKey] : checkBoxes()) {
            if (boxKey == key) {
                const QSignalBlocker blocker(box);
                box->setChecked(m_defaults.boolValue(key));
            }
        }
    }
}

void GeneralPrefsViewController::showHelperLoginItem()
{
    const QSignalBlocker blocker(m_helper);
    // The box reflects the autostart entry itself, not the stored preference.
    m_helper->setChecked(HelperLoginItem::isHelperApplicationLoginItemEnabled());
}

void GeneralPrefsViewController::showEvent(QShowEvent *event)
{
    // The entry is read again each time the pane is shown.
    showHelperLoginItem();
    QWidget::showEvent(event);
}

void GeneralPrefsViewController::changeEvent(QEvent *event)
{
    // The autostart entry may have been removed or written outside while the window was away.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        showHelperLoginItem();
    QWidget::changeEvent(event);
}

void GeneralPrefsViewController::showUpdateFrequency()
{
    const QSignalBlocker blocker(m_updateFrequency);
    const qint64 days = m_defaults.integerValue(UserDefaultsKeys::VLUpdateFrequency);
    // One item at most stands for a number of days of the user's own.
    for (int i = m_updateFrequency->count() - 1; i >= 0; --i) {
        if (m_updateFrequency->itemData(i, customFrequencyRole).toBool())
            m_updateFrequency->removeItem(i);
    }
    // Worked example: 14 days is not in {0, 1, 7, 30}, so an item "Every 14 days" with data 14 is
    // appended and marked. Choosing Weekly later removes it on the next call.
    const bool standard = std::find(std::begin(standardFrequencies), std::end(standardFrequencies), days)
        != std::end(standardFrequencies);
    if (!standard) {
        m_updateFrequency->addItem(
            text("preferences.update-frequency.custom", "Every %1 days").arg(days), QVariant::fromValue(days));
        m_updateFrequency->setItemData(m_updateFrequency->count() - 1, true, customFrequencyRole);
    }
    // findData compares qint64 variants, so it selects either the standard item or the custom item
    // just added.
    m_updateFrequency->setCurrentIndex(m_updateFrequency->findData(QVariant::fromValue(days)));
}

void GeneralPrefsViewController::factoryResetAction(QObject *sender)
{
    Q_UNUSED(sender);
    // Every preference returns to its initial value, including the helper's. The next line then
    // rewrites the helper's preference from the actual login item.
    m_defaults.revertToInitialValues();
    // The login item is left as it is, and its preference keeps saying so.
    HelperLoginItem::recordHelperApplicationLoginItem(m_defaults);
}

void GeneralPrefsViewController::quickEntryAction(QObject *sender)
{
    // If the sender is not a button or there is no AppDelegate, nothing is asked or switched and
    // the preference is not rewritten.
    auto *button = qobject_cast<QAbstractButton *>(sender);
    AppDelegate *delegate = AppDelegate::shared();
    if (!button || !delegate)
        return;
    // isChecked reads the state after the click, so a checked box means the user asked to turn the
    // helper on.
    if (button->isChecked()) {
        // Any reply other than Yes leaves the login item as it is.
        if (delegate->shouldEnableHelperApplicationLoginItem() == HelperLoginItem::Reply::Yes)
            delegate->enableHelperApplicationLoginItem();
    } else {
        if (delegate->shouldDisableHelperApplicationLoginItem() == HelperLoginItem::Reply::Yes)
            delegate->disableHelperApplicationLoginItem();
    }
    // Whatever was answered and however the switch went, the box and its preference show the item.
    HelperLoginItem::recordHelperApplicationLoginItem(m_defaults);
}

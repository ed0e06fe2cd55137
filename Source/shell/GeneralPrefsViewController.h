// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include <array>
#include <utility>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QPushButton;
class UserDefaults;

// The General pane: text size, where new entries start, the deletion questions, how often updates
// are looked for, Larkway Helper at login, and Restore Defaults. Each control shows its preference
// and follows it when it changes elsewhere; a change of the control is stored at once.
class GeneralPrefsViewController : public QWidget
{
    Q_OBJECT
public:
    explicit GeneralPrefsViewController(QWidget *parent = nullptr);

    // Every preference takes its registered value again. The helper's login item is left as it is.
    void factoryResetAction(QObject *sender);
    // The helper box was clicked (the preference already holds its new state): asks, then switches
    // the helper, or puts the box back when the answer is No.
    void quickEntryAction(QObject *sender);

    QComboBox *textSizePopUp() const { return m_textSize; }
    QCheckBox *viewerWindowCheckBox() const { return m_createInViewer; }
    QCheckBox *noteDeletionCheckBox() const { return m_noteDeletion; }
    QCheckBox *emptyTrashCheckBox() const { return m_emptyTrash; }
    QComboBox *updateFrequencyPopUp() const { return m_updateFrequency; }
    QCheckBox *helperCheckBox() const { return m_helper; }
    QPushButton *restoreDefaultsButton() const { return m_restoreDefaults; }

private:
    // The check boxes with the preference each shows.
    std::array<std::pair<QCheckBox *, QString>, 4> checkBoxes() const;
    void preferenceChanged(const QString &key);
    void showUpdateFrequency();

    UserDefaults &m_defaults;
    QComboBox *m_textSize;
    QCheckBox *m_createInViewer;
    QCheckBox *m_noteDeletion;
    QCheckBox *m_emptyTrash;
    QComboBox *m_updateFrequency;
    QCheckBox *m_helper;
    QPushButton *m_restoreDefaults;
};

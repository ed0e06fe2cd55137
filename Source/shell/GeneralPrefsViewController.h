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
// and follows it when it changes elsewhere; a change of the control is stored at once. The helper
// box shows whether the helper's autostart entry is there, which its preference follows.
class GeneralPrefsViewController : public QWidget
{
    Q_OBJECT
public:
    explicit GeneralPrefsViewController(QWidget *parent = nullptr);

    // Every preference takes its registered value again. The helper's login item is left as it is,
    // so its box and preference still show it.
    void factoryResetAction(QObject *sender);
    // The helper box was clicked into its new state: asks, then switches the helper, or leaves it
    // when the answer is No; the box and the preference then show what the helper does.
    void quickEntryAction(QObject *sender);

    QComboBox *textSizePopUp() const { return m_textSize; }
    QCheckBox *viewerWindowCheckBox() const { return m_createInViewer; }
    QCheckBox *noteDeletionCheckBox() const { return m_noteDeletion; }
    QCheckBox *emptyTrashCheckBox() const { return m_emptyTrash; }
    QComboBox *updateFrequencyPopUp() const { return m_updateFrequency; }
    QCheckBox *helperCheckBox() const { return m_helper; }
    QPushButton *restoreDefaultsButton() const { return m_restoreDefaults; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The check boxes with the preference each shows.
    std::array<std::pair<QCheckBox *, QString>, 3> checkBoxes() const;
    void preferenceChanged(const QString &key);
    void showUpdateFrequency();
    void showHelperLoginItem();

    UserDefaults &m_defaults;
    QComboBox *m_textSize;
    QCheckBox *m_createInViewer;
    QCheckBox *m_noteDeletion;
    QCheckBox *m_emptyTrash;
    QComboBox *m_updateFrequency;
    QCheckBox *m_helper;
    QPushButton *m_restoreDefaults;
};

// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QPointer>

class Progress;
class QLabel;
class QProgressBar;

// The sheet of a long store job: a title, a determinate bar and a status line, shown window-modally
// on a viewer window while the job runs on the main thread. The sheet owns the master progress;
// the caller makes it current around the job, so the store's progress objects become its children,
// and the sheet follows the master's fraction, drawing the bar and the status line at once because
// the event loop does not turn during the job. One sheet serves one job.
class ProgressViewController : public QDialog
{
    Q_OBJECT
public:
    static inline const QString StoryboardIdentifier = QStringLiteral("ProgressViewController");

    explicit ProgressViewController(QWidget *parent = nullptr);
    ~ProgressViewController() override;

    QString initialTitle() const { return m_initialTitle; }
    // The title is taken once, when the view loads: set it before presenting.
    void setProgressTitle(const QString &title) { m_initialTitle = title; }
    qint64 totalUnitCount() const { return m_totalUnitCount; }
    void setTotalUnitCount(qint64 count) { m_totalUnitCount = count; }
    Progress &masterParentProgress() const { return *m_masterParentProgress; }

    // Shows the sheet window-modally on the pane's window, as a sheet of it (SheetWindow), titled with
    // its title, and lets it draw once. From then until it
    // hides, no input reaches that window (or its menus and shortcuts), whatever way it comes: also
    // not the text an input method commits, nor what the one turn of the event loop delivers.
    void presentAsSheetOnPane(QWidget *pane);
    // Closes the sheet and deletes it later.
    void dismiss();

    bool isViewLoaded() const { return m_viewLoaded; }
    void loadViewIfNeeded();
    QLabel *titleTextField() const { return m_titleTextField; }
    QLabel *statusTextField() const { return m_statusTextField; }
    QProgressBar *progressIndicator() const { return m_progressIndicator; }
    // The bar's value, 0 to 1.
    double progressValue() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Escape does not close the sheet: it closes itself after its job.
    void reject() override { }

private:
    void viewDidLoad();
    void viewDidAppear();
    void masterProgressChanged();
    // Whether the object is (or belongs to) the covered window, and not this sheet.
    bool isCovered(const QObject *object) const;

    QLabel *m_titleTextField = nullptr;
    QLabel *m_statusTextField = nullptr;
    QProgressBar *m_progressIndicator = nullptr;
    QString m_initialTitle;
    qint64 m_totalUnitCount = 1;
    Progress *m_masterParentProgress = nullptr;
    bool m_viewLoaded = false;
    bool m_appeared = false;
    QPointer<QWidget> m_coveredWindow;
};

// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

class PlacardView;
class QLabel;
class QSpacerItem;

// Stands in the editor pane when no entry, or more than one, is selected: an image above a short
// label. The image name and the label are taken when the view loads (on first show or first
// view()); later calls of useImageNamed/useLabel do not change a loaded view.
class PlacardViewController : public QWidget
{
    Q_OBJECT
public:
    explicit PlacardViewController(QWidget *parent = nullptr);
    ~PlacardViewController() override;

    // The placard's view, loaded when needed.
    PlacardView *view();
    bool isViewLoaded() const { return m_view != nullptr; }

    void useImageNamed(const QString &name) { m_imageName = name; }
    void useLabel(const QString &text) { m_label = text; }
    void useBackgroundColor(const QColor &color);
    // These need the loaded view.
    void specifyTopMargin(qreal points);
    void specifyImageWidth(qreal points);
    void specifyImageHeight(qreal points);

    QLabel *imageView() const { return m_imageView; }
    QLabel *labelTextField() const { return m_labelTextField; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void loadView();
    void viewDidLoad();

    PlacardView *m_view = nullptr;
    QLabel *m_imageView = nullptr;
    QLabel *m_labelTextField = nullptr;
    QSpacerItem *m_topMargin = nullptr;
    QString m_imageName;
    QString m_label;
};

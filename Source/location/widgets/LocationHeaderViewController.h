// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class LocationHeaderView;
class QLabel;

// The header over the picker's map: the chosen place's name and, below it, its address.
class LocationHeaderViewController : public QWidget
{
    Q_OBJECT
public:
    static inline const QString StoryboardIdentifier = QStringLiteral("LocationHeaderViewController");

    explicit LocationHeaderViewController(QWidget *parent = nullptr);

    void specifyLocationName(const QString &name);
    void specifyAddress(const QString &address);

    QLabel *locationTextField() const { return m_locationTextField; }
    QLabel *addressTextField() const { return m_addressTextField; }

private:
    void viewDidLoad();

    LocationHeaderView *m_view;
    QLabel *m_locationTextField;
    QLabel *m_addressTextField;
};

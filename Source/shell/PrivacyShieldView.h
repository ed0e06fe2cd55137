// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

// The cover of a window's content while privacy mode hides the journals: a picture, a tip line and
// a password field on plain light grey. Clicks on it reach nothing. Return in the field asks the
// application delegate to check the password; a wrong one changes the tip line, empties the field
// and the shields stay. A window that is not active shows the dimmed picture alone.
class PrivacyShieldView : public QWidget
{
    Q_OBJECT
public:
    explicit PrivacyShieldView(QWidget *parent = nullptr);
    ~PrivacyShieldView() override;

    QLabel *imageView() const { return m_imageView; }
    QLabel *tipTextField() const { return m_tipTextField; }
    QLineEdit *passwordTextField() const { return m_passwordTextField; }
    // The name of the picture on show: "PrivacyIcon" or "PrivacyIconDisabled".
    QString imageName() const { return m_imageName; }

    // Checks a typed password; true when the shields are gone. The application delegate's check
    // unless set (tests).
    void setPasswordCheck(std::function<bool(const QString &)> check) { m_check = std::move(check); }

    void passwordEntered();
    void hideControls();
    void showControls();
    void makePasswordFieldFirstResponder();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void setImage(const QString &name);
    // Forgets what was typed, as far as the field allows.
    void clearPasswordField();

    QLabel *m_imageView;
    QLabel *m_tipTextField;
    QLineEdit *m_passwordTextField;
    QString m_imageName;
    std::function<bool(const QString &)> m_check;
};

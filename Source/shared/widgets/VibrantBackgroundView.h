// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

// A translucent backdrop, dark (from the start) or light, over whatever lies behind it.
class VibrantBackgroundView : public QWidget
{
    Q_OBJECT
public:
    enum class AppearanceType
    {
        Light = 0,
        Dark = 1,
    };

    explicit VibrantBackgroundView(QWidget *parent = nullptr);

    AppearanceType appearanceType() const { return m_appearanceType; }
    void setAppearanceType(AppearanceType type);

    // The fill of an appearance.
    static QColor fillColor(AppearanceType type);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppearanceType m_appearanceType = AppearanceType::Dark;
};

// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <functional>

// Runs its action on Space or Return while the watched line has the focus.
class LineKeyFilter : public QObject
{
public:
    LineKeyFilter(std::function<void()> action, QObject *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_action;
};

// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessibleWidget>

class ClickableTextField;

// What screen readers see of a clickable text field: a button. Its name is the field's accessible
// name (else its text, else its placeholder); with a name of its own, the text it shows (else the
// placeholder) is the description. Pressing it is a click.
class ClickableTextFieldAccessible : public QAccessibleWidget
{
public:
    explicit ClickableTextFieldAccessible(ClickableTextField *field);

    // For QAccessible::installFactory().
    static QAccessibleInterface *factory(const QString &className, QObject *object);

    QString text(QAccessible::Text t) const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    ClickableTextField *field() const;
};

// SPDX-License-Identifier: MIT
#include "shared/widgets/ClickableTextFieldAccessible.h"

#include "shared/widgets/ClickableTextField.h"

// Screen readers see the field as a button.
ClickableTextFieldAccessible::ClickableTextFieldAccessible(ClickableTextField *field)
    : QAccessibleWidget(field, QAccessible::Button)
{ }

QAccessibleInterface *ClickableTextFieldAccessible::factory(const QString &className, QObject *object)
{
    // Any other class name or object gets null, so this factory claims only these fields.
    if (className != QLatin1String("ClickableTextField"))
        return nullptr;
    auto *field = qobject_cast<ClickableTextField *>(object);
    return field ? new ClickableTextFieldAccessible(field) : nullptr;
}

ClickableTextField *ClickableTextFieldAccessible::field() const
{
    return static_cast<ClickableTextField *>(widget());
}

QString ClickableTextFieldAccessible::text(QAccessible::Text t) const
{
    const ClickableTextField *line = field();
    // An empty text falls back to the placeholder.
    const QString shown = line->text().isEmpty() ? line->placeholderText() : line->text();
    if (t == QAccessible::Name)
        return line->accessibleName().isEmpty() ? shown : line->accessibleName();
    // The description is the shown text only when the field has a name of its own and that text is
    // not empty; otherwise the base class answers.
    if (t == QAccessible::Description && !line->accessibleName().isEmpty() && !shown.isEmpty())
        return shown;
    return QAccessibleWidget::text(t);
}

QStringList ClickableTextFieldAccessible::actionNames() const
{
    // The press action comes first, ahead of the base class's actions.
    return QStringList(pressAction()) + QAccessibleWidget::actionNames();
}

void ClickableTextFieldAccessible::doAction(const QString &actionName)
{
    // On a disabled field, press is passed to the base class and sends no click.
    if (actionName == pressAction() && field()->isEnabled())
        Q_EMIT field()->clicked();
    else
        QAccessibleWidget::doAction(actionName);
}

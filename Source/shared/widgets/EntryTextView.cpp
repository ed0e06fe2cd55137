// SPDX-License-Identifier: MIT
#include "shared/widgets/EntryTextView.h"

const ContentTextView::Layout &EntryTextView::formLayout()
{
    static const Layout layout { 25.0, 15.0, QPointF(30.25, 14.0), QStringLiteral("StatusView") };
    return layout;
}

EntryTextView::EntryTextView(QWidget *parent)
    : ContentTextView(formLayout(), parent)
{ }

// SPDX-License-Identifier: MIT
#pragma once

#include "shared/widgets/ContentTextView.h"

// The body text view of the helper's quick-entry form: the entry text view with the form's
// measurements and its placeholder from the "StatusView" table.
class EntryTextView : public ContentTextView
{
    Q_OBJECT
public:
    // Inset 25, offset 15, placeholder at (30.25, 14), table "StatusView".
    static const Layout &formLayout();

    explicit EntryTextView(QWidget *parent = nullptr);
};

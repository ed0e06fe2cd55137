// SPDX-License-Identifier: MIT
#include "editor/EntryNotice.h"

EntryNotice::EntryNotice(Place place, QWidget *parent)
    : QLabel(parent)
    , m_place(place)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // In place of the text, the notice takes focus by click or Tab, as the text would; the band
    // above the text takes focus by Tab only and has narrower margins.
    if (place == Place::InPlaceOfText) {
        setAlignment(Qt::AlignTop | Qt::AlignLeft);
        setContentsMargins(40, 24, 40, 24);
        setFocusPolicy(Qt::StrongFocus);
    } else {
        setContentsMargins(40, 6, 40, 6);
        setFocusPolicy(Qt::TabFocus);
    }
    hide();
}

void EntryNotice::showNotice(const QString &headline, const QString &findings, const QString &advice)
{
    // A notice in place of the text has the room for blank lines.
    const QString gap = m_place == Place::InPlaceOfText ? QStringLiteral("\n\n") : QStringLiteral("\n");
    // With headline A, findings B and advice C, the lines A, B and C are split by a blank line in
    // place of the text, and by no blank line above it.
    setText(headline + gap + findings + gap + advice);
    setAccessibleName(headline);
    setAccessibleDescription(findings);
    show();
}

void EntryNotice::dismiss()
{
    hide();
    clear();
}

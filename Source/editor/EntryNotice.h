// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>

// A notice about the files of the entry shown: a headline, what was found and what the user can do.
// File names and paths are shown as they are, never as markup; the text can be selected and copied,
// and screen readers read the headline as its name and the findings as its description. Hidden until
// shown.
class EntryNotice : public QLabel
{
    Q_OBJECT
public:
    enum class Place
    {
        AboveText, // a band between the pictures and the text, reached by Tab
        InPlaceOfText, // where the text would be, taking the focus the text would take
    };
    EntryNotice(Place place, QWidget *parent);

    void showNotice(const QString &headline, const QString &findings, const QString &advice);
    void dismiss();

private:
    Place m_place;
};

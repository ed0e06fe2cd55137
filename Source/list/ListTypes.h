// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// The entry list's sort and search options. Their raw values are also the tags of the menu items
// that choose them.
enum class SortField : qint64 { DateCreated = 0, DateEdited = 1, DateAssigned = 2 };
enum class SortDirection : qint64 { Ascending = 100, Descending = 101 };
// The search options change the search field's placeholder and the saved window state only: every
// option matches the same way.
enum class SearchField : qint64 { All = 0, Title = 1 };
enum class SearchType : qint64 { Basic = 100, Advanced = 101 };

template<typename Enum>
constexpr qint64 rawValue(Enum value)
{
    return qint64(value);
}

// The case with this raw value; none for any other value.
std::optional<SortField> sortFieldFromRawValue(qint64 raw);
std::optional<SortDirection> sortDirectionFromRawValue(qint64 raw);
std::optional<SearchField> searchFieldFromRawValue(qint64 raw);
std::optional<SearchType> searchTypeFromRawValue(qint64 raw);

// The row property a sort field orders by.
QString sortKeyForField(SortField field);

// Posted by a viewer window after each sort command, with {"SortTag": the chosen item's tag}.
struct SortingNotifications
{
    static inline const QString SortingChanged = QStringLiteral("SortingChanged");
};
struct SortingUserInfoKeys
{
    static inline const QString SortTag = QStringLiteral("SortTag");
};

// The drag types of entries. The plural type carries the dragged identifiers, in list order, as a
// keyed archive whose root is the array of identifier texts.
struct ListViewUTI
{
    static inline const QString noteIdentifiers = QStringLiteral("com.vestrel.larkway.note-identifiers");
    static inline const QString noteIdentifier = QStringLiteral("com.vestrel.larkway.note-identifier");
};

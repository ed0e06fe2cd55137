// SPDX-License-Identifier: MIT
#include "list/ListTypes.h"

namespace {

// Tries each listed case in turn and returns the first whose raw value equals raw; a value that no
// case has, such as 3 for a sort field, gives nullopt, so only the cases written in each call can
// come back.
template<typename Enum>
std::optional<Enum> fromRaw(qint64 raw, std::initializer_list<Enum> cases)
{
    for (Enum value : cases) {
        if (rawValue(value) == raw)
            return value;
    }
    return std::nullopt;
}

}

std::optional<SortField> sortFieldFromRawValue(qint64 raw)
{
    return fromRaw(raw, { SortField::DateCreated, SortField::DateEdited, SortField::DateAssigned });
}

std::optional<SortDirection> sortDirectionFromRawValue(qint64 raw)
{
    return fromRaw(raw, { SortDirection::Ascending, SortDirection::Descending });
}

std::optional<SearchField> searchFieldFromRawValue(qint64 raw)
{
    return fromRaw(raw, { SearchField::All, SearchField::Title });
}

std::optional<SearchType> searchTypeFromRawValue(qint64 raw)
{
    return fromRaw(raw, { SearchType::Basic, SearchType::Advanced });
}

// DateAssigned breaks out of the switch to the shared return below, so that case and any value
// outside the named cases both order by "dateAssigned".
QString sortKeyForField(SortField field)
{
    switch (field) {
    case SortField::DateCreated:
        return QStringLiteral("dateCreated");
    case SortField::DateEdited:
        return QStringLiteral("dateEdited");
    case SortField::DateAssigned:
        break;
    }
    return QStringLiteral("dateAssigned");
}

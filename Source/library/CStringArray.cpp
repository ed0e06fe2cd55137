// SPDX-License-Identifier: MIT
#include "library/CStringArray.h"

// Pointers come from the strings already moved into m_strings; one extra slot holds the closing
// null.
CStringArray::CStringArray(QList<QByteArray> strings)
    : m_strings(std::move(strings))
{
    m_pointers.reserve(m_strings.size() + 1);
    for (QByteArray &string : m_strings)
        m_pointers.push_back(string.data());
    m_pointers.push_back(nullptr);
}

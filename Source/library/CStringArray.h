// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>

#include <vector>

// Zero-terminated byte strings with a zero-terminated array of pointers to them, as C interfaces take
// (argv). The pointers stay valid as long as this object, also when it is moved.
class CStringArray
{
public:
    // Each string must hold no zero byte.
    explicit CStringArray(QList<QByteArray> strings);
    CStringArray(CStringArray &&) = default;
    CStringArray &operator=(CStringArray &&) = default;
    CStringArray(const CStringArray &) = delete;
    CStringArray &operator=(const CStringArray &) = delete;

    // count() pointers followed by a null pointer.
    const char *const *data() const { return m_pointers.data(); }
    qsizetype count() const { return m_strings.size(); }

private:
    QList<QByteArray> m_strings;
    std::vector<const char *> m_pointers;
};

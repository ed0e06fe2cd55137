// SPDX-License-Identifier: MIT
#pragma once

#include "platform/GlobPattern.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>
#include <vector>

class KeyValueObject;

// A test of objects' keyed values, made from a format and an argument list in which each %K takes a
// key and each %@ a value from the arguments, in order:
//   "((%K == %@) AND (%K LIKE[cd] %@)) OR (%K == %@)"
// Comparisons: == (or =), != (or <>), and LIKE with the options [c] (case), [d] (diacritics) or [cd];
// a LIKE pattern is a GlobPattern ('*', '?'), folded by TextFolding as the options say. They combine
// with AND (&&), OR (||), NOT (!) and parentheses; AND binds tighter than OR. Arguments are only ever
// values: they are never parsed as part of the format.
class FilterPredicate
{
public:
    // None when the format cannot be parsed or the arguments do not fit its placeholders.
    static std::optional<FilterPredicate> predicateWithFormat(const QString &format, const QVariantList &arguments);

    const QString &predicateFormat() const { return m_format; }
    const QVariantList &arguments() const { return m_arguments; }
    // Every key the predicate reads.
    const QStringList &keys() const { return m_keys; }

    bool evaluateWithObject(const KeyValueObject &object) const;

private:
    struct Node
    {
        enum class Kind { And, Or, Not, Equal, NotEqual, Like };
        Kind kind = Kind::Equal;
        std::vector<int> operands; // of And, Or (chains kept flat, so long ones need no deep recursion) and Not
        QString key;
        QVariant value;
        GlobPattern pattern;
        int foldOptions = 0;
    };
    class Parser;

    bool evaluate(int node, const KeyValueObject &object) const;

    QString m_format;
    QVariantList m_arguments;
    QStringList m_keys;
    std::vector<Node> m_nodes;
    int m_root = -1;
};

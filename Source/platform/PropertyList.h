// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QVariant>

#include <optional>

// Property lists in their XML and binary forms, to and from QVariant: dictionaries (QVariantMap),
// arrays (QVariantList, QStringList), strings, integers (qint64), reals (double), booleans, dates
// (QDateTime, UTC) and data (QByteArray).
class PropertyList
{
public:
    enum class Format
    {
        Xml,
        Binary,
    };

    // None when the value holds something a property list cannot (a null, an unknown type).
    static std::optional<QByteArray> serialize(const QVariant &value, Format format);
    // Either form, told apart by the binary signature. None for malformed, truncated or overly deep
    // input.
    static std::optional<QVariant> parse(const QByteArray &data);
};

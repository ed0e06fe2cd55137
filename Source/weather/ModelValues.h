// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QJsonValue>
#include <QString>

#include <optional>

// Reading helpers shared by the forecast model classes. A missing or null value reads as absent.
namespace ModelValues {

inline std::optional<QJsonValue> objectOrNil(const QJsonObject &dictionary, const QString &key)
{
    const QJsonValue value = dictionary.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
}

// Numbers also accept numeric text; anything else reads as 0.
inline double number(const QJsonObject &dictionary, const QString &key)
{
    const auto value = objectOrNil(dictionary, key);
    if (!value)
        return 0;
    if (value->isDouble())
        return value->toDouble();
    if (value->isBool())
        return value->toBool() ? 1 : 0;
    if (value->isString())
        return value->toString().toDouble();
    return 0;
}

inline std::optional<QString> text(const QJsonObject &dictionary, const QString &key)
{
    const auto value = objectOrNil(dictionary, key);
    if (!value || !value->isString())
        return std::nullopt;
    return value->toString();
}

// The block's "data" list: each element that is a dictionary made into a T, in order; other elements are
// skipped, and a "data" value that is not a list gives an empty one.
template<typename T>
QList<T> dataList(const QJsonObject &block)
{
    QList<T> result;
    const QJsonValue data = block.value(QStringLiteral("data"));
    if (!data.isArray())
        return result;
    for (const QJsonValue &element : data.toArray()) {
        if (element.isObject())
            result.append(T::modelObjectWithDictionary(element));
    }
    return result;
}

}

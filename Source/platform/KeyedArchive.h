// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QCborMap>
#include <QDateTime>
#include <QStringList>
#include <QVariant>

#include <optional>

// Keyed archives: values kept under text keys, written as one CBOR map. Archives may come from
// another process, so decoding is bounded (input size, nesting depth) and every typed read checks
// the stored value's type, answering the caller's default when it does not match.
//
// Values: strings, integers, doubles, booleans, dates (QDateTime, to the millisecond), data
// (QByteArray), lists and maps of these, and null.
class KeyedArchive
{
public:
    struct Limits
    {
        qsizetype maximumSize = 64 * 1024 * 1024;
        int maximumDepth = 32;
    };

    KeyedArchive() = default;
    explicit KeyedArchive(const QVariantMap &values);

    // Encoding.
    void setValue(const QString &key, const QVariant &value);
    QByteArray toData() const;
    static QByteArray archive(const QVariantMap &values) { return KeyedArchive(values).toData(); }
    // An archive whose root is a list, e.g. of identifiers.
    static QByteArray archiveList(const QVariantList &values);
    static QByteArray archiveList(const QStringList &values);

    // Decoding. None when the data is not one well-formed CBOR map with text keys within the limits.
    static std::optional<KeyedArchive> fromData(const QByteArray &data) { return fromData(data, Limits()); }
    static std::optional<KeyedArchive> fromData(const QByteArray &data, const Limits &limits);
    // None unless the data holds a list of strings and nothing else.
    static std::optional<QStringList> unarchiveStringList(const QByteArray &data)
    {
        return unarchiveStringList(data, Limits());
    }
    static std::optional<QStringList> unarchiveStringList(const QByteArray &data, const Limits &limits);

    bool contains(const QString &key) const { return m_map.contains(key); }
    QStringList keys() const;
    QString string(const QString &key, const QString &defaultValue = {}) const;
    qint64 integer(const QString &key, qint64 defaultValue = 0) const;
    double real(const QString &key, double defaultValue = 0.0) const; // integers are accepted too
    bool boolean(const QString &key, bool defaultValue = false) const;
    QDateTime date(const QString &key, const QDateTime &defaultValue = {}) const;
    QByteArray data(const QString &key, const QByteArray &defaultValue = {}) const;
    // The value when it has that type; none when it is absent or of another type.
    std::optional<QString> optionalString(const QString &key) const;
    std::optional<qint64> optionalInteger(const QString &key) const;
    std::optional<QStringList> stringList(const QString &key) const;
    std::optional<QVariantMap> map(const QString &key) const;
    // The value as it is, untyped; invalid when absent.
    QVariant value(const QString &key) const;

private:
    QCborMap m_map;
};

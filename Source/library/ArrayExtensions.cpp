// SPDX-License-Identifier: MIT
#include "library/ArrayExtensions.h"

#include <QRegularExpression>

namespace ArrayExtensions {

namespace {

// Exact type checks: a value that holds another type counts as neither a map nor a list, even when
// it could convert to one.
bool isMap(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantMap;
}

bool isList(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantList;
}

// The format with its first integer conversion ("%d", "%ld", "%lu", "%@", ...) replaced by count and "%%" by
// "%". Done by hand: the format comes from the caller and must not reach printf with one int argument.
QString withCount(const QString &format, qsizetype count)
{
    // Group 1 is "%" for "%%"; otherwise an optional length modifier and then d, i, u or @. Other
    // conversions such as "%s" are not matched and stay in the text as written. Example: "and %ld
    // more" with count 2 gives "and 2 more".
    static const QRegularExpression conversion(QStringLiteral("%(%|(?:ll|l|z|q|t|j|h)?[diu@])"));
    QString text;
    qsizetype at = 0;
    bool counted = false;
    for (auto match = conversion.globalMatch(format); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        // Copies the text between the end of the previous match and the start of this one
        // unchanged.
        text += QStringView(format).sliced(at, m.capturedStart() - at);
        if (m.captured(1) == QLatin1String("%"))
            text += u'%';
        else if (!counted) {
            // Only the first integer conversion takes the count; later ones are copied as written.
            text += QString::number(count);
            counted = true;
        } else
            text += m.captured();
        at = m.capturedEnd();
    }
    text += QStringView(format).sliced(at);
    return text;
}

}

std::optional<CStringArray> cArrayUsingEncoding(const QStringList &list, QStringConverter::Encoding encoding)
{
    QList<QByteArray> strings;
    strings.reserve(list.size());
    for (const QString &element : list) {
        // Each element gets its own encoder and decoder, so hasError and the read-back check
        // concern that element alone.
        QStringEncoder encoder(encoding, QStringConverter::Flag::Stateless);
        QByteArray bytes = encoder.encode(element);
        // Some encoders put "?" for what they cannot represent without reporting it: read the bytes back.
        QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        // One failing element makes the whole result none, not a shorter list.
        if (encoder.hasError() || bytes.contains('\0') || QString(decoder.decode(bytes)) != element)
            return std::nullopt;
        strings << std::move(bytes);
    }
    return CStringArray(std::move(strings));
}

QVariantList arrayOfObjectsInDictionariesForKey(const QVariantList &list, const QString &key)
{
    QVariantList values;
    for (const QVariant &element : list) {
        if (isMap(element)) {
            const QVariantMap map = element.toMap();
            // Elements that are not maps, or that lack the key, are skipped. A key that is present
            // with an invalid value is still listed.
            if (const auto it = map.constFind(key); it != map.cend())
                values << *it;
        }
    }
    return values;
}

bool containsAtLeastOneDictionaryWithObjectForKey(const QVariantList &list, const QString &key)
{
    return std::any_of(list.begin(), list.end(),
        [&](const QVariant &element) { return isMap(element) && element.toMap().contains(key); });
}

qsizetype indexOfDictionaryWithObjectForKey(const QVariantList &list, const QVariant &object, const QString &key)
{
    // A linear scan from the front, so the list does not need to be sorted and the lowest matching
    // index wins.
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (isMap(list[i])) {
            const QVariantMap map = list[i].toMap();
            if (const auto it = map.constFind(key); it != map.cend() && *it == object)
                return i;
        }
    }
    return NotFound;
}

std::optional<QVariantMap> searchForDictionaryWithObjectForKey(
    const QVariantList &list, const QVariant &object, const QString &key)
{
    const qsizetype at = indexOfDictionaryWithObjectForKey(list, object, key);
    // The answer is a copy of the found map, so changing it leaves the list as it was.
    return at == NotFound ? std::nullopt : std::optional(list[at].toMap());
}

QString componentsJoinedByStringCutOffAfterCountFormattedCutoffString(
    const QStringList &list, const QString &separator, qsizetype cutOff, const QString &cutOffText)
{
    if (list.isEmpty())
        return QString();
    // A negative cutOff shows no elements; a cutOff larger than the list shows them all and adds
    // no cutOffText.
    const qsizetype shown = std::clamp<qsizetype>(cutOff, 0, list.size());
    QString text;
    for (qsizetype i = 0; i < shown; ++i) {
        text += list[i];
        // The separator follows every shown element except the list's last. Example:
        // ["a","b","c","d"], ", ", 2, "and %d more" gives "a, b, " and then "and 2 more", which is
        // "a, b, and 2 more".
        if (i != list.size() - 1)
            text += separator;
    }
    if (shown < list.size())
        text += cutOffText.contains(u'%') ? withCount(cutOffText, list.size() - shown) : cutOffText;
    return text;
}

namespace {

QVariant deepMutableCopyOfValue(const QVariant &value)
{
    if (isList(value))
        return deepMutableCopy(value.toList());
    if (isMap(value))
        return deepMutableCopy(value.toMap());
    // Values other than lists and maps are returned as they are.
    return value;
}

}

QVariantList deepMutableCopy(const QVariantList &list)
{
    QVariantList copy;
    copy.reserve(list.size());
    for (const QVariant &element : list) {
        // Invalid elements are dropped only from lists. Map values go through
        // deepMutableCopyOfValue and keep an invalid value under its key.
        if (element.isValid())
            copy.append(deepMutableCopyOfValue(element));
    }
    return copy;
}

QVariantMap deepMutableCopy(const QVariantMap &map)
{
    QVariantMap copy;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        copy.insert(it.key(), deepMutableCopyOfValue(*it));
    return copy;
}

void mergeObjectsFromArray(QVariantList &list, const QVariantList &other)
{
    const QVariantList others = other; // list may be other itself, and grows below
    for (qsizetype i = 0; i < others.size(); ++i) {
        const QVariant &theirs = others[i];
        // An index past the end of list gives an invalid value, which differs from any valid one,
        // so that element of other is appended.
        const QVariant mine = i < list.size() ? list[i] : QVariant();
        if (isList(mine) && isList(theirs)) {
            QVariantList merged = mine.toList();
            mergeObjectsFromArray(merged, theirs.toList());
            list[i] = merged;
        } else if (isMap(mine) && isMap(theirs)) {
            QVariantMap merged = mine.toMap();
            mergeObjectsFromDictionary(merged, theirs.toMap());
            list[i] = merged;
        } else if (theirs != mine) {
            // A differing value is appended at the end, not put at index i. Example: merging [1,3]
            // into [1,2]: index 0 is equal, and at index 1 the values 2 and 3 differ, so 3 is
            // appended, giving [1,2,3].
            list.append(theirs);
        }
    }
}

void mergeObjectsFromDictionary(QVariantMap &map, const QVariantMap &other)
{
    const QVariantMap others = other;
    for (auto it = others.cbegin(); it != others.cend(); ++it) {
        // An absent key reads as an invalid value, so other's value is inserted through the last
        // branch.
        const QVariant mine = map.value(it.key());
        if (isMap(mine) && isMap(*it)) {
            QVariantMap merged = mine.toMap();
            mergeObjectsFromDictionary(merged, it->toMap());
            map.insert(it.key(), merged);
        } else if (isList(mine) && isList(*it)) {
            QVariantList merged = mine.toList();
            mergeObjectsFromArray(merged, it->toList());
            map.insert(it.key(), merged);
        } else {
            // Values that are not both maps or both lists are replaced by other's value.
            map.insert(it.key(), *it);
        }
    }
}

}

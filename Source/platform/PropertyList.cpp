// SPDX-License-Identifier: MIT
#include "platform/PropertyList.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <plist/plist.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Input comes from servers and files; nothing sane is deeper or larger than this.
constexpr int maximumDepth = 256;
// Larger input is refused by parse before any reading starts.
constexpr qsizetype maximumSize = 64 * 1024 * 1024;
// libplist reads binary lists recursively and with no depth limit; a deeply nested list of a megabyte
// overflows the stack. Below this size a list cannot nest deep enough for that.
constexpr qsizetype maximumBinarySize = 256 * 1024;

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr qint64 referenceDateMSecs = 978307200000LL;

// Node owns a libplist tree; freeing the root frees its whole subtree.
struct NodeFree
{
    void operator()(void *node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeFree>;

// Recursive. It gives null for a type it does not handle, for nesting past maximumDepth and for
// out-of-range values. A null anywhere below aborts the whole conversion, and Node frees what was
// already built.
Node toNode(const QVariant &value, int depth)
{
    if (depth > maximumDepth)
        return nullptr;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return Node(plist_new_bool(value.toBool() ? 1 : 0));
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
        // Integers are stored as signed 64-bit values.
        return Node(plist_new_uint(quint64(value.toLongLong())));
    case QMetaType::ULongLong:
        // Values above the qint64 maximum are refused, since they would read back as negative
        // numbers.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return nullptr;
        return Node(plist_new_uint(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return Node(plist_new_real(value.toDouble()));
    case QMetaType::QString:
        return Node(plist_new_string(value.toString().toUtf8().constData()));
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return Node(plist_new_data(bytes.constData(), quint64(bytes.size())));
    }
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        if (!date.isValid())
            return nullptr;
        const qint64 msecs = date.toMSecsSinceEpoch() - referenceDateMSecs;
        // Rounds toward negative infinity. For msecs -1500, seconds is -2 and the remainder is
        // +500 ms, which is 500000 microseconds; for +1500, seconds is 1 with the same remainder.
        const qint64 seconds = msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
        // plist_new_date takes 32-bit seconds, so dates outside that range are refused rather than
        // wrapped.
        if (seconds < std::numeric_limits<qint32>::min() || seconds > std::numeric_limits<qint32>::max())
            return nullptr;
        return Node(plist_new_date(qint32(seconds), qint32((msecs - seconds * 1000) * 1000)));
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        Node array(plist_new_array());
        for (const QVariant &element : value.toList()) {
            Node item = toNode(element, depth + 1);
            if (!item)
                return nullptr;
            // release hands ownership of the item to the array, which frees it together with
            // itself.
            plist_array_append_item(array.get(), item.release());
        }
        return array;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        Node dict(plist_new_dict());
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            Node item = toNode(it.value(), depth + 1);
            if (!item)
                return nullptr;
            // The dict takes ownership of the item; the key text is passed as UTF-8.
            plist_dict_set_item(dict.get(), it.key().toUtf8().constData(), item.release());
        }
        return dict;
    }
    default:
        return nullptr;
    }
}

QDateTime dateFromReference(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(referenceDateMSecs + msecs, QTimeZone::utc());
}

// Gives none for a null node, for nesting past maximumDepth, or for a node type that has no
// QVariant form; any failure below fails the whole tree.
std::optional<QVariant> fromNode(plist_t node, int depth)
{
    if (!node || depth > maximumDepth)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return QVariant(value != 0);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return QVariant(qint64(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return QVariant(value);
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char *text = plist_get_string_ptr(node, &length);
        // The string is copied into the QString, so it stays valid after parse frees the tree.
        return QVariant(QString::fromUtf8(text, qsizetype(length)));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char *bytes = plist_get_data_ptr(node, &length);
        return QVariant(QByteArray(bytes, qsizetype(length)));
    }
    case PLIST_DATE: {
        int32_t seconds = 0, micros = 0;
        plist_get_date_val(node, &seconds, &micros);
        // Microseconds are truncated to milliseconds. Seconds -2 with 500000 micros give -1500 ms,
        // the same value toNode started from.
        return QVariant(dateFromReference(qint64(seconds) * 1000 + micros / 1000));
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t size = plist_array_get_size(node);
        for (uint32_t i = 0; i < size; ++i) {
            auto element = fromNode(plist_array_get_item(node, i), depth + 1);
            if (!element)
                return std::nullopt;
            list << *element;
        }
        return QVariant(list);
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        const uint32_t size = plist_dict_get_size(node);
        for (uint32_t i = 0; i < size; ++i) {
            char *key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iterator, &key, &item);
            // Frees each key libplist allocated, including on the early return below.
            std::unique_ptr<char, decltype(&free)> keyHolder(key, free);
            // A null key means the iteration ended before the reported size, which is treated as
            // malformed input.
            auto element = key ? fromNode(item, depth + 1) : std::nullopt;
            if (!element) {
                // The iterator is freed on both the failure path and the normal path.
                free(iterator);
                return std::nullopt;
            }
            map.insert(QString::fromUtf8(key), *element);
        }
        free(iterator);
        return QVariant(map);
    }
    default: // keyed-archive references and the like
        return std::nullopt;
    }
}

// libplist accepts malformed XML (a key without a value, text in an integer), so the XML form is
// read here, strictly.
class XmlReader
{
public:
    explicit XmlReader(const QByteArray &data)
        : m_xml(data)
    { }

    // Accepts only a plist root element holding exactly one value, with nothing after it but
    // whitespace and non-element nodes.
    std::optional<QVariant> read()
    {
        if (!nextElement() || m_xml.name() != QLatin1String("plist"))
            return std::nullopt;
        if (!nextElement())
            return std::nullopt;
        auto value = readValue(0);
        // Exactly one value, then the end of the document.
        if (!value || nextElement() || m_xml.hasError() || !m_xml.isEndElement()
            || m_xml.name() != QLatin1String("plist"))
            return std::nullopt;
        // Comments and processing instructions after the closing plist tag are allowed; another
        // element or non-blank text is not.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement() || (m_xml.isCharacters() && !m_xml.isWhitespace()))
                return std::nullopt;
        }
        if (m_xml.hasError())
            return std::nullopt;
        return value;
    }

private:
    // Moves to the next start element; false at an end element, the end or an error. Text other than
    // whitespace between elements is an error.
    bool nextElement()
    {
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
                return false;
            case QXmlStreamReader::Characters:
                if (!m_xml.isWhitespace()) {
                    // raiseError makes hasError() true, so callers can tell a syntax failure from
                    // a normal end element, since both return false here.
                    m_xml.raiseError();
                    return false;
                }
                break;
            case QXmlStreamReader::Invalid:
                return false;
            default:
                break;
            }
        }
        return false;
    }

    std::optional<QString> text()
    {
        // A nested element inside a value is an error. On success the reader is left on the
        // value's end element.
        const QString value = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError())
            return std::nullopt;
        return value;
    }

    // Reads the value whose start element is current, up to and including its end element.
    std::optional<QVariant> readValue(int depth)
    {
        if (depth > maximumDepth)
            return std::nullopt;
        const QStringView name = m_xml.name();
        if (name == QLatin1String("dict"))
            return readDict(depth);
        if (name == QLatin1String("array"))
            return readArray(depth);
        if (name == QLatin1String("true") || name == QLatin1String("false")) {
            const bool value = name == QLatin1String("true");
            // Only an empty true or false element is accepted; any text inside it rejects the
            // input.
            const auto rest = text();
            if (!rest || !rest->isEmpty())
                return std::nullopt;
            return QVariant(value);
        }
        // An unknown element name still has its text read, so the reader stays in step, and then
        // yields none at the end.
        const bool isString = name == QLatin1String("string"), isInteger = name == QLatin1String("integer"),
                   isReal = name == QLatin1String("real"), isDate = name == QLatin1String("date"),
                   isData = name == QLatin1String("data");
        const auto content = text();
        if (!content)
            return std::nullopt;
        // String text is kept exactly as written; the numeric, date and data forms are trimmed or
        // have their whitespace stripped first.
        if (isString)
            return QVariant(*content);
        if (isInteger)
            return integer(content->trimmed());
        if (isReal)
            return real(content->trimmed());
        if (isDate)
            return date(content->trimmed());
        if (isData)
            return data(*content);
        return std::nullopt;
    }

    std::optional<QVariant> readDict(int depth)
    {
        QVariantMap map;
        while (nextElement()) {
            // Each entry must be a key element followed by a value element. A key with no value
            // makes nextElement false and rejects the input. A repeated key keeps the later value.
            if (m_xml.name() != QLatin1String("key"))
                return std::nullopt;
            const auto key = text();
            if (!key || !nextElement())
                return std::nullopt;
            auto value = readValue(depth + 1);
            if (!value)
                return std::nullopt;
            map.insert(*key, *value);
        }
        // The loop also stops on an error, so only a clean end at the closing dict tag counts as
        // success.
        if (m_xml.hasError())
            return std::nullopt;
        return QVariant(map);
    }

    std::optional<QVariant> readArray(int depth)
    {
        QVariantList list;
        // The loop ends at the array's own end element, because each readValue consumes its
        // value's end element.
        while (nextElement()) {
            auto value = readValue(depth + 1);
            if (!value)
                return std::nullopt;
            list << *value;
        }
        if (m_xml.hasError())
            return std::nullopt;
        return QVariant(list);
    }

    static std::optional<QVariant> integer(const QString &text)
    {
        bool ok = false;
        qint64 value = 0;
        // Hex is accepted with an optional minus sign: "0x1F" gives 31 and "-0x10" gives -16. Text
        // that does not fit in qint64 fails toLongLong and is rejected.
        if (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X")))
            value = text.mid(2).toLongLong(&ok, 16);
        else if (text.startsWith(QLatin1String("-0x")) || text.startsWith(QLatin1String("-0X")))
            value = -text.mid(3).toLongLong(&ok, 16);
        else
            value = text.toLongLong(&ok, 10);
        return ok ? std::optional<QVariant>(QVariant(value)) : std::nullopt;
    }

    static std::optional<QVariant> real(const QString &text)
    {
        const QString lower = text.toLower();
        // Case-insensitive, so "NaN", "INF" and "-Infinity" are all accepted.
        if (lower == QLatin1String("nan"))
            return QVariant(std::numeric_limits<double>::quiet_NaN());
        if (lower == QLatin1String("inf") || lower == QLatin1String("+inf") || lower == QLatin1String("infinity")
            || lower == QLatin1String("+infinity"))
            return QVariant(std::numeric_limits<double>::infinity());
        if (lower == QLatin1String("-inf") || lower == QLatin1String("-infinity"))
            return QVariant(-std::numeric_limits<double>::infinity());
        bool ok = false;
        const double value = text.toDouble(&ok);
        return ok ? std::optional<QVariant>(QVariant(value)) : std::nullopt;
    }

    static std::optional<QVariant> date(const QString &text)
    {
        // Only the form 2024-05-01T12:00:00Z matches. fromString then rejects impossible fields
        // such as a month of 13.
        static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
        if (!pattern.match(text).hasMatch())
            return std::nullopt;
        QDateTime value = QDateTime::fromString(text, Qt::ISODate);
        if (!value.isValid())
            return std::nullopt;
        return QVariant(value.toUTC());
    }

    static std::optional<QVariant> data(const QString &text)
    {
        QByteArray base64 = text.toLatin1();
        // Line breaks and indentation inside data elements are removed before the strict base64
        // decode, which fails on any other stray character.
        base64.replace(' ', "").replace('\t', "").replace('\n', "").replace('\r', "");
        const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return QVariant(*decoded);
    }

    QXmlStreamReader m_xml;
};

}

std::optional<QByteArray> PropertyList::serialize(const QVariant &value, Format format)
{
    Node root = toNode(value, 0);
    if (!root)
        return std::nullopt;
    const bool xml = format == Format::Xml;
    char *bytes = nullptr;
    uint32_t length = 0;
    (xml ? plist_to_xml : plist_to_bin)(root.get(), &bytes, &length);
    if (!bytes)
        return std::nullopt;
    // The bytes are copied into the QByteArray before the library frees its own buffer.
    QByteArray result(bytes, length);
    (xml ? plist_to_xml_free : plist_to_bin_free)(bytes);
    return result;
}

std::optional<QVariant> PropertyList::parse(const QByteArray &data)
{
    // Empty input and input over 64 MiB are refused before the form is even checked.
    if (data.isEmpty() || data.size() > maximumSize)
        return std::nullopt;
    // Input without the binary signature goes to the strict XML reader.
    if (!plist_is_binary(data.constData(), uint32_t(data.size())))
        return XmlReader(data).read();
    if (data.size() > maximumBinarySize)
        return std::nullopt;
    plist_t root = nullptr;
    // If the bytes cannot be parsed, root stays null and fromNode returns none. The holder frees
    // the tree once fromNode has copied the values out.
    plist_from_bin(data.constData(), uint32_t(data.size()), &root);
    const Node holder(root);
    return fromNode(root, 0);
}

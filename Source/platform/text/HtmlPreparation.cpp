// SPDX-License-Identifier: MIT
#include "platform/text/HtmlPreparation.h"

#include "platform/text/TextLimits.h"

#include <QHash>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <vector>

namespace HtmlPreparation {

namespace {

// Elements that hold no others: written as "<name />", which Qt closes at once.
bool isVoid(QStringView name)
{
    static constexpr QStringView names[] = { u"area", u"base", u"br", u"col", u"embed", u"hr", u"img", u"input",
        u"link", u"meta", u"param", u"source", u"track", u"wbr" };
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Text-level elements, which a new paragraph closes on its way to the paragraph it ends.
bool isInline(QStringView name)
{
    static constexpr QStringView names[] = { u"a", u"abbr", u"b", u"bdi", u"bdo", u"big", u"cite", u"code", u"del",
        u"dfn", u"em", u"font", u"i", u"ins", u"kbd", u"label", u"mark", u"nobr", u"q", u"s", u"samp", u"small",
        u"span", u"strike", u"strong", u"sub", u"sup", u"time", u"tt", u"u", u"var" };
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Names are kept in lower case; anything else ([, ?, quotes, entities) is no element worth keeping.
bool isPlainName(QStringView name)
{
    if (name.isEmpty() || name.size() > 64 || name.front() < u'a' || name.front() > u'z')
        return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' || c == u':';
    });
}

int base64Value(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 26;
    if (c >= u'0' && c <= u'9')
        return c - u'0' + 52;
    if (c == u'+')
        return 62;
    if (c == u'/')
        return 63;
    return -1;
}

// Base64 straight from the text, skipping what is not in its alphabet (white space, padding), as
// QByteArray::fromBase64 does: a Latin-1 copy of a large URL would cost as much as the image.
QByteArray decodeBase64(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size() / 4 * 3 + 3);
    quint32 bits = 0;
    int count = 0;
    for (QChar c : text) {
        const int value = base64Value(c.unicode());
        if (value < 0)
            continue;
        bits = (bits << 6) | quint32(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.append(char((bits >> count) & 0xff));
        }
    }
    return bytes;
}

// data:image/<type>;base64,<data> (percent-encoding allowed); other data: URLs are no pictures.
std::optional<QByteArray> dataImage(QStringView url)
{
    const qsizetype comma = url.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    const QString header = url.sliced(5, comma - 5).toString().toLower();
    if (!header.startsWith(QLatin1String("image/")) || !header.endsWith(QLatin1String(";base64")))
        return std::nullopt;
    const QStringView payload = url.sliced(comma + 1);
    if (payload.size() / 4 * 3 > TextLimits::maxImageBytes)
        return std::nullopt;
    QByteArray bytes = payload.contains(u'%')
        ? QByteArray::fromBase64(QByteArray::fromPercentEncoding(payload.toLatin1()))
        : decodeBase64(payload);
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

enum class Quote
{
    None,
    Double,
    Single,
};

struct Word
{
    QStringView text;
    Quote quote = Quote::None;
};

// How far down the open elements a new paragraph, list item, row or cell looks for the one it ends.
constexpr qsizetype impliedCloseReach = 32;

class Preparer
{
public:
    explicit Preparer(QStringView html)
        : m_in(html)
        , m_styleId(idOf(QStringLiteral("style")))
    { }

    std::optional<Prepared> run()
    {
        while (m_pos < m_in.size() && m_elements <= maxElements) {
            const qsizetype open = m_in.indexOf(u'<', m_pos);
            const qsizetype end = open < 0 ? m_in.size() : open;
            appendText(m_in.sliced(m_pos, end - m_pos));
            m_pos = end;
            if (open >= 0) {
                ++m_pos;
                tag();
            }
        }
        if (m_elements > maxElements)
            return std::nullopt;
        return std::move(m_out);
    }

private:
    struct Element
    {
        int id;
        bool written;
    };

    // Text holds no '<' (Qt reads every one as a tag): it is kept as it is, entities and all. A
    // style sheet is left out once the rules of all of them would pass the bound.
    void appendText(QStringView text)
    {
        if (m_openCount[size_t(m_styleId)] > 0 && !text.isEmpty()) {
            m_styleRules += text.count(u'{');
            if (m_styleRules > maxStyleRules)
                return;
        }
        m_out.html.append(text);
    }

    QChar peek(qsizetype ahead = 0) const { return m_pos + ahead < m_in.size() ? m_in.at(m_pos + ahead) : QChar(); }

    // The tokens as Qt's parser reads them (QTextHtmlParser::eatSpace, parseWord, parseTag), so that
    // the text between them stays the same.
    void eatSpace()
    {
        while (m_pos < m_in.size() && m_in.at(m_pos).isSpace() && m_in.at(m_pos) != QChar::ParagraphSeparator)
            ++m_pos;
    }

    Word word()
    {
        const qsizetype size = m_in.size();
        if (peek() == u'"') {
            const qsizetype start = ++m_pos;
            const qsizetype end = m_in.indexOf(u'"', start);
            m_pos = end < 0 ? size : end + 1;
            return { m_in.sliced(start, (end < 0 ? size : end) - start), Quote::Double };
        }
        if (peek() == u'\'') {
            const qsizetype start = ++m_pos;
            // A single quote after a backslash does not end the value.
            while (m_pos < size) {
                const QChar c = m_in.at(m_pos++);
                if (c == u'\'' && m_in.at(m_pos - 2) != u'\\')
                    return { m_in.sliced(start, m_pos - 1 - start), Quote::Single };
            }
            return { m_in.sliced(start), Quote::Single };
        }
        const qsizetype start = m_pos;
        while (m_pos < size) {
            const QChar c = m_in.at(m_pos);
            if (c == u'>' || (c == u'/' && peek(1) == u'>') || c == u'<' || c == u'=' || c.isSpace())
                break;
            ++m_pos;
        }
        return { m_in.sliced(start, m_pos - start), Quote::None };
    }

    void tag()
    {
        eatSpace();
        if (peek() == u'!') {
            ++m_pos;
            skipDeclaration();
            return;
        }
        if (peek() == u'/') {
            ++m_pos;
            endTag();
            return;
        }
        const QString name = word().text.toString().toLower();
        const bool keep = isPlainName(name);
        QString attributes;
        if (m_pos < m_in.size() && m_in.at(m_pos).isSpace())
            attributes = readAttributes(keep && name == QLatin1String("img"));
        bool closed = false;
        while (m_pos < m_in.size() && m_in.at(m_pos) != u'>') {
            if (m_in.at(m_pos) == u'/')
                closed = true;
            ++m_pos;
        }
        ++m_pos;
        if (keep)
            startTag(name, attributes, closed || isVoid(name));
    }

    // Comments, <!DOCTYPE>, <![CDATA[ ]]>: nothing Qt shows.
    void skipDeclaration()
    {
        if (peek() == u'-' && peek(1) == u'-') {
            const qsizetype end = m_in.indexOf(u"-->", m_pos + 2);
            m_pos = end < 0 ? m_in.size() : end + 3;
            return;
        }
        while (m_pos < m_in.size() && m_in.at(m_pos++) != u'>') { }
    }

    // The attributes in one plain form: name="value", no '"' or '<' inside. Values keep their
    // entities where Qt decodes them (double quotes, no quotes); a single-quoted value, which Qt
    // takes literally, has its '&' written as an entity.
    QString readAttributes(bool image)
    {
        QString out;
        qsizetype kept = 0;
        while (m_pos < m_in.size()) {
            eatSpace();
            if (peek() == u'>' || peek() == u'/')
                break;
            const QString key = word().text.toString().toLower();
            if (key.isEmpty())
                break;
            eatSpace();
            Word value { u"1", Quote::None };
            if (peek() == u'=') {
                ++m_pos;
                eatSpace();
                value = word();
            }
            if (value.text.isEmpty() || !isPlainName(key) || kept == maxAttributes)
                continue;
            QString source;
            if (image && key == QLatin1String("src") && value.text.startsWith(u"data:", Qt::CaseInsensitive)) {
                source = dataImageName(value.text);
                if (source.isEmpty())
                    continue;
                value = { source, Quote::Double };
            }
            ++kept;
            out += u' ';
            out += key;
            out += QLatin1String("=\"");
            for (QChar c : value.text) {
                if (c == u'"')
                    out += QLatin1String("&quot;");
                else if (c == u'<')
                    out += QLatin1String("&lt;");
                else if (c == u'&' && value.quote == Quote::Single)
                    out += QLatin1String("&amp;");
                else
                    out += c;
            }
            out += u'"';
        }
        return out;
    }

    // The name the picture of a data: URL goes by; a URL met again gets the same one. Names
    // beginning "data:" are never those of a file: every source of that form is replaced here.
    QString dataImageName(QStringView url)
    {
        if (const auto known = m_dataNames.constFind(url); known != m_dataNames.cend())
            return *known;
        QString name;
        if (std::optional<QByteArray> bytes = dataImage(url)) {
            name = QStringLiteral("data:%1").arg(m_out.images.size() + 1);
            m_out.images.append({ name, std::move(*bytes) });
        }
        m_dataNames.insert(url, name);
        return name;
    }

    int idOf(const QString &name)
    {
        const auto it = m_ids.constFind(name);
        if (it != m_ids.cend())
            return *it;
        m_names.append(name);
        m_openCount.push_back(0);
        return *m_ids.insert(name, int(m_names.size() - 1));
    }

    void startTag(const QString &name, const QString &attributes, bool closed)
    {
        if (closed) {
            ++m_elements;
            m_out.html += u'<' + name + attributes + QLatin1String(" />");
            return;
        }
        closeImplied(name);
        const int id = idOf(name);
        // Qt shows no text that a table holds outside its cells: a table part is written only
        // with room for the parts down to a cell, so that the text the bound cuts off stays shown.
        int room = 1;
        if (name == u"table")
            room = 4;
        else if (name == u"thead" || name == u"tbody" || name == u"tfoot")
            room = 3;
        else if (name == u"tr")
            room = 2;
        const bool write = m_depth + room <= maxDepth;
        if (write) {
            ++m_elements;
            m_out.html += u'<' + name + attributes + u'>';
            ++m_depth;
        }
        m_open.push_back({ id, write });
        ++m_openCount[id];
    }

    void endTag()
    {
        const QString name = word().text.toString().toLower().trimmed();
        while (m_pos < m_in.size() && m_in.at(m_pos++) != u'>') { }
        const auto it = m_ids.constFind(name);
        if (it == m_ids.cend() || m_openCount[*it] == 0)
            return; // nothing of the kind is open: Qt ignores it too
        closeThrough(*it);
    }

    // Closes the innermost open element of the kind and everything opened after it, writing their
    // end tags, so that the HTML Qt reads is well nested.
    void closeThrough(int id)
    {
        while (!m_open.empty()) {
            const Element element = m_open.back();
            m_open.pop_back();
            --m_openCount[element.id];
            if (element.written) {
                m_out.html += QLatin1String("</") + m_names.at(element.id) + u'>';
                --m_depth;
            }
            if (element.id == id)
                return;
        }
    }

    // A paragraph, list item, definition, table row, row group, cell or option ends the one of its
    // kind still open in the same list, table or paragraph.
    void closeImplied(QStringView name)
    {
        const Rule rule = ruleFor(name);
        if (rule == Rule::None)
            return;
        const qsizetype lowest = std::max<qsizetype>(0, qsizetype(m_open.size()) - impliedCloseReach);
        for (qsizetype i = qsizetype(m_open.size()) - 1; i >= lowest; --i) {
            const int id = m_open[size_t(i)].id;
            if (ends(rule, m_names.at(id))) {
                closeThrough(id);
                return;
            }
            if (stops(rule, m_names.at(id)))
                return;
        }
    }

    enum class Rule
    {
        None,
        Paragraph,
        ListItem,
        Definition,
        Row,
        RowGroup,
        Cell,
        Option,
    };

    static bool among(QStringView name, std::initializer_list<QStringView> names)
    {
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    static Rule ruleFor(QStringView name)
    {
        if (name == u"p")
            return Rule::Paragraph;
        if (name == u"li")
            return Rule::ListItem;
        if (among(name, { u"dt", u"dd" }))
            return Rule::Definition;
        if (name == u"tr")
            return Rule::Row;
        if (among(name, { u"thead", u"tbody", u"tfoot" }))
            return Rule::RowGroup;
        if (among(name, { u"td", u"th" }))
            return Rule::Cell;
        if (name == u"option")
            return Rule::Option;
        return Rule::None;
    }

    // Whether an open element is the one a new element of the rule ends.
    static bool ends(Rule rule, QStringView open)
    {
        switch (rule) {
        case Rule::Paragraph:
            return open == u"p";
        case Rule::ListItem:
            return open == u"li";
        case Rule::Definition:
            return among(open, { u"dt", u"dd" });
        case Rule::Row:
            return open == u"tr";
        case Rule::RowGroup:
            return among(open, { u"thead", u"tbody", u"tfoot" });
        case Rule::Cell:
            return among(open, { u"td", u"th" });
        case Rule::Option:
            return open == u"option";
        case Rule::None:
            break;
        }
        return false;
    }

    // Whether an open element bounds the search: the new one is nested inside it.
    static bool stops(Rule rule, QStringView open)
    {
        switch (rule) {
        case Rule::Paragraph:
            return !isInline(open);
        case Rule::ListItem:
            return among(open, { u"ul", u"ol", u"menu", u"dir", u"table", u"td", u"th" });
        case Rule::Definition:
            return among(open, { u"dl", u"table", u"td", u"th" });
        case Rule::Row:
        case Rule::RowGroup:
            return open == u"table";
        case Rule::Cell:
            return among(open, { u"tr", u"table" });
        case Rule::Option:
            return open == u"select";
        case Rule::None:
            break;
        }
        return true;
    }

    QStringView m_in;
    qsizetype m_pos = 0;
    Prepared m_out;
    std::vector<Element> m_open;
    int m_depth = 0; // elements open in the written HTML
    qsizetype m_elements = 0; // written
    qsizetype m_styleRules = 0;
    QHash<QString, int> m_ids;
    QStringList m_names;
    std::vector<int> m_openCount; // by id
    int m_styleId;
    QHash<QStringView, QString> m_dataNames;
};

}

std::optional<Prepared> prepare(QStringView html)
{
    return Preparer(html).run();
}

}

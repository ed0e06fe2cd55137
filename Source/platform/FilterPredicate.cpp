// SPDX-License-Identifier: MIT
#include "platform/FilterPredicate.h"

#include "platform/KeyValueObject.h"
#include "platform/TextFolding.h"

#include <functional>

// A recursive-descent parser that stores nodes in the predicate's flat node list and links them by
// index; -1 means failure. Precedence from loosest to tightest: OR or ||, AND or &&, NOT or !,
// then parenthesised groups and comparisons. Arguments are used left to right, one for each %K and
// one for each %@.
class FilterPredicate::Parser
{
public:
    Parser(FilterPredicate &predicate)
        : m_predicate(predicate)
        , m_text(predicate.m_format)
    {
    }

    bool parse()
    {
        m_predicate.m_root = orExpression();
        skipSpace();
        // Succeeds only when all the text was read and every argument used exactly once. Too few
        // arguments clear m_ok, and too many leave m_argument short of the count.
        return m_predicate.m_root >= 0 && m_ok && m_pos == m_text.size()
            && m_argument == m_predicate.m_arguments.size();
    }

private:
    using Kind = Node::Kind;

    void skipSpace()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }

    // Takes the token when the text continues with it (keywords only as whole words).
    bool take(QLatin1StringView token, bool word = false)
    {
        skipSpace();
        // Keywords match in any case and symbols match exactly. A keyword followed by a letter,
        // digit or underscore is not taken, so 'ORDER' does not start with OR.
        if (!QStringView(m_text).sliced(m_pos).startsWith(token, word ? Qt::CaseInsensitive : Qt::CaseSensitive))
            return false;
        const qsizetype end = m_pos + token.size();
        if (word && end < m_text.size() && (m_text.at(end).isLetterOrNumber() || m_text.at(end) == u'_'))
            return false;
        m_pos = end;
        return true;
    }

    int add(Node node)
    {
        m_predicate.m_nodes.push_back(std::move(node));
        return int(m_predicate.m_nodes.size()) - 1;
    }

    // A chain of operands joined by one operator, kept as one node.
    int chain(Kind kind, int first, const std::function<int()> &operand, QLatin1StringView word, QLatin1StringView symbol)
    {
        if (first < 0)
            return -1;
        Node node;
        node.kind = kind;
        node.operands.push_back(first);
        // Example: 'A AND B && C' gives one And node with three operands instead of nested pairs.
        while (take(word, true) || take(symbol)) {
            const int next = operand();
            if (next < 0)
                return -1;
            node.operands.push_back(next);
        }
        // A lone operand is returned as it is, with no wrapping node.
        if (node.operands.size() == 1)
            return first;
        return add(std::move(node));
    }

    int orExpression()
    {
        return chain(Kind::Or, andExpression(), [this] { return andExpression(); }, QLatin1StringView("OR"),
            QLatin1StringView("||"));
    }

    int andExpression()
    {
        return chain(
            Kind::And, unary(), [this] { return unary(); }, QLatin1StringView("AND"), QLatin1StringView("&&"));
    }

    int unary()
    {
        // '!' means negation only when it does not start '!='.
        if (take(QLatin1StringView("NOT"), true) || (!lookingAt(QLatin1StringView("!=")) && take(QLatin1StringView("!")))) {
            const int operand = unary();
            if (operand < 0)
                return -1;
            Node node;
            node.kind = Kind::Not;
            node.operands.push_back(operand);
            return add(std::move(node));
        }
        if (take(QLatin1StringView("("))) {
            const int inner = orExpression();
            // A group without its ')' fails.
            return inner >= 0 && take(QLatin1StringView(")")) ? inner : -1;
        }
        return comparison();
    }

    bool lookingAt(QLatin1StringView token)
    {
        skipSpace();
        return QStringView(m_text).sliced(m_pos).startsWith(token);
    }

    std::optional<QVariant> argument()
    {
        if (m_argument >= m_predicate.m_arguments.size()) {
            m_ok = false;
            return std::nullopt;
        }
        return m_predicate.m_arguments.at(m_argument++);
    }

    int comparison()
    {
        if (!take(QLatin1StringView("%K")))
            return -1;
        const std::optional<QVariant> key = argument();
        // The key argument must be a string.
        if (!key || key->typeId() != QMetaType::QString)
            return -1;
        Node node;
        node.key = key->toString();
        // '==' is tried before '=' so the longer token is taken whole.
        if (take(QLatin1StringView("==")) || take(QLatin1StringView("=")))
            node.kind = Kind::Equal;
        else if (take(QLatin1StringView("!=")) || take(QLatin1StringView("<>")))
            node.kind = Kind::NotEqual;
        else if (take(QLatin1StringView("LIKE"), true))
            node.kind = Kind::Like;
        else
            return -1;
        // Options must follow LIKE directly, with no space, as in LIKE[cd]. Any letter other than
        // c or d fails the parse.
        if (node.kind == Kind::Like && m_pos < m_text.size() && m_text.at(m_pos) == u'[') {
            const qsizetype close = m_text.indexOf(u']', m_pos);
            if (close < 0)
                return -1;
            for (QChar option : QStringView(m_text).sliced(m_pos + 1, close - m_pos - 1)) {
                if (option == u'c')
                    node.foldOptions |= TextFolding::CaseInsensitive;
                else if (option == u'd')
                    node.foldOptions |= TextFolding::DiacriticInsensitive;
                else
                    return -1;
            }
            m_pos = close + 1;
        }
        if (!take(QLatin1StringView("%@")))
            return -1;
        const std::optional<QVariant> value = argument();
        if (!value)
            return -1;
        node.value = *value;
        if (node.kind == Kind::Like) {
            if (node.value.typeId() != QMetaType::QString)
                return -1;
            const QString pattern = node.value.toString();
            // The pattern is folded with the same options as the values it will meet. With no
            // options it matches the raw UTF-8 text.
            node.pattern = GlobPattern(node.foldOptions ? TextFolding::fold(pattern, node.foldOptions) : pattern.toUtf8());
        }
        // Keys are listed once each, in the order first seen.
        if (!m_predicate.m_keys.contains(node.key))
            m_predicate.m_keys.append(node.key);
        return add(std::move(node));
    }

    FilterPredicate &m_predicate;
    const QString &m_text;
    qsizetype m_pos = 0;
    qsizetype m_argument = 0;
    bool m_ok = true;
};

std::optional<FilterPredicate> FilterPredicate::predicateWithFormat(const QString &format, const QVariantList &arguments)
{
    FilterPredicate predicate;
    predicate.m_format = format;
    predicate.m_arguments = arguments;
    if (!Parser(predicate).parse())
        return std::nullopt;
    return predicate;
}

bool FilterPredicate::evaluateWithObject(const KeyValueObject &object) const
{
    return m_root >= 0 && evaluate(m_root, object);
}

bool FilterPredicate::evaluate(int index, const KeyValueObject &object) const
{
    const Node &node = m_nodes[size_t(index)];
    switch (node.kind) {
    case Node::Kind::And:
        // Stops at the first false operand; Or below stops at the first true one.
        for (int operand : node.operands) {
            if (!evaluate(operand, object))
                return false;
        }
        return true;
    case Node::Kind::Or:
        for (int operand : node.operands) {
            if (evaluate(operand, object))
                return true;
        }
        return false;
    case Node::Kind::Not:
        return !evaluate(node.operands.front(), object);
    case Node::Kind::Equal:
        return object.valueForKeyEquals(node.key, node.value);
    case Node::Kind::NotEqual:
        return !object.valueForKeyEquals(node.key, node.value);
    case Node::Kind::Like: {
        // A folded value is reused or kept only for the c and d options together, the one
        // combination cached on the object.
        const bool fullFold = node.foldOptions == (TextFolding::CaseInsensitive | TextFolding::DiacriticInsensitive);
        if (fullFold) {
            // The object may answer the match itself. Otherwise a folded value it kept earlier is
            // tried, and only then is the text folded here.
            if (const std::optional<bool> matched = object.foldedValueMatches(node.key, node.pattern))
                return *matched;
            if (const QByteArray *folded = object.cachedFoldedValueForKey(node.key))
                return node.pattern.matches(*folded);
        }
        const QVariant value = object.valueForKey(node.key);
        // A value that is not a string never matches, so NOT over such a LIKE is true.
        if (value.typeId() != QMetaType::QString)
            return false;
        const QString text = value.toString();
        if (!node.foldOptions)
            return node.pattern.matches(text.toUtf8());
        // Words are mostly found early in long texts: fold a growing beginning of the text first.
        if (node.pattern.matchesEveryExtension()) {
            // When the pattern reports matchesEveryExtension, a match on a prefix is taken as a
            // match on the whole text. Example: for 5000 characters, prefixes near 256, 1024 and
            // 4096 are tried before the full text. A cut that reaches the end stops the loop.
            for (qsizetype length = 256; length < text.size(); length *= 4) {
                const qsizetype cut = TextFolding::prefixBoundary(text, length);
                if (cut >= text.size())
                    break;
                if (node.pattern.matches(TextFolding::fold(QStringView(text).first(cut), node.foldOptions)))
                    return true;
            }
        }
        const QByteArray folded = TextFolding::fold(text, node.foldOptions);
        // The folded text is handed to the object so later evaluations can reuse it.
        if (fullFold)
            object.keepFoldedValueForKey(node.key, text, folded);
        return node.pattern.matches(folded);
    }
    }
    return false;
}

// SPDX-License-Identifier: MIT
#include "platform/text/RtfReader.h"

#include "platform/text/RtfColorTable.h"
#include "platform/text/RtfDocumentBuilder.h"
#include "platform/text/RtfFontTable.h"
#include "platform/text/RtfFormat.h"
#include "platform/text/RtfKeywords.h"
#include "platform/text/RtfPicture.h"
#include "platform/text/RtfdPackage.h"
#include "platform/text/TextCodec.h"
#include "platform/text/TextLimits.h"

#include <QHash>

#include <string_view>
#include <vector>

using namespace RtfFormat;
using RtfKeywords::Keyword;
using RtfKeywords::KeywordInfo;

namespace {

// Caps on the text gathered for a field instruction and for an attachment name; emitText drops any
// characters past them.
constexpr qsizetype maxFieldInstructionLength = 8192;
constexpr qsizetype maxAttachmentNameLength = 1024;

// Where the text of the current group goes. A Skip group is handed to skipGroup by parse.
enum class Destination
{
    Body,
    Skip,
    FontTable,
    ColorTable,
    FieldInstruction,
    Picture,
    Attachment,
};

// Character formatting as the file states it, with font and colour as table numbers. They become a
// real family and colour only in styleIndex.
struct CharState
{
    int font = -1;
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    bool hidden = false;
    Vertical vertical = Vertical::Normal;
    int foreground = 0; // colour table index; 0 is the automatic colour
    int background = 0;
    bool operator==(const CharState &) const = default;
};

// One entry per open brace. openGroup copies the parent's entry, so formatting and destination are
// inherited, and closing the brace brings the parent's back.
struct Group
{
    Destination destination = Destination::Body;
    CharState chars;
    ParagraphStyle paragraph;
    QTextOption::TabType nextTabType = QTextOption::LeftTab;
    int unicodeSkip = 1;
    int field = -1; // index of the field whose instruction or result this group is in
    QString link;
    bool ignorable = false; // just after \*
    bool dropText = false; // the placeholder character after an attachment
};

// The key under which a character format is registered; text with equal state and equal link
// shares one format in the builder.
struct StyleKey
{
    CharState chars;
    QString link;
    bool operator==(const StyleKey &) const = default;
};

// Hashes every field that operator== compares, so equal keys hash equal.
size_t qHash(const StyleKey &key, size_t seed = 0)
{
    const CharState &c = key.chars;
    return qHashMulti(seed, c.font, c.halfPoints, c.bold, c.italic, c.underline, c.strikeOut, int(c.vertical),
        c.foreground, c.background, key.link);
}

// One pass over the file: the tokenizer, the stack of groups with their destination and formatting,
// and what each control word does there. The font and colour tables, the picture being read and the
// document read so far are kept by classes of their own.
class Reader
{
public:
    // Keeps references to the data and the image source, so both must outlive the Reader.
    Reader(const QByteArray &rtf, const RtfReader::ImageSource &images)
        : m_data(rtf)
        , m_source(images)
    { }

    TextReadResult parse();
    void apply(QTextDocument *document) const { m_document.apply(document); }

private:
    Group &group() { return m_groups.back(); }
    // Only the first failure is kept; later calls leave it as it is.
    void fail(TextReadResult result)
    {
        if (m_result == TextReadResult::Ok)
            m_result = result;
    }
    bool failed() const { return m_result != TextReadResult::Ok; }
    // RTF is text: raw bytes belong in \bin data only. Random bytes behind "{\rtf" hold control
    // characters everywhere; a real file at most a stray one or two (a NUL at its end, say).
    bool looksBinary() const { return m_controlBytes >= 4 && m_controlBytes * 100 > m_pos - m_binaryBytes; }
    // Counts C0 control bytes other than tab, CR and LF. looksBinary reports binary once there are
    // at least 4 of them and they exceed 1% of the bytes read outside \bin data: 4 in 300 bytes
    // counts, 4 in 500 does not.
    void countControlByte(char c)
    {
        if (uchar(c) < 0x20 && c != '\t' && c != '\r' && c != '\n')
            ++m_controlBytes;
    }

    void openGroup();
    void closeGroup();
    void skipGroup();
    void controlWord();
    void handleKeyword(std::string_view word, bool hasParameter, int parameter);
    void handleByte(char byte, bool escaped = false);
    void handleCharacter(char16_t c);
    void flushPending();
    void emitText(QStringView text);
    template <typename Text> void emitBodyText(Text text);
    void endParagraph();
    void emitImage(const RtfDocumentBuilder::Image &image);
    void finishPicture();
    void finishAttachment();
    int codePage();
    int styleIndex();

    const QByteArray &m_data;
    const RtfReader::ImageSource &m_source;
    qsizetype m_pos = 0;
    qsizetype m_controlBytes = 0; // outside \bin data
    qsizetype m_binaryBytes = 0; // of \bin data
    TextReadResult m_result = TextReadResult::Ok;
    bool m_done = false;

    std::vector<Group> m_groups;
    int m_skip = 0; // fallback characters still to drop after \uN
    // Raw text bytes waiting to be decoded together by flushPending, so a character that spans
    // several bytes decodes whole. They must be flushed before the font, destination or group
    // changes, since that can change the code page or where the text goes.
    QByteArray m_pending;

    // Windows-1252 until \ansicpg, \mac, \pc or \pca says otherwise.
    int m_documentCodePage = 1252;
    // Set by \deff, and used by \plain; -1 until then.
    int m_defaultFont = -1;
    RtfFontTable m_fonts;
    RtfColorTable m_colors;
    // One instruction per \field, in the order the fields appear; Group::field indexes this list.
    QList<QString> m_fieldInstructions;

    RtfPicture m_picture;
    // attachment being read
    QString m_attachmentName;
    int m_attachmentWidth = 0, m_attachmentHeight = 0;

    RtfDocumentBuilder m_document;
    QHash<StyleKey, int> m_styleIndex;
    // A one-entry cache in front of m_styleIndex, since runs of text usually keep the same style.
    StyleKey m_lastKey;
    int m_lastStyle = -1;
};

// Stops at the end of the data, when the outermost group closes (m_done), or at the first failure.
TextReadResult Reader::parse()
{
    // The caller checked that the data starts (after white space) with "{\rtf".
    while (m_pos < m_data.size() && m_data.at(m_pos) != '{')
        ++m_pos;
    const char *data = m_data.constData();
    const qsizetype size = m_data.size();
    while (m_pos < size && !m_done && !failed()) {
        // A Skip group is consumed whole by skipGroup, which also pops it.
        if (!m_groups.empty() && group().destination == Destination::Skip) {
            skipGroup();
            continue;
        }
        const char c = data[m_pos];
        switch (c) {
        case '{':
            ++m_pos;
            openGroup();
            break;
        case '}':
            ++m_pos;
            closeGroup();
            break;
        case '\\':
            controlWord();
            break;
        // Unescaped line breaks are not text in RTF and are dropped.
        case '\r':
        case '\n':
            ++m_pos;
            break;
        default: {
            // Bytes outside every group are ignored.
            if (m_groups.empty()) {
                ++m_pos;
                break;
            }
            const Destination destination = group().destination;
            if (m_skip == 0 && uchar(c) >= 0x20
                && (destination == Destination::Body || destination == Destination::FieldInstruction
                    || destination == Destination::Attachment)) {
                // A run of plain text bytes in one go.
                qsizetype end = m_pos + 1;
                // The run ends at the next brace, backslash or control byte, so those come back to
                // the switch above.
                while (end < size) {
                    const char e = data[end];
                    if (e == '{' || e == '}' || e == '\\' || uchar(e) < 0x20)
                        break;
                    ++end;
                }
                const QByteArrayView run(data + m_pos, end - m_pos);
                m_pos = end;
                // Pure ASCII with nothing pending goes straight to the document without decoding.
                // Any other run joins m_pending behind bytes already there, so the order of the
                // text is kept.
                if (m_pending.isEmpty() && destination == Destination::Body
                    && std::all_of(run.begin(), run.end(), [](char b) { return uchar(b) < 0x80; }))
                    emitBodyText(QLatin1StringView(run)); // ASCII reads the same in every code page
                else
                    m_pending.append(run);
                break;
            }
            // A lone control byte, or any byte while a fallback is pending or in another
            // destination, is counted and handled one byte at a time.
            ++m_pos;
            countControlByte(c);
            handleByte(c);
            break;
        }
        }
    }
    // The binary test comes first, so data that looks binary gives Unsupported even when the parse
    // failed for another reason.
    if (looksBinary())
        return TextReadResult::Unsupported;
    if (failed())
        return m_result;
    // A file cut short still gives the text read so far.
    while (!m_groups.empty() && !failed())
        closeGroup();
    // Ok here also covers a file that ends before its braces close: the loop above closed the open
    // groups, which ends the last paragraph.
    return m_result;
}

void Reader::openGroup()
{
    flushPending();
    m_skip = 0;
    if (int(m_groups.size()) >= TextLimits::maxGroupDepth) {
        fail(TextReadResult::Malformed);
        return;
    }
    if (m_groups.empty()) {
        m_groups.emplace_back();
        return;
    }
    // Every group but the root starts as a copy of its parent; only the \* marker and the
    // attachment placeholder flag are not inherited.
    Group next = group();
    next.ignorable = false;
    next.dropText = false;
    m_groups.push_back(std::move(next));
}

// Pending bytes are decoded under the closing group's state. Closing a font-table group also ends
// its current entry, which keeps a name that has no ';'. Closing the root ends the last paragraph
// and the parse.
void Reader::closeGroup()
{
    flushPending();
    m_skip = 0;
    if (m_groups.empty())
        return;
    const Destination destination = group().destination;
    const Destination parent = m_groups.size() > 1 ? m_groups[m_groups.size() - 2].destination : Destination::Skip;
    if (destination == Destination::FontTable)
        m_fonts.endEntry();
    if (m_groups.size() == 1) {
        endParagraph();
        m_groups.pop_back();
        m_done = true;
        return;
    }
    // A picture or attachment finishes only when its outermost group closes; groups nested inside
    // it just pop. The group is popped first, so the image takes the enclosing group's
    // destination, formatting and link.
    if (destination == Destination::Picture && parent != Destination::Picture) {
        m_groups.pop_back();
        finishPicture();
        return;
    }
    if (destination == Destination::Attachment && parent != Destination::Attachment) {
        m_groups.pop_back();
        finishAttachment();
        // The enclosing group drops the placeholder character that follows the attachment, and
        // every other text of that group, until the group closes.
        group().dropText = true;
        return;
    }
    m_groups.pop_back();
}

// Skips the rest of an ignored group without interpreting it; \bin data may hold braces.
void Reader::skipGroup()
{
    // Counts nested braces; the closing brace found at depth 0 pops the skipped group. Control
    // symbols such as \{ and \} are stepped over, so they never count. \binN skips N raw bytes so
    // braces inside the data do not count, with N read from at most 10 digits and cut at the end
    // of the data.
    const char *data = m_data.constData();
    const qsizetype size = m_data.size();
    int depth = 0;
    while (m_pos < size) {
        const char c = data[m_pos++];
        countControlByte(c);
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (depth-- == 0) {
                m_groups.pop_back();
                m_skip = 0;
                if (m_groups.empty())
                    m_done = true;
                return;
            }
        } else if (c == '\\' && m_pos < size) {
            if (!std::isalpha(uchar(data[m_pos]))) {
                ++m_pos;
                continue;
            }
            const qsizetype start = m_pos;
            while (m_pos < size && std::isalpha(uchar(data[m_pos])))
                ++m_pos;
            const bool isBinary = std::string_view(data + start, m_pos - start) == "bin";
            qint64 value = 0;
            int digits = 0;
            while (m_pos < size && std::isdigit(uchar(data[m_pos]))) {
                if (digits++ < 10)
                    value = value * 10 + (data[m_pos] - '0');
                ++m_pos;
            }
            if (m_pos < size && data[m_pos] == ' ')
                ++m_pos;
            if (isBinary) {
                const qsizetype count = std::min<qint64>(value, size - m_pos);
                m_binaryBytes += count;
                m_pos += count;
            }
        }
    }
    // Data ran out inside a skipped group, so the whole stack is dropped and parse has no group
    // left to close.
    m_groups.clear();
    m_done = true;
}

// A control symbol (a non-letter after the backslash) is handled here; \'hh reads up to two hex
// digits as one byte, and \' with no hex digit is dropped.
void Reader::controlWord()
{
    const char *data = m_data.constData();
    const qsizetype size = m_data.size();
    ++m_pos; // the backslash
    if (m_pos >= size)
        return;
    const char c = data[m_pos];
    if (m_groups.empty()) {
        ++m_pos;
        return;
    }
    if (!std::isalpha(uchar(c))) {
        ++m_pos;
        if (c == '\'') {
            int value = 0;
            int digits = 0;
            while (digits < 2 && m_pos < size && std::isxdigit(uchar(data[m_pos]))) {
                const char h = data[m_pos++];
                value = value * 16 + (std::isdigit(uchar(h)) ? h - '0' : (std::tolower(uchar(h)) - 'a' + 10));
                ++digits;
            }
            if (digits == 0)
                return;
            if (m_skip > 0) {
                --m_skip;
                return;
            }
            handleByte(char(value), true);
            return;
        }
        if (m_skip > 0) {
            --m_skip;
            return;
        }
        switch (c) {
        case '\\':
        case '{':
        case '}':
            handleByte(c, true);
            break;
        case '~':
            handleCharacter(0x00a0);
            break;
        case '-':
            handleCharacter(0x00ad);
            break;
        case '_':
            handleCharacter(0x2011);
            break;
        case '*':
            group().ignorable = true;
            break;
        // A backslash before a line break ends the paragraph, as \par does.
        case '\r':
        case '\n':
            flushPending();
            if (group().destination == Destination::Body)
                endParagraph();
            break;
        default:
            break;
        }
        return;
    }
    const qsizetype start = m_pos;
    while (m_pos < size && std::isalpha(uchar(data[m_pos])))
        ++m_pos;
    // Words are cut to 32 letters for the lookup, while the position still moves past every
    // letter.
    const std::string_view word(data + start, std::min<qsizetype>(m_pos - start, 32));
    bool hasParameter = false;
    bool negative = false;
    qint64 value = 0;
    // A minus counts only when a digit follows. Digits past the tenth are consumed but ignored,
    // and the value is held to int, so \fs99999999999 gives INT_MAX before \fs applies its own
    // bounds.
    if (m_pos < size && data[m_pos] == '-' && m_pos + 1 < size && std::isdigit(uchar(data[m_pos + 1]))) {
        negative = true;
        ++m_pos;
    }
    int digits = 0;
    while (m_pos < size && std::isdigit(uchar(data[m_pos]))) {
        if (digits++ < 10)
            value = value * 10 + (data[m_pos] - '0');
        ++m_pos;
        hasParameter = true;
    }
    // One space after a control word delimits it and is not text.
    if (m_pos < size && data[m_pos] == ' ')
        ++m_pos;
    if (negative)
        value = -value;
    const int parameter = int(std::clamp<qint64>(value, INT_MIN, INT_MAX));
    // \bin is handled before the fallback test. Its bytes are always stepped over, with the count
    // held between 0 and the data left. They go into the picture only in a Picture group with no
    // fallback pending, and \bin clears any pending fallback.
    if (word == "bin") {
        // Binary data: part of a picture, or skipped.
        const qsizetype count = std::clamp<qint64>(value, 0, size - m_pos);
        m_binaryBytes += count;
        if (group().destination == Destination::Picture && m_skip == 0) {
            if (!m_picture.appendBinary(QByteArrayView(data + m_pos, count))) {
                fail(TextReadResult::TooLarge);
                return;
            }
        }
        m_pos += count;
        m_skip = 0;
        return;
    }
    // Any other control word counts as one fallback character.
    if (m_skip > 0) {
        --m_skip;
        return;
    }
    handleKeyword(word, hasParameter, parameter);
}

// An unknown word after \* turns the group into Skip; any other unknown word is ignored. Every
// control word clears the \* marker.
void Reader::handleKeyword(std::string_view word, bool hasParameter, int parameter)
{
    const KeywordInfo *found = RtfKeywords::find(word);
    Group &g = group();
    const bool wasIgnorable = g.ignorable;
    g.ignorable = false;
    if (!found) {
        if (wasIgnorable) {
            flushPending();
            g.destination = Destination::Skip;
        }
        return;
    }
    const KeywordInfo info = *found;
    // A toggle is on when it has no parameter or a nonzero one: \b turns bold on, \b0 turns it
    // off.
    const bool on = !hasParameter || parameter != 0;
    if (info.keyword != Keyword::Unicode && info.keyword != Keyword::Character)
        flushPending();
    switch (info.keyword) {
    case Keyword::FontTable:
        g.destination = Destination::FontTable;
        m_fonts.beginTable();
        break;
    case Keyword::ColorTable:
        g.destination = Destination::ColorTable;
        m_colors.beginTable();
        break;
    // A \field nested inside an instruction adds no entry. Otherwise a new empty instruction is
    // registered, and the group's index is inherited by its \fldinst and \fldrslt children.
    case Keyword::Field:
        if (g.destination == Destination::FieldInstruction)
            break;
        m_fieldInstructions.append(QString());
        g.field = int(m_fieldInstructions.size() - 1);
        break;
    // An instruction outside any field, or outside body text, is skipped.
    case Keyword::FieldInstruction:
        if (g.field >= 0 && g.destination == Destination::Body)
            g.destination = Destination::FieldInstruction;
        else if (g.destination != Destination::FieldInstruction)
            g.destination = Destination::Skip;
        break;
    // The result group takes the target of a HYPERLINK instruction as its link, so its text
    // becomes an anchor. Results of other fields stay plain text.
    case Keyword::FieldResult:
        if (g.destination == Destination::Body && g.field >= 0) {
            const QString target = hyperlinkTarget(m_fieldInstructions.at(g.field));
            if (!target.isEmpty())
                g.link = target;
        }
        break;
    // Pictures are read only in body text; anywhere else their group is skipped.
    case Keyword::Picture:
        if (g.destination != Destination::Body) {
            g.destination = Destination::Skip;
            break;
        }
        g.destination = Destination::Picture;
        m_picture.begin();
        break;
    // \shppict itself changes nothing; the \pict inside it is read.
    case Keyword::ShapePicture:
        break;
    case Keyword::Attachment:
        if (g.destination != Destination::Body) {
            g.destination = Destination::Skip;
            break;
        }
        g.destination = Destination::Attachment;
        m_attachmentName.clear();
        m_attachmentWidth = m_attachmentHeight = 0;
        break;
    case Keyword::SkippedDestination:
        g.destination = Destination::Skip;
        break;
    case Keyword::Ansi:
        m_documentCodePage = 1252;
        break;
    case Keyword::Mac:
        m_documentCodePage = 10000;
        break;
    case Keyword::Pc:
        m_documentCodePage = 437;
        break;
    case Keyword::Pca:
        m_documentCodePage = 850;
        break;
    case Keyword::AnsiCodePage:
        if (hasParameter && parameter > 0)
            m_documentCodePage = parameter;
        break;
    // \deff sets the font that \plain restores, and in the root group it also sets the current
    // font.
    case Keyword::DefaultFont:
        m_defaultFont = parameter;
        if (m_groups.size() == 1)
            g.chars.font = parameter;
        break;
    case Keyword::FontCharset:
        if (g.destination == Destination::FontTable)
            m_fonts.setCharset(parameter);
        break;
    case Keyword::FontCodePage:
        if (g.destination == Destination::FontTable)
            m_fonts.setCodePage(parameter);
        break;
    // Colour components reach the colour table whatever the destination.
    case Keyword::Red:
        m_colors.setRed(parameter);
        break;
    case Keyword::Green:
        m_colors.setGreen(parameter);
        break;
    case Keyword::Blue:
        m_colors.setBlue(parameter);
        break;
    // The link lives outside the character state, so \plain keeps it.
    case Keyword::Plain:
        g.chars = CharState();
        g.chars.font = m_defaultFont;
        break;
    case Keyword::Bold:
        g.chars.bold = on;
        break;
    case Keyword::Italic:
        g.chars.italic = on;
        break;
    case Keyword::Underline:
        g.chars.underline = on;
        break;
    case Keyword::UnderlineNone:
        g.chars.underline = false;
        break;
    case Keyword::Strike:
        g.chars.strikeOut = on;
        break;
    case Keyword::Font:
        if (g.destination == Destination::FontTable) {
            m_fonts.beginEntry(parameter);
        } else {
            g.chars.font = parameter;
        }
        break;
    // \fs with no parameter is ignored; \fs1 becomes 2 half-points.
    case Keyword::FontSize:
        if (hasParameter)
            g.chars.halfPoints = std::clamp(parameter, minHalfPoints, maxHalfPoints);
        break;
    case Keyword::Foreground:
        g.chars.foreground = std::max(0, parameter);
        break;
    case Keyword::Background:
        g.chars.background = std::max(0, parameter);
        break;
    case Keyword::Super:
        g.chars.vertical = Vertical::Super;
        break;
    case Keyword::Sub:
        g.chars.vertical = Vertical::Sub;
        break;
    case Keyword::NoSuperSub:
        g.chars.vertical = Vertical::Normal;
        break;
    case Keyword::Hidden:
        g.chars.hidden = on;
        break;
    case Keyword::ParagraphDefault:
        g.paragraph = ParagraphStyle();
        g.nextTabType = QTextOption::LeftTab;
        break;
    case Keyword::AlignLeft:
        g.paragraph.alignment = Alignment::Left;
        break;
    case Keyword::AlignCenter:
        g.paragraph.alignment = Alignment::Center;
        break;
    case Keyword::AlignRight:
        g.paragraph.alignment = Alignment::Right;
        break;
    case Keyword::AlignJustify:
        g.paragraph.alignment = Alignment::Justify;
        break;
    case Keyword::LeftIndent:
        g.paragraph.leftIndent = clampTwips(parameter);
        break;
    case Keyword::RightIndent:
        g.paragraph.rightIndent = clampTwips(parameter);
        break;
    case Keyword::FirstLineIndent:
        g.paragraph.firstLineIndent = clampTwips(parameter);
        break;
    case Keyword::SpaceBefore:
        g.paragraph.spaceBefore = std::max(0, clampTwips(parameter));
        break;
    case Keyword::SpaceAfter:
        g.paragraph.spaceAfter = std::max(0, clampTwips(parameter));
        break;
    // The sign of \sl chooses the rule: positive is at least, negative is exactly, 0 or no
    // parameter is single. A later \slmult1 turns a non-single rule into Multiple with the same
    // number as 240ths of a line, so \sl360\slmult1 gives 1.5 lines.
    case Keyword::LineSpacing:
        if (parameter == 0 || !hasParameter) {
            g.paragraph.lineRule = LineRule::Single;
            g.paragraph.lineSpacing = 0;
        } else {
            g.paragraph.lineRule = parameter > 0 ? LineRule::AtLeast : LineRule::Exactly;
            g.paragraph.lineSpacing = std::abs(clampTwips(parameter));
        }
        break;
    case Keyword::LineMultiple:
        if (on && g.paragraph.lineRule != LineRule::Single)
            g.paragraph.lineRule = LineRule::Multiple;
        break;
    // A tab type word applies to the next \tx only, and the type resets to left after every stop,
    // including a stop dropped past maxTabStops.
    case Keyword::TabPosition:
        if (g.paragraph.tabs.size() < maxTabStops)
            g.paragraph.tabs.append({ std::max(0, clampTwips(parameter)), g.nextTabType });
        g.nextTabType = QTextOption::LeftTab;
        break;
    case Keyword::TabRight:
        g.nextTabType = QTextOption::RightTab;
        break;
    case Keyword::TabCenter:
        g.nextTabType = QTextOption::CenterTab;
        break;
    case Keyword::TabDecimal:
        g.nextTabType = QTextOption::DelimiterTab;
        break;
    case Keyword::Paragraph:
        if (g.destination == Destination::Body)
            endParagraph();
        break;
    // \line becomes U+2028, a break inside the paragraph.
    case Keyword::Line:
        handleCharacter(0x2028);
        break;
    case Keyword::Tab:
    case Keyword::CellEnd:
        handleCharacter(u'\t');
        break;
    case Keyword::Character:
        handleCharacter(info.character);
        break;
    case Keyword::Unicode:
        handleCharacter(char16_t(parameter & 0xffff));
        m_skip = g.unicodeSkip;
        break;
    case Keyword::UnicodeSkip:
        g.unicodeSkip = std::clamp(parameter, 0, 16);
        break;
    case Keyword::Binary:
        break;
    case Keyword::PictPng:
        if (g.destination == Destination::Picture)
            m_picture.setFormat(RtfPicture::Format::Png);
        break;
    case Keyword::PictJpeg:
        if (g.destination == Destination::Picture)
            m_picture.setFormat(RtfPicture::Format::Jpeg);
        break;
    case Keyword::PictOther:
        if (g.destination == Destination::Picture)
            m_picture.setFormat(RtfPicture::Format::Other);
        break;
    // Picture sizes are set whatever the destination; begin() at the next \pict resets them.
    case Keyword::PictWidth:
        m_picture.setWidth(parameter);
        break;
    case Keyword::PictHeight:
        m_picture.setHeight(parameter);
        break;
    case Keyword::PictGoalWidth:
        m_picture.setGoalWidth(parameter);
        break;
    case Keyword::PictGoalHeight:
        m_picture.setGoalHeight(parameter);
        break;
    case Keyword::PictScaleX:
        m_picture.setScaleX(parameter);
        break;
    case Keyword::PictScaleY:
        m_picture.setScaleY(parameter);
        break;
    // Attachment sizes are twips and count only inside an attachment group.
    case Keyword::AttachmentWidth:
        if (g.destination == Destination::Attachment)
            m_attachmentWidth = std::max(0, clampTwips(parameter));
        break;
    case Keyword::AttachmentHeight:
        if (g.destination == Destination::Attachment)
            m_attachmentHeight = std::max(0, clampTwips(parameter));
        break;
    }
}

// A byte of text: raw, or escaped (from \'hh or an escaped brace or backslash), which never ends a
// table entry.
void Reader::handleByte(char byte, bool escaped)
{
    if (m_skip > 0) {
        --m_skip;
        return;
    }
    Group &g = group();
    switch (g.destination) {
    case Destination::Picture:
        if (!m_picture.appendHexDigit(byte))
            fail(TextReadResult::TooLarge);
        return;
    case Destination::ColorTable:
        if (byte == ';' && !escaped)
            m_colors.endEntry();
        return;
    case Destination::FontTable:
        if (byte == ';' && !escaped) {
            flushPending();
            m_fonts.endEntry();
            return;
        }
        break;
    case Destination::Body:
        if (byte == '\t') {
            handleCharacter(u'\t');
            return;
        }
        if (uchar(byte) < 0x20)
            return;
        break;
    case Destination::FieldInstruction:
    case Destination::Attachment:
        break;
    case Destination::Skip:
        return;
    }
    m_pending.append(byte);
}

// Flushes first so the character follows the text read before it. Paragraph-ending characters end
// the paragraph in body text and are dropped elsewhere; NUL and reserved characters are dropped.
void Reader::handleCharacter(char16_t c)
{
    flushPending();
    if (c == u'\n' || c == u'\r' || c == 0x2029) {
        if (group().destination == Destination::Body)
            endParagraph();
        return;
    }
    if (isReservedCharacter(QChar(c)) || c == 0)
        return;
    const QChar ch(c);
    emitText(QStringView(&ch, 1));
}

// In the font table the code page that the entry being read names decodes its own name. Elsewhere
// the current font's code page is used, and the document's when the font names none or is not in
// the table.
int Reader::codePage()
{
    if (group().destination == Destination::FontTable)
        return m_fonts.entryCodePage() ? m_fonts.entryCodePage() : m_documentCodePage;
    const int font = m_fonts.codePage(group().chars.font);
    return font ? font : m_documentCodePage;
}

// The buffer is cleared before the text goes on, so emitText starts from an empty buffer.
void Reader::flushPending()
{
    if (m_pending.isEmpty())
        return;
    const QString text = TextCodec::decode(m_pending, codePage());
    m_pending.clear();
    emitText(text);
}

// Body text goes to the document builder. Names and instructions take one character at a time,
// dropping any below 0x20 and stopping at the limit. Every other destination drops the text.
void Reader::emitText(QStringView text)
{
    if (group().destination == Destination::Body) {
        emitBodyText(text);
        return;
    }
    // Names and field instructions: no control characters, bounded length.
    QString *sink = nullptr;
    qsizetype limit = 0;
    switch (group().destination) {
    case Destination::FontTable:
        sink = &m_fonts.entryName();
        limit = maxFontNameLength;
        break;
    case Destination::FieldInstruction:
        sink = &m_fieldInstructions[group().field];
        limit = maxFieldInstructionLength;
        break;
    case Destination::Attachment:
        sink = &m_attachmentName;
        limit = maxAttachmentNameLength;
        break;
    default:
        return;
    }
    for (QChar c : text) {
        if (sink->size() >= limit)
            break;
        if (c.unicode() >= 0x20)
            *sink += c;
    }
}

// A new key builds its style from the font and colour tables. A font the table does not name gives
// an empty family, which charFormat leaves unset, so the document's default font applies.
int Reader::styleIndex()
{
    const Group &g = group();
    if (m_lastStyle >= 0 && m_lastKey.chars == g.chars && m_lastKey.link == g.link)
        return m_lastStyle;
    StyleKey key { g.chars, g.link };
    auto found = m_styleIndex.constFind(key);
    int index;
    if (found != m_styleIndex.cend()) {
        index = *found;
    } else {
        CharacterStyle style;
        style.family = m_fonts.family(g.chars.font);
        style.halfPoints = g.chars.halfPoints;
        style.bold = g.chars.bold;
        style.italic = g.chars.italic;
        style.underline = g.chars.underline;
        style.strikeOut = g.chars.strikeOut;
        style.vertical = g.chars.vertical;
        style.foreground = m_colors.color(g.chars.foreground);
        style.background = m_colors.color(g.chars.background);
        QTextCharFormat format = charFormat(style);
        if (!g.link.isEmpty()) {
            format.setAnchor(true);
            format.setAnchorHref(g.link);
        }
        index = m_document.addCharFormat(format);
        m_styleIndex.insert(key, index);
    }
    m_lastKey = std::move(key);
    m_lastStyle = index;
    return index;
}

template <typename Text> void Reader::emitBodyText(Text text)
{
    const Group &g = group();
    // Hidden text, text of a group that follows an attachment, and empty text are not emitted.
    if (g.chars.hidden || g.dropText || text.isEmpty())
        return;
    if (!m_document.appendText(styleIndex(), text))
        fail(TextReadResult::TooLarge);
}

void Reader::endParagraph()
{
    // The builder gets the group's paragraph style together with the current character style.
    if (!m_document.endParagraph(group().paragraph, styleIndex()))
        fail(TextReadResult::TooLarge);
}

void Reader::emitImage(const RtfDocumentBuilder::Image &image)
{
    // Images go in only in body text, and not while hidden or after an attachment in the same
    // group.
    if (group().destination != Destination::Body || group().chars.hidden || group().dropText)
        return;
    if (!m_document.appendImage(image))
        fail(TextReadResult::TooLarge);
}

// Data that is no image, or not of the named format, is discarded without failing. The room check
// comes before the file is added, so a picture too large for the document fails the read as
// TooLarge.
void Reader::finishPicture()
{
    const QString type = m_picture.type();
    if (type.isEmpty()) {
        m_picture.clearData();
        return;
    }
    if (!m_document.hasRoomForImage(m_picture.data().size())) {
        fail(TextReadResult::TooLarge);
        return;
    }
    RtfDocumentBuilder::Image image;
    image.name = m_document.addImageFile(QString(), m_picture.data(), type);
    image.link = group().link;
    const QSize size = m_picture.size();
    image.width = size.width();
    image.height = size.height();
    m_picture.clearData();
    emitImage(image);
}

// Needs a plain file name and an image source. An image already added under the name is reused
// without asking the source again and without another room check. Data that is no image, or over
// maxImageBytes, is passed over silently. The size is used only when both sides are positive.
void Reader::finishAttachment()
{
    const QString name = m_attachmentName.trimmed();
    if (!RtfdPackage::isPlainFileName(name) || !m_source)
        return;
    QByteArray bytes;
    const QByteArray *known = m_document.imageFile(name);
    if (known) {
        bytes = *known;
    } else {
        const std::optional<QByteArray> file = m_source(name);
        if (!file)
            return;
        bytes = *file;
    }
    const QString type = imageType(bytes);
    if (type.isEmpty() || bytes.size() > TextLimits::maxImageBytes)
        return;
    if (!known && !m_document.hasRoomForImage(bytes.size())) {
        fail(TextReadResult::TooLarge);
        return;
    }
    RtfDocumentBuilder::Image image;
    image.name = m_document.addImageFile(name, bytes, type);
    image.link = group().link;
    if (m_attachmentWidth > 0 && m_attachmentHeight > 0) {
        image.width = m_attachmentWidth;
        image.height = m_attachmentHeight;
    }
    emitImage(image);
}

}

// Allows a UTF-8 byte-order mark and leading white space before "{\rtf".
bool RtfReader::looksLikeRtf(const QByteArray &data)
{
    qsizetype i = data.startsWith("\xef\xbb\xbf") ? 3 : 0;
    while (i < data.size() && std::isspace(uchar(data.at(i))))
        ++i;
    return QByteArrayView(data).sliced(i).startsWith("{\\rtf");
}

// The size test comes before the signature test. The document is changed only when the read gives
// Ok, so a failed read leaves it as it was.
TextReadResult RtfReader::read(const QByteArray &rtf, QTextDocument *document, const ImageSource &images)
{
    if (rtf.size() > TextLimits::maxRtfBytes)
        return TextReadResult::TooLarge;
    if (!looksLikeRtf(rtf))
        return TextReadResult::Malformed;
    Reader reader(rtf, images);
    const TextReadResult result = reader.parse();
    if (result == TextReadResult::Ok)
        reader.apply(document);
    return result;
}

// SPDX-License-Identifier: MIT
#include "list/InterfaceNote.h"

#include "platform/Clock.h"
#include "platform/CompactTextStore.h"
#include "platform/TextFolding.h"
#include "store/Note.h"

#include <algorithm>

namespace {

// Key names for the fields that Keys does not provide. They are used both for change notifications
// and for lookups.
const QString SummaryKey = QStringLiteral("summary");
const QString TimeZoneIdentifierKey = QStringLiteral("timeZoneIdentifier");
const QString DateCreatedKey = QStringLiteral("dateCreated");
const QString DateEditedKey = QStringLiteral("dateEdited");
const QString DateAssignedKey = QStringLiteral("dateAssigned");
const QString GroupRowMonthKey = QStringLiteral("groupRowMonth");
const QString GroupRowYearKey = QStringLiteral("groupRowYear");
const QString GroupRowMonthIndexKey = QStringLiteral("groupRowMonthIndex");
const QString IsGroupRowKey = QStringLiteral("isGroupRow");

// Returns whether the value actually changed. The setters use this to notify only on a real
// change.
template<typename T>
bool assign(T &member, const T &value)
{
    if (member == value)
        return false;
    member = value;
    return true;
}

}

// now() is called three times, so the three dates can differ by the time between the calls.
InterfaceNote::InterfaceNote()
    // Three separate moments, each taken as it is made.
    : m_dateCreated(Clock::shared().now())
    , m_dateEdited(Clock::shared().now())
    , m_dateAssigned(Clock::shared().now())
{
}

// Interns a string: when an equal string is already stored, that stored copy is returned. Many
// rows then share one buffer for a repeated folder or time zone.
QString InterfaceNote::StringPool::shared(const QString &text)
{
    const auto it = m_strings.constFind(text);
    if (it != m_strings.cend())
        return *it;
    m_strings.insert(text);
    return text;
}

namespace {

// How far into the search text the summary is looked for (past white space that the summary leaves
// out).
constexpr qsizetype SummarySearchBytes = 16384;

// As QString::toUtf8, but a lone surrogate becomes U+FFFD, as in TextFolding's form.
QByteArray searchTextBytes(const QString &text)
{
    // Fast path: with no surrogate code unit at all, the plain conversion already matches.
    const bool lone = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSurrogate(); });
    if (!lone)
        return text.toUtf8();
    QString copy = text;
    // A valid high-low pair is stepped over as a whole. Any surrogate left on its own becomes
    // U+FFFD.
    for (qsizetype i = 0; i < copy.size(); ++i) {
        if (copy[i].isHighSurrogate() && i + 1 < copy.size() && copy[i + 1].isLowSurrogate())
            ++i;
        else if (copy[i].isSurrogate())
            copy[i] = QChar::ReplacementCharacter;
    }
    return copy.toUtf8();
}

// What a cell shows of a summary, as UTF-8. A picture stands in an entry's text as U+FFFC, which is
// nothing to draw or read out; the ends are trimmed again once it is gone.
QByteArray shownSummaryBytes(QStringView summary)
{
    // Without U+FFFC, the summary is cut to shownSummaryCharacters UTF-16 units as it stands.
    if (!summary.contains(QChar::ObjectReplacementCharacter))
        return summary.left(InterfaceNote::shownSummaryCharacters).toUtf8();
    QString text = summary.toString();
    text.remove(QChar::ObjectReplacementCharacter);
    return QStringView(text).trimmed().left(InterfaceNote::shownSummaryCharacters).toUtf8();
}

// Reads a little-endian 16-bit number; for example, bytes 0x34 0x12 give 0x1234. Both bytes at at
// and at+1 must exist.
quint16 number16(QByteArrayView bytes, qsizetype at)
{
    return quint16(uchar(bytes[at]) | (uchar(bytes[at + 1]) << 8));
}

void appendNumber16(QByteArray &out, quint16 value)
{
    out.append(char(value & 0xFF));
    out.append(char(value >> 8));
}

}

// The packed form is two little-endian 16-bit numbers followed by the search codes. When the first
// number is 0, the second is the length of the summary's own codes, which come before the search
// codes. Otherwise the first number is the summary's byte offset + 1 inside the search text, and
// the second is its byte length. For example, "Hello" at byte 10 gives 11, 5.
QByteArray InterfaceNote::packedTexts(const QByteArray &summary, QByteArrayView searchCodes, QByteArrayView searchText)
{
    QByteArray packed;
    // The summary is looked for only in the first summary-size + 16384 bytes. indexOf gives -1
    // when it is not found, and an empty summary is taken as found at 0.
    const qsizetype at = summary.isEmpty() ? 0 : searchText.first(std::min(searchText.size(), summary.size() + SummarySearchBytes)).indexOf(summary);
    // The offset is stored as at + 1, so it must stay below 0xFFFF. The length must fit in 16 bits
    // as well.
    if (at >= 0 && at < 0xFFFF && summary.size() <= 0xFFFF) {
        packed.reserve(4 + searchCodes.size());
        appendNumber16(packed, quint16(at + 1));
        appendNumber16(packed, quint16(summary.size()));
    } else {
        const QByteArray codes = CompactTextStore::shared().encode(summary);
        packed.reserve(4 + codes.size() + searchCodes.size());
        appendNumber16(packed, 0);
        appendNumber16(packed, quint16(codes.size()));
        packed.append(codes);
    }
    packed.append(searchCodes);
    return packed;
}

// The search text is encoded once. The summary usually appears inside it, so normally only its
// position is stored.
QByteArray InterfaceNote::packedTexts(const QString &summary, const QString &searchable)
{
    // A summary of up to shownSummaryCharacters characters takes at most four bytes a character.
    const QByteArray shown = shownSummaryBytes(summary);
    const QByteArray text = searchTextBytes(searchable);
    return packedTexts(shown, CompactTextStore::shared().encode(text), text);
}

// Skips the 4-byte header and, when the first number is 0, the summary's own codes. A row built
// without all fields has no texts and gives an empty view.
QByteArrayView InterfaceNote::searchCodes() const
{
    if (m_texts.size() < 4)
        return {};
    const qsizetype start = number16(m_texts, 0) == 0 ? 4 + number16(m_texts, 2) : 4;
    return QByteArrayView(m_texts).sliced(start);
}

// With fields other than All, m_texts stays empty and m_hasAllFields false until
// takeRemainingFields or an update fills them in. A row is a group row exactly when its identifier
// is groupRowIdentifier.
InterfaceNote::InterfaceNote(const Note &note, StringPool *pool, Fields fields)
    : m_identifier(note.identifier)
    , m_isGroupRow(note.identifier == groupRowIdentifier)
    , m_folderIdentifier(pool ? pool->shared(note.folderIdentifier) : note.folderIdentifier)
    , m_texts(fields == Fields::All ? packedTexts(note.summary, note.searchable) : QByteArray())
    , m_timeZoneIdentifier(pool ? pool->shared(note.timeZoneIdentifier) : note.timeZoneIdentifier)
    , m_dateCreated(note.dateCreated)
    , m_dateEdited(note.dateEdited)
    , m_dateAssigned(note.dateAssigned)
    , m_favorite(note.favorite)
    , m_hasAllFields(fields == Fields::All)
{
}

// Copies the texts, the time zone, and the created and edited dates without sending any change
// notification. The identifier, folder, favorite and assigned date stay as they were.
void InterfaceNote::takeRemainingFields(const InterfaceNote &whole)
{
    m_texts = whole.m_texts;
    m_timeZoneIdentifier = whole.m_timeZoneIdentifier;
    m_dateCreated = whole.m_dateCreated;
    m_dateEdited = whole.m_dateEdited;
    m_hasAllFields = true;
}

// The identifier decides whether the row is a group row, and a group row computes its month index
// differently, so the cached index is dropped.
void InterfaceNote::setIdentifier(const QString &value)
{
    if (!assign(m_identifier, value))
        return;
    m_isGroupRow = m_identifier == groupRowIdentifier;
    m_hasMonthIndex = false;
    didChangeValueForKey(InterfaceNote::Keys::identifier);
}

void InterfaceNote::setFolderIdentifier(const QString &value)
{
    if (!assign(m_folderIdentifier, value))
        return;
    didChangeValueForKey(InterfaceNote::Keys::folderIdentifier);
}

QString InterfaceNote::summary() const
{
    if (m_texts.size() < 4)
        return {};
    const quint16 at = number16(m_texts, 0);
    const quint16 size = number16(m_texts, 2);
    const CompactTextStore &store = CompactTextStore::shared();
    if (at == 0)
        return QString::fromUtf8(store.decode(QByteArrayView(m_texts).sliced(4, size)));
    // When the summary lives inside the search text, only the prefix up to its end, at - 1 + size
    // bytes, is requested from the store. The summary's bytes are then cut out. For example, 11, 5
    // takes bytes 10 to 14.
    return QString::fromUtf8(store.decode(searchCodes(), at - 1 + size).mid(at - 1, size));
}

void InterfaceNote::setSummary(const QString &value)
{
    // The existing search codes are kept, and only the summary part is repacked. A decoded prefix
    // of the search text is given so the new summary can again be stored as a position.
    const QByteArrayView codes = searchCodes();
    const QByteArray shown = shownSummaryBytes(value);
    if (!assign(m_texts, packedTexts(shown, codes, CompactTextStore::shared().decode(codes, shown.size() + SummarySearchBytes))))
        return;
    didChangeValueForKey(SummaryKey);
}

QString InterfaceNote::searchable() const
{
    // The text is folded on every read, so what callers see is the folded form, not the stored
    // text.
    return QString::fromUtf8(TextFolding::fold(QString::fromUtf8(CompactTextStore::shared().decode(searchCodes()))));
}

void InterfaceNote::setSearchable(const QString &value)
{
    // Repacks with the current summary, so the summary survives a change of search text.
    if (!assign(m_texts, packedTexts(summary(), value)))
        return;
    didChangeValueForKey(InterfaceNote::Keys::searchable);
}

void InterfaceNote::setTimeZoneIdentifier(const QString &value)
{
    if (!assign(m_timeZoneIdentifier, value))
        return;
    didChangeValueForKey(TimeZoneIdentifierKey);
}

void InterfaceNote::setDateCreated(const QDateTime &value)
{
    if (!assign(m_dateCreated, value))
        return;
    didChangeValueForKey(DateCreatedKey);
}

void InterfaceNote::setDateEdited(const QDateTime &value)
{
    if (!assign(m_dateEdited, value))
        return;
    didChangeValueForKey(DateEditedKey);
}

void InterfaceNote::setDateAssigned(const QDateTime &value)
{
    if (!assign(m_dateAssigned, value))
        return;
    // The month index derives from the assigned date, so it must be recomputed.
    m_hasMonthIndex = false;
    didChangeValueForKey(DateAssignedKey);
}

void InterfaceNote::setFavorite(bool value)
{
    if (!assign(m_favorite, value))
        return;
    didChangeValueForKey(InterfaceNote::Keys::favorite);
}

void InterfaceNote::setGroupRowMonth(qint64 value)
{
    if (!assign(m_groupRowMonth, value))
        return;
    m_hasMonthIndex = false;
    didChangeValueForKey(GroupRowMonthKey);
}

void InterfaceNote::setGroupRowYear(qint64 value)
{
    if (!assign(m_groupRowYear, value))
        return;
    m_hasMonthIndex = false;
    didChangeValueForKey(GroupRowYearKey);
}

// Each setter notifies only when its field really changes. Afterwards the row counts as complete.
void InterfaceNote::updateWithNote(const Note &note)
{
    setIdentifier(note.identifier);
    setFolderIdentifier(note.folderIdentifier);
    setSummary(note.summary);
    setSearchable(note.searchable);
    setDateCreated(note.dateCreated);
    setDateEdited(note.dateEdited);
    setDateAssigned(note.dateAssigned);
    setTimeZoneIdentifier(note.timeZoneIdentifier);
    setFavorite(note.favorite);
    m_hasAllFields = true;
}

void InterfaceNote::updateWithRow(const InterfaceNote &row)
{
    setIdentifier(row.m_identifier);
    setFolderIdentifier(row.m_folderIdentifier);
    // Summary and search text share m_texts, so one byte comparison covers both and a change
    // notifies both keys.
    if (assign(m_texts, row.m_texts)) {
        didChangeValueForKey(SummaryKey);
        didChangeValueForKey(InterfaceNote::Keys::searchable);
    }
    setDateCreated(row.m_dateCreated);
    setDateEdited(row.m_dateEdited);
    setDateAssigned(row.m_dateAssigned);
    setTimeZoneIdentifier(row.m_timeZoneIdentifier);
    setFavorite(row.m_favorite);
    m_hasAllFields = true;
}

// Computed on first use and cached as year × 12 + month − 1; for example, March 2024 gives 24290.
// Group rows take their year and month fields, and other rows take the local date of
// m_dateAssigned.
qint64 InterfaceNote::monthIndex() const
{
    if (!m_hasMonthIndex) {
        if (isGroupRow()) {
            m_monthIndex = m_groupRowYear * 12 + m_groupRowMonth - 1;
        } else {
            const QDate date = m_dateAssigned.toLocalTime().date();
            m_monthIndex = qint64(date.year()) * 12 + date.month() - 1;
        }
        m_hasMonthIndex = true;
    }
    return m_monthIndex;
}

// m_starts maps the millisecond start of each known month to that month's index. It grows as new
// months are met, so later calls mostly hit the lookup.
qint64 InterfaceNote::MonthBoundaries::monthIndexOf(const QDateTime &date)
{
    if (!date.isValid()) {
        const QDate day = date.toLocalTime().date();
        return qint64(day.year()) * 12 + day.month() - 1;
    }
    const qint64 instant = date.toMSecsSinceEpoch();
    // The month whose beginning is the last one at or before the instant, when the next month's
    // beginning is known too.
    const auto next = m_starts.upperBound(instant);
    // upperBound finds the first start after the instant, and the entry before it starts at or
    // before the instant. The two indexes must be consecutive. For example, starts holding 24290
    // and 24291 place the instant in 24290, but neighbours of 24290 and 24295 fall through.
    if (next != m_starts.cbegin() && next != m_starts.cend() && std::prev(next).value() + 1 == next.value())
        return std::prev(next).value();
    if (qint64 index = 0; addMonthFast(instant, &index))
        return index;
    const QDate local = date.toLocalTime().date();
    const qint64 index = qint64(local.year()) * 12 + local.month() - 1;
    const QDate first(local.year(), local.month(), 1);
    const QDateTime start = first.startOfDay(Qt::LocalTime);
    const QDateTime end = first.addMonths(1).startOfDay(Qt::LocalTime);
    // A month whose start or end has no valid local time is still returned, but it is not cached.
    if (start.isValid() && end.isValid()) {
        m_starts.insert(start.toMSecsSinceEpoch(), index);
        m_starts.insert(end.toMSecsSinceEpoch(), index + 1);
    }
    return index;
}

// Finds the local month around the instant through StartOfDayFinder and caches its exact
// boundaries. It returns false whenever a check fails, so the caller falls back to Qt's local
// time.
bool InterfaceNote::MonthBoundaries::addMonthFast(qint64 instant, qint64 *index)
{
    constexpr qint64 msecsPerDay = 24 * 3600 * 1000;
    const auto localDate = &StartOfDayFinder::localTimeOf;
    const qint64 dayBegins = m_days.startOfDay(instant);
    const struct tm day = localDate(dayBegins);
    const int year = day.tm_year + 1900;
    // Years outside 1–9999 are left to the slow path.
    if (year < 1 || year > 9999)
        return false;
    // Noon of the month's first day and of the next month's: no clock change moves a noon off its
    // date, and the dates are checked all the same.
    const qint64 firstNoon = dayBegins + 12 * 3600 * 1000 - qint64(day.tm_mday - 1) * msecsPerDay;
    const qint64 nextNoon = firstNoon + QDate(year, day.tm_mon + 1, 1).daysInMonth() * msecsPerDay;
    const qint64 begins = m_days.startOfDay(firstNoon);
    const struct tm first = localDate(begins);
    if (first.tm_year != day.tm_year || first.tm_mon != day.tm_mon || first.tm_mday != 1)
        return false;
    const qint64 ends = m_days.startOfDay(nextNoon);
    const struct tm next = localDate(ends);
    // Counting months as tm_year × 12 + tm_mon lets December followed by January pass as
    // consecutive.
    if (next.tm_mday != 1 || (next.tm_year * 12 + next.tm_mon) != (day.tm_year * 12 + day.tm_mon) + 1)
        return false;
    // The instant must lie inside the half-open range from the month's start to the next month's
    // start.
    if (instant < begins || instant >= ends)
        return false;
    *index = qint64(year) * 12 + day.tm_mon;
    m_starts.insert(begins, *index);
    m_starts.insert(ends, *index + 1);
    return true;
}

// Fills the cache through the shared boundaries, without the slower conversion in monthIndex.
// Group rows are skipped because their index comes from their year and month.
void InterfaceNote::computeMonthIndex(MonthBoundaries &boundaries) const
{
    if (m_hasMonthIndex || isGroupRow())
        return;
    m_monthIndex = boundaries.monthIndexOf(m_dateAssigned);
    m_hasMonthIndex = true;
}

// Only rows that already have a cached index are recomputed. The result reports whether the month
// changed.
bool InterfaceNote::updateMonthIndex(MonthBoundaries &boundaries)
{
    if (isGroupRow() || !m_hasMonthIndex)
        return false;
    const qint64 before = m_monthIndex;
    m_monthIndex = boundaries.monthIndexOf(m_dateAssigned);
    return m_monthIndex != before;
}

// Only group rows take the date. The result is true only when the date really changed, and no
// notification is sent.
bool InterfaceNote::takeGroupRowDate(const QDateTime &endOfMonth)
{
    return isGroupRow() && assign(m_dateAssigned, endOfMonth);
}

// An unknown key gives an invalid QVariant.
QVariant InterfaceNote::valueForKey(const QString &key) const
{
    // The filter keys first: they are read for every row at every keystroke.
    if (key == InterfaceNote::Keys::folderIdentifier)
        return m_folderIdentifier;
    if (key == InterfaceNote::Keys::identifier)
        return m_identifier;
    if (key == InterfaceNote::Keys::favorite)
        return m_favorite;
    if (key == InterfaceNote::Keys::searchable)
        return searchable();
    if (key == DateAssignedKey)
        return m_dateAssigned;
    if (key == DateCreatedKey)
        return m_dateCreated;
    if (key == DateEditedKey)
        return m_dateEdited;
    if (key == SummaryKey)
        return summary();
    if (key == TimeZoneIdentifierKey)
        return m_timeZoneIdentifier;
    if (key == GroupRowMonthKey)
        return m_groupRowMonth;
    if (key == GroupRowYearKey)
        return m_groupRowYear;
    if (key == GroupRowMonthIndexKey)
        return monthIndex();
    if (key == IsGroupRowKey)
        return isGroupRow();
    return {};
}

// A string value is matched only against folder and identifier, and a boolean only against
// favorite. Every other key or type goes to the base comparison.
bool InterfaceNote::valueForKeyEquals(const QString &key, const QVariant &value) const
{
    // The filter's keys, compared without making a QVariant per row.
    if (value.typeId() == QMetaType::QString) {
        // Reads the QString in place instead of copying it out of the variant.
        const QString &text = *static_cast<const QString *>(value.constData());
        if (key == InterfaceNote::Keys::folderIdentifier)
            return m_folderIdentifier == text;
        if (key == InterfaceNote::Keys::identifier)
            return m_identifier == text;
    } else if (value.typeId() == QMetaType::Bool && key == InterfaceNote::Keys::favorite) {
        return m_favorite == value.toBool();
    }
    return KeyValueObject::valueForKeyEquals(key, value);
}

std::optional<qint64> InterfaceNote::numberForKey(const QString &key) const
{
    // The list's sort keys, read without making a QVariant per row.
    const auto date = [](const QDateTime &value) -> std::optional<qint64> {
        // An invalid date gives no number instead of a made-up value.
        if (!value.isValid())
            return std::nullopt;
        return value.toMSecsSinceEpoch();
    };
    if (key == GroupRowMonthIndexKey)
        return monthIndex();
    if (key == IsGroupRowKey)
        return isGroupRow() ? 1 : 0;
    if (key == DateAssignedKey)
        return date(m_dateAssigned);
    if (key == DateCreatedKey)
        return date(m_dateCreated);
    if (key == DateEditedKey)
        return date(m_dateEdited);
    return KeyValueObject::numberForKey(key);
}

// Answers only for the searchable key. nullopt for any other key tells the caller to fall back to
// its own matching. The match runs against the stored search codes.
std::optional<bool> InterfaceNote::foldedValueMatches(const QString &key, const GlobPattern &pattern) const
{
    if (key != InterfaceNote::Keys::searchable)
        return std::nullopt;
    return CompactTextStore::shared().matchesFolded(searchCodes(), pattern);
}

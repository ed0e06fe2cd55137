// SPDX-License-Identifier: MIT
#pragma once

#include "platform/KeyValueObject.h"
#include "shared/StartOfDayFinder.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <memory>

struct Note;

// One row of the entry list: a copy of an entry's list fields, or a month group row (identifier
// "groupRowIdentifier", with its month and year). Rows are told apart by identity only. Every
// setter announces a real change to the row's observers (the list's ArrayController), so a changed
// sort or filter key moves the row at once.
//
// A row keeps what the list draws, sorts and filters by, and no whole text: the search text as codes
// of the shared CompactTextStore, and the summary up to what a cell can show, as a place in the
// search text when it is found there (as it is when both come from an entry's text), as codes of
// its own otherwise. "searchable" reads back as the folded text (TextFolding), which searches test.
//
// Besides the stored fields the row answers two derived keys for the list's order:
// "groupRowMonthIndex" (year * 12 + month - 1 of the group, or of dateAssigned in the current time
// zone for an entry) and "isGroupRow".
class InterfaceNote : public KeyValueObject
{
public:
    // Equal texts handed out as one shared string (journal identifiers and time zones repeat in
    // every row). For one thread at a time.
    class StringPool
    {
    public:
        QString shared(const QString &text);

    private:
        QSet<QString> m_strings;
    };

    // An outline row has only the identifier, journal, assigned date and favourite mark of its
    // entry (what the list arranges by, save the other two dates) until it takes the rest.
    enum class Fields { All, Outline };

    InterfaceNote();
    // A row with the note's entry fields, made without telling anyone (it has no observers yet), so
    // rows can be made on worker threads.
    explicit InterfaceNote(const Note &note, StringPool *pool = nullptr, Fields fields = Fields::All);

    static inline const QString groupRowIdentifier = QStringLiteral("groupRowIdentifier");
    // The most of a summary that a cell shows.
    static constexpr qsizetype shownSummaryCharacters = 600;

    // The row keys the list filters by.
    struct Keys
    {
        static inline const QString identifier = QStringLiteral("identifier");
        static inline const QString folderIdentifier = QStringLiteral("folderIdentifier");
        static inline const QString favorite = QStringLiteral("favorite");
        static inline const QString searchable = QStringLiteral("searchable");
    };

    // The row that a list object is, and the other way round.
    static InterfaceNote *of(const std::shared_ptr<KeyValueObject> &object)
    {
        return static_cast<InterfaceNote *>(object.get());
    }
    static std::shared_ptr<InterfaceNote> pointerOf(const std::shared_ptr<KeyValueObject> &object)
    {
        return std::static_pointer_cast<InterfaceNote>(object);
    }
    static QList<std::shared_ptr<KeyValueObject>> objects(const QList<std::shared_ptr<InterfaceNote>> &rows)
    {
        return QList<std::shared_ptr<KeyValueObject>>(rows.cbegin(), rows.cend());
    }

    const QString &identifier() const { return m_identifier; }
    void setIdentifier(const QString &value);
    const QString &folderIdentifier() const { return m_folderIdentifier; }
    void setFolderIdentifier(const QString &value);
    // The summary's first shownSummaryCharacters characters, without the pictures' U+FFFC (and the
    // white space that then leads or trails).
    QString summary() const;
    void setSummary(const QString &value);
    // The search text, folded (TextFolding's case- and diacritic-insensitive form).
    QString searchable() const;
    void setSearchable(const QString &value);
    const QString &timeZoneIdentifier() const { return m_timeZoneIdentifier; }
    void setTimeZoneIdentifier(const QString &value);
    const QDateTime &dateCreated() const { return m_dateCreated; }
    void setDateCreated(const QDateTime &value);
    const QDateTime &dateEdited() const { return m_dateEdited; }
    void setDateEdited(const QDateTime &value);
    const QDateTime &dateAssigned() const { return m_dateAssigned; }
    void setDateAssigned(const QDateTime &value);
    bool favorite() const { return m_favorite; }
    void setFavorite(bool value);
    qint64 groupRowMonth() const { return m_groupRowMonth; }
    void setGroupRowMonth(qint64 value);
    qint64 groupRowYear() const { return m_groupRowYear; }
    void setGroupRowYear(qint64 value);

    bool isGroupRow() const { return m_isGroupRow; }
    // Copies the note's entry fields, setting only those that differ.
    void updateWithNote(const Note &note);
    // The same from a row of the same entry made elsewhere (on a worker), its texts taken as made.
    void updateWithRow(const InterfaceNote &row);
    // False for an outline row that has not taken the rest of its fields yet.
    bool hasAllFields() const { return m_hasAllFields; }
    // An outline row takes the summary, search text, time zone and the other two dates of a whole
    // row of the same entry, without telling its observers: the caller rearranges.
    void takeRemainingFields(const InterfaceNote &whole);

    QVariant valueForKey(const QString &key) const override;
    bool valueForKeyEquals(const QString &key, const QVariant &value) const override;
    std::optional<qint64> numberForKey(const QString &key) const override;
    // LIKE[cd] on "searchable" runs on the row's codes.
    std::optional<bool> foldedValueMatches(const QString &key, const GlobPattern &pattern) const override;
    void prefetchValues() const override { __builtin_prefetch(m_texts.constData()); }

    // year * 12 + month - 1: of the group, or of dateAssigned in the current time zone.
    qint64 monthIndex() const;

    // The local months met so far, as the instants at which they begin, so that the months of many
    // rows made at once need only a few conversions to local time. For one batch of rows: it does
    // not follow later changes of the time zone.
    class MonthBoundaries
    {
    public:
        qint64 monthIndexOf(const QDateTime &date);

    private:
        // Finds the instant's month and its ends from the C library's local time (as the day finder
        // does), so a month new to the batch costs no conversion through QDateTime; false where
        // the answer could differ from one.
        bool addMonthFast(qint64 instant, qint64 *index);

        QMap<qint64, qint64> m_starts; // first instant of a local month (ms since the epoch) -> its index
        StartOfDayFinder m_days;
    };
    // Works the month index out with the batch's boundaries unless it is known already.
    void computeMonthIndex(MonthBoundaries &boundaries) const;
    // The system's time zone changed: an entry row that knows its month works it out again with the
    // boundaries (made after the change), without telling its observers. True when the month changed.
    bool updateMonthIndex(MonthBoundaries &boundaries);
    // A month header takes the last second of its month in the zone now in force, without telling its
    // observers. True when that moved it.
    bool takeGroupRowDate(const QDateTime &endOfMonth);

private:
    // The search text's codes with the summary's place in it (or the summary's codes) before them.
    static QByteArray packedTexts(const QString &summary, const QString &searchable);
    static QByteArray packedTexts(const QByteArray &summary, QByteArrayView searchCodes, QByteArrayView searchText);
    QByteArrayView searchCodes() const;

    QString m_identifier;
    bool m_isGroupRow = false; // the identifier is groupRowIdentifier
    QString m_folderIdentifier;
    // Empty, or two numbers of 16 bits, S and N, then the search text's codes: with S > 0 the summary
    // is the N bytes at S - 1 of the search text, with S == 0 the N bytes of its codes come first.
    QByteArray m_texts;
    QString m_timeZoneIdentifier;
    QDateTime m_dateCreated;
    QDateTime m_dateEdited;
    QDateTime m_dateAssigned;
    bool m_favorite = false;
    bool m_hasAllFields = true;
    qint64 m_groupRowMonth = 0;
    qint64 m_groupRowYear = 0;

    mutable qint64 m_monthIndex = 0;
    mutable bool m_hasMonthIndex = false;
};

using InterfaceNotePointer = std::shared_ptr<InterfaceNote>;

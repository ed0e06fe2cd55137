// SPDX-License-Identifier: MIT
#pragma once

#include "platform/KeyValueObject.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <memory>

struct Note;

// One row of the entry list: a copy of an entry's list fields, or a month group row (identifier
// "groupRowIdentifier", with its month and year). Rows are told apart by identity only. Every
// setter announces a real change to the row's observers (the list's ArrayController), so a changed
// sort or filter key moves the row at once.
//
// Besides the stored fields the row answers two derived keys for the list's order:
// "groupRowMonthIndex" (year * 12 + month - 1 of the group, or of dateAssigned in the current time
// zone for an entry) and "isGroupRow".
class InterfaceNote : public KeyValueObject
{
public:
    InterfaceNote();
    // A row with the note's entry fields, made without telling anyone (it has no observers yet), so
    // rows can be made on worker threads.
    explicit InterfaceNote(const Note &note);

    static inline const QString groupRowIdentifier = QStringLiteral("groupRowIdentifier");

    const QString &identifier() const { return m_identifier; }
    void setIdentifier(const QString &value);
    const QString &folderIdentifier() const { return m_folderIdentifier; }
    void setFolderIdentifier(const QString &value);
    const QString &summary() const { return m_summary; }
    void setSummary(const QString &value);
    const QString &searchable() const { return m_searchable; }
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

    QVariant valueForKey(const QString &key) const override;
    bool valueForKeyEquals(const QString &key, const QVariant &value) const override;
    std::optional<qint64> numberForKey(const QString &key) const override;
    // The folded "searchable", kept until the text changes.
    const QByteArray *cachedFoldedValueForKey(const QString &key) const override;
    void keepFoldedValueForKey(const QString &key, const QString &text, const QByteArray &folded) const override;
    // Folded search text made elsewhere (a worker thread); kept when text is still the row's text.
    void setFoldedSearchable(const QString &text, const QByteArray &folded) const;
    bool hasFoldedSearchable() const { return m_hasFoldedSearchable; }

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
        QMap<qint64, qint64> m_starts; // first instant of a local month (ms since the epoch) -> its index
    };
    // Works the month index out with the batch's boundaries unless it is known already.
    void computeMonthIndex(MonthBoundaries &boundaries) const;

private:

    QString m_identifier;
    bool m_isGroupRow = false; // the identifier is groupRowIdentifier
    QString m_folderIdentifier;
    QString m_summary;
    QString m_searchable;
    QString m_timeZoneIdentifier;
    QDateTime m_dateCreated;
    QDateTime m_dateEdited;
    QDateTime m_dateAssigned;
    bool m_favorite = false;
    qint64 m_groupRowMonth = 0;
    qint64 m_groupRowYear = 0;

    mutable QByteArray m_foldedSearchable;
    mutable bool m_hasFoldedSearchable = false;
    mutable qint64 m_monthIndex = 0;
    mutable bool m_hasMonthIndex = false;
};

using InterfaceNotePointer = std::shared_ptr<InterfaceNote>;

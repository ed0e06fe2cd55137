// SPDX-License-Identifier: MIT
#include "store/RealmNote.h"

#include "platform/Clock.h"

RealmNote::RealmNote()
    : dateCreated(Clock::shared().now())
    , dateEdited(dateCreated)
    , dateAssigned(dateCreated)
{
}

const RecordClass<RealmNote> &RealmNote::recordClass()
{
    // Besides the primary key: entries are read by journal and by assigned date. The index on
    // (folderIdentifier, dateAssigned, favorite) covers the calendar query, which then never reads
    // the long text columns of the table.
    static const RecordClass<RealmNote> cls
        = RecordClass<RealmNote>(QStringLiteral("RealmNote"))
              .property(RealmNoteKeys::identifier, &RealmNote::identifier)
              .property(RealmNoteKeys::folderIdentifier, &RealmNote::folderIdentifier)
              .property(RealmNoteKeys::summary, &RealmNote::summary)
              .property(RealmNoteKeys::searchable, &RealmNote::searchable, &RealmNote::searchableUtf8)
              .property(RealmNoteKeys::dateCreated, &RealmNote::dateCreated)
              .property(RealmNoteKeys::dateEdited, &RealmNote::dateEdited)
              .property(RealmNoteKeys::dateAssigned, &RealmNote::dateAssigned)
              .property(RealmNoteKeys::timeZoneIdentifier, &RealmNote::timeZoneIdentifier)
              .property(RealmNoteKeys::favorite, &RealmNote::favorite)
              .property(RealmNoteKeys::weather, &RealmNote::weather)
              .property(RealmNoteKeys::latitude, &RealmNote::latitude)
              .property(RealmNoteKeys::longitude, &RealmNote::longitude)
              .primaryKey(RealmNoteKeys::identifier)
              .index({ RealmNoteKeys::folderIdentifier, RealmNoteKeys::dateAssigned, RealmNoteKeys::favorite,
                       RealmNoteKeys::identifier })
              .index({ RealmNoteKeys::dateAssigned, RealmNoteKeys::folderIdentifier, RealmNoteKeys::favorite });
    return cls;
}

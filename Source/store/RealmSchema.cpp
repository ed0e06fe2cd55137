// SPDX-License-Identifier: MIT
#include "store/RealmSchema.h"

#include "store/RealmAttachment.h"
#include "store/RealmContent.h"
#include "store/RealmFolder.h"
#include "store/RealmNote.h"
#include "store/RealmSetting.h"
#include "store/RealmTag.h"
#include "store/RealmTagAssignment.h"
#include "store/ShareFolder.h"
#include "store/ShareNote.h"

namespace RealmSchema {

// Returns pointers to the descriptors each record class hands out by reference, so the list itself
// can be rebuilt on every call; RealmShare::openShare passes it unchanged as the exchange store's
// schema.
QList<const RecordSchema *> recordClasses()
{
    // Every class named here goes into the same schema list; a class left out of this list is not
    // part of that schema.
    return { &RealmFolder::recordClass(),     &RealmNote::recordClass(),
             &RealmContent::recordClass(),    &RealmAttachment::recordClass(),
             &RealmTag::recordClass(),        &RealmTagAssignment::recordClass(),
             &RealmSetting::recordClass(),    &ShareFolder::recordClass(),
             &ShareNote::recordClass() };
}

}

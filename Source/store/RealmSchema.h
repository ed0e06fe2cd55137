// SPDX-License-Identifier: MIT
#pragma once

#include "platform/RecordSchema.h"

#include <QList>

// Every record class of the store. Both the journal database and the exchange store are opened with
// all of them, so both programs agree on the schema of either file.
namespace RealmSchema {

QList<const RecordSchema *> recordClasses();

}

// SPDX-License-Identifier: MIT
#pragma once

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace RandomText {

// Words drawn from the list at random, each followed by a space, cut to exactly length characters.
QString words(QRandomGenerator &random, const QStringList &vocabulary, int length);

}

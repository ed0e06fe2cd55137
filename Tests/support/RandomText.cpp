// SPDX-License-Identifier: MIT
#include "support/RandomText.h"

namespace RandomText {

// Example: vocabulary {"ab"} with length 5 builds "ab ab " and cuts it to "ab ab". An empty
// vocabulary, or a length of zero or less, gives an empty string.
QString words(QRandomGenerator &random, const QStringList &vocabulary, int length)
{
    QString result;
    if (vocabulary.isEmpty())
        return result;
    result.reserve(length + 16);
    while (result.size() < length)
        result += vocabulary.at(random.bounded(int(vocabulary.size()))) + QLatin1Char(' ');
    result.truncate(length);
    return result;
}

}

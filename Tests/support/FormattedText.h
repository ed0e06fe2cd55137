// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

namespace FormattedText {

// About bytes of RTF in which every syllable has a format of its own: much to convert and lay out,
// little text to store. Lines of forty syllables end in "\par".
QByteArray rtf(qint64 bytes);

}

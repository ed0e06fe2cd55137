// SPDX-License-Identifier: MIT
#include "platform/DeviceCopy.h"

#include <QByteArray>
#include <QIODevice>

namespace DeviceCopy {

Outcome copyRest(QIODevice &from, QIODevice &to, const std::function<void()> &afterPiece)
{
    QByteArray piece(pieceLength, Qt::Uninitialized);
    for (;;) {
        const qint64 read = from.read(piece.data(), piece.size());
        // A negative read is a failure; a read of 0 bytes is taken as the end of the source.
        if (read < 0)
            return Outcome::ReadFailed;
        if (read == 0)
            return Outcome::Copied;
        // A short write fails the copy at once; the earlier pieces stay written in the target.
        if (to.write(piece.constData(), read) != read)
            return Outcome::WriteFailed;
        if (afterPiece)
            afterPiece();
    }
}

}

// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <functional>

class QIODevice;

// Copies what one device holds from its position on into another, a piece at a time: no buffer as
// large as what is copied is made.
namespace DeviceCopy {

// The piece a copy is made in.
constexpr qint64 pieceLength = 4 * 1024 * 1024;

enum class Outcome
{
    Copied, // the source was read to its end and every byte written
    ReadFailed, // the source failed: its errorString() says why
    WriteFailed, // the target took not every byte: its errorString() says why
};

// afterPiece, when given, is called after each piece written.
Outcome copyRest(QIODevice &from, QIODevice &to, const std::function<void()> &afterPiece = {});

}

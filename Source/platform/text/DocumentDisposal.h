// SPDX-License-Identifier: MIT
#pragma once

#include <QFuture>

#include <memory>

class QTextDocument;

// Frees documents given up. Freeing a long laid-out text takes tens of milliseconds, which a worker
// spends instead of the window's thread; a document that may hold pictures goes on a later turn of its
// own thread, as a picture once drawn is kept as a pixmap, which no other thread may free.
class DocumentDisposal
{
public:
    // The document has no parent and belongs to the calling thread. A long one (LongText) goes to the
    // worker, any other on a later turn of its thread. The future finishes once it is freed.
    static QFuture<void> dispose(std::unique_ptr<QTextDocument> document);
};

// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

class QTextDocument;

// Frees documents given up. Freeing a long laid-out text takes tens of milliseconds, which a thread
// of its own spends instead of the window's; a document that may hold pictures goes on a later turn
// of its own thread, as a picture once drawn is kept as a pixmap, which no other thread may free.
class DocumentDisposal
{
public:
    // Documents of fewer characters go on a later turn of their own thread.
    static constexpr int longDocumentCharacters = 64 * 1024;

    // The document has no parent and belongs to the calling thread.
    static void dispose(std::unique_ptr<QTextDocument> document);
};

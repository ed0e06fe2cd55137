// SPDX-License-Identifier: MIT
// The editor's save and load of an entry with 100 KB of text and three inline images, beside their
// floors: the key derivations of the containers each one seals or opens (two per container) plus
// its RTFD work. The first save (an add) seals the content file and each attachment's data and
// thumbnail; the pictures were encoded on workers when they were inserted, unless the save comes
// right after (measured too); a later save (update) seals the content file and writes the
// RTFD data; a load opens the content file and each thumbnail (the attachments' data waits until
// it is needed) and reads the RTFD data into the shown body text view. The editors sit in shown
// 800x600 windows, as in the program. Prints medians in milliseconds, and the longest single step
// that blocks the main thread: every timed save and load, and the event processing after each load
// (layout and painting).
#include "platform/Crypto.h"
#include "platform/text/RichText.h"
#include "platform/text/TextDocument.h"
#include "shared/EntryText.h"
#include "shared/widgets/ContentTextView.h"
#include "store/EncryptedContainer.h"
#include "store/IdentifierPrefixes.h"

#include "store/EntryReads.h"
#include "store/JournalReads.h"
#include "store/SealedFiles.h"
#include "support/BenchmarkTiming.h"
#include "support/EditorFixture.h"
#include "support/MemoryKeychain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QList>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QTextStream>

#include <unistd.h>
#include <vector>

using BenchmarkTiming::median;
using BenchmarkTiming::medianMilliseconds;

namespace {

// A photograph-like image: noise does not compress, as camera pictures hardly do.
QImage noiseImage(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xff000000u | (random.generate() & 0x00ffffffu);
    }
    return image;
}

QString prose(qsizetype bytes)
{
    static const QString sentence
        = QStringLiteral("The morning was cold and clear, and the path along the lake was covered in frost. ");
    QString text;
    while (text.size() < bytes)
        text += text.size() % 2000 < sentence.size() ? sentence + QChar('\n') : sentence;
    text.truncate(bytes);
    return text;
}

// Fills the editor's body: the text in three parts with one image after each.
void fill(QTextDocument &document)
{
    const QString text = prose(100 * 1024);
    QTextCursor cursor(&document);
    for (int i = 0; i < 3; ++i) {
        cursor.insertText(text.mid(i * text.size() / 3, text.size() / 3));
        const QString name = QStringLiteral("image%1.png").arg(i);
        document.addResource(QTextDocument::ImageResource, QUrl(name), noiseImage(640, 480, 7 + i));
        QTextImageFormat format;
        format.setName(name);
        cursor.insertImage(format);
    }
}

}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = 11;
    QTextStream out(stdout);
    MemoryKeychain keychain;
    ScopedKeychain scopedKeychain(keychain);
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));

    TestSupport::EditorWorld world;
    if (!world.isReady()) {
        out << "could not create a library\n";
        return 1;
    }

    // Every step that blocks the main thread goes through here; the longest one is reported.
    double longest = 0;
    QString longestStep;
    const auto blocking = [&](const QString &step, const std::function<void()> &work) {
        QElapsedTimer clock;
        clock.start();
        work();
        const double elapsed = double(clock.nsecsElapsed()) / 1e6;
        if (elapsed > longest) {
            longest = elapsed;
            longestStep = step;
        }
        return elapsed;
    };

    const double derivation = medianMilliseconds(runs,
        [] { Crypto::pbkdf2HmacSha1("benchmark password", "saltsalt", EncryptedContainer::pbkdf2Iterations, 32); });
    out << QStringLiteral("one PBKDF2 derivation: %1 ms\n").arg(derivation, 0, 'f', 3);

    // A new entry with the text, its three pictures inserted as images, and three attachments as the
    // strip would hold them for the pictures.
    const auto compose = [](NoteViewController &editor) {
        editor.resize(800, 600);
        editor.show();
        QCoreApplication::processEvents();
        editor.clearRepresentedNoteWithForceForNewNote(true);
        fill(*editor.contentTextView()->document());
        for (int i = 0; i < 3; ++i) {
            const QByteArray png = RichText::pngData(noiseImage(640, 480, 7 + i));
            editor.currentPaperclips().add(
                Paperclip { IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment()),
                    QStringLiteral("image%1.png").arg(i), QStringLiteral("public.png"), png,
                    TestSupport::pngImage(512, 384, Qt::darkGreen), PaperclipStatus::New });
        }
    };
    const auto keptPictures = [](NoteViewController &editor) {
        return qobject_cast<TextDocument *>(editor.contentTextView()->document())->encodedImages().size();
    };

    NoteViewController editor(world.services());
    compose(editor);
    // The stored parts of a text whose pictures were never written: each one is encoded (a plain
    // document keeps no encodings).
    const std::unique_ptr<QTextDocument> unwritten(editor.contentTextView()->document()->clone());
    const double freshParts = medianMilliseconds(3, [&] { attributedContentParts(*unwritten); });
    // Inserted pictures are encoded on workers meanwhile: a save comes only after a pause in typing.
    QElapsedTimer waiting;
    waiting.start();
    while (keptPictures(editor) < 3 && waiting.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    out << QStringLiteral("pictures encoded on workers before the first save: %1 of 3\n").arg(keptPictures(editor));
    const double firstSave = blocking(QStringLiteral("first save (add)"), [&] { editor.saveRepresentedNote(); });
    if (!editor.representedNoteIdentifier()) {
        out << "the first save failed\n";
        return 1;
    }
    const QString identifier = *editor.representedNoteIdentifier();
    // The worst case: saved at once, before the workers are done, so the save encodes the pictures.
    NoteViewController hasty(world.services());
    compose(hasty);
    const double hastySave = blocking(
        QStringLiteral("first save (add) right after inserting the pictures"), [&] { hasty.saveRepresentedNote(); });

    const std::optional<QByteArray> rtfd = RichText::rtfdData(*editor.contentTextView()->document());
    out << QStringLiteral("RTFD data: %1 KB\n").arg(rtfd ? rtfd->size() / 1024 : -1);
    const double rtfdWrite
        = medianMilliseconds(runs, [&] { RichText::rtfdData(*editor.contentTextView()->document()); });
    const double parts
        = medianMilliseconds(runs, [&] { attributedContentParts(*editor.contentTextView()->document()); });
    out << QStringLiteral("RTFD write: %1 ms, stored parts (RTFD, search text, summary): %2 ms; with every picture "
                          "encoded afresh: %3 ms\n")
               .arg(rtfdWrite, 0, 'f', 3)
               .arg(parts, 0, 'f', 3)
               .arg(freshParts, 0, 'f', 3);
    const double firstSaveFloor = 14 * derivation + parts;
    out << QStringLiteral("first save (add: text, three pictures, three attachments): %1 ms; floor (14 derivations + "
                          "stored parts) %2 ms; ratio %3\n")
               .arg(firstSave, 0, 'f', 3)
               .arg(firstSaveFloor, 0, 'f', 3)
               .arg(firstSave / firstSaveFloor, 0, 'f', 2);
    const double hastyFloor = 14 * derivation + freshParts;
    out << QStringLiteral("the same saved right after inserting the pictures: %1 ms; floor (14 derivations + stored "
                          "parts, pictures encoded) %2 ms; ratio %3\n")
               .arg(hastySave, 0, 'f', 3)
               .arg(hastyFloor, 0, 'f', 3)
               .arg(hastySave / hastyFloor, 0, 'f', 2);

    std::vector<double> saves;
    for (int i = 0; i <= runs; ++i) {
        QTextCursor(editor.contentTextView()->document()).insertText(QStringLiteral("x"));
        const double elapsed = blocking(QStringLiteral("save (update)"), [&] { editor.saveRepresentedNote(); });
        if (i > 0)
            saves.push_back(elapsed);
    }
    const double save = median(saves);
    const double saveFloor = 2 * derivation + parts;
    out << QStringLiteral("save (update): %1 ms; floor (2 derivations + stored parts) %2 ms; ratio %3\n")
               .arg(save, 0, 'f', 3)
               .arg(saveFloor, 0, 'f', 3)
               .arg(save / saveFloor, 0, 'f', 2);
    // What else a save must do with the text's bytes: seal them (the two derivations run side by
    // side, then the cipher and the HMAC pass over them) and write them to disk, synced.
    const double sealing
        = medianMilliseconds(runs, [&] { EncryptedContainer::seal(*rtfd, QStringLiteral("benchmark password")); });
    const std::optional<QByteArray> sealedText = EncryptedContainer::seal(*rtfd, QStringLiteral("benchmark password"));
    const double syncedWrite = medianMilliseconds(runs, [&] {
        QTemporaryFile file(dataHome.filePath(QStringLiteral("write-XXXXXX")));
        if (file.open() && file.write(*sealedText) == sealedText->size() && file.flush())
            ::fsync(file.handle());
    });
    const double saveWork = parts + sealing + syncedWrite;
    out << QStringLiteral("sealing the text: %1 ms, writing it synced: %2 ms; save against stored parts + sealing + "
                          "synced write (%3 ms): ratio %4\n")
               .arg(sealing, 0, 'f', 3)
               .arg(syncedWrite, 0, 'f', 3)
               .arg(saveWork, 0, 'f', 3)
               .arg(save / saveWork, 0, 'f', 2);

    // The text alone, read into a shown body text view (layout included) instead of a bare document.
    ContentTextView view;
    view.resize(800, 600);
    view.show();
    QCoreApplication::processEvents();
    TextDocument shortText;
    QTextCursor(&shortText).insertText(QStringLiteral("Short."));
    const QByteArray shortData = *RichText::rtfdData(shortText);
    const double intoView = medianMilliseconds(runs, [&] {
        RichText::readRtfdData(shortData, view.document());
        RichText::readRtfdData(*rtfd, view.document());
    });
    out << QStringLiteral("RTFD read into the body text view: %1 ms\n").arg(intoView, 0, 'f', 3);

    // Each load shows the other entry first, so that the text is really read; the events the load
    // leaves (layout steps, painting) are processed after it.
    const QString other
        = world.addEntry(world.store.journals().unfiledFolderIdentifier().value(), QStringLiteral("Short."));
    NoteViewController reader(world.services());
    reader.resize(800, 600);
    reader.show();
    QCoreApplication::processEvents();
    std::vector<double> loads;
    std::vector<double> switches;
    double longestEvents = 0;
    for (int i = 0; i <= runs; ++i) {
        const double away = blocking(QStringLiteral("showing a short entry after the long one"),
            [&] { reader.specifyRepresentedNoteIdentifier(other); });
        QCoreApplication::processEvents();
        const double elapsed
            = blocking(QStringLiteral("load"), [&] { reader.specifyRepresentedNoteIdentifier(identifier); });
        longestEvents = std::max(
            longestEvents, blocking(QStringLiteral("events after a load"), [] { QCoreApplication::processEvents(); }));
        if (i > 0) {
            loads.push_back(elapsed);
            switches.push_back(away);
        }
    }
    const double load = median(loads);
    out << QStringLiteral("showing a short entry after it (compared with the bytes it was read from): %1 ms\n")
               .arg(median(switches), 0, 'f', 3);
    const double loadFloor = 8 * derivation + intoView;
    out << QStringLiteral("load: %1 ms; floor (8 derivations: text and three thumbnails, + RTFD read into the view) "
                          "%2 ms; ratio %3\n")
               .arg(load, 0, 'f', 3)
               .arg(loadFloor, 0, 'f', 3)
               .arg(load / loadFloor, 0, 'f', 2);
    QList<QByteArray> sealedParts { world.store.sealedFiles().sealedContentData(identifier).value_or(QByteArray()) };
    for (const QString &attachment : world.store.entries().attachments(identifier).value_or(QStringList()))
        sealedParts.append(world.store.sealedFiles().sideFileReader()->sealedAttachmentThumbnailData(attachment).value_or(QByteArray()));
    const double opening = medianMilliseconds(runs, [&] { world.store.sealedFiles().openSealedDataList(sealedParts); });
    out << QStringLiteral("opening the text and the three thumbnails side by side: %1 ms\n").arg(opening, 0, 'f', 3);
    out << QStringLiteral("longest event processing after a load (layout, painting): %1 ms\n")
               .arg(longestEvents, 0, 'f', 3);
    {
        TextDocument check;
        const bool readable = RichText::readRtfdData(*rtfd, &check) == TextReadResult::Ok;
        out << QStringLiteral("stored text readable: %1, loaded: %2, characters shown: %3\n")
                   .arg(readable)
                   .arg(reader.representedNoteIdentifier().has_value())
                   .arg(reader.contentTextView()->document()->characterCount());
    }
    std::vector<double> reloads;
    for (int i = 0; i < runs; ++i) {
        reloads.push_back(blocking(QStringLiteral("load of the entry already shown"),
            [&] { reader.specifyRepresentedNoteIdentifier(identifier); }));
    }
    out << QStringLiteral("load of the entry already shown: %1 ms\n").arg(median(reloads), 0, 'f', 3);
    out << QStringLiteral("longest single blocking step: %1 ms (%2)\n").arg(longest, 0, 'f', 3).arg(longestStep);
    return 0;
}

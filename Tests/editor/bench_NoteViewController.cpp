// SPDX-License-Identifier: MIT
// The editor's save and load of an entry with 100 KB of text and three inline images, beside their
// floors: a save (update) seals the content file (two key derivations) and writes the RTFD data; a
// load opens the content file and each attachment and thumbnail file (two derivations each),
// writes the shown text's RTFD data to compare it and reads the stored one. Prints medians in
// milliseconds, and the longest single save or load.
#include "platform/Crypto.h"
#include "platform/text/RichText.h"
#include "platform/text/TextDocument.h"
#include "shared/EntryText.h"
#include "shared/widgets/ContentTextView.h"
#include "store/EncryptedContainer.h"
#include "store/IdentifierPrefixes.h"

#include "support/BenchmarkTiming.h"
#include "support/EditorFixture.h"
#include "support/MemoryKeychain.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QTextStream>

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

    const double derivation = medianMilliseconds(runs,
        [] { Crypto::pbkdf2HmacSha1("benchmark password", "saltsalt", EncryptedContainer::pbkdf2Iterations, 32); });
    out << QStringLiteral("one PBKDF2 derivation: %1 ms\n").arg(derivation, 0, 'f', 3);

    NoteViewController editor(world.services());
    editor.clearRepresentedNoteWithForceForNewNote(true);
    fill(*editor.contentTextView()->document());
    // Three attachments as the strip would hold them for the three pictures.
    for (int i = 0; i < 3; ++i) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        noiseImage(640, 480, 7 + i).save(&buffer, "PNG");
        editor.currentPaperclips().add(Paperclip { IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment()),
            QStringLiteral("image%1.png").arg(i), QStringLiteral("public.png"), png,
            TestSupport::pngImage(512, 384, Qt::darkGreen), PaperclipStatus::New });
    }
    const std::optional<QByteArray> rtfd = RichText::rtfdData(*editor.contentTextView()->document());
    out << QStringLiteral("RTFD data: %1 KB\n").arg(rtfd ? rtfd->size() / 1024 : -1);
    if (!editor.saveRepresentedNote()) {
        out << "the first save failed\n";
        return 1;
    }
    const QString identifier = *editor.representedNoteIdentifier();

    const double rtfdWrite
        = medianMilliseconds(runs, [&] { RichText::rtfdData(*editor.contentTextView()->document()); });
    const double parts
        = medianMilliseconds(runs, [&] { attributedContentParts(*editor.contentTextView()->document()); });
    const double rtfdRead = medianMilliseconds(runs, [&] {
        TextDocument document;
        RichText::readRtfdData(*rtfd, &document);
    });
    out << QStringLiteral("RTFD write: %1 ms, stored parts (RTFD, search text, summary): %2 ms, RTFD read: %3 ms\n")
               .arg(rtfdWrite, 0, 'f', 3)
               .arg(parts, 0, 'f', 3)
               .arg(rtfdRead, 0, 'f', 3);

    double longest = 0;
    QElapsedTimer clock;
    const double save = medianMilliseconds(runs, [&] {
        QTextCursor(editor.contentTextView()->document()).insertText(QStringLiteral("x"));
        clock.start();
        editor.saveRepresentedNote();
        longest = std::max(longest, double(clock.nsecsElapsed()) / 1e6);
    });
    const double saveFloor = 2 * derivation + parts;
    out << QStringLiteral("save (update): %1 ms; floor (2 derivations + stored parts) %2 ms; ratio %3\n")
               .arg(save, 0, 'f', 3)
               .arg(saveFloor, 0, 'f', 3)
               .arg(save / saveFloor, 0, 'f', 2);

    // Each load shows the other entry first, so that the text is really read.
    const QString other = world.addEntry(world.store.unfiledFolderIdentifier().value(), QStringLiteral("Short."));
    NoteViewController reader(world.services());
    QList<double> loads;
    double longestLoad = 0;
    for (int i = 0; i <= runs; ++i) {
        reader.specifyRepresentedNoteIdentifier(other);
        clock.start();
        reader.specifyRepresentedNoteIdentifier(identifier);
        const double elapsed = double(clock.nsecsElapsed()) / 1e6;
        if (i > 0)
            loads.append(elapsed);
        longestLoad = std::max(longestLoad, elapsed);
    }
    std::sort(loads.begin(), loads.end());
    const double load = loads.at(loads.size() / 2);
    const double switchAway = medianMilliseconds(runs, [&] {
        reader.specifyRepresentedNoteIdentifier(identifier);
        clock.start();
        reader.specifyRepresentedNoteIdentifier(other);
        longest = std::max(longest, double(clock.nsecsElapsed()) / 1e6);
    });
    out << QStringLiteral("showing a short entry after it (its RTFD compared first), with the long load: %1 ms\n")
               .arg(switchAway, 0, 'f', 3);
    longest = std::max(longest, longestLoad);
    const double loadFloor = 14 * derivation + rtfdRead;
    out << QStringLiteral("load: %1 ms; floor (14 derivations + RTFD read) %2 ms; ratio %3\n")
               .arg(load, 0, 'f', 3)
               .arg(loadFloor, 0, 'f', 3)
               .arg(load / loadFloor, 0, 'f', 2);
    // The text alone, read into the editor's own view (layout included) instead of a bare document.
    ContentTextView view;
    view.resize(800, 600);
    TextDocument shortText;
    QTextCursor(&shortText).insertText(QStringLiteral("Short."));
    const QByteArray shortData = *RichText::rtfdData(shortText);
    const double intoView = medianMilliseconds(runs, [&] {
        RichText::readRtfdData(shortData, view.document());
        RichText::readRtfdData(*rtfd, view.document());
    });
    {
        TextDocument check;
        const bool readable = RichText::readRtfdData(*rtfd, &check) == TextReadResult::Ok;
        reader.specifyRepresentedNoteIdentifier(identifier);
        out << QStringLiteral("stored text readable: %1, loaded: %2, characters shown: %3\n")
                   .arg(readable)
                   .arg(reader.representedNoteIdentifier().has_value())
                   .arg(reader.contentTextView()->document()->characterCount());
    }
    out << QStringLiteral("RTFD read into the body text view: %1 ms\n").arg(intoView, 0, 'f', 3);
    const double reload = medianMilliseconds(runs, [&] { reader.specifyRepresentedNoteIdentifier(identifier); });
    out << QStringLiteral("load of the entry already shown: %1 ms\n").arg(reload, 0, 'f', 3);
    out << QStringLiteral("longest single save or load: %1 ms\n").arg(longest, 0, 'f', 3);
    return 0;
}

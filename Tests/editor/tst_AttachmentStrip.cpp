// SPDX-License-Identifier: MIT
#include "editor/AttachmentReader.h"
#include "editor/NoteViewController.h"
#include "editor/SlideCollectionView.h"
#include "editor/SlideView.h"
#include "platform/Clock.h"
#include "platform/widgets/Alert.h"
#include "platform/widgets/ModalDialog.h"
#include "platform/widgets/OpenPanel.h"
#include "shared/StandardColors.h"
#include "shared/widgets/ContentTextView.h"
#include "shell/AppDelegate.h"
#include "store/EntryReads.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/IdentifierPrefixes.h"
#include "store/RealmManager.h"
#include "store/SaveRequest.h"
#include "store/SideFileJournal.h"
#include "store/WholeFileMemory.h"
#include "support/AccessibleNames.h"
#include "support/BytesRead.h"
#include "support/EditorFixture.h"
#include "support/PeakMemory.h"
#include "support/TimerTurns.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QtEndian>

#include <atomic>

#include <csignal>
#include <ctime>
#include <sys/resource.h>

using namespace TestSupport;

namespace {

const QDateTime Start(QDate(2026, 3, 14), QTime(9, 0), Qt::UTC);

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Qt reads GIF but cannot write it: a one-colour GIF, its LZW codes kept at three bits by a clear
// code before every second pixel.
QByteArray solidGif(int width, int height, const QColor &colour)
{
    QByteArray gif("GIF89a");
    const auto add16 = [&gif](int value) {
        gif.append(char(value & 0xff));
        gif.append(char(value >> 8));
    };
    add16(width);
    add16(height);
    gif.append(char(0x81)); // a global table of four colours
    gif.append(char(0));
    gif.append(char(0));
    gif.append(char(colour.red())).append(char(colour.green())).append(char(colour.blue()));
    gif.append(QByteArray(9, 0));
    gif.append(',');
    add16(0);
    add16(0);
    add16(width);
    add16(height);
    gif.append(char(0));
    gif.append(char(2)); // LZW minimum code size
    QByteArray data;
    quint32 bits = 0;
    int count = 0;
    const auto code = [&](int value) {
        bits |= quint32(value) << count;
        count += 3;
        while (count >= 8) {
            data.append(char(bits & 0xff));
            bits >>= 8;
            count -= 8;
        }
    };
    for (int pixel = 0; pixel < width * height; ++pixel) {
        if (pixel % 2 == 0)
            code(4);
        code(0);
    }
    code(5);
    if (count > 0)
        data.append(char(bits & 0xff));
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        gif.append(char(block.size()));
        gif.append(block);
    }
    gif.append(char(0));
    gif.append(';');
    return gif;
}

QImage filled(int width, int height, const QColor &colour, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

// A JPEG whose EXIF block says it is to be turned 90 degrees clockwise.
QByteArray rotatedJpeg(int width, int height)
{
    const QByteArray jpeg = encoded(filled(width, height, Qt::red), "jpeg");
    const QByteArray tiff = QByteArray::fromHex("4d4d002a00000008" // big-endian header, first IFD at 8
                                                "0001" // one entry
                                                "011200030000000100060000" // orientation = 6
                                                "00000000");
    QByteArray app1 = "Exif" + QByteArray(2, '\0') + tiff;
    const int length = app1.size() + 2;
    app1.prepend(char(length & 0xff)).prepend(char(length >> 8)).prepend("\xff\xe1", 2);
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffff;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

// A few bytes of PNG whose header claims 30,000 x 30,000 pixels.
QByteArray pngClaimingHugeSize()
{
    QByteArray png = encoded(filled(2, 2, Qt::blue), "png");
    QByteArray header = png.mid(12, 17); // "IHDR" and its 13 bytes
    qToBigEndian<quint32>(30000, header.data() + 4);
    qToBigEndian<quint32>(30000, header.data() + 8);
    png.replace(12, 17, header);
    char crc[4];
    qToBigEndian<quint32>(crc32(header), crc);
    png.replace(29, 4, QByteArray(crc, 4));
    return png;
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// A PNG of width x height pixels whose decode takes a while (a few hundred milliseconds at 24
// megapixels), its bytes far fewer: its rows compress, but not to nothing.
QByteArray slowPng(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb((x * 7) ^ y, (x + y * 3) & 0xff, ((x / 16) * (y / 16)) & 0xff);
    }
    return encoded(image, "png");
}

// Files written a piece at a time as the library writes them.
SideFileJournal::FileWrite plainWrite(const QString &path, const SideFileJournal::FileFiller &fill)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || !fill(file) || !file.flush())
        return { false, file.errorString() };
    return { true, {} };
}

// The processor time of the whole process, every thread's, in nanoseconds.
qint64 processCpuNs()
{
    timespec used {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return qint64(used.tv_sec) * 1'000'000'000 + used.tv_nsec;
}

// Turns the event loop until the spy has caught its signal; false when it has not come within
// WorkerPatience.
bool waitForSignal(QSignalSpy &spy)
{
    return !spy.isEmpty() || spy.wait(WorkerPatience);
}

QStringList filenames(NoteViewController &editor)
{
    QStringList names;
    for (const Paperclip &paperclip : editor.currentPaperclips())
        names.append(paperclip.filename);
    return names;
}

struct Windowed : EditorInWindow
{
    explicit Windowed(const NoteViewController::Services &services)
        : EditorInWindow(services)
    {
        window.show();
    }
    // Reads the files as the panel would hand them over; false when the reading did not end.
    bool add(const QStringList &paths)
    {
        QSignalSpy read(editor, &NoteViewController::attachmentsRead);
        editor->addAttachmentFiles(paths);
        return waitForSignal(read);
    }
};
}

class tst_AttachmentStrip : public QObject
{
    Q_OBJECT
    std::unique_ptr<EditorWorld> m_world;
    QTemporaryDir m_files;

    // A new entry with one picture of about size bytes, saved as the editor saves it; its identifier.
    QString addEntryWithPicture(qint64 size)
    {
        Windowed writer(m_world->services());
        const QString identifier = m_world->addEntry(HardcodedFolderIdentifiers::unfiled(), "A large picture.");
        writer.editor->specifyRepresentedNoteIdentifier(identifier);
        const QByteArray png = encoded(filled(60, 40, Qt::red), "png");
        writer.editor->currentPaperclips().add(
            Paperclip { IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment()), "large.png", "public.png",
                png + QByteArray(size, 'L'), png, PaperclipStatus::New });
        writer.editor->setDirty(true);
        return writer.editor->saveRepresentedNote() ? identifier : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        Clock::shared().freeze(Start);
        m_world = std::make_unique<EditorWorld>();
        QVERIFY(m_world->isReady());
    }
    void cleanupTestCase()
    {
        m_world.reset();
        Clock::shared().unfreeze();
    }

    void thumbnails_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("large png") << encoded(filled(1200, 800, Qt::green), "png") << "public.png" << QSize(512, 341)
                                   << QColor(Qt::green);
        QTest::newRow("small gif, not enlarged") << solidGif(40, 30, Qt::blue) << "com.compuserve.gif"
                                                 << QSize(40, 30) << QColor(Qt::blue);
        QTest::newRow("turned by its exif") << rotatedJpeg(100, 50) << "public.jpeg" << QSize(50, 100)
                                            << QColor(Qt::red);
        QTest::newRow("transparency on white")
            << encoded(filled(20, 20, Qt::transparent, QImage::Format_ARGB32), "png") << "public.png" << QSize(20, 20)
            << QColor(Qt::white);
        QTest::newRow("bmp") << encoded(filled(10, 10, Qt::black), "bmp") << "com.microsoft.bmp" << QSize(10, 10)
                             << QColor(Qt::black);
        QTest::newRow("tiff") << encoded(filled(10, 10, Qt::black), "tiff") << "public.tiff" << QSize(10, 10)
                              << QColor(Qt::black);
        QTest::newRow("webp") << encoded(filled(10, 10, Qt::black), "webp") << "org.webmproject.webp" << QSize(10, 10)
                              << QColor(Qt::black);
        QTest::newRow("text") << QByteArray("just words") << "" << QSize() << QColor();
        QTest::newRow("svg") << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>") << ""
                             << QSize() << QColor();
        QTest::newRow("claims 30,000 x 30,000") << pngClaimingHugeSize() << "" << QSize() << QColor();
    }
    void thumbnails()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, type);
        QFETCH(QSize, size);
        QFETCH(QColor, colour);
        QVERIFY(!bytes.isEmpty());
        const auto thumbnail = NoteViewController::makeAttachmentThumbnail(bytes);
        QCOMPARE(thumbnail.has_value(), !type.isEmpty());
        if (!thumbnail)
            return;
        QCOMPARE(thumbnail->second, type);
        QVERIFY(thumbnail->first.startsWith("\xff\xd8"));
        const QImage image = QImage::fromData(thumbnail->first, "jpeg");
        QCOMPARE(image.size(), size);
        const QColor centre = image.pixelColor(size.width() / 2, size.height() / 2);
        QVERIFY2(qAbs(centre.red() - colour.red()) < 40 && qAbs(centre.green() - colour.green()) < 40
                && qAbs(centre.blue() - colour.blue()) < 40,
            qPrintable(centre.name()));
    }

    // Three pictures and a text file dressed as one: the pictures come in the chosen order, the other
    // is named in one alert, and the strip opens.
    void addingSavingAndDeleting()
    {
        const QStringList paths {
            writeFile(m_files, "one.png", encoded(filled(600, 400, Qt::green), "png")),
            writeFile(m_files, "notes.png", "not a picture at all"),
            writeFile(m_files, "two.jpg", rotatedJpeg(64, 32)),
            writeFile(m_files, "<b>three<i>.gif", solidGif(30, 30, Qt::blue)),
            // A header that names a picture, and a body cut short: sealed, then found to be none.
            writeFile(m_files, "cut.png", encoded(filled(600, 400, Qt::green), "png").left(60)),
        };
        Windowed windowed(m_world->services());
        NoteViewController &editor = *windowed.editor;
        editor.specifyRepresentedNoteIdentifier(m_world->addEntry(HardcodedFolderIdentifiers::unfiled(), "Photos."));
        QCOMPARE(editor.stripHeight(), 0);
        QCOMPARE(editor.collectionView()->itemSize(), QSize(0, 0));

        const QDir attachments(*m_world->store.attachmentDirectoryPath());
        const auto temporaries
            = [&] { return attachments.entryList({ "*" + SideFileJournal::temporaryMarker() + "*" }, QDir::Files); };
        const qsizetype temporariesBefore = temporaries().size();
        Alert::Script script;
        script.answer(Alert::FirstButton);
        QVERIFY(windowed.add(paths));
        QTRY_COMPARE(script.pendingAnswers(), 0);
        QVERIFY2(script.records().first().informativeText.endsWith("\n\nnotes.png\ncut.png"),
            qPrintable(script.records().first().informativeText));
        QCOMPARE(filenames(editor), QStringList({ "one.png", "two.jpg", "<b>three<i>.gif" }));
        // Two sealed files for each picture taken, none for the others.
        QCOMPARE(temporaries().size(), temporariesBefore + 6);
        for (const Paperclip &paperclip : editor.currentPaperclips()) {
            QCOMPARE(paperclip.status, PaperclipStatus::New);
            QVERIFY(paperclip.identifier.startsWith("Attachment-"));
        }
        QVERIFY(editor.dirty());
        QVERIFY(editor.isAutosavePending());
        QCOMPARE(editor.slides().size(), 3);
        QCOMPARE(editor.collectionView()->numberOfItems(), 3);
        // Decoded with the reading: the pictures show at once, with no worker left to draw them.
        QVERIFY(!editor.isFillingAttachmentStrip());
        for (const Slide &slide : editor.slides())
            QVERIFY(!slide.thumbnailImage.isNull());
        QCOMPARE(editor.stripHeight(), 220);
        QCOMPARE(editor.collectionView()->itemSize(), QSize(200, 200));
        // The strip, the paperclip and every other control of the editor have names for screen readers.
        QCOMPARE(TestSupport::unnamedControls(&editor), QStringList());

        // Another picture while the strip is open leaves it as it is.
        QVERIFY(windowed.add({ writeFile(m_files, "four.bmp", encoded(filled(8, 8, Qt::red), "bmp")) }));
        QCOMPARE(editor.stripHeight(), 220);

        QVERIFY(editor.saveRepresentedNote());
        const QString identifier = *editor.representedNoteIdentifier();
        const QStringList stored = *m_world->store.entries().attachments(identifier);
        QCOMPARE(stored.size(), 4);
        for (const QString &attachment : stored) {
            const QImage thumbnail
                = QImage::fromData(*m_world->store.entries().attachmentThumbnailData(attachment), "jpeg");
            QVERIFY(!thumbnail.isNull());
            QVERIFY(qMax(thumbnail.width(), thumbnail.height()) <= 512);
        }

        // Deleting the selected items: the rest keep their places; a save removes the Deleted ones.
        SlideCollectionView &strip = *editor.collectionView();
        strip.clearSelection();
        QVERIFY(!strip.validateMenuItem(strip.deleteItem()));
        strip.selectionModel()->select(strip.model()->index(1, 0), QItemSelectionModel::Select);
        strip.selectionModel()->select(strip.model()->index(3, 0), QItemSelectionModel::Select);
        QVERIFY(strip.validateMenuItem(strip.deleteItem()));
        QTest::keyClick(&strip, Qt::Key_Delete);
        QCOMPARE(editor.slides().size(), 2);
        QCOMPARE(editor.currentPaperclips().count(), 4);
        QCOMPARE(editor.currentPaperclips().paperclip(1)->status, PaperclipStatus::Deleted);
        QVERIFY(editor.saveRepresentedNote());
        QCOMPARE(filenames(editor), QStringList({ "one.png", "<b>three<i>.gif" }));
        QCOMPARE(m_world->store.entries().attachments(identifier)->size(), 2);

        // A reload shows the stored thumbnails; deleting the last item closes the strip.
        editor.specifyRepresentedNoteIdentifier(identifier);
        QCOMPARE(editor.slides().size(), 2);
        strip.selectAll();
        editor.deleteAttachmentsAction();
        QCOMPARE(editor.stripHeight(), 0);
        QCOMPARE(strip.itemSize(), QSize(0, 0));

        // With nothing selected the command still counts as an edit.
        QVERIFY(editor.saveRepresentedNote());
        editor.deleteAttachmentsAction();
        QVERIFY(editor.dirty());
        QVERIFY(editor.isAutosavePending());
    }

    // The thumbnails are decoded off the window's thread: an entry's strip shows at once, its items
    // named for screen readers, and each picture is drawn once it is decoded. Entries switched
    // quickly show only their own pictures; a picture decoded once shows at once when its entry
    // comes back.
    void thumbnailsComeAfterTheStrip()
    {
        QStringList entries;
        {
            Windowed writer(m_world->services());
            for (const auto &[name, colour] :
                { std::pair { "red", Qt::red }, { "blue", Qt::blue }, { "green", Qt::green } }) {
                entries << m_world->addEntry(HardcodedFolderIdentifiers::unfiled(), name);
                writer.editor->specifyRepresentedNoteIdentifier(entries.last());
                if (colour == Qt::blue) {
                    // A thumbnail slow to decode, so that it comes after the next entry's.
                    const QByteArray slow = encoded(filled(4000, 3000, colour), "png");
                    writer.editor->currentPaperclips().add(
                        Paperclip { IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment()), "blue.png",
                            "public.png", slow, slow, PaperclipStatus::New });
                    writer.editor->setDirty(true);
                } else {
                    QVERIFY(writer.add(
                        { writeFile(m_files, QString(name) + ".png", encoded(filled(300, 200, colour), "png")) }));
                }
                QVERIFY(writer.editor->saveRepresentedNote());
            }
        }
        const auto centre = [](const QImage &image) { return image.pixelColor(image.width() / 2, image.height() / 2); };
        const auto near = [](const QColor &a, const QColor &b) {
            return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 && qAbs(a.blue() - b.blue()) < 40;
        };
        Windowed windowed(m_world->services());
        NoteViewController &editor = *windowed.editor;
        SlideCollectionView &strip = *editor.collectionView();
        const auto shownImage = [&] { return strip.model()->index(0, 0).data(Qt::DecorationRole).value<QImage>(); };

        editor.specifyRepresentedNoteIdentifier(entries[0]);
        QCOMPARE(editor.slides().size(), 1);
        QVERIFY(editor.slides()[0].thumbnailImage.isNull());
        QCOMPARE(editor.stripHeight(), 220);
        QCOMPARE(strip.model()->index(0, 0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("red.png"));
        QVERIFY(waitForAttachments(editor));
        QVERIFY(!editor.slides()[0].thumbnailImage.isNull());
        QVERIFY(near(centre(shownImage()), Qt::red));
        // Decoded at the size it is drawn, inside the frame, so that no paint scales it.
        const int inside = NoteViewController::StripConstants::itemSize - 2 * SlideView::borderWidth;
        QCOMPARE(editor.slides()[0].thumbnailImage.size(), QSize(300, 200).scaled(inside, inside, Qt::KeepAspectRatio));

        // Blue's thumbnail is still being decoded when green's shows.
        editor.specifyRepresentedNoteIdentifier(entries[1]);
        editor.specifyRepresentedNoteIdentifier(entries[2]);
        QVERIFY(waitForAttachments(editor));
        QVERIFY(!editor.slides()[0].thumbnailImage.isNull());
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(strip.numberOfItems(), 1);
        QVERIFY(near(centre(editor.slides()[0].thumbnailImage), Qt::green));
        QVERIFY(near(centre(shownImage()), Qt::green));

        editor.specifyRepresentedNoteIdentifier(entries[0]);
        QVERIFY(near(centre(editor.slides()[0].thumbnailImage), Qt::red));
        QVERIFY(near(centre(shownImage()), Qt::red));
    }

    // An entry with pictures shows without a file of theirs read on the window's thread: the strip's
    // frames show at once, empty, and are filled once a worker has read and opened the thumbnails.
    void aLoadReadsNoPictureFileOnTheWindowsThread()
    {
        // Thumbnails far larger than the strip's own, so that reading them would show.
        const QByteArray padding(4 * 1024 * 1024, 'p');
        QString identifier;
        {
            Windowed writer(m_world->services());
            identifier = m_world->addEntry(HardcodedFolderIdentifiers::unfiled(), "Three large thumbnails.");
            writer.editor->specifyRepresentedNoteIdentifier(identifier);
            for (const QColor &colour : { QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue) }) {
                const QByteArray png = encoded(filled(60, 40, colour), "png");
                writer.editor->currentPaperclips().add(
                    Paperclip { IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment()), "large.png",
                        "public.png", png, png + padding, PaperclipStatus::New });
            }
            writer.editor->setDirty(true);
            QVERIFY(writer.editor->saveRepresentedNote());
        }
        Windowed windowed(m_world->services());
        NoteViewController &editor = *windowed.editor;
        editor.specifyRepresentedNoteIdentifier(m_world->addEntry(HardcodedFolderIdentifiers::unfiled(), "Plain."));

        const qint64 before = BytesRead::byThread();
        QVERIFY(before >= 0);
        editor.specifyRepresentedNoteIdentifier(identifier);
        const qint64 read = BytesRead::byThread() - before;
        QVERIFY2(read < padding.size() / 4, qPrintable(QString::number(read)));
        QCOMPARE(editor.slides().size(), 3);
        QCOMPARE(editor.stripHeight(), 220);
        for (const Slide &slide : editor.slides())
            QVERIFY(slide.thumbnailImage.isNull());

        QVERIFY(waitForAttachments(editor));
        QCOMPARE(editor.slides().size(), 3);
        for (const Slide &slide : editor.slides())
            QVERIFY(!slide.thumbnailImage.isNull());
        for (const Paperclip &paperclip : editor.currentPaperclips())
            QVERIFY(paperclip.thumbnailData && paperclip.thumbnailData->endsWith(padding));
    }

    // The check of a picture's files starts once the entry has stayed shown a moment, reads a file
    // found whole only once while it is unchanged, and is given up within a file when another entry is
    // shown. Counted in bytes read by the process.
    void picturesAreCheckedOnceAndNotPastAnotherSelection()
    {
        const qint64 size = 64 * 1024 * 1024;
        const QString large = addEntryWithPicture(size);
        QVERIFY(!large.isEmpty());
        const QString file
            = *m_world->store.attachmentDirectoryPath() + '/' + m_world->store.entries().attachments(large)->value(0);
        const QString other = m_world->addEntry(HardcodedFolderIdentifiers::unfiled(), "Plain.");
        Windowed windowed(m_world->services());
        NoteViewController &editor = *windowed.editor;
        const auto show = [&](const QString &identifier) {
            editor.specifyRepresentedNoteIdentifier(identifier);
            return waitForAttachments(editor);
        };

        qint64 before = BytesRead::byProcess();
        QVERIFY(show(large));
        QVERIFY(!editor.attachmentNotice()->isVisibleTo(&editor));
        QVERIFY(BytesRead::byProcess() - before >= size);

        before = BytesRead::byProcess();
        for (int selection = 0; selection < 10; ++selection)
            QVERIFY(show(selection % 2 ? large : other));
        qint64 read = BytesRead::byProcess() - before;
        QVERIFY2(read < size / 8, qPrintable(QString::number(read)));

        // Changed since, it is read again: not when the entry is passed over before the check is due;
        // once it runs, another entry shown ends that read within the file.
        {
            QFile changed(file);
            QVERIFY(changed.open(QIODevice::ReadWrite));
            QVERIFY(
                changed.setFileTime(QFileInfo(changed).lastModified().addSecs(1), QFileDevice::FileModificationTime));
        }
        before = BytesRead::byProcess();
        editor.specifyRepresentedNoteIdentifier(large);
        QVERIFY(turnEventLoopUntil([&] { return !editor.isFillingAttachmentStrip(); }));
        Clock::shared().advance(NoteViewController::StripConstants::checkDelay - 1);
        // A check started by now would run to its end here.
        QThreadPool::globalInstance()->waitForDone();
        QVERIFY(show(other));
        read = BytesRead::byProcess() - before;
        QVERIFY2(read < size / 8, qPrintable(QString::number(read)));
        before = BytesRead::byProcess();
        editor.specifyRepresentedNoteIdentifier(large);
        // The check reads on a worker, which tells nothing before its end: the bytes are looked at.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         if (!editor.isFillingAttachmentStrip())
                             Clock::shared().advance(NoteViewController::StripConstants::checkDelay);
                         return BytesRead::byProcess() - before >= 4 * 1024 * 1024;
                     },
                     WorkerPatience),
            "the check did not start reading");
        QVERIFY(show(other));
        QThreadPool::globalInstance()->waitForDone();
        read = BytesRead::byProcess() - before;
        QVERIFY2(read < size / 2, qPrintable(QString::number(read)));

        // A check given up found nothing: the next showing reads the file to its end.
        before = BytesRead::byProcess();
        QVERIFY(show(large));
        QVERIFY(BytesRead::byProcess() - before >= size);
        QVERIFY(!editor.attachmentNotice()->isVisibleTo(&editor));
    }

    // Two editors showing one entry check its large picture once: the second waits for the first's
    // check and takes its finding. Counted in bytes read by the process.
    void twoEditorsCheckAPictureOnce()
    {
        const qint64 size = 64 * 1024 * 1024;
        const QString large = addEntryWithPicture(size);
        QVERIFY(!large.isEmpty());
        Windowed first(m_world->services());
        Windowed second(m_world->services());
        for (NoteViewController *editor : { first.editor, second.editor }) {
            editor->specifyRepresentedNoteIdentifier(large);
            QVERIFY(turnEventLoopUntil([editor] { return !editor->isFillingAttachmentStrip(); }));
            QVERIFY(editor->isCheckingAttachments());
        }
        const qint64 before = BytesRead::byProcess();
        // Both checks are due at once and start side by side.
        Clock::shared().advance(NoteViewController::StripConstants::checkDelay);
        QVERIFY(waitForAttachments(*first.editor));
        QVERIFY(waitForAttachments(*second.editor));
        const qint64 read = BytesRead::byProcess() - before;
        QVERIFY2(read >= size && read < size + size / 2, qPrintable(QString::number(read)));
        QVERIFY(!first.editor->attachmentNotice()->isVisibleTo(first.editor));
        QVERIFY(!second.editor->attachmentNotice()->isVisibleTo(second.editor));
    }

    // An entry with unsaved edits whose stored entry is deleted elsewhere becomes a new entry with
    // its pictures read into it: the check of the stored files, which are gone, is given up rather
    // than reported.
    void anEntryThatBecomesNewIsNotChecked()
    {
        const QString identifier = m_world->addEntry(HardcodedFolderIdentifiers::trash(), "Deleted while edited.", 2);
        Windowed windowed(m_world->services());
        NoteViewController &editor = *windowed.editor;
        editor.specifyRepresentedNoteIdentifier(identifier);
        QVERIFY(turnEventLoopUntil([&] { return !editor.isFillingAttachmentStrip(); }));
        QVERIFY(editor.isCheckingAttachments());
        QTextCursor(editor.contentTextView()->document()).insertText(QStringLiteral("Edited. "));
        QVERIFY(editor.dirty());

        SaveRequest empty;
        empty.emptyTrash();
        QVERIFY(m_world->store.executeSaveRequest(empty));
        m_world->store.realmManager()->waitForSideFileRemovals();
        QVERIFY(!editor.representedNoteIdentifier());
        QCOMPARE(editor.currentPaperclips().count(), 2);
        QVERIFY(!editor.isCheckingAttachments());
        Clock::shared().advance(NoteViewController::StripConstants::checkDelay);
        QVERIFY(waitForAttachments(editor));
        QVERIFY2(!editor.attachmentNotice()->isVisibleTo(&editor), qPrintable(editor.attachmentNotice()->text()));

        const std::optional<Note> saved = editor.saveRepresentedNote();
        QVERIFY(saved);
        QCOMPARE(m_world->store.entries().attachments(saved->identifier)->size(), 2);
    }

    // Pictures kept for such an entry stay as their files are, under second names: none is read whole
    // on the window's thread, and the new entry stores them unchanged.
    void anEntryThatBecomesNewReadsNoPictureWhole()
    {
        const qint64 size = 32 * 1024 * 1024;
        const QString large = addEntryWithPicture(size);
        QVERIFY(!large.isEmpty());
        const QByteArray picture
            = *m_world->store.entries().attachmentData(m_world->store.entries().attachments(large)->value(0));
        SaveRequest toTrash;
        toTrash.moveNotes({ large }, HardcodedFolderIdentifiers::trash());
        QVERIFY(m_world->store.executeSaveRequest(toTrash));
        Windowed windowed(m_world->services());
        NoteViewController &editor = *windowed.editor;
        editor.specifyRepresentedNoteIdentifier(large);
        QVERIFY(turnEventLoopUntil([&] { return !editor.isFillingAttachmentStrip(); }));
        QTextCursor(editor.contentTextView()->document()).insertText(QStringLiteral("Edited. "));

        const qint64 before = BytesRead::byThread();
        SaveRequest empty;
        empty.emptyTrash();
        QVERIFY(m_world->store.executeSaveRequest(empty));
        m_world->store.realmManager()->waitForSideFileRemovals();
        const qint64 read = BytesRead::byThread() - before;
        QVERIFY(!editor.representedNoteIdentifier());
        QCOMPARE(editor.currentPaperclips().count(), 1);
        QVERIFY2(read < size / 4, qPrintable(QString::number(read)));

        const std::optional<Note> saved = editor.saveRepresentedNote();
        QVERIFY(saved);
        const QStringList stored = *m_world->store.entries().attachments(saved->identifier);
        QCOMPARE(stored.size(), 1);
        QVERIFY(m_world->store.entries().attachmentData(stored.first()) == picture);
        const QDir attachments(*m_world->store.attachmentDirectoryPath());
        QCOMPARE(attachments.entryList({ "*" + SideFileJournal::temporaryMarker() + "*" }, QDir::Files), QStringList());
    }

    // No descriptor stays open for each attachment of the shown entry (an entry of thousands of
    // pictures would run out of them); the pictures' files are still held: deleted elsewhere, they are
    // kept under a temporary name until the editor shows another entry.
    void pictureFilesAreHeldWithoutDescriptors()
    {
        const auto openDescriptors = [] { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files).size(); };
        const QString plain = m_world->addEntry(HardcodedFolderIdentifiers::unfiled(), "Plain.");
        const QString many = m_world->addEntry(HardcodedFolderIdentifiers::trash(), "Many pictures.", 64);
        const QStringList attachments = *m_world->store.entries().attachments(many);
        QCOMPARE(attachments.size(), 64);
        Windowed windowed(m_world->services());
        NoteViewController &editor = *windowed.editor;
        editor.specifyRepresentedNoteIdentifier(plain);
        QVERIFY(waitForAttachments(editor));
        const qsizetype before = openDescriptors();
        editor.specifyRepresentedNoteIdentifier(many);
        QVERIFY(waitForAttachments(editor));
        QCOMPARE(editor.slides().size(), 64);
        const qsizetype opened = openDescriptors() - before;
        QVERIFY2(opened < 8, qPrintable(QString::number(opened)));

        const QDir directory(*m_world->store.attachmentDirectoryPath());
        const auto temporaries
            = [&] { return directory.entryList({ "*" + SideFileJournal::temporaryMarker() + "*" }, QDir::Files); };
        const QByteArray data = *editor.paperclipData(attachments.first());
        SaveRequest empty;
        empty.emptyTrash();
        QVERIFY(m_world->store.executeSaveRequest(empty));
        m_world->store.realmManager()->waitForSideFileRemovals();
        QVERIFY(!QFile::exists(directory.filePath(attachments.first())));
        QCOMPARE(editor.paperclipData(attachments.first()), data);
        QCOMPARE(temporaries().size(), 2 * 64);
        editor.specifyRepresentedNoteIdentifier(plain);
        QCOMPARE(temporaries(), QStringList());

        // A picture deleted in the editor and saved leaves no temporary behind: the save lets it go.
        const QString two = m_world->addEntry(HardcodedFolderIdentifiers::unfiled(), "Two pictures.", 2);
        editor.specifyRepresentedNoteIdentifier(two);
        QVERIFY(waitForAttachments(editor));
        editor.collectionView()->selectionModel()->select(
            editor.collectionView()->model()->index(0, 0), QItemSelectionModel::Select);
        editor.deleteAttachmentsAction();
        QVERIFY(editor.saveRepresentedNote());
        QCOMPARE(m_world->store.entries().attachments(two)->size(), 1);
        QCOMPARE(temporaries(), QStringList());
        QVERIFY(editor.paperclipData(m_world->store.entries().attachments(two)->value(0)));
    }

    void aLargeSaveLeavesTheWindowLive_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::newRow("stored") << "stored";
        QTest::newRow("refused by the library") << "refused";
        QTest::newRow("a file cannot be written") << "write fails";
    }
    // A save of a large new picture seals and writes its files on a worker: the window's event loop
    // turns meanwhile (a timer there lets the write go on), a save asked for meanwhile waits, and the
    // save is still whole or nothing, leaving no temporary behind.
    void aLargeSaveLeavesTheWindowLive()
    {
        QFETCH(QString, outcome);
        // The program's host, whose sheet stands on the window while the save runs.
        AppDelegate application(&m_world->store);
        NoteViewController::Services services = m_world->services();
        services.host = &application;
        Windowed windowed(services);
        NoteViewController &editor = *windowed.editor;
        const QString identifier = m_world->addEntry(HardcodedFolderIdentifiers::unfiled(), "Large.");
        editor.specifyRepresentedNoteIdentifier(identifier);
        const QByteArray large(NoteViewController::StripConstants::longSaveBytes + 1, 'L');
        const QString attachment = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment());
        editor.currentPaperclips().add(Paperclip { attachment, "large.png", "public.png", large,
            encoded(filled(8, 8, Qt::red), "png"), PaperclipStatus::New });
        editor.setDirty(true);

        const auto plainWriter = [](const QString &path, const QByteArray &bytes) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(bytes) == bytes.size();
        };
        std::atomic_bool writing = false;
        QSemaphore turned;
        const auto restoreWriter = qScopeGuard([&] { m_world->store.realmManager()->setSideFileWriter({}); });
        m_world->store.realmManager()->setSideFileWriter([&](const QString &path, const QByteArray &bytes) {
            if (bytes.size() > large.size()) {
                // Released by a turn of the window's event loop: a save that stops it never ends.
                writing = true;
                turned.acquire();
                writing = false;
                if (outcome == "write fails")
                    return false;
            }
            return plainWriter(path, bytes);
        });
        int turnsWhileWriting = 0;
        std::optional<bool> nestedSave;
        QTimer tick;
        tick.setInterval(5);
        connect(&tick, &QTimer::timeout, &tick, [&] {
            if (!writing || turnsWhileWriting++ > 0)
                return;
            nestedSave = editor.saveRepresentedNote().has_value() || editor.saveRepresentedNoteBeforeClosing();
            turned.release();
        });
        tick.start();
        m_world->store.refuseSaves = outcome == "refused";
        const std::optional<Note> saved = editor.saveRepresentedNote();
        m_world->store.refuseSaves = false;
        tick.stop();

        QVERIFY(turnsWhileWriting > 0);
        QCOMPARE(nestedSave, false);
        QCOMPARE(saved.has_value(), outcome == "stored");
        QCOMPARE(editor.dirty(), outcome != "stored");
        const QStringList stored = *m_world->store.entries().attachments(identifier);
        if (outcome == "stored") {
            QCOMPARE(stored, QStringList { attachment });
            QVERIFY(m_world->store.entries().attachmentData(attachment) == large);
            QCOMPARE(editor.currentPaperclips().paperclip(0)->status, PaperclipStatus::Existing);
        } else {
            QVERIFY(stored.isEmpty());
            QCOMPARE(editor.currentPaperclips().paperclip(0)->status, PaperclipStatus::New);
        }
        const QDir attachments(*m_world->store.attachmentDirectoryPath());
        QCOMPARE(attachments.entryList({ "*" + SideFileJournal::temporaryMarker() + "*" }, QDir::Files), QStringList());
    }

    // A large picture is sealed into the library from its file a piece at a time as it is attached,
    // and its save stores that sealed file under a second name: neither makes a buffer of the
    // picture's size, nor holds the window's thread long. A save that fails leaves it for the next.
    void aLargePictureIsAttachedAndSavedInBoundedMemory()
    {
        // AddressSanitizer's own memory (its shadow, the freed blocks it keeps) hides the bound: there
        // everything but the bound is checked.
        const bool boundsMemory = !TestSupport::addressSanitizer;
        if (!boundsMemory)
            qInfo("The memory is not bounded here: AddressSanitizer's own memory hides the bound.");
        const qint64 size = 96 * 1024 * 1024;
        // A picture followed by bytes that viewers pass over, as a camera's motion photo carries its film.
        QByteArray bytes = encoded(filled(900, 600, Qt::green), "png");
        const qsizetype picture = bytes.size();
        bytes.resize(size);
        for (qsizetype i = picture; i < size; ++i)
            bytes[i] = char(i * 7 + i / 4096);
        const QString path = writeFile(m_files, "motion.png", bytes);
        QVERIFY(!path.isEmpty());
        const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
        bytes = QByteArray();

        Windowed windowed(m_world->services());
        NoteViewController &editor = *windowed.editor;
        const QString identifier = m_world->addEntry(HardcodedFolderIdentifiers::unfiled(), "Motion.");
        editor.specifyRepresentedNoteIdentifier(identifier);
        bool added = false;
        TimerTurns::Turned turned;
        const qint64 attachMemory
            = PeakMemory::growth([&] { turned = TimerTurns::during([&] { added = windowed.add({ path }); }); });
        QVERIFY(added);
        QCOMPARE(filenames(editor), QStringList { "motion.png" });
        QVERIFY(!editor.currentPaperclips().paperclip(0)->data);
        if (boundsMemory)
            QVERIFY2(attachMemory >= 0 && attachMemory < size / 3, qPrintable(QString::number(attachMemory)));
        QVERIFY2(turned.longestStepNs < TimerTurns::windowStepLimitNs,
            qPrintable(QStringLiteral("a step of %1 ms").arg(turned.longestStepNs / 1e6)));

        m_world->store.refuseSaves = true;
        QVERIFY(!editor.saveRepresentedNote());
        m_world->store.refuseSaves = false;
        bool saved = false;
        const qint64 saveMemory = PeakMemory::growth([&] { saved = editor.saveRepresentedNote().has_value(); });
        QVERIFY(saved);
        if (boundsMemory)
            QVERIFY2(saveMemory >= 0 && saveMemory < size / 3, qPrintable(QString::number(saveMemory)));
        const QStringList stored = *m_world->store.entries().attachments(identifier);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(QCryptographicHash::hash(
                     *m_world->store.entries().attachmentData(stored.first()), QCryptographicHash::Sha256),
            digest);
        QVERIFY(!QImage::fromData(*m_world->store.entries().attachmentThumbnailData(stored.first()), "jpeg").isNull());
        const QDir attachments(*m_world->store.attachmentDirectoryPath());
        QCOMPARE(attachments.entryList({ "*" + SideFileJournal::temporaryMarker() + "*" }, QDir::Files), QStringList());
    }

    void attachingToldAsWhatItIs_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("told");
        QTest::newRow("a file gone") << "gone"
                                     << "These files could not be read:\n\ngone.png (No such file or directory)";
        QTest::newRow("a disk that fills") << "full"
                                           << "These files could not be written into the library:\n\nfull.png (File "
                                              "too large)";
    }
    // A file that cannot be read and one the library's disk has no room for are each told as what
    // they are, with the system's words; nothing of them is attached or left behind.
    void attachingToldAsWhatItIs()
    {
        QFETCH(QString, failure);
        QFETCH(QString, told);
        QByteArray bytes = encoded(filled(60, 40, Qt::red), "png");
        bytes.append(QByteArray(4 * 1024 * 1024, 'f'));
        const QString path = writeFile(m_files, failure + ".png", bytes);
        QVERIFY(!path.isEmpty());
        if (failure == "gone")
            QVERIFY(QFile::remove(path));
        Windowed windowed(m_world->services());
        NoteViewController &editor = *windowed.editor;
        editor.specifyRepresentedNoteIdentifier(m_world->addEntry(HardcodedFolderIdentifiers::unfiled(), "Failing."));
        Alert::Script script;
        script.answer(Alert::FirstButton);
        // A file may grow no larger than a megabyte: a real write fails part-way, as on a full disk.
        rlimit limit {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &limit), 0);
        const rlimit before = limit;
        const auto restore = qScopeGuard([&] {
            ::setrlimit(RLIMIT_FSIZE, &before);
            std::signal(SIGXFSZ, SIG_DFL);
        });
        if (failure == "full") {
            std::signal(SIGXFSZ, SIG_IGN);
            limit.rlim_cur = 1024 * 1024;
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        }
        QVERIFY(windowed.add({ path }));
        QTRY_COMPARE(script.pendingAnswers(), 0);
        QCOMPARE(script.records().first().messageText, QStringLiteral("Some files could not be attached."));
        QCOMPARE(script.records().first().informativeText, told);
        QCOMPARE(editor.currentPaperclips().count(), 0);
        QVERIFY(!editor.dirty());
        const QDir attachments(*m_world->store.attachmentDirectoryPath());
        QCOMPARE(attachments.entryList({ "*" + SideFileJournal::temporaryMarker() + "*" }, QDir::Files), QStringList());
    }

    void aFileThatChangesWhileAttachedIsToldSo_data()
    {
        QTest::addColumn<bool>("onceSealed");
        QTest::newRow("cut as it is sealed") << false;
        QTest::newRow("cut while its thumbnail is decoded") << true;
    }
    // A file cut short while it is attached, as its bytes are sealed or while its thumbnail is still
    // decoded, is told as changed while it was read: neither in the system's words, which have none
    // for it, nor as no picture. Nothing of it is attached or left behind.
    void aFileThatChangesWhileAttachedIsToldSo()
    {
        QFETCH(bool, onceSealed);
        const QString path = writeFile(m_files, "cut.png", slowPng(4000, 3000));
        QVERIFY(!path.isEmpty());
        Windowed windowed(m_world->services());
        NoteViewController &editor = *windowed.editor;
        editor.specifyRepresentedNoteIdentifier(m_world->addEntry(HardcodedFolderIdentifiers::unfiled(), "Cut."));
        // The first file written is the picture's seal; the picture keeps its header.
        std::atomic_int writes = 0;
        const auto restore = qScopeGuard([this] { m_world->store.realmManager()->setSideFileStreamWriter({}); });
        m_world->store.realmManager()->setSideFileStreamWriter(
            [&](const QString &target, const SideFileJournal::FileFiller &fill) {
                const bool picture = writes++ == 0;
                if (picture && !onceSealed)
                    QFile::resize(path, 100);
                const SideFileJournal::FileWrite written = plainWrite(target, fill);
                if (picture && onceSealed)
                    QFile::resize(path, 100);
                return written;
            });
        Alert::Script script;
        script.answer(Alert::FirstButton);
        QVERIFY(windowed.add({ path }));
        QTRY_COMPARE(script.pendingAnswers(), 0);
        QCOMPARE(script.records().first().informativeText,
            QStringLiteral("These files could not be read:\n\ncut.png (it changed while it was read)"));
        QCOMPARE(editor.currentPaperclips().count(), 0);
        QVERIFY(QThreadPool::globalInstance()->waitForDone(WorkerPatience));
        const QDir attachments(*m_world->store.attachmentDirectoryPath());
        QCOMPARE(attachments.entryList({ "*" + SideFileJournal::temporaryMarker() + "*" }, QDir::Files), QStringList());
    }

    // The attach sheet's bar moves with the bytes sealed, through a single large file too.
    void theBarMovesWithTheBytes()
    {
        QByteArray bytes = encoded(filled(60, 40, Qt::red), "png");
        bytes.append(QByteArray(20 * 1024 * 1024, 'b'));
        const QString path = writeFile(m_files, "long film.png", bytes);
        QVERIFY(!path.isEmpty());
        Windowed windowed(m_world->services());
        NoteViewController &editor = *windowed.editor;
        editor.specifyRepresentedNoteIdentifier(m_world->addEntry(HardcodedFolderIdentifiers::unfiled(), "Film."));
        QSignalSpy read(&editor, &NoteViewController::attachmentsRead);
        editor.addAttachmentFiles({ path });
        auto *sheet = windowed.window.findChild<QProgressDialog *>();
        QVERIFY(sheet);
        auto *bar = sheet->findChild<QProgressBar *>();
        QVERIFY(bar);
        QList<int> values;
        connect(bar, &QProgressBar::valueChanged, bar, [&values](int value) { values << value; });
        QVERIFY(waitForSignal(read));
        QCOMPARE(filenames(editor), QStringList { "long film.png" });
        // Past its start and short of its end while the one file was read, then full.
        QStringList shown;
        for (const int value : std::as_const(values))
            shown << QString::number(value);
        QVERIFY2(std::count_if(values.cbegin(), values.cend(),
                     [&](int value) { return value > bar->minimum() && value < bar->maximum(); })
                >= 3,
            qPrintable(
                QStringLiteral("the bar showed %1 of %2").arg(shown.join(QStringLiteral(", "))).arg(bar->maximum())));
        QCOMPARE(values.last(), bar->maximum());
    }

    // A quit while pictures are attached stops within the file under way: the files after it are not
    // read, the program waits for no more, and nothing is left behind or attached.
    void aQuitStopsAttachingWithinTheFileUnderWay()
    {
        QStringList paths;
        for (int i = 0; i < 3; ++i) {
            QByteArray bytes = encoded(filled(60, 40, Qt::blue), "png");
            bytes.append(QByteArray(9 * 1024 * 1024, char('a' + i)));
            paths << writeFile(m_files, QStringLiteral("quit %1.png").arg(i), bytes);
            QVERIFY(!paths.last().isEmpty());
        }
        Windowed windowed(m_world->services());
        NoteViewController &editor = *windowed.editor;
        editor.specifyRepresentedNoteIdentifier(m_world->addEntry(HardcodedFolderIdentifiers::unfiled(), "Quit."));
        std::atomic_int writes = 0;
        QSemaphore writing, quitted;
        const auto restore = qScopeGuard([this] { m_world->store.realmManager()->setSideFileStreamWriter({}); });
        m_world->store.realmManager()->setSideFileStreamWriter(
            [&](const QString &target, const SideFileJournal::FileFiller &fill) {
                if (writes++ == 0) {
                    writing.release();
                    quitted.acquire();
                }
                return plainWrite(target, fill);
            });
        QSignalSpy read(&editor, &NoteViewController::attachmentsRead);
        editor.addAttachmentFiles(paths);
        QVERIFY(writing.tryAcquire(1, WorkerPatience));
        // The program's quit: its event loop ends, and the application says that it is about to quit.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        quitted.release();
        QVERIFY(QThreadPool::globalInstance()->waitForDone(WorkerPatience));
        QCOMPARE(writes.load(), 1);
        QVERIFY(waitForSignal(read));
        QCOMPARE(editor.currentPaperclips().count(), 0);
        const QDir attachments(*m_world->store.attachmentDirectoryPath());
        QCOMPARE(attachments.entryList({ "*" + SideFileJournal::temporaryMarker() + "*" }, QDir::Files), QStringList());
    }

    void cancelWaitsForNoThumbnail_data()
    {
        QTest::addColumn<bool>("onceSealed");
        QTest::newRow("as the picture is sealed") << false;
        QTest::newRow("once it is sealed, its thumbnail awaited") << true;
    }
    // Cancel, pressed as a picture begins to be sealed or once it is, waits for no thumbnail: its
    // decode under way stops at its next read, so the whole attach costs a small part of that decode's
    // processor time.
    void cancelWaitsForNoThumbnail()
    {
        QFETCH(bool, onceSealed);
        const QByteArray png = slowPng(6000, 4000);
        const QString path = writeFile(m_files, "cancelled.png", png);
        QVERIFY(!path.isEmpty());
        const qint64 decodeStart = processCpuNs();
        QVERIFY(AttachmentReader::makeAttachmentThumbnail(png));
        const qint64 decode = processCpuNs() - decodeStart;

        Windowed windowed(m_world->services());
        NoteViewController &editor = *windowed.editor;
        editor.specifyRepresentedNoteIdentifier(m_world->addEntry(HardcodedFolderIdentifiers::unfiled(), "Cancel."));
        QPointer<QProgressDialog> sheet;
        const auto restore = qScopeGuard([this] { m_world->store.realmManager()->setSideFileStreamWriter({}); });
        const auto cancel = [&sheet] {
            QMetaObject::invokeMethod(
                qApp,
                [&sheet] {
                    // As the user presses it.
                    if (auto *button = sheet ? sheet->findChild<QPushButton *>() : nullptr)
                        button->click();
                },
                Qt::BlockingQueuedConnection);
        };
        m_world->store.realmManager()->setSideFileStreamWriter(
            [&](const QString &target, const SideFileJournal::FileFiller &fill) {
                if (!onceSealed)
                    cancel();
                const SideFileJournal::FileWrite written = plainWrite(target, fill);
                if (onceSealed)
                    cancel();
                return written;
            });
        Alert::Script script; // no alert may show
        const qint64 start = processCpuNs();
        QSignalSpy read(&editor, &NoteViewController::attachmentsRead);
        editor.addAttachmentFiles({ path });
        sheet = windowed.window.findChild<QProgressDialog *>();
        QVERIFY(sheet);
        QVERIFY(waitForSignal(read));
        QVERIFY(QThreadPool::globalInstance()->waitForDone(WorkerPatience));
        const qint64 spent = processCpuNs() - start;
        QCOMPARE(editor.currentPaperclips().count(), 0);
        QVERIFY2(spent < decode / 2,
            qPrintable(QStringLiteral("%1 ms of processor time, the thumbnail's decode alone %2 ms")
                           .arg(spent / 1e6)
                           .arg(decode / 1e6)));
    }

    // Editors whose check of a picture waits for another one's hold no thread meanwhile: the pool's
    // threads stay free for thumbnails and every other worker. They take its finding once it is over.
    void aCheckThatWaitsHoldsNoThread()
    {
        const QString large = addEntryWithPicture(1024);
        QVERIFY(!large.isEmpty());
        const QString file
            = *m_world->store.attachmentDirectoryPath() + '/' + m_world->store.entries().attachments(large)->value(0);
        QFile held(file);
        QVERIFY(held.open(QIODevice::ReadOnly));
        const std::optional<WholeFileMemory::Identity> identity = WholeFileMemory::identityOf(held);
        QVERIFY(identity);
        // A check of the picture under way elsewhere, which the test ends.
        auto underWay = std::make_unique<WholeFileMemory::Check>(file, *identity, [] { });
        QCOMPARE(underWay->finding(), WholeFileMemory::Check::Finding::ToCheck);
        constexpr int Editors = 3;
        std::vector<std::unique_ptr<Windowed>> windows;
        for (int i = 0; i < Editors; ++i) {
            windows.push_back(std::make_unique<Windowed>(m_world->services()));
            NoteViewController *editor = windows.back()->editor;
            editor->specifyRepresentedNoteIdentifier(large);
            QVERIFY(turnEventLoopUntil([editor] { return !editor->isFillingAttachmentStrip(); }));
            QVERIFY(editor->isCheckingAttachments());
        }
        Clock::shared().advance(NoteViewController::StripConstants::checkDelay);
        QVERIFY2(WholeFileMemory::Check::awaitWaiting(file, Editors, std::chrono::milliseconds(WorkerPatience)),
            "the checks did not come to the picture");
        QVERIFY2(QThreadPool::globalInstance()->waitForDone(WorkerPatience), "a check that waits holds a thread");
        for (const auto &windowed : windows)
            QVERIFY(windowed->editor->isCheckingAttachments());

        underWay->found(true);
        underWay.reset();
        for (const auto &windowed : windows) {
            QVERIFY(waitForAttachments(*windowed->editor));
            QVERIFY(!windowed->editor->attachmentNotice()->isVisibleTo(windowed->editor));
        }
    }

    // Files read for one entry are not given to the next one shown meanwhile.
    void readingForAnEntryThatIsGone()
    {
        Windowed windowed(m_world->services());
        NoteViewController &editor = *windowed.editor;
        QSignalSpy read(&editor, &NoteViewController::attachmentsRead);
        editor.addAttachmentFiles({ writeFile(m_files, "late.png", encoded(filled(5, 5, Qt::green), "png")) });
        editor.specifyRepresentedNoteIdentifier(m_world->addEntry(HardcodedFolderIdentifiers::unfiled(), "Other."));
        QVERIFY(read.wait(20000));
        QCOMPARE(editor.currentPaperclips().count(), 0);
        QVERIFY(!editor.dirty());
    }

    // The sheet that counts the pictures read belongs to the entry's window: a dialog of it, modal
    // to it, named after what it does, without minimise, maximise or close buttons, at one size.
    void theReadingSheetIsTheWindows()
    {
        Windowed windowed(m_world->services());
        QSignalSpy read(windowed.editor, &NoteViewController::attachmentsRead);
        windowed.editor->addAttachmentFiles({ writeFile(m_files, "sheet.png", encoded(filled(6, 6, Qt::red), "png")) });
        auto *sheet = windowed.window.findChild<QProgressDialog *>();
        QVERIFY(sheet);
        QCOMPARE(sheet->parentWidget(), &windowed.window);
        QCOMPARE(sheet->windowType(), Qt::Dialog);
        QVERIFY(!(sheet->windowFlags() & (Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)));
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->windowTitle(), QStringLiteral("Reading the pictures\u2026"));
        sheet->show();
        QCOMPARE(sheet->minimumSize(), sheet->maximumSize());
        QVERIFY(read.wait(20000));
    }

    // Once the pictures are read, the typing goes on in the entry's text, not in the control that
    // took the focus meanwhile (the viewer's search field).
    void focusReturnsToTheTextAfterAttaching()
    {
        Windowed windowed(m_world->services());
        auto *search = new QLineEdit(&windowed.window);
        windowed.window.layout()->addWidget(search);
        windowed.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&windowed.window));
        search->setFocus();
        QTRY_COMPARE(windowed.window.focusWidget(), search);
        QVERIFY(windowed.add({ writeFile(m_files, "focus.png", encoded(filled(6, 6, Qt::blue), "png")) }));
        QCOMPARE(windowed.editor->currentPaperclips().count(), 1);
        QTRY_COMPARE(windowed.window.focusWidget(), windowed.editor->contentTextView());
    }

    // The paperclip's panel starts in the Pictures folder (or home), fits its columns like every open
    // panel, and attaches what is chosen.
    void thePaperclipPanel()
    {
        Windowed windowed(m_world->services());
        const QString path = writeFile(m_files, "chosen.png", encoded(filled(6, 6, Qt::blue), "png"));
        ModalDialog::Script script;
        script.answer([&](QDialog &dialog) {
            auto *panel = qobject_cast<OpenPanel *>(&dialog);
            [&] {
                QVERIFY(panel);
                QCOMPARE(panel->fileMode(), QFileDialog::ExistingFiles);
                QCOMPARE(QDir(panel->directory()).absolutePath(),
                    QDir(OpenPanel::startingDirectory(QStandardPaths::PicturesLocation)).absolutePath());
                QCOMPARE(panel->message(), QStringLiteral("Select one or more photo files to attach."));
            }();
            if (!panel)
                return 0;
            panel->setDirectory(QFileInfo(path).absolutePath());
            panel->selectFile(path);
            panel->accept();
            return panel->result();
        });
        QSignalSpy read(windowed.editor, &NoteViewController::attachmentsRead);
        windowed.editor->addAttachmentsAction();
        QCOMPARE(script.records().size(), 1);
        QCOMPARE(script.records().first().windowTitle, QStringLiteral("Add Attachments"));
        QVERIFY(waitForSignal(read));
        QCOMPARE(windowed.editor->currentPaperclips().count(), 1);
    }

    // What a paste or drop brings into the body: pictures keep their own bytes; anything else that is
    // a file or a URL is refused as a whole; text is left to the text view.
    void pastedAndDroppedPictures()
    {
        const QByteArray png = encoded(filled(8, 8, Qt::red), "png");
        const QString picture = writeFile(m_files, "dropped.png", png);
        const QString text = writeFile(m_files, "words.png", "not a picture");
        const auto bring = [](const std::function<void(QMimeData &)> &fill) {
            QMimeData source;
            fill(source);
            return ContentTextView::picturesFromMimeData(&source);
        };
        using Kind = ContentTextView::Pictures::Kind;

        ContentTextView::Pictures dropped
            = bring([&](QMimeData &source) { source.setUrls({ QUrl::fromLocalFile(picture) }); });
        QCOMPARE(dropped.kind, Kind::Pictures);
        QCOMPARE(dropped.data, QList<QByteArray>({ png }));
        QCOMPARE(bring([&](QMimeData &source) {
            source.setUrls({ QUrl::fromLocalFile(picture), QUrl::fromLocalFile(text) });
        }).kind,
            Kind::Refused);
        QCOMPARE(bring([](QMimeData &source) { source.setUrls({ QUrl("https://example.org/a.png") }); }).kind,
            Kind::Refused);
        QCOMPARE(bring([](QMimeData &source) { source.setImageData(filled(4, 4, Qt::blue)); }).kind, Kind::Pictures);
        QCOMPARE(bring([](QMimeData &source) { source.setText("words"); }).kind, Kind::None);
    }

    void selectionBorders_data()
    {
        QTest::addColumn<int>("highlight");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QColor>("focused");
        QTest::addColumn<QColor>("unfocused");
        const QColor none;
        const QColor grey(Qt::lightGray);
        QTest::newRow("highlight for selection") << 1 << false << StandardColors::paleTeal() << grey;
        QTest::newRow("drop target") << 3 << false << QColor(Qt::red) << QColor(Qt::red);
        QTest::newRow("selected") << 0 << true << StandardColors::teal() << grey;
        QTest::newRow("being deselected") << 2 << true << none << none;
        QTest::newRow("not selected") << 0 << false << none << none;
    }
    void selectionBorders()
    {
        QFETCH(int, highlight);
        QFETCH(bool, selected);
        QFETCH(QColor, focused);
        QFETCH(QColor, unfocused);
        const auto state = SlideView::HighlightState(highlight);
        QCOMPARE(SlideView::borderColor(state, selected, true).value_or(QColor()), focused);
        QCOMPARE(SlideView::borderColor(state, selected, false).value_or(QColor()), unfocused);
    }
};

QTEST_MAIN(tst_AttachmentStrip)
#include "tst_AttachmentStrip.moc"

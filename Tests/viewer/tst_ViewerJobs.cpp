// SPDX-License-Identifier: MIT
#include "list/ListTypes.h"
#include "list/ListViewController.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/LocalizedStrings.h"
#include "platform/PlaintextTemporaries.h"
#include "platform/Progress.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"
#include "platform/text/RichText.h"
#include "platform/text/RtfdPackage.h"
#include "platform/text/TextDocument.h"
#include "platform/text/TextLimits.h"
#include "platform/widgets/Alert.h"
#include "platform/widgets/ModalDialog.h"
#include "platform/widgets/OpenPanel.h"
#include "shared/EntryText.h"
#include "shell/AppDelegate.h"
#include "store/EntryReads.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/IdentifierPrefixes.h"
#include "store/JournalReads.h"
#include "store/SideFileJournal.h"
#include "support/EditorFixture.h"
#include "support/FormattedText.h"
#include "support/HostileFiles.h"
#include "support/PeakMemory.h"
#include "support/ProgramQuit.h"
#include "support/StoreFolders.h"
#include "support/TestSupport.h"
#include "support/TimerTurns.h"
#include "support/ViewerWindowSupport.h"
#include "viewer/NoteExport.h"
#include "viewer/NoteImport.h"
#include "viewer/NotePrinting.h"
#include "viewer/NotePrintout.h"
#include "viewer/ProgressViewController.h"
#include "viewer/SourceOutlineView.h"
#include "viewer/SourceViewController.h"
#include "viewer/WindowController.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QMenuBar>
#include <QPrinter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextLayout>
#include <QTextListFormat>
#include <QTextTable>
#include <QTimeZone>
#include <QTimer>

#include <cmath>
#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace TestSupport;

namespace {

const QString Unfiled = HardcodedFolderIdentifiers::unfiled();
const QString Trash = HardcodedFolderIdentifiers::trash();
const QString All = HardcodedFolderIdentifiers::all();

// 5 March 2024, noon in Berlin: "3/5/24" in the short US style.
const QDateTime TheDay(QDate(2024, 3, 5), QTime(11, 0), Qt::UTC);

QList<ProgressViewController *> sheetsOf(const QWidget &window)
{
    return window.findChildren<ProgressViewController *>();
}

// The values a window's progress sheet shows, as a timer on the window's thread sees them: values
// between empty and full are seen only while that thread turns during the job.
class SheetProgressSeen : public QObject
{
public:
    explicit SheetProgressSeen(const QWidget &window)
    {
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this, &window] {
            for (const ProgressViewController *sheet : window.findChildren<ProgressViewController *>()) {
                if (sheet->isVisible() && sheet->progressValue() > 0 && sheet->progressValue() < 1)
                    m_between = true;
            }
        });
        m_timer.start();
    }
    bool sawProgressBetween() const { return m_between; }

private:
    QTimer m_timer;
    bool m_between = false;
};

void deliverDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

struct Run
{
    int exitCode = -1;
    QByteArray output;
};

Run run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return {};
    return { process.exitCode(), process.readAllStandardOutput() };
}

// Letter paper with inch margins, printing to the PDF file at path when one is given.
void setUpLetterPdf(QPrinter &printer, const QString &path = QString())
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    if (!path.isEmpty())
        printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageMargins(QMarginsF(72, 72, 72, 72), QPageLayout::Point);
}

int modeOf(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Every name in the folder, hidden ones too.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A photograph of width x height pixels of noise as a JPEG, followed past its end by other bytes up
// to size (a camera's motion photo carries its film so): the picture's kind and size are in its first
// bytes, whatever its length.
QByteArray motionPhoto(int width, int height, qint64 size = 0)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        QRandomGenerator(y).fillRange(
            reinterpret_cast<quint32 *>(image.scanLine(y)), image.bytesPerLine() / int(sizeof(quint32)));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    const qsizetype photo = bytes.size();
    if (size > photo) {
        bytes.resize(size);
        for (qsizetype i = photo; i < size; ++i)
            bytes[i] = char(i * 7 + i / 4096);
    }
    return bytes;
}

// Noise, which compresses little: a picture file of it is large for its size.
QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        QRandomGenerator(y + 1).fillRange(
            reinterpret_cast<quint32 *>(image.scanLine(y)), image.bytesPerLine() / int(sizeof(quint32)));
    }
    return image;
}

QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    return writer.write(image) ? bytes : QByteArray();
}

// A GIF of 1 x 1 pixel whose comment, ahead of its picture, takes it to size bytes: its reader
// scans the file for its pictures and comes back.
QByteArray largeGif(qint64 size)
{
    // "GIF89a", 1 x 1 pixel, a table of two colours.
    QByteArray bytes = QByteArray::fromHex("47494638396101000100800000ffffff000000");
    bytes += QByteArray::fromHex("21fe");
    while (bytes.size() < size) {
        bytes += char(255);
        bytes += QByteArray(255, 'c');
    }
    bytes += char(0);
    // The picture, then the end of the file.
    bytes += QByteArray::fromHex("2c00000000010001000002024401003b");
    return bytes;
}

// The number of pages of a PDF file, as pdfinfo reads it; -1 when it cannot.
int pdfPages(const QString &pdf)
{
    QProcess info;
    info.start("pdfinfo", { pdf });
    if (!info.waitForFinished(30000))
        return -1;
    const QRegularExpressionMatch pages
        = QRegularExpression("Pages:\\s+(\\d+)").match(QString::fromUtf8(info.readAllStandardOutput()));
    return pages.hasMatch() ? pages.captured(1).toInt() : -1;
}

// The images pdfimages lists in a PDF file: "<width>x<height>" each.
QStringList pdfImages(const QString &pdf)
{
    QProcess images;
    images.start("pdfimages", { "-list", pdf });
    if (!images.waitForFinished(30000))
        return { "pdfimages failed" };
    QStringList sizes;
    // Two header lines, then one line per image drawn: page, number, type, width, height.
    const QStringList lines = QString::fromUtf8(images.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    for (const QString &line : lines.mid(2)) {
        const QStringList fields = line.simplified().split(' ');
        if (fields.size() > 4)
            sizes << fields.at(3) + 'x' + fields.at(4);
    }
    return sizes;
}
}

class tst_ViewerJobs : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditorWorld> m_world;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<Application> m_application;

    NoteManager &store() { return m_world->store; }

    // count entries "<text> i" added by one request, assigned to the clock's moment.
    QStringList addEntries(const QString &folder, int count, const QString &text = QStringLiteral("entry"))
    {
        SaveRequest request;
        QStringList identifiers;
        const QDateTime now = Clock::shared().now();
        for (int i = 0; i < count; ++i) {
            TextDocument document;
            document.setPlainText(QStringLiteral("%1 %2").arg(text).arg(i));
            const std::optional<ContentParts> parts = attributedContentParts(document);
            const Note note = Note::initWithNewIdentifier(folder, parts->summary, parts->searchable, now, now, now,
                QStringLiteral("Europe/Berlin"), false, QString(), 0, 0, parts->contentData, Paperclips(),
                TagAssignmentLog());
            request.addNote(note);
            identifiers << note.identifier;
        }
        return store().executeSaveRequest(request) ? identifiers : QStringList();
    }

    std::optional<QString> storedText(const QString &identifier) { return m_world->storedText(identifier); }

    // A new entry of the plain text with the attachments, assigned to TheDay; empty when it was not saved.
    QString addNoteWithText(const QString &folder, const QString &text, const Paperclips &paperclips = Paperclips())
    {
        TextDocument document;
        document.setPlainText(text);
        const std::optional<ContentParts> parts = attributedContentParts(document);
        const Note note = Note::initWithNewIdentifier(folder, parts->summary, parts->searchable, TheDay, TheDay, TheDay,
            "Europe/Berlin", false, QString(), 0, 0, parts->contentData, paperclips, TagAssignmentLog());
        SaveRequest request;
        request.addNote(note);
        return store().executeSaveRequest(request) ? note.identifier : QString();
    }

    // The pages of the entries' printout, printed as the print command prints them, to a PDF file of its
    // own on the printer's paper; -1 when it was not printed.
    int printPages(const QStringList &identifiers, QPrinter &printer)
    {
        QTemporaryDir out;
        const QString chosen = printer.outputFileName();
        printer.setOutputFileName(QDir(out.path()).filePath("pages.pdf"));
        NotePrinting printing(store());
        const NotePrinting::Outcome outcome = printing.run(identifiers, printer);
        if (!chosen.isEmpty())
            printer.setOutputFileName(chosen);
        return outcome == NotePrinting::Outcome::Printed ? printing.pagesPrinted() : -1;
    }

    // A new entry of the text with pictures attached under the names given, assigned to TheDay; the
    // identifiers of its attachments by name.
    QString addPicturedEntry(const QString &folder, const QString &text,
        const QList<std::pair<QString, QByteArray>> &pictures, QHash<QString, QString> *attachments = nullptr)
    {
        Paperclips paperclips;
        for (const auto &[name, data] : pictures) {
            const QString identifier = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment());
            paperclips.add(Paperclip { identifier, name, QStringLiteral("public.image"), data,
                TestSupport::pngImage(8, 8, Qt::red), PaperclipStatus::New });
            if (attachments)
                attachments->insert(name, identifier);
        }
        return addNoteWithText(folder, text, paperclips);
    }

    // Alters a byte in the middle of the attachment's sealed file: it then fails its check.
    void damageAttachment(const QString &attachmentIdentifier)
    {
        QFile file(QDir(*store().attachmentDirectoryPath()).filePath(attachmentIdentifier));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(file.size() / 2));
        char byte = 0;
        QVERIFY(file.getChar(&byte));
        QVERIFY(file.seek(file.size() / 2) && file.putChar(char(byte ^ 0x10)));
    }

    // The entry's stored text as a document.
    std::unique_ptr<TextDocument> storedDocument(const QString &identifier)
    {
        auto document = std::make_unique<TextDocument>();
        const std::optional<QByteArray> content = store().entries().contentData(identifier);
        if (!content || RichText::readRtfdData(*content, document.get()) != TextReadResult::Ok)
            return nullptr;
        return document;
    }

    void removeContentFile(const QString &identifier)
    {
        const QString name = store().realmManager()->records().realmContent(identifier)->identifier;
        QVERIFY(QFile::remove(QDir(*store().contentDirectoryPath()).filePath(name)));
    }

    // The library opened afresh (again after a test spoilt and restored its file), with the program
    // over it.
    bool openWorld()
    {
        m_application.reset();
        m_delegate.reset();
        m_world.reset();
        m_world = std::make_unique<EditorWorld>();
        if (!m_world->isReady())
            return false;
        m_delegate = std::make_unique<AppDelegate>(&m_world->store);
        m_application = std::make_unique<Application>(m_delegate.get());
        return true;
    }

    void emptyTheTrash()
    {
        SaveRequest request;
        request.emptyTrash();
        QVERIFY(store().executeSaveRequest(request));
        store().realmManager()->waitForSideFileRemovals();
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Berlin");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Clock::shared().freeze(TheDay);
        QVERIFY(openWorld());
    }

    void init()
    {
        Clock::shared().freeze(TheDay);
        m_world->store.refuseSaves = false;
        m_world->store.failingReads->clear();
        UserDefaults::standard().remove(UserDefaultsKeys::ShowEmptyTrashConfirmation);
    }

    void cleanup()
    {
        deliverDeferredDeletes();
        emptyTheTrash();
    }

    void cleanupTestCase()
    {
        m_application.reset();
        m_delegate.reset();
        m_world.reset();
        Clock::shared().unfreeze();
    }

    // The File menu carries the three commands; Export follows the selection, Empty Trash the Trash.
    void fileMenuItems()
    {
        auto window = makeViewerWindow(m_delegate.get());
        QStringList names;
        for (QAction *item : window->menuBar()->actions().first()->menu()->actions())
            names << item->objectName();
        QVERIFY(names.contains("importAction") && names.contains("exportAction") && names.contains("emptyTrashAction"));
    }

    void emptyTrashAsksFirst_data()
    {
        QTest::addColumn<int>("response");
        QTest::addColumn<bool>("boxTicked");
        QTest::addColumn<bool>("emptied");
        QTest::addColumn<bool>("asksAgain");
        QTest::newRow("empty") << int(Alert::FirstButton) << false << true << true;
        QTest::newRow("empty, box ticked") << int(Alert::FirstButton) << true << true << false;
        QTest::newRow("cancel, box ticked") << int(Alert::SecondButton) << true << false << true;
    }

    // The question names the count in the Trash; only Empty with the box ticked switches it off, and
    // then the next command empties at once.
    void emptyTrashAsksFirst()
    {
        QFETCH(int, response);
        QFETCH(bool, boxTicked);
        QFETCH(bool, emptied);
        QFETCH(bool, asksAgain);
        const QStringList kept = addEntries(Unfiled, 1);
        QCOMPARE(addEntries(Trash, 7).size(), 7);
        auto window = makeViewerWindow(m_delegate.get());

        Alert::Script script;
        script.answer(response, boxTicked);
        window->emptyTrashAction(nullptr);
        QTRY_COMPARE(script.pendingAnswers(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(script.records().size(), 1);
        const Alert::Script::Record alert = script.records().first();
        QCOMPARE(alert.messageText, QStringLiteral("Are you sure you want to empty the 7 entry(s) in the Trash?"));
        QCOMPARE(alert.informativeText,
            QStringLiteral(
                "All of the entries in the Trash will be permanently deleted. This action cannot be undone."));
        QCOMPARE(alert.buttons, (QStringList { "Empty Trash", "Cancel" }));
        QVERIFY(alert.showsSuppressionButton);
        QVERIFY(alert.sheet);
        QCOMPARE(store().journals().trashNoteCount(), emptied ? 0 : 7);
        QVERIFY(store().entries().note(kept.first()));
        const QVariant ask = UserDefaults::standard().value(UserDefaultsKeys::ShowEmptyTrashConfirmation);
        QCOMPARE(!ask.isValid() || ask.toBool(), asksAgain);

        if (asksAgain)
            return;
        addEntries(Trash, 2);
        window->emptyTrashAction(nullptr); // the script has no answer left: no alert may show
        QCOMPARE(store().journals().trashNoteCount(), 0);
    }

    // A translation may write its count with any integer conversion and a percent sign as "%%".
    void emptyTrashQuestionTakesTheTranslationsCount()
    {
        QTemporaryDir strings;
        QVERIFY(strings.isValid());
        QVERIFY(QDir(strings.path()).mkpath(QStringLiteral("en")));
        QFile table(strings.filePath(QStringLiteral("en/Viewer.json")));
        QVERIFY(table.open(QIODevice::WriteOnly));
        table.write(R"({"empty-trash-alert.question": "Empty all %lu entry(s), 100%% of the Trash?"})");
        table.close();
        const QString previous = LocalizedStrings::tableDirectory();
        LocalizedStrings::setTableDirectory(strings.path());
        const auto restore = qScopeGuard([&previous] { LocalizedStrings::setTableDirectory(previous); });
        QCOMPARE(addEntries(Trash, 7).size(), 7);
        auto window = makeViewerWindow(m_delegate.get());

        Alert::Script script;
        script.answer(Alert::SecondButton);
        window->emptyTrashAction(nullptr);
        QTRY_COMPARE(script.pendingAnswers(), 0);
        QCOMPARE(script.records().size(), 1);
        QCOMPARE(script.records().first().messageText, QStringLiteral("Empty all 7 entry(s), 100% of the Trash?"));
    }

    void emptyTrashSheet_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("sheet");
        QTest::newRow("100") << 100 << false;
        QTest::newRow("101") << 101 << true;
    }

    // Only a Trash of more than 100 entries shows the sheet; it is full at the end and closes 1.5 s
    // after the job. The list showing the Trash is emptied.
    void emptyTrashSheet()
    {
        QFETCH(int, count);
        QFETCH(bool, sheet);
        UserDefaults::standard().setValue(UserDefaultsKeys::ShowEmptyTrashConfirmation, false);
        QCOMPARE(addEntries(Trash, count).size(), count);
        auto window = makeViewerWindow(m_delegate.get());
        window->selectFolderWithIdentifier(Trash);
        QCOMPARE(window->listViewController()->arrangedObjects().size() - window->listViewController()->groupRowCount(),
            count);

        window->emptyTrashAction(nullptr);
        QCOMPARE(store().journals().trashNoteCount(), 0);
        QCOMPARE(
            window->listViewController()->arrangedObjects().size() - window->listViewController()->groupRowCount(), 0);
        const auto sheets = sheetsOf(*window);
        QCOMPARE(sheets.size(), sheet ? 1 : 0);
        if (!sheet)
            return;
        ProgressViewController *shown = sheets.first();
        QCOMPARE(shown->titleTextField()->text(), QStringLiteral("Emptying Trash\u2026"));
        QCOMPARE(shown->totalUnitCount(), count);
        QCOMPARE(shown->progressValue(), 1.0);
        QPointer<ProgressViewController> guard(shown);
        Clock::shared().advance(1499);
        QVERIFY(guard && guard->isVisible());
        Clock::shared().advance(1);
        deliverDeferredDeletes();
        QVERIFY(!guard);
    }

    // A request the library refuses leaves the Trash whole and says that nothing changed.
    void refusedEmptyTrashIsReported()
    {
        UserDefaults::standard().setValue(UserDefaultsKeys::ShowEmptyTrashConfirmation, false);
        addEntries(Trash, 3);
        auto window = makeViewerWindow(m_delegate.get());
        m_world->store.refuseSaves = true;
        Alert::Script script;
        script.answer(Alert::FirstButton);
        window->emptyTrashAction(nullptr);
        m_world->store.refuseSaves = false;
        QCOMPARE(store().journals().trashNoteCount(), 3);
        QCOMPARE(script.records().size(), 1);
        QCOMPARE(script.records().first().messageText, QStringLiteral("The Trash could not be emptied."));
        QVERIFY(script.records().first().informativeText.contains("Nothing was changed"));
    }

    // A count that fails under the open library is no count of 0: Empty Trash stays on offer, and its
    // question and that of deleting a journal say that the entries could not be counted. Confirmed,
    // Empty Trash runs and reports that the library did not take it; a journal whose subjournals
    // cannot be read is not deleted (that would leave them without a parent), and the user is told.
    void uncountedEntriesAreAskedAboutWithoutACount_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("saves");
        QTest::newRow("Empty Trash") << "emptyTrashAction"
                                     << "Are you sure you want to empty the Trash? Its entries could not be counted."
                                     << "The Trash could not be emptied." << 1;
        QTest::newRow("delete a journal")
            << "deleteAction"
            << "Delete the journal 'Uncounted' and everything in it? Its entries could not be counted."
            << "The journal 'Uncounted' could not be deleted." << 0;
    }

    void uncountedEntriesAreAskedAboutWithoutACount()
    {
        QFETCH(QString, command);
        QFETCH(QString, question);
        QFETCH(QString, failure);
        QFETCH(int, saves);
        const QString journal = addFolder(store(), "Uncounted");
        QCOMPARE(addEntries(journal, 2).size(), 2);
        QCOMPARE(addEntries(Trash, 3).size(), 3);
        {
            auto window = makeViewerWindow(m_delegate.get());
            window->sourceViewController()->selectFolderWithIdentifier(journal);

            // The file emptied under the open library; its bytes put back once the library is closed.
            QFile file(store().realmStorePath().value_or(QString()));
            QVERIFY(file.open(QIODevice::ReadWrite));
            const QByteArray bytes = file.readAll();
            QVERIFY(!bytes.isEmpty() && file.resize(0));
            const auto restore = qScopeGuard([&] {
                window.reset();
                deliverDeferredDeletes();
                m_application.reset();
                m_delegate.reset();
                m_world.reset();
                file.seek(0);
                file.write(bytes);
                file.close();
                openWorld();
            });
            QCOMPARE(store().journals().trashNoteCount(), std::nullopt);

            QAction emptyTrash;
            emptyTrash.setObjectName(QStringLiteral("emptyTrashAction"));
            QVERIFY(window->validateMenuItem(&emptyTrash));
            Alert::Script script;
            script.answer(Alert::FirstButton);
            script.answer(Alert::FirstButton);
            const int savesBefore = m_world->store.attemptedSaves;
            if (command == QLatin1String("emptyTrashAction"))
                window->emptyTrashAction(nullptr);
            else
                window->sourceViewController()->deleteAction();
            QTRY_COMPARE(script.pendingAnswers(), 0);
            QCoreApplication::processEvents();
            QCOMPARE(script.records().size(), 2);
            QCOMPARE(script.records().at(0).messageText, question);
            QCOMPARE(script.records().at(1).messageText, failure);
            QCOMPARE(m_world->store.attemptedSaves - savesBefore, saves);
        }
        QVERIFY(m_world && m_world->isReady());
        QCOMPARE(store().journals().trashNoteCount(), 3);
        QCOMPARE(store().journals().noteCount(journal), 2);
    }

    // Files of every kind the text system reads become entries with their text, in one request; a
    // file it does not read gets no entry and is listed, with its reason, in one alert. An image an
    // HTML file names is not loaded; the images of an .rtfd package stay in the text.
    void importTurnsFilesIntoEntries()
    {
        QTemporaryDir folder;
        const QDir dir(folder.path());
        QVERIFY(writeFile(dir.filePath("utf8.txt"),
            "Gr\xc3\xbc\xc3\x9f"
            "e aus K\xc3\xb6ln"));
        QVERIFY(writeFile(dir.filePath("utf16.txt"),
            QByteArray("\xff\xfe", 2) + QByteArray(reinterpret_cast<const char *>(u"\u00dcnicode"), 14)));
        QVERIFY(writeFile(dir.filePath("cp1252.txt"), "Caf\xe9 cr\xe8me \x80"));
        QVERIFY(writeFile(dir.filePath("foreign.rtf"),
            "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}}\\f0\\pard This is {\\b bold} "
            "text.\\par}"));
        QVERIFY(writeFile(dir.filePath("secret.png"), pngImage(8, 8, Qt::red)));
        QVERIFY(writeFile(
            dir.filePath("page.html"), "<html><body><p>Hello <img src=\"secret.png\"> web</p></body></html>"));
        QByteArray noise(4096, 0);
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919 + 13) % 256);
        QVERIFY(writeFile(dir.filePath("random.bin"), noise));
        {
            TextDocument package;
            QTextCursor cursor(&package);
            cursor.insertText("picture ");
            package.addResource(
                QTextDocument::ImageResource, QUrl("dot.png"), QImage::fromData(pngImage(6, 4, Qt::blue)));
            QTextImageFormat image;
            image.setName("dot.png");
            cursor.insertImage(image);
            QVERIFY(RichText::writeRtfdDirectory(package, dir.filePath("package.rtfd")));
        }
        const QString journal = addFolder(store(), "Imports");
        auto window = makeViewerWindow(m_delegate.get());
        window->selectFolderWithIdentifier(journal);

        const QStringList chosen { dir.filePath("utf8.txt"), dir.filePath("utf16.txt"), dir.filePath("cp1252.txt"),
            dir.filePath("foreign.rtf"), dir.filePath("package.rtfd/TXT.rtf"), dir.filePath("page.html"),
            dir.filePath("random.bin") };
        const QStringList texts { "Gr\u00fc\u00dfe aus K\u00f6ln", "\u00dcnicode", "Caf\u00e9 cr\u00e8me \u20ac",
            "This is bold text.", "picture \ufffc", "Hello  web" };
        const int savesBefore = m_world->store.attemptedSaves;
        Alert::Script script;
        script.answer(Alert::FirstButton);
        window->importFiles(chosen);

        QCOMPARE(m_world->store.attemptedSaves, savesBefore + 1);
        const QStringList imported = store().journals().noteIdentifiers(journal).value();
        QCOMPARE(imported.size(), texts.size());
        const QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
        for (qsizetype i = 0; i < imported.size(); ++i) {
            const Note note = *store().entries().note(imported.at(i));
            const auto text = storedDocument(note.identifier);
            QVERIFY(text);
            QCOMPARE(RichText::plainText(*text).trimmed(), texts.at(i));
            QCOMPARE(note.dateCreated, TheDay);
            QCOMPARE(note.dateEdited, TheDay);
            QCOMPARE(note.dateAssigned, TheDay);
            QCOMPARE(note.timeZoneIdentifier, zone);
            QCOMPARE(note.latitude, 0.0);
            QCOMPARE(note.longitude, 0.0);
            QCOMPARE(note.weather, QString());
            QVERIFY(!note.favorite);
            QVERIFY(store().entries().attachments(note.identifier)->isEmpty());
            QVERIFY(store().entries().tagAssignments(note.identifier)->isEmpty());
        }
        // The package's picture is in the text; the page's is not loaded.
        QVERIFY(RichText::containsImages(*storedDocument(imported.at(4))));
        RtfdPackage::Contents page;
        const QByteArray pageContent = *store().entries().contentData(imported.at(5));
        QCOMPARE(RtfdPackage::unpack(pageContent, &page), TextReadResult::Ok);
        QVERIFY(page.images.isEmpty());

        QCOMPARE(script.records().size(), 1);
        QCOMPARE(script.records().first().messageText, QStringLiteral("1 file(s) could not be imported."));
        QCOMPARE(script.records().first().informativeText, QStringLiteral("\u201crandom.bin\u201d: not a text file"));
    }

    // A program named as a page, random bytes behind an RTF header and a file past the size an
    // import takes (refused before it is read) are listed with their reasons; a page nested 20,000
    // deep is imported whole, at once.
    void importRefusesHostileFilesWithTheirReasons()
    {
        QTemporaryDir folder;
        const QDir dir(folder.path());
        QFile program(QCoreApplication::applicationFilePath());
        QVERIFY(program.open(QIODevice::ReadOnly));
        QVERIFY(writeFile(dir.filePath("program.html"), program.read(256 * 1024)));
        QByteArray noise(64 * 1024, Qt::Uninitialized);
        QRandomGenerator(5).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        QVERIFY(writeFile(dir.filePath("noise.rtf"), "{\\rtf1\\ansi " + noise));
        QFile huge(dir.filePath("huge.txt"));
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(TextLimits::maxImportBytes + 1));
        huge.close();
        QVERIFY(writeFile(dir.filePath("deep.html"),
            QByteArray("<div>").repeated(20000) + "deep inside" + QByteArray("</div>").repeated(20000)));
        const QString journal = addFolder(store(), "Hostile");
        auto window = makeViewerWindow(m_delegate.get());
        window->selectFolderWithIdentifier(journal);

        Alert::Script script;
        script.answer(Alert::FirstButton);
        QElapsedTimer timer;
        timer.start();
        window->importFiles({ dir.filePath("program.html"), dir.filePath("noise.rtf"), dir.filePath("huge.txt"),
            dir.filePath("deep.html") });
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));

        const QStringList imported = store().journals().noteIdentifiers(journal).value();
        QCOMPARE(imported.size(), 1);
        QCOMPARE(RichText::plainText(*storedDocument(imported.first())).trimmed(), QStringLiteral("deep inside"));
        QCOMPARE(script.records().size(), 1);
        QCOMPARE(script.records().first().messageText, QStringLiteral("3 file(s) could not be imported."));
        QCOMPARE(script.records().first().informativeText,
            QStringLiteral("\u201cprogram.html\u201d: not a text file\n\u201cnoise.rtf\u201d: not a text file\n"
                           "\u201chuge.txt\u201d: too large"));
    }

    void importTarget_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("toUnfiled");
        QTest::newRow("regular journal") << "regular" << false;
        QTest::newRow("All Journals") << All << true;
        QTest::newRow("Trash") << Trash << true;
        QTest::newRow("smart journal") << "smart" << true;
        QTest::newRow("none") << QString() << true;
    }

    // A regular journal selected takes the entries, anything else sends them to Unfiled.
    void importTarget()
    {
        QFETCH(QString, selected);
        QFETCH(bool, toUnfiled);
        QTemporaryDir folder;
        const QString file = QDir(folder.path()).filePath("note.txt");
        QVERIFY(writeFile(file, "a note"));
        const QString regular = addFolder(store(), "Regular");
        if (selected == "regular")
            selected = regular;
        else if (selected == "smart")
            selected = addFolder(store(), "Smart", std::nullopt, FolderType::Smart);
        auto window = makeViewerWindow(m_delegate.get());
        if (!selected.isEmpty())
            window->selectFolderWithIdentifier(selected);
        else
            window->sourceViewController()->outlineView()->selectionModel()->clearSelection();
        const std::optional<qint64> unfiledBefore = store().journals().noteCount(Unfiled);
        QVERIFY(unfiledBefore);
        window->importFiles({ file });
        QCOMPARE(store().journals().noteCount(Unfiled), *unfiledBefore + (toUnfiled ? 1 : 0));
        QCOMPARE(store().journals().noteCount(regular), toUnfiled ? 0 : 1);
    }

    // A selected journal that cannot be read is no journal gone: nothing goes to Unfiled instead,
    // and the window says so.
    void importIntoAJournalThatCannotBeReadImportsNothing()
    {
        QTemporaryDir folder;
        const QString file = QDir(folder.path()).filePath("note.txt");
        QVERIFY(writeFile(file, "a note"));
        const QString regular = addFolder(store(), "Regular");
        auto window = makeViewerWindow(m_delegate.get());
        window->selectFolderWithIdentifier(regular);
        const std::optional<qint64> unfiledBefore = store().journals().noteCount(Unfiled);
        Alert::Script script;
        script.answer(Alert::FirstButton);
        m_world->store.failingReads->insert(ReadFailingRealmManager::Read::Folder);
        window->importFiles({ file });
        m_world->store.failingReads->clear();
        QCOMPARE(store().journals().noteCount(Unfiled), unfiledBefore);
        QCOMPARE(store().journals().noteCount(regular), 0);
        QCOMPARE(script.records().size(), 1);
        QCOMPARE(script.records().first().messageText, QStringLiteral("The files could not be imported."));
    }

    // The conversion's progress moves after the 100th and 200th file and is full after the last,
    // before anything is stored.
    void importProgressEveryHundredFiles()
    {
        QTemporaryDir folder;
        QStringList paths;
        for (int i = 0; i < 250; ++i) {
            paths << QDir(folder.path()).filePath(QStringLiteral("%1.txt").arg(i));
            QVERIFY(writeFile(paths.last(), QByteArray::number(i)));
        }
        const QString journal = addFolder(store(), "Many");
        NoteImport import(store(), journal);
        Progress job(1);
        QList<double> seen;
        QList<qint64> storedWhenSeen;
        connect(&job, &Progress::changed, this, [&] {
            if (seen.isEmpty() || seen.last() != job.fractionCompleted()) {
                seen << job.fractionCompleted();
                storedWhenSeen << store().journals().noteCount(journal).value_or(-1);
            }
        });
        job.becomeCurrent(1);
        import.run(paths);
        job.resignCurrent();
        QCOMPARE(seen.size(), 3);
        QVERIFY(qAbs(seen.at(0) - 100.0 / 251) < 1e-9);
        QVERIFY(qAbs(seen.at(1) - 200.0 / 251) < 1e-9);
        QCOMPARE(seen.at(2), 1.0);
        QCOMPARE(storedWhenSeen, (QList<qint64> { 0, 0, 0 }));
        QCOMPARE(store().journals().noteCount(journal), 250);
    }

    // A large text file, up to the largest taken, is read, converted and stored within about three
    // times its size: no document is built for plain text, the text is not held as UTF-16 beside
    // its UTF-8, nor its content beside its sealed file, and its parts are the ones the text gives.
    void importOfLargeTextsStaysWithinThreeTimesTheirSize_data()
    {
        QTest::addColumn<QString>("shape"); // a file of HostileFiles
        QTest::newRow("8 MB") << "text-8m.txt";
        QTest::newRow("16 MB, the largest taken") << "text-16m.txt";
    }
    void importOfLargeTextsStaysWithinThreeTimesTheirSize()
    {
        QFETCH(QString, shape);
        QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(QStringLiteral("diary.txt"));
        QVERIFY(HostileFiles::write(shape, path));
        const qint64 size = QFileInfo(path).size();
        if (shape == QLatin1String("text-16m.txt"))
            QVERIFY(size > TextLimits::maxImportBytes - 100);
        const QString journal = addFolder(store(), "Large");
        NoteImport import(store(), journal);
        const qint64 memory = PeakMemory::growth([&] { import.run({ path }); });
        QVERIFY(import.skipped().isEmpty());
        QCOMPARE(import.importedIdentifiers().size(), 1);
        if (memory < 0)
            qWarning("the peak of the resident memory cannot be measured here");
        else if (TestSupport::addressSanitizer)
            qInfo("memory not bounded: AddressSanitizer's shadow memory and quarantine are resident too");
        else
            QVERIFY2(
                memory < size * 7 / 2, qPrintable(QStringLiteral("%1 MB for %2 MB").arg(memory / 1e6).arg(size / 1e6)));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromLatin1(file.readAll());
        const Note note = *store().entries().note(import.importedIdentifiers().first());
        QVERIFY(note.searchable == text.left(searchableCharacterLimit));
        QCOMPARE(note.summary, text.left(summaryCharacterLimit));
        QVERIFY(store().entries().contentData(note.identifier)
            == RichText::plainTextRtfdData(text, TextDocument().defaultFont()));
    }

    // Past the bound on converted text, the entries made so far are stored and a further request
    // takes the rest; a refused request lists its files and the alert says nothing changed.
    void importBoundsEachRequest()
    {
        QTemporaryDir folder;
        QStringList paths;
        for (int i = 0; i < 5; ++i) {
            paths << QDir(folder.path()).filePath(QStringLiteral("%1.txt").arg(i));
            QVERIFY(writeFile(paths.last(), QByteArray(200, 'a' + i)));
        }
        const QString journal = addFolder(store(), "Bounded");
        NoteImport bounded(store(), journal);
        // Each converted text is well over 200 bytes: two of them fill a request.
        bounded.setRequestByteLimit(2 * 1100);
        const int before = m_world->store.attemptedSaves;
        bounded.run(paths);
        QVERIFY(bounded.skipped().isEmpty());
        QCOMPARE(bounded.importedIdentifiers().size(), 5);
        QVERIFY(m_world->store.attemptedSaves - before >= 2);

        auto window = makeViewerWindow(m_delegate.get());
        window->selectFolderWithIdentifier(journal);
        m_world->store.refuseSaves = true;
        Alert::Script script;
        script.answer(Alert::FirstButton);
        window->importFiles(paths.mid(0, 2));
        m_world->store.refuseSaves = false;
        QCOMPARE(store().journals().noteCount(journal), 5);
        QCOMPARE(script.records().size(), 1);
        QCOMPARE(script.records().first().messageText, QStringLiteral("The files could not be imported."));
    }

    // Files that take long to convert are read, converted, sealed and written on a worker while the
    // window's thread turns in short steps, the sheet showing; the entries are the ones the files
    // give, in their order, and a file refused among them is still listed in the alert.
    void aLargeImportLeavesTheWindowLive()
    {
        QTemporaryDir folder;
        const QDir dir(folder.path());
        const QStringList chosen { dir.filePath("journey.rtf"), dir.filePath("note.txt"), dir.filePath("random.bin"),
            dir.filePath("return.rtf") };
        QVERIFY(writeFile(chosen.at(0), FormattedText::rtf(1'200'000)));
        QVERIFY(writeFile(chosen.at(1), "a short note"));
        QVERIFY(writeFile(chosen.at(2),
            QByteArray("\x7f"
                       "ELF\x02\x01\x01",
                7)
                + QByteArray(4096, 0)));
        QVERIFY(writeFile(chosen.at(3), FormattedText::rtf(600'000)));
        QStringList texts;
        for (const QString &path : { chosen.at(0), chosen.at(1), chosen.at(3) }) {
            TextDocument document;
            QCOMPARE(RichText::readFile(path, &document), TextReadResult::Ok);
            texts << RichText::plainText(document);
        }
        const QString journal = addFolder(store(), "Large imports");
        auto window = makeViewerWindow(m_delegate.get());
        window->selectFolderWithIdentifier(journal);
        const int savesBefore = m_world->store.attemptedSaves;

        Alert::Script script;
        script.answer(Alert::FirstButton);
        std::optional<TimerTurns> turns;
        // The window's first layout and paint are not the import's.
        turns.emplace();
        QTRY_VERIFY(turns->count() >= 3);
        turns.emplace();
        window->importFiles(chosen);
        const int sheets = int(sheetsOf(*window).size());
        // The step that stored the entries ends at the next turn.
        const int turned = turns->count();
        QTRY_VERIFY(turns->count() > turned);
        const qint64 longest = turns->longestStepNs();
        turns.reset();

        QVERIFY2(turned > 0, "the window's thread did not turn while the files were converted");
        // About 15 ms without AddressSanitizer.
        QVERIFY2(longest < TestSupport::TimerTurns::windowStepLimitNs,
            qPrintable(QStringLiteral("a step of %1 ms").arg(longest / 1e6)));
        QCOMPARE(sheets, 1);
        QCOMPARE(m_world->store.attemptedSaves, savesBefore + 1);
        const QStringList imported = store().journals().noteIdentifiers(journal).value();
        QCOMPARE(imported.size(), texts.size());
        for (qsizetype i = 0; i < imported.size(); ++i) {
            const auto text = storedDocument(imported.at(i));
            QVERIFY(text);
            QVERIFY2(RichText::plainText(*text) == texts.at(i), qPrintable(QString::number(i)));
            QCOMPARE(store().entries().note(imported.at(i))->dateAssigned, TheDay);
        }
        QCOMPARE(script.records().size(), 1);
        QCOMPARE(script.records().first().messageText, QStringLiteral("1 file(s) could not be imported."));
        QCOMPARE(script.records().first().informativeText, QStringLiteral("\u201crandom.bin\u201d: not a text file"));
        QCOMPARE(QDir(*store().contentDirectoryPath()).entryList({ "*" + SideFileJournal::temporaryMarker() + "*" }),
            QStringList());
    }

    // A quit while files are converted stops the import after the file under way: the entries made
    // by then are stored whole, no further file is converted, and nothing written ahead is left.
    void aQuitStopsAnImport()
    {
        QTemporaryDir folder;
        QStringList paths;
        for (int i = 0; i < 6; ++i) {
            paths << QDir(folder.path()).filePath(QStringLiteral("%1.rtf").arg(i));
            QVERIFY(writeFile(paths.last(), FormattedText::rtf(400'000)));
        }
        const QString journal = addFolder(store(), "Stopped");
        NoteImport import(store(), journal);
        {
            ProgramQuit quit;
            QTimer::singleShot(0, [&quit] { quit.quit(); });
            import.run(paths);
        }
        QVERIFY(import.wasStopped());
        QVERIFY2(import.importedIdentifiers().size() < paths.size(),
            qPrintable(QString::number(import.importedIdentifiers().size())));
        QCOMPARE(store().journals().noteCount(journal).value_or(-1), qint64(import.importedIdentifiers().size()));
        for (const QString &identifier : import.importedIdentifiers())
            QVERIFY(storedDocument(identifier));
        QCOMPARE(QDir(*store().contentDirectoryPath()).entryList({ "*" + SideFileJournal::temporaryMarker() + "*" }),
            QStringList());
    }

    // The panel takes several files, an .rtfd package as one item, and "TXT.rtf" inside one as the
    // package; Cancel imports nothing and shows no sheet.
    void importPanel()
    {
        QTemporaryDir folder;
        const QDir dir(folder.path());
        QVERIFY(writeFile(dir.filePath("one.txt"), "one"));
        TextDocument document;
        document.setPlainText("packaged");
        QVERIFY(RichText::writeRtfdDirectory(document, dir.filePath("two.rtfd")));
        const QString journal = addFolder(store(), "Panel");
        auto window = makeViewerWindow(m_delegate.get());
        window->selectFolderWithIdentifier(journal);

        {
            ModalDialog::Script script;
            script.answer(0);
            window->importAction(nullptr);
            QCOMPARE(script.records().first().windowTitle, QStringLiteral("Import Files"));
            QCOMPARE(store().journals().noteCount(journal), 0);
            QVERIFY(sheetsOf(*window).isEmpty());
        }
        ModalDialog::Script script;
        script.answer([&](QDialog &dialog) {
            auto &panel = static_cast<OpenPanel &>(dialog);
            [&] {
                QCOMPARE(panel.fileMode(), QFileDialog::ExistingFiles);
                QCOMPARE(panel.labelText(QFileDialog::Accept), QStringLiteral("Import"));
                QCOMPARE(panel.message(), QStringLiteral("Select one or more text files to import."));
            }();
            panel.setDirectory(dir);
            panel.selectFile(dir.filePath("two.rtfd"));
            panel.accept();
            return panel.result();
        });
        window->importAction(nullptr);
        QCOMPARE(store().journals().noteCount(journal), 1);
        QCOMPARE(storedText(store().journals().noteIdentifiers(journal).value().first()), QStringLiteral("packaged"));
        QCOMPARE(NoteImport::packagePath(dir.filePath("two.rtfd/TXT.rtf")), dir.filePath("two.rtfd"));
    }

    // Each entry becomes an owner-only file named by its assigned date: .rtf, or an .rtfd folder
    // when its text holds an image; a taken name gets the next free suffix, and a link at a name is
    // neither followed nor replaced. Nothing else is left in the folder. An entry whose content is
    // gone is counted in one alert.
    void exportWritesPrivateFiles()
    {
        const mode_t mask = ::umask(0);
        const QString journal = addFolder(store(), "Export");
        const QStringList plain = addEntries(journal, 3, "plain words");
        const QString pictured = m_world->addEntry(journal, "with a picture", 1);
        const QString lost = addEntries(journal, 1, "lost").first();
        removeContentFile(lost);
        QTemporaryDir out;
        auto window = makeViewerWindow(m_delegate.get());

        Alert::Script script;
        script.answer(Alert::FirstButton);
        window->exportNotes(plain + QStringList { pictured, lost }, out.path());
        QCOMPARE(namesIn(out.path()), (QStringList { "3-5-24 1.rtf", "3-5-24 2.rtf", "3-5-24.rtf", "3-5-24.rtfd" }));
        QCOMPARE(script.records().size(), 1);
        QCOMPARE(script.records().first().messageText, QStringLiteral("1 entry(s) could not be exported."));
        const QDir dir(out.path());
        for (const QString &name : { "3-5-24.rtf", "3-5-24 1.rtf", "3-5-24 2.rtf" })
            QCOMPARE(modeOf(dir.filePath(name)), 0600);
        QCOMPARE(modeOf(dir.filePath("3-5-24.rtfd")), 0700);
        const QString package = dir.filePath("3-5-24.rtfd");
        // The text, its image and the picture attached with the paperclip.
        QCOMPARE(namesIn(package).size(), 3);
        QVERIFY(namesIn(package).contains("TXT.rtf"));
        for (const QString &name : namesIn(package))
            QCOMPARE(modeOf(QDir(package).filePath(name)), 0600);
        const Run text = run("unrtf", { "--text", dir.filePath("3-5-24.rtf") });
        QCOMPARE(text.exitCode, 0);
        QVERIFY2(text.output.contains("plain words 0"), text.output.constData());
        TextDocument read;
        QCOMPARE(RichText::readRtfdDirectory(package, &read), TextReadResult::Ok);
        QVERIFY(RichText::containsImages(read));

        // A second export adds suffixed files and leaves the first ones as they were.
        QMap<QString, QByteArray> first;
        for (const QString &name : { "3-5-24.rtf", "3-5-24 1.rtf", "3-5-24 2.rtf" }) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            first.insert(name, file.readAll());
        }
        QTemporaryDir elsewhere;
        const QString outside = QDir(elsewhere.path()).filePath("victim.txt");
        QVERIFY(writeFile(outside, "keep"));
        QVERIFY(QFile::link(outside, dir.filePath("3-5-24 3.rtf")));
        window->exportNotes(plain.mid(0, 1), out.path());
        ::umask(mask);
        QCOMPARE(namesIn(out.path()),
            (QStringList {
                "3-5-24 1.rtf", "3-5-24 2.rtf", "3-5-24 3.rtf", "3-5-24 4.rtf", "3-5-24.rtf", "3-5-24.rtfd" }));
        for (auto it = first.cbegin(); it != first.cend(); ++it) {
            QFile file(dir.filePath(it.key()));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), it.value());
        }
        QVERIFY(QFileInfo(dir.filePath("3-5-24 3.rtf")).isSymLink());
        QFile victim(outside);
        QVERIFY(victim.open(QIODevice::ReadOnly));
        QCOMPARE(victim.readAll(), QByteArray("keep"));
    }

    // The panel chooses one folder; the selected entries go there. Cancel writes nothing.
    void exportPanel()
    {
        const QString journal = addFolder(store(), "Export panel");
        const QStringList entries = addEntries(journal, 2);
        QTemporaryDir out;
        auto window = makeViewerWindow(m_delegate.get());
        window->selectFolderWithIdentifier(journal);
        window->listViewController()->selectNotesWithIdentifiersScrollSelectionToVisible(entries, false);
        {
            ModalDialog::Script script;
            script.answer(0);
            window->exportAction(nullptr);
            QVERIFY(namesIn(out.path()).isEmpty());
        }
        ModalDialog::Script script;
        script.answer([&](QDialog &dialog) {
            auto &panel = static_cast<OpenPanel &>(dialog);
            [&] {
                QCOMPARE(panel.fileMode(), QFileDialog::Directory);
                QCOMPARE(panel.windowTitle(), QStringLiteral("Export Files"));
                QCOMPARE(panel.labelText(QFileDialog::Accept), QStringLiteral("Choose"));
            }();
            panel.setDirectory(out.path());
            panel.selectFile(out.path());
            return 1;
        });
        window->exportAction(nullptr);
        QCOMPARE(namesIn(out.path()), (QStringList { "3-5-24 1.rtf", "3-5-24.rtf" }));
    }

    // The selected entries print one after another on Letter pages with 72-point margins: an entry
    // that cannot be read is left out with its separator, and named with its reason in an alert; the
    // first line starts at the margins, an image prints on its page, and the PDF has the view's pages.
    // The PDF is its owner's only.
    void printingToPdf()
    {
        const QString journal = addFolder(store(), "Print");
        Clock::shared().freeze(TheDay.addSecs(-4));
        const QString alpha = addEntries(journal, 1, "Alpha").first();
        Clock::shared().freeze(TheDay.addSecs(-3));
        const QString lost = addEntries(journal, 1, "Beta").first();
        Clock::shared().freeze(TheDay.addSecs(-2));
        const QString gamma = addEntries(journal, 1, "Gamma").first();
        Clock::shared().freeze(TheDay.addSecs(-1));
        const QString pictured = m_world->addEntry(journal, "Delta", 1);
        removeContentFile(lost);
        auto window = makeViewerWindow(m_delegate.get());
        window->selectFolderWithIdentifier(journal);
        window->listViewController()->setSortFieldDirection(SortField::DateAssigned, SortDirection::Ascending);
        const QStringList printed { alpha, lost, gamma, pictured };
        window->listViewController()->selectNotesWithIdentifiersScrollSelectionToVisible(printed, false);
        QCOMPARE(window->selectedNoteIdentifiers(), printed);

        QTemporaryDir out;
        const QString pdf = QDir(out.path()).filePath("print.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::Letter));
        printer.setPageMargins(QMarginsF(72, 72, 72, 72), QPageLayout::Point);
        const mode_t mask = ::umask(0);
        Alert::Script script;
        script.answer(Alert::FirstButton);
        const bool done = window->printSelectedNotes(printer);
        ::umask(mask);
        QVERIFY(done);
        QCOMPARE(modeOf(pdf), 0600);
        QCOMPARE(script.records().size(), 1);
        QCOMPARE(script.records().first().messageText, QStringLiteral("Not everything could be printed."));
        QCOMPARE(script.records().first().informativeText, QStringLiteral("\u201cBeta 0\u201d: Its text is missing."));

        const Run text = run("pdftotext", { "-layout", pdf, "-" });
        QCOMPARE(text.exitCode, 0);
        QVERIFY2(text.output.startsWith("Alpha 0\n\n\nGamma 0\n"), text.output.constData());
        const Run info = run("pdfinfo", { pdf });
        QVERIFY(info.output.contains(QByteArray("Pages:")));
        const QByteArray pages
            = QRegularExpression("Pages:\\s+(\\d+)").match(QString::fromUtf8(info.output)).captured(1).toUtf8();
        QCOMPARE(pages.toInt(), printPages(window->selectedNoteIdentifiers(), printer));
        QCOMPARE(NotePrintout(printer).pageSize(), QSizeF(468, 648));

        const Run boxes = run("pdftotext", { "-bbox", pdf, "-" });
        const QRegularExpressionMatch word
            = QRegularExpression("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\"[^>]*>Alpha</word>")
                  .match(QString::fromUtf8(boxes.output));
        QVERIFY2(word.hasMatch(), boxes.output.constData());
        QVERIFY(qAbs(word.captured(1).toDouble() - 72) < 2);
        QVERIFY(qAbs(word.captured(2).toDouble() - 72) < 4);
        const Run images = run("pdfimages", { "-list", pdf });
        QVERIFY2(QRegularExpression("\\n\\s+1\\s+\\d+\\s+image").match(QString::fromUtf8(images.output)).hasMatch(),
            images.output.constData());
    }

    // A long text makes as many pages as it needs, the view as tall as they are.
    void longTextMakesPages()
    {
        const QString journal = addFolder(store(), "Long");
        QStringList lines;
        for (int i = 0; i < 200; ++i)
            lines << QStringLiteral("line %1").arg(i);
        const QString entry = addNoteWithText(journal, lines.join('\n'));
        QVERIFY(!entry.isEmpty());
        QPrinter printer(QPrinter::HighResolution);
        setUpLetterPdf(printer);
        QVERIFY(printPages({ entry }, printer) > 2);
        QCOMPARE(printPages({ QStringLiteral("Note-unknown") }, printer), 1);
    }

    // An entry whose attachments cannot be looked up is not exported without its pictures: it is
    // counted as not exported.
    void exportOfAnEntryWhosePicturesCannotBeReadFails()
    {
        const QString pictured = m_world->addEntry(addFolder(store(), "Pictures"), "with a picture", 1);
        QTemporaryDir out;
        auto window = makeViewerWindow(m_delegate.get());
        Alert::Script script;
        script.answer(Alert::FirstButton);
        m_world->store.failingReads->insert(ReadFailingRealmManager::Read::Attachments);
        window->exportNotes({ pictured }, out.path());
        m_world->store.failingReads->clear();
        QCOMPARE(namesIn(out.path()), QStringList());
        QCOMPARE(script.records().size(), 1);
        QCOMPARE(script.records().first().messageText, QStringLiteral("1 entry(s) could not be exported."));
    }

    // Pictures attached with the paperclip follow the text: the export's .rtfd package holds them (the text
    // refers to them) and the printout draws them. One that is no picture is left out, and the export says so.
    void exportAndPrintIncludeAttachedPictures()
    {
        const QString journal = addFolder(store(), "Pictures");
        const QByteArray red = TestSupport::pngImage(64, 48, Qt::red);
        const QByteArray blue = TestSupport::pngImage(32, 32, Qt::blue);
        Paperclips paperclips;
        for (const QByteArray &data : { red, blue, QByteArray("not a picture") }) {
            paperclips.add(Paperclip { IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment()),
                QStringLiteral("photo.png"), QStringLiteral("public.png"), data, TestSupport::pngImage(8, 8, Qt::red),
                PaperclipStatus::New });
        }
        const QString entry = addNoteWithText(journal, QStringLiteral("holiday by the sea"), paperclips);
        QCOMPARE(store().entries().attachments(entry)->size(), 3);

        QTemporaryDir out;
        auto window = makeViewerWindow(m_delegate.get());
        Alert::Script script;
        script.answer(Alert::FirstButton);
        window->exportNotes({ entry }, out.path());
        QCOMPARE(namesIn(out.path()), QStringList { "3-5-24.rtfd" });
        const QString package = QDir(out.path()).filePath("3-5-24.rtfd");
        QCOMPARE(namesIn(package).size(), 3);
        QStringList pictureFiles = namesIn(package);
        pictureFiles.removeAll("TXT.rtf");
        QList<QByteArray> written;
        for (const QString &name : std::as_const(pictureFiles)) {
            QFile file(QDir(package).filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            written << file.readAll();
        }
        QVERIFY(written.contains(red));
        QVERIFY(written.contains(blue));
        TextDocument read;
        QCOMPARE(RichText::readRtfdDirectory(package, &read), TextReadResult::Ok);
        QVERIFY(read.toPlainText().startsWith(QStringLiteral("holiday by the sea")));
        QVERIFY(RichText::containsImages(read));
        QCOMPARE(script.records().size(), 1);
        QCOMPARE(script.records().first().messageText,
            QStringLiteral("1 attached picture(s) were left out of the exported files."));

        const QString pdf = QDir(out.path()).filePath("pictures.pdf");
        QPrinter printer(QPrinter::HighResolution);
        setUpLetterPdf(printer, pdf);
        QCOMPARE(NotePrinting(store()).run({ entry }, printer), NotePrinting::Outcome::Printed);
        const Run text = run("pdftotext", { pdf, "-" });
        QVERIFY2(text.output.contains("holiday by the sea"), text.output.constData());
        const Run images = run("pdfimages", { "-list", pdf });
        const QStringList imageLines = QString::fromUtf8(images.output).split('\n', Qt::SkipEmptyParts);
        // Two header lines, then one line per image drawn.
        QCOMPARE(imageLines.size(), 2 + 2);
        QVERIFY2(imageLines.at(2).contains(QRegularExpression("\\s64\\s+48\\s")), images.output.constData());
        QVERIFY2(imageLines.at(3).contains(QRegularExpression("\\s32\\s+32\\s")), images.output.constData());
    }

    // An entry's pictures are streamed from their sealed files into the exported package on a worker, a
    // piece at a time: the window's thread turns in short steps under the sheet, a picture past the size
    // a text holds inside it is exported whole without being held whole, and one that fails its check
    // is left out and named with its reason in the alert.
    void exportStreamsPicturesWhileTheWindowTurns()
    {
        const QByteArray film = motionPhoto(640, 480, 70 * 1000 * 1000);
        QVERIFY(film.size() > TextLimits::maxImageBytes);
        const QByteArray dot = TestSupport::pngImage(32, 24, Qt::blue);
        QHash<QString, QString> attachments;
        const QString entry = addPicturedEntry(addFolder(store(), "Streamed"), QStringLiteral("a day at the sea"),
            { { "film.jpg", film }, { "dot.png", dot }, { "broken.png", TestSupport::pngImage(16, 16, Qt::red) } },
            &attachments);
        QVERIFY(!entry.isEmpty());
        damageAttachment(attachments.value("broken.png"));
        QTemporaryDir out;
        auto window = makeViewerWindow(m_delegate.get());
        const qsizetype sheets = sheetsOf(*window).size();

        Alert::Script script;
        script.answer(Alert::FirstButton);
        TimerTurns::Turned turned;
        const SheetProgressSeen seen(*window);
        const qint64 memory = PeakMemory::growth(
            [&] { turned = TimerTurns::during([&] { window->exportNotes({ entry }, out.path()); }); });

        QVERIFY2(seen.sawProgressBetween(), "the window's thread did not turn while the pictures were written");
        QVERIFY2(turned.longestStepNs < TimerTurns::windowStepLimitNs,
            qPrintable(QStringLiteral("a step of %1 ms").arg(turned.longestStepNs / 1e6)));
        QCOMPARE(sheetsOf(*window).size(), sheets + 1);
        QCOMPARE(namesIn(out.path()), QStringList { "3-5-24.rtfd" });
        const QDir package(QDir(out.path()).filePath("3-5-24.rtfd"));
        const QString filmName = attachments.value("film.jpg") + ".jpg";
        const QString dotName = attachments.value("dot.png") + ".png";
        QStringList names = namesIn(package.path()), expected { filmName, dotName, "TXT.rtf" };
        names.sort();
        expected.sort();
        QCOMPARE(names, expected);
        for (const auto &[name, bytes] : { std::pair { filmName, film }, std::pair { dotName, dot } }) {
            QFile written(package.filePath(name));
            QVERIFY(written.open(QIODevice::ReadOnly));
            QVERIFY2(written.readAll() == bytes, qPrintable(name));
            QCOMPARE(modeOf(package.filePath(name)), 0600);
        }
        QFile text(package.filePath("TXT.rtf"));
        QVERIFY(text.open(QIODevice::ReadOnly));
        const QByteArray rtf = text.readAll();
        QVERIFY(rtf.contains("a day at the sea"));
        QVERIFY(rtf.contains("\\NeXTGraphic " + filmName.toLatin1() + " \\width9360 \\height7020}"));
        QVERIFY(rtf.contains("\\NeXTGraphic " + dotName.toLatin1()));
        QCOMPARE(script.records().size(), 1);
        QCOMPARE(script.records().first().messageText,
            QStringLiteral("1 attached picture(s) were left out of the exported files."));
        QCOMPARE(script.records().first().informativeText,
            QStringLiteral(
                "\u201ca day at the sea\u201d: Its picture \u201cbroken.png\u201d is damaged: it fails its check."));
        if (memory < 0)
            qWarning("the peak of the resident memory cannot be measured here");
        else if (TestSupport::addressSanitizer)
            qInfo("memory not bounded: AddressSanitizer's shadow memory and quarantine are resident too");
        else
            QVERIFY2(memory < 32 * 1000 * 1000, qPrintable(QStringLiteral("%1 MB").arg(memory / 1e6)));
    }

    // Printing reads and decodes the pictures on a worker under a sheet: the window's thread turns in
    // short steps, the picture prints, and one that fails its check is named with its reason in an
    // alert after.
    void printReadsPicturesWhileTheWindowTurns()
    {
        const QByteArray photo = motionPhoto(3000, 2000);
        QHash<QString, QString> attachments;
        const QString journal = addFolder(store(), "Printed pictures");
        const QString entry = addPicturedEntry(journal, QStringLiteral("the old harbour"),
            { { "harbour.jpg", photo }, { "broken.png", TestSupport::pngImage(16, 16, Qt::red) } }, &attachments);
        damageAttachment(attachments.value("broken.png"));
        auto window = makeViewerWindow(m_delegate.get());
        window->selectFolderWithIdentifier(journal);
        window->listViewController()->selectNotesWithIdentifiersScrollSelectionToVisible({ entry }, false);
        const qsizetype sheets = sheetsOf(*window).size();
        QTemporaryDir out;
        const QString pdf = QDir(out.path()).filePath("harbour.pdf");
        QPrinter printer(QPrinter::HighResolution);
        setUpLetterPdf(printer, pdf);

        Alert::Script script;
        script.answer(Alert::FirstButton);
        bool printed = false;
        const SheetProgressSeen seen(*window);
        const qint64 longest = TimerTurns::during([&] { printed = window->printSelectedNotes(printer); }).longestStepNs;

        QVERIFY(printed);
        QVERIFY2(seen.sawProgressBetween(), "the window's thread did not turn while the pictures were read");
        QVERIFY2(
            longest < TimerTurns::windowStepLimitNs, qPrintable(QStringLiteral("a step of %1 ms").arg(longest / 1e6)));
        const QList<ProgressViewController *> shown = sheetsOf(*window);
        QCOMPARE(shown.size(), sheets + 1);
        QCOMPARE(shown.last()->titleTextField()->text(), QStringLiteral("Printing\u2026"));
        const Run images = run("pdfimages", { "-list", pdf });
        const QStringList imageLines = QString::fromUtf8(images.output).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(imageLines.size(), 2 + 1);
        QVERIFY2(imageLines.at(2).contains(QRegularExpression("\\s3000\\s+2000\\s")), images.output.constData());
        QCOMPARE(script.records().size(), 1);
        QCOMPARE(script.records().first().messageText, QStringLiteral("Not everything could be printed."));
        QCOMPARE(script.records().first().informativeText,
            QStringLiteral(
                "\u201cthe old harbour\u201d: Its picture \u201cbroken.png\u201d is damaged: it fails its check."));
    }

    // A picture of every kind the editor shows prints, however large its file: the kinds whose reader
    // seeks (GIF, TIFF) or reads ahead and back read the picture's plaintext at any place.
    void everyKindOfPicturePrints_data()
    {
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<QString>("size");
        const QImage image = noise(1500, 1000);
        QTest::newRow("jpeg") << motionPhoto(1500, 1000, 5 * 1024 * 1024) << "1500x1000";
        QTest::newRow("png") << encoded(image, "png") << "1500x1000";
        QTest::newRow("gif") << largeGif(5 * 1024 * 1024) << "1x1";
        QTest::newRow("bmp") << encoded(image, "bmp") << "1500x1000";
        QTest::newRow("tiff") << encoded(image, "tiff") << "1500x1000";
        QTest::newRow("webp") << encoded(image, "webp", 100) << "1500x1000";
    }
    void everyKindOfPicturePrints()
    {
        QFETCH(QByteArray, picture);
        QFETCH(QString, size);
        QVERIFY2(picture.size() > 4 * 1024 * 1024, qPrintable(QString::number(picture.size())));
        const QString entry
            = addPicturedEntry(addFolder(store(), "Kinds"), QStringLiteral("every kind"), { { "picture", picture } });
        QTemporaryDir out;
        const QString pdf = QDir(out.path()).filePath("kind.pdf");
        QPrinter printer(QPrinter::HighResolution);
        setUpLetterPdf(printer, pdf);
        NotePrinting printing(store());
        QCOMPARE(printing.run({ entry }, printer), NotePrinting::Outcome::Printed);
        QVERIFY2(printing.leftOut().isEmpty(), qPrintable(printing.leftOut().lines().join('\n')));
        QCOMPARE(pdfImages(pdf), QStringList { size });
    }

    // Entries are laid out and printed one at a time, and flow from page to page as one text of them
    // would: whether an entry ends just before a page's end, its separator falls across it or the next
    // entry starts a page, each line prints once, in order, on the page the whole text puts it on.
    void entriesFlowAsOneText()
    {
        const QString journal = addFolder(store(), "Flowing");
        const auto entryOf = [&](int number, int lines) {
            QStringList text;
            for (int i = 0; i < lines; ++i)
                text << QStringLiteral("e%1 line %2").arg(number).arg(i);
            return addNoteWithText(journal, text.join('\n'));
        };
        QPrinter printer(QPrinter::HighResolution);
        setUpLetterPdf(printer);
        const double pageHeight = 648 * printer.resolution() / 72.0;
        // The pages the entries' texts take when they are one text, as one text of them was printed.
        const auto pagesOfOneText = [&](const QStringList &identifiers) {
            TextDocument joined;
            joined.documentLayout()->setPaintDevice(&printer);
            joined.setDocumentMargin(0);
            joined.setPageSize(QSizeF(468, 648) * (printer.resolution() / 72.0));
            QTextCursor cursor(&joined);
            for (qsizetype i = 0; i < identifiers.size(); ++i) {
                const std::unique_ptr<TextDocument> entry = storedDocument(identifiers.at(i));
                if (i > 0) {
                    for (int k = 0; k < 3; ++k)
                        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
                }
                cursor.insertFragment(QTextDocumentFragment(entry.get()));
            }
            QMap<int, QStringList> pages;
            for (QTextBlock block = joined.begin(); block.isValid(); block = block.next()) {
                joined.documentLayout()->blockBoundingRect(block);
                if (!block.text().startsWith('e'))
                    continue;
                const double top = block.layout()->position().y() + block.layout()->lineAt(0).y();
                pages[int(std::floor((top + 0.01) / pageHeight))] << block.text();
            }
            return pages;
        };
        // The lines that fill the first page of a long entry.
        const QString longest = entryOf(0, 200);
        const int perPage = pagesOfOneText({ longest }).value(0).size();
        QVERIFY(perPage > 10);

        for (int first = perPage - 3; first <= perPage + 1; ++first) {
            const QStringList entries { entryOf(1, first), entryOf(2, 5), entryOf(3, perPage + 2) };
            const QMap<int, QStringList> expected = pagesOfOneText(entries);
            QTemporaryDir out;
            const QString pdf = QDir(out.path()).filePath("flow.pdf");
            printer.setOutputFileName(pdf);
            NotePrinting printing(store());
            QCOMPARE(printing.run(entries, printer), NotePrinting::Outcome::Printed);
            for (int page = 0; page <= std::max(expected.lastKey(), printing.pagesPrinted() - 1); ++page) {
                const Run text
                    = run("pdftotext", { "-f", QString::number(page + 1), "-l", QString::number(page + 1), pdf, "-" });
                QStringList printed;
                for (const QString &line : QString::fromUtf8(text.output).split('\n', Qt::SkipEmptyParts)) {
                    if (line.trimmed().startsWith('e'))
                        printed << line.trimmed();
                }
                QVERIFY2(printed == expected.value(page),
                    qPrintable(QStringLiteral("first entry of %1 lines, page %2: %3 against %4")
                                   .arg(first)
                                   .arg(page + 1)
                                   .arg(printed.join(", "), expected.value(page).join(", "))));
            }
            QCOMPARE(printing.pagesPrinted(), expected.lastKey() + 1);
            QCOMPARE(pdfPages(pdf), expected.lastKey() + 1);
        }
    }

    // However many pictures an entry has, the printout holds one of them decoded at a time: the memory
    // stays under one decoded picture and a fixed amount, where it grew with each picture.
    void printingHoldsOnePictureAtATime()
    {
        if (TestSupport::addressSanitizer)
            QSKIP("memory not bounded: AddressSanitizer's shadow memory and quarantine are resident too");
        QList<std::pair<QString, QByteArray>> pictures;
        const QByteArray photo = motionPhoto(3000, 2000);
        for (int i = 0; i < 8; ++i)
            pictures.append({ QStringLiteral("photo %1.jpg").arg(i), photo });
        const QString entry
            = addPicturedEntry(addFolder(store(), "Many"), QStringLiteral("a day of photographs"), pictures);
        QTemporaryDir out;
        QPrinter printer(QPrinter::HighResolution);
        setUpLetterPdf(printer, QDir(out.path()).filePath("many.pdf"));
        NotePrinting printing(store());
        NotePrinting::Outcome outcome = NotePrinting::Outcome::Failed;
        const qint64 memory = PeakMemory::growth([&] { outcome = printing.run({ entry }, printer); });
        QCOMPARE(outcome, NotePrinting::Outcome::Printed);
        QCOMPARE(pdfImages(QDir(out.path()).filePath("many.pdf")).size(), 8);
        // 3000 x 2000 pixels of four bytes each.
        const qint64 decoded = 3000 * 2000 * 4;
        if (memory < 0)
            qWarning("the peak of the resident memory cannot be measured here");
        else
            QVERIFY2(memory < decoded + 64 * 1000 * 1000, qPrintable(QStringLiteral("%1 MB").arg(memory / 1e6)));
    }

    // A printout to a PDF file that cannot be written whole (a full disk) is told as such, and leaves no
    // file that could pass for a whole one: nothing at all is left in the folder.
    void aPrintToAFullDiskLeavesNoFile()
    {
        const QString journal = addFolder(store(), "Full disk");
        const QString entry
            = addPicturedEntry(journal, QStringLiteral("the pier"), { { "pier.jpg", motionPhoto(2000, 1500) } });
        auto window = makeViewerWindow(m_delegate.get());
        window->selectFolderWithIdentifier(journal);
        window->listViewController()->selectNotesWithIdentifiersScrollSelectionToVisible({ entry }, false);
        QTemporaryDir out;
        const QString pdf = QDir(out.path()).filePath("pier.pdf");
        QPrinter printer(QPrinter::HighResolution);
        setUpLetterPdf(printer, pdf);
        Alert::Script script;
        script.answer(Alert::FirstButton);
        bool printed = true;
        {
            // A file may grow no larger than a megabyte: its writes fail part-way, as on a full disk.
            rlimit limit {};
            QCOMPARE(::getrlimit(RLIMIT_FSIZE, &limit), 0);
            const rlimit before = limit;
            const auto restore = qScopeGuard([&] {
                ::setrlimit(RLIMIT_FSIZE, &before);
                std::signal(SIGXFSZ, SIG_DFL);
            });
            std::signal(SIGXFSZ, SIG_IGN);
            limit.rlim_cur = 1024 * 1024;
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
            printed = window->printSelectedNotes(printer);
        }
        QVERIFY(!printed);
        QCOMPARE(namesIn(out.path()), QStringList());
        QCOMPARE(script.records().size(), 1);
        QCOMPARE(script.records().first().messageText, QStringLiteral("The entries could not be printed."));
        QCOMPARE(script.records().first().informativeText,
            QStringLiteral(
                "The printout could not be written to \u201c%1\u201d: File too large. No file was left there.")
                .arg(pdf));
        // With room, the same printout is written.
        QVERIFY(window->printSelectedNotes(printer));
        QCOMPARE(namesIn(out.path()), QStringList { "pier.pdf" });
    }

    // An export killed while it writes leaves its decrypted temporaries in the folder only until the
    // next launch, which removes them, and nothing else; a folder another export is writing into keeps
    // its temporaries. The export runs in a second process, which is killed.
    void aKilledExportLeavesNothingPastTheNextLaunch()
    {
        if (TestSupport::isTestChild()) {
            // Exports a large picture again and again until it is killed.
            const QString folder = qEnvironmentVariable("LARKWAY_EXPORT_FOLDER");
            const QString entry = addPicturedEntry(addFolder(store(), "Killed"), QStringLiteral("the long film"),
                { { "film.jpg", motionPhoto(64, 48, 60 * 1000 * 1000) } });
            QVERIFY(!entry.isEmpty());
            for (;;)
                NoteExport(store()).run({ entry }, folder);
        }
        QTemporaryDir out;
        const QDir folder(out.path());
        QVERIFY(writeFile(folder.filePath("keep.txt"), "mine"));
        QVERIFY(writeFile(folder.filePath(".notes.tmp"), "another program's"));
        const auto temporaries = [&] {
            QStringList names;
            for (const QString &name : namesIn(out.path())) {
                if (name.startsWith(".3-5-24."))
                    names << name;
            }
            return names;
        };
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LARKWAY_TEST_CHILD", "1");
        environment.insert("LARKWAY_EXPORT_FOLDER", out.path());
        QTemporaryDir childTemporary;
        environment.insert("TMPDIR", childTemporary.path());
        // Killed while a temporary is there: tried again should the export place it first.
        for (int attempt = 0; attempt < 5 && temporaries().isEmpty(); ++attempt) {
            QProcess child;
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), { "aKilledExportLeavesNothingPastTheNextLaunch" });
            QVERIFY(child.waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(!temporaries().isEmpty() || child.state() != QProcess::Running, 60000);
            child.kill();
            QVERIFY(child.waitForFinished());
        }
        QVERIFY(!temporaries().isEmpty());

        {
            const std::unique_ptr<PlaintextTemporaries::Record> writing = PlaintextTemporaries::record(out.path());
            QVERIFY(writing);
            PlaintextTemporaries::removeLeftBehind();
            QVERIFY(!temporaries().isEmpty());
        }
        PlaintextTemporaries::removeLeftBehind();
        QCOMPARE(temporaries(), QStringList());
        QVERIFY(namesIn(out.path()).contains("keep.txt"));
        QVERIFY(namesIn(out.path()).contains(".notes.tmp"));
        QCOMPARE(QDir(PlaintextTemporaries::recordFolder()).entryList(QDir::Files), QStringList());
    }

    // A quit while entries are exported or printed ends the job after the piece under way: the entries
    // after it are not written or printed, and nothing half-written stays in the folder. Run in a
    // child, since a quit ends every event loop of the process that starts after it.
    void aQuitEndsExportAndPrintAfterThePieceUnderWay_data()
    {
        QTest::addColumn<QString>("job");
        QTest::newRow("export") << "export";
        QTest::newRow("print") << "print";
    }
    void aQuitEndsExportAndPrintAfterThePieceUnderWay()
    {
        QFETCH(QString, job);
        if (!TestSupport::isTestChild()) {
            const TestSupport::ChildRun child
                = TestSupport::runTestFunctionInChild(QStringLiteral("%1:%2").arg(QTest::currentTestFunction(), job));
            QVERIFY2(!child.crashed && child.exitCode == 0, child.output.constData());
            return;
        }
        const QString journal = addFolder(store(), "Quit");
        QStringList entries;
        for (int i = 0; i < 3; ++i) {
            entries << addPicturedEntry(
                journal, QStringLiteral("entry %1").arg(i), { { "film.jpg", motionPhoto(64, 48, 24 * 1000 * 1000) } });
        }
        auto window = makeViewerWindow(m_delegate.get());
        window->selectFolderWithIdentifier(journal);
        window->listViewController()->selectNotesWithIdentifiersScrollSelectionToVisible(entries, false);
        QTemporaryDir out;
        // The program quits (Application::terminate ends so) once the job has begun.
        QTimer quit;
        quit.setInterval(1);
        connect(&quit, &QTimer::timeout, this, [&] {
            const QList<ProgressViewController *> sheets = sheetsOf(*window);
            if (!sheets.isEmpty() && sheets.last()->progressValue() > 0) {
                quit.stop();
                QCoreApplication::exit(0);
            }
        });
        quit.start();
        Alert::Script script; // no alert may show
        if (job == "export") {
            window->exportNotes(entries, out.path());
            QVERIFY2(namesIn(out.path()).size() < entries.size(), qPrintable(namesIn(out.path()).join(", ")));
            for (const QString &name : namesIn(out.path()))
                QVERIFY2(!name.startsWith('.'), qPrintable(name));
        } else {
            QPrinter printer(QPrinter::HighResolution);
            setUpLetterPdf(printer, QDir(out.path()).filePath("printout.pdf"));
            QVERIFY(!window->printSelectedNotes(printer));
            // A printout cut short is no file that could pass for a whole one.
            QCOMPARE(namesIn(out.path()), QStringList());
        }
        QVERIFY(!quit.isActive());
        QVERIFY(script.records().isEmpty());
    }

    // Each page's text holds its own lines only: the first line of the next page, clipped away for the eye,
    // is not in the page's text as well.
    void printedTextHoldsEveryLineOnce()
    {
        const QString journal = addFolder(store(), "Long lines");
        QStringList lines;
        for (int i = 0; i < 200; ++i)
            lines << QStringLiteral("line %1").arg(i);
        const QString entry = addNoteWithText(journal, lines.join('\n'));
        QVERIFY(!entry.isEmpty());
        QTemporaryDir out;
        const QString pdf = QDir(out.path()).filePath("long.pdf");
        QPrinter printer(QPrinter::HighResolution);
        setUpLetterPdf(printer, pdf);
        NotePrinting printing(store());
        QCOMPARE(printing.run({ entry }, printer), NotePrinting::Outcome::Printed);
        const int pages = printing.pagesPrinted();
        QVERIFY(pages > 2);

        QStringList printed;
        for (int page = 1; page <= pages; ++page) {
            const Run text = run("pdftotext", { "-f", QString::number(page), "-l", QString::number(page), pdf, "-" });
            QCOMPARE(text.exitCode, 0);
            const QStringList pageLines = QString::fromUtf8(text.output).split('\n', Qt::SkipEmptyParts);
            QVERIFY2(!pageLines.isEmpty(), qPrintable(QStringLiteral("page %1 is empty").arg(page)));
            for (const QString &line : pageLines) {
                if (line.startsWith(QStringLiteral("line ")))
                    printed << line.trimmed();
            }
        }
        QCOMPARE(printed, lines);
    }

    // Tables print as their cells' paragraphs; a minimum line height goes, the rest of the
    // paragraph's attributes stay.
    void textBlocksAreRemoved()
    {
        TextDocument document;
        QTextCursor cursor(&document);
        QTextBlockFormat spaced;
        spaced.setAlignment(Qt::AlignRight);
        spaced.setLineHeight(40, QTextBlockFormat::MinimumHeight);
        cursor.setBlockFormat(spaced);
        cursor.insertText("before");
        QTextTable *table = cursor.insertTable(2, 2);
        const QStringList cells { "a", "b", "c", "d" };
        for (int i = 0; i < 4; ++i)
            table->cellAt(i / 2, i % 2).firstCursorPosition().insertText(cells.at(i));
        cursor.movePosition(QTextCursor::End);
        cursor.insertText("after");

        NotePrintout::removeTextBlocks(document);
        QVERIFY(document.rootFrame()->childFrames().isEmpty());
        const QString text = RichText::plainText(document);
        QVERIFY2(QRegularExpression("before.*a\\nb\\nc\\nd\\n.*after", QRegularExpression::DotMatchesEverythingOption)
                     .match(text)
                     .hasMatch(),
            qPrintable(text));
        const QTextBlockFormat first = document.begin().blockFormat();
        QCOMPARE(first.lineHeight(), 0.0);
        QCOMPARE(first.alignment(), Qt::AlignRight);
    }
};

QTEST_MAIN(tst_ViewerJobs)
#include "tst_ViewerJobs.moc"

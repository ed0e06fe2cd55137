// SPDX-License-Identifier: MIT
#include "platform/text/RichText.h"
#include "platform/text/RtfdPackage.h"
#include "platform/text/TextDocument.h"

#include "platform/text/TextFixtures.h"
#include "support/HostileFiles.h"
#include "support/PeakMemory.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QTextImageFormat>

#include <sys/stat.h>
#include <time.h>

using namespace TextFixtures;

namespace {

// Names of the image formats in the order TextFixtures::images gives them, repeats kept. A picture
// shown twice appears twice.
QStringList imageNames(const QTextDocument &document)
{
    QStringList names;
    for (const QTextImageFormat &image : TextFixtures::images(document))
        names.append(image.name());
    return names;
}

// Creates or truncates the file and writes the bytes; the QFile closes the file when it goes out
// of scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Splits on runs of whitespace with empty parts dropped. Texts differing only in spaces, tabs or
// line breaks give the same list.
QStringList words(const QString &text)
{
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}
}

// QTest runs the declared private slots in order. Each _data slot fills the table that QFETCH
// reads in the slot of the same name.
class tst_RichText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rtfdRoundTripKeepsEverything();
    void sameDocumentSameBytes();
    void libreOfficeDocument();
    void unrtfReadsTheSameWords();
    void rtfdDirectory();
    void rtfdDirectoryIsNeverReplaced();
    void rtfdDirectoryFollowsNoLinks();
    void importFile_data();
    void importFile();
    void importSpecialPaths();
    void htmlImportLoadsNothingFromOutside();
    void hostileFiles_data();
    void hostileFiles();
    void badRtfdDataLeavesDocumentUntouched();
    void imagesHeldAsImagesAreEncodedOnceUntilTheyChange();
};

// Document -> RTFD -> document -> the same bytes, and every attribute and image byte survives.
void tst_RichText::rtfdRoundTripKeepsEverything()
{
    const auto original = TextFixtures::richDocument();
    // An empty optional means the write failed, so each use below first checks it holds bytes.
    const std::optional<QByteArray> data = RichText::rtfdData(*original);
    QVERIFY(data);
    TextDocument document;
    QCOMPARE(RichText::readRtfdData(*data, &document), TextReadResult::Ok);
    // Writing the read document again must give exactly the first bytes. The package is a fixed
    // point after one write.
    QCOMPARE(RichText::rtfdData(document), data);
    QCOMPARE(RichText::plainText(document), RichText::plainText(*original));
    QVERIFY(RichText::containsImages(document));

    // Looks up the fragment with the given text through the fixture helper and returns its
    // character format, so each check below targets one run of the fixture's text.
    auto format = [&](const char *text) { return fragmentWithText(document, QString::fromUtf8(text)).charFormat(); };
    const QString defaultFamily = original->defaultFont().family();
    // Text written without a family of its own reads back with the document's default family as
    // its only family.
    QCOMPARE(format("Plain ").fontFamilies().toStringList(), QStringList { defaultFamily });
    QCOMPARE(format("bold ").fontWeight(), int(QFont::Bold));
    QVERIFY(format("italic ").fontItalic());
    QVERIFY(format("underline ").fontUnderline());
    QVERIFY(format("strike ").fontStrikeOut());
    QCOMPARE(format("super").verticalAlignment(), QTextCharFormat::AlignSuperScript);
    QCOMPARE(format("sub ").verticalAlignment(), QTextCharFormat::AlignSubScript);
    QCOMPARE(format("red on yellow ").foreground().color(), QColor(200, 10, 20));
    QCOMPARE(format("red on yellow ").background().color(), QColor(255, 240, 0));
    QCOMPARE(format("serif 17.5 ").fontFamilies().toStringList(), QStringList { QStringLiteral("DejaVu Serif") });
    QCOMPARE(format("serif 17.5 ").fontPointSize(), 17.5);
    // The spaces, the quotes encoded as %22 and the backslash encoded as %5C in the address must
    // survive both writing and reading unchanged.
    QCOMPARE(format("a link").anchorHref(), QStringLiteral("https://example.org/a b?q=%22x%22&y=%5C"));
    // The link's format must end with the text "a link" and not spread to the run after it.
    QVERIFY(!format(" and bold italic").isAnchor());

    const QTextBlock second = document.begin().next();
    const QTextBlockFormat indented = second.blockFormat();
    QCOMPARE(indented.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QCOMPARE(indented.leftMargin(), 36.0);
    QCOMPARE(indented.rightMargin(), 18.0);
    // A negative text indent, a hanging first line, must be kept with its sign.
    QCOMPARE(indented.textIndent(), -12.0);
    QCOMPARE(indented.topMargin(), 6.0);
    QCOMPARE(indented.bottomMargin(), 12.0);
    QCOMPARE(indented.lineHeight(), 150.0);
    // Tab positions are checked against the fixture's own second paragraph rather than literal
    // values, so the fixture may change them freely.
    QCOMPARE(indented.tabPositions(), original->begin().next().blockFormat().tabPositions());
    QCOMPARE(second.next().blockFormat().lineHeightType(), int(QTextBlockFormat::FixedHeight));
    QCOMPARE(second.next().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    const QTextBlock images = second.next().next();
    QCOMPARE(images.blockFormat().lineHeightType(), int(QTextBlockFormat::MinimumHeight));
    // The empty paragraph holds no character. Its 30-point size lives only in the block's
    // character format and must still be written and read.
    QCOMPARE(images.next().charFormat().fontPointSize(), 30.0); // the empty paragraph

    // Plain file names are kept; a URL becomes a generated name. The bytes are never re-encoded.
    const QStringList names = imageNames(document);
    // Four pictures use two names, each twice, so names 0 and 1 are the two distinct images.
    QCOMPARE(names,
        (QStringList { QStringLiteral("photo one.png"), QStringLiteral("image-1.jpg"), QStringLiteral("photo one.png"),
            QStringLiteral("image-1.jpg") }));
    QCOMPARE(imageData(document, names.at(0)), TextFixtures::png());
    QCOMPARE(imageData(document, names.at(1)), TextFixtures::jpeg());
    // Each picture stands in the text as the object replacement character. The picture found here
    // must keep its explicit size of 40 by 30.
    const QTextImageFormat sized
        = fragmentWithText(document, QString(QChar::ObjectReplacementCharacter)).charFormat().toImageFormat();
    QCOMPARE(QSizeF(sized.width(), sized.height()), QSizeF(40, 30));
    const QTextBlock last = document.lastBlock();
    QCOMPARE(last.begin().fragment().charFormat().anchorHref(), QStringLiteral("https://example.org/image"));

    // Unpacking the written bytes shows two image files for four pictures: a picture shown twice
    // is stored once.
    RtfdPackage::Contents contents;
    QCOMPARE(RtfdPackage::unpack(*data, &contents), TextReadResult::Ok);
    QCOMPARE(contents.images.size(), 2);
}

// Built twice, a document gives the same bytes: no hash order, time or address gets in.
void tst_RichText::sameDocumentSameBytes()
{
    // Two separately built documents must produce equal bytes, so nothing that differs between
    // runs or objects may reach the output.
    QCOMPARE(RichText::rtfdData(*TextFixtures::richDocument()), RichText::rtfdData(*TextFixtures::richDocument()));
    TextDocument empty;
    const std::optional<QByteArray> data = RichText::rtfdData(empty);
    QVERIFY(data);
    // The read document starts with text, so the check below proves that reading an empty package
    // replaces the text rather than adding to it.
    TextDocument read;
    read.setPlainText(QStringLiteral("old"));
    QCOMPARE(RichText::readRtfdData(*data, &read), TextReadResult::Ok);
    QVERIFY(read.isEmpty());
    QCOMPARE(RichText::rtfdData(read), data);
}

// Made once with LibreOffice Writer from data/libreoffice-source.html:
//   soffice --headless --infilter="HTML (StarWriter)" --convert-to "rtf:Rich Text Format" libreoffice-source.html
void tst_RichText::libreOfficeDocument()
{
    TextDocument document;
    QCOMPARE(RichText::readFile(TestSupport::dataPath(QStringLiteral("platform/text/data/libreoffice.rtf")), &document),
        TextReadResult::Ok);
    // Lines other than the first are checked with contains, so their order and any lines between
    // them do not matter.
    const QStringList lines = RichText::plainText(document).split(u'\n');
    QCOMPARE(lines.first(), QStringLiteral("Journal fixture"));
    QVERIFY(
        lines.contains(QStringLiteral("Plain words, bold words, italic words, underlined words and struck words.")));
    QVERIFY(lines.contains(
        QStringLiteral("Accents: café, naïve, Grüße, €uro, “quoted”, Ελληνικά, Русский, 日本語, emoji 😀.")));
    QVERIFY(lines.contains(QStringLiteral("A link to the example page here.")));
    // List markers arrive as text: a bullet or a right-aligned number such as " 2." followed by a
    // tab.
    QVERIFY(lines.contains(QStringLiteral("•\tfirst bullet")));
    QVERIFY(lines.contains(QStringLiteral(" 2.\tnumbered two")));
    // Table cells come through as text with a tab after each cell, the last included.
    QVERIFY(lines.contains(QStringLiteral("cell three\tcell four\t")));
    // The picture stands at its place in the text as the object replacement character.
    QVERIFY(lines.contains(QStringLiteral("Image follows: \ufffc after image.")));
    QVERIFY(lines.contains(QStringLiteral("Tab inside and {braces} and back\\slash.")));
    // The program name stored in the file's generator group is metadata and must never reach the
    // text.
    QVERIFY(!RichText::plainText(document).contains(QLatin1String("LibreOffice"))); // the generator group

    QCOMPARE(fragmentWithText(document, QStringLiteral("bold words")).charFormat().fontWeight(), int(QFont::Bold));
    QVERIFY(fragmentWithText(document, QStringLiteral("struck words")).charFormat().fontStrikeOut());
    QCOMPARE(fragmentWithText(document, QStringLiteral("the example page")).charFormat().anchorHref(),
        QStringLiteral("https://example.org/page?x=1&y=2"));
    const QTextFragment red = fragmentWithText(document, QStringLiteral("Red centred text"));
    QCOMPARE(red.charFormat().foreground().color(), QColor(0xc0, 0, 0));
    QCOMPARE(document.findBlock(red.position()).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QCOMPARE(fragmentWithText(document, QStringLiteral("Serif large")).charFormat().fontPointSize(), 18.0);

    const QStringList names = imageNames(document);
    QCOMPARE(names.size(), 1);
    QImage image;
    // The stored image bytes must decode to the picture in the file: 8 by 6 pixels with a red
    // top-left pixel.
    QVERIFY(image.loadFromData(imageData(document, names.first())));
    QCOMPARE(image.size(), QSize(8, 6));
    QCOMPARE(QColor(image.pixel(0, 0)), QColor(Qt::red));

    // The first write normalises; after it write-read-write is a fixed point.
    const std::optional<QByteArray> data = RichText::rtfdData(document);
    QVERIFY(data);
    TextDocument again;
    QCOMPARE(RichText::readRtfdData(*data, &again), TextReadResult::Ok);
    QCOMPARE(RichText::rtfdData(again), data);
    QCOMPARE(RichText::plainText(again), RichText::plainText(document));
}

// An independent reader finds the same words in what we export. unrtf's text mode prints links as
// their address and non-ASCII as "?", so the text here is ASCII without links.
void tst_RichText::unrtfReadsTheSameWords()
{
    // An empty result means no such program is on the search path. The test fails rather than
    // skips, so a missing tool shows.
    const QString unrtf = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
    if (unrtf.isEmpty())
        QFAIL("unrtf is missing; Tools/install-deps installs it");
    TextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat colored;
    colored.setForeground(Qt::darkGreen);
    colored.setFontPointSize(20);
    colored.setFontFamilies({ QStringLiteral("DejaVu Serif") });
    cursor.insertText(QStringLiteral("Dear diary, "));
    cursor.insertText(QStringLiteral("today"), bold);
    // Braces and a backslash are special in RTF and must be escaped on export so the other reader
    // reads them as plain characters. The empty format also ends the bold run.
    cursor.insertText(QStringLiteral(" was {long} \\ and"), QTextCharFormat());
    QTextBlockFormat centered;
    centered.setAlignment(Qt::AlignHCenter);
    centered.setLeftMargin(20);
    cursor.insertBlock(centered);
    cursor.insertText(QStringLiteral("green words\tafter a tab"), colored);
    cursor.insertBlock(QTextBlockFormat());
    // U+2028 breaks the line inside a paragraph without starting a new one.
    cursor.insertText(QStringLiteral("one line") + QChar(0x2028) + QStringLiteral("next line."));

    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("entry.rtf"));
    // value() throws std::bad_optional_access if writing fails, ending the test there.
    writeFile(path, RichText::rtfData(document).value());
    QProcess process;
    process.start(unrtf, { QStringLiteral("--text"), path });
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
    QStringList text;
    // Lines starting with ### or ----- are dropped before the comparison, so only the document's
    // text is compared.
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n')) {
        if (!line.startsWith(QLatin1String("###")) && !line.startsWith(QLatin1String("-----")))
            text.append(line);
    }
    // Only the sequence of words is compared, so differences in whitespace, tabs or line breaks
    // between the two texts do not count.
    QCOMPARE(words(text.join(u'\n')), words(document.toPlainText()));
}

void tst_RichText::rtfdDirectory()
{
    QTemporaryDir directory;
    const auto original = TextFixtures::richDocument();
    const QString path = directory.filePath(QStringLiteral("Entry.rtfd"));
    QVERIFY(RichText::writeRtfdDirectory(*original, path));
    // A written package holds exactly its text file and one file per distinct image, listed here
    // sorted by name.
    QCOMPARE(QDir(path).entryList(QDir::Files, QDir::Name),
        (QStringList { QStringLiteral("TXT.rtf"), QStringLiteral("image-1.jpg"), QStringLiteral("photo one.png") }));
    // Hidden entries are listed too. Writing must leave nothing beside the package in its parent,
    // not even a temporary file.
    QCOMPARE(QDir(directory.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("Entry.rtfd") });

    TextDocument document;
    QCOMPARE(RichText::readRtfdDirectory(path, &document), TextReadResult::Ok);
    QCOMPARE(RichText::rtfdData(document), RichText::rtfdData(*original));
    TextDocument imported;
    // readFile must recognise a package directory by itself and give the same document as
    // readRtfdDirectory.
    QCOMPARE(RichText::readFile(path, &imported), TextReadResult::Ok);
    QCOMPARE(RichText::rtfdData(imported), RichText::rtfdData(*original));
    // When the parent directory does not exist, writing fails.
    QVERIFY(!RichText::writeRtfdDirectory(*original, directory.filePath(QStringLiteral("missing/Entry.rtfd"))));
}

void tst_RichText::rtfdDirectoryIsNeverReplaced()
{
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("Entry.rtfd"));
    TextDocument first;
    first.setPlainText(QStringLiteral("first"));
    QVERIFY(RichText::writeRtfdDirectory(first, path));
    TextDocument second;
    second.setPlainText(QStringLiteral("second"));
    // A second write to an existing package fails, and so does a write to a path already taken by
    // a plain file. The read-back and listing below confirm both were left as they were.
    QVERIFY(!RichText::writeRtfdDirectory(second, path));
    const QString file = directory.filePath(QStringLiteral("Plain.rtfd"));
    writeFile(file, "a file");
    QVERIFY(!RichText::writeRtfdDirectory(second, file));

    TextDocument read;
    QCOMPARE(RichText::readRtfdDirectory(path, &read), TextReadResult::Ok);
    QCOMPARE(RichText::plainText(read), QStringLiteral("first"));
    QCOMPARE(QDir(directory.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        (QStringList { QStringLiteral("Entry.rtfd"), QStringLiteral("Plain.rtfd") }));
}

// A directory from elsewhere may hold links; neither the text nor an image is read through one.
void tst_RichText::rtfdDirectoryFollowsNoLinks()
{
    QTemporaryDir directory;
    const QString outside = directory.filePath(QStringLiteral("private.png"));
    writeFile(outside, TextFixtures::png());
    const QString path = directory.filePath(QStringLiteral("Linked.rtfd"));
    QVERIFY(QDir().mkpath(path));
    // The text refers to two pictures by file name. link.png is made a symbolic link to a file
    // outside the package, while real.png is a plain file inside it.
    writeFile(QDir(path).filePath(QStringLiteral("TXT.rtf")),
        "{\\rtf1 a{{\\NeXTGraphic link.png}\\'ac}b{{\\NeXTGraphic real.png}\\'ac}}");
    QVERIFY(QFile::link(outside, QDir(path).filePath(QStringLiteral("link.png"))));
    writeFile(QDir(path).filePath(QStringLiteral("real.png")), TextFixtures::png());
    TextDocument document;
    QCOMPARE(RichText::readRtfdDirectory(path, &document), TextReadResult::Ok);
    // Only the plain file is imported. The picture behind the link is dropped and the rest of the
    // text still reads.
    QCOMPARE(imageNames(document), QStringList { QStringLiteral("real.png") });

    const QString linkedText = directory.filePath(QStringLiteral("LinkedText.rtfd"));
    QVERIFY(QDir().mkpath(linkedText));
    writeFile(directory.filePath(QStringLiteral("elsewhere.rtf")), "{\\rtf1 secret}");
    // Here the package's text file is itself a link. The whole read is refused as Unsupported
    // rather than reading the linked file.
    QVERIFY(QFile::link(
        directory.filePath(QStringLiteral("elsewhere.rtf")), QDir(linkedText).filePath(QStringLiteral("TXT.rtf"))));
    QCOMPARE(RichText::readRtfdDirectory(linkedText, &document), TextReadResult::Unsupported);
}

void tst_RichText::importFile_data()
{
    // Each row names the file, gives its bytes, the expected result, and the plain text expected
    // when the result is Ok.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TextReadResult>("result");
    QTest::addColumn<QString>("text");

    // The same text in five encodings. Each source's CRLF, CR or LF line end must read back as the
    // \n in this text.
    const QString words = QStringLiteral("Grüße “diary”\nline two");
    QTest::newRow("UTF-8") << "entry.txt"
                           << QByteArray("Gr\xc3\xbc\xc3\x9f"
                                         "e \xe2\x80\x9c"
                                         "diary\xe2\x80\x9d\r\nline two")
                           << TextReadResult::Ok << words;
    QTest::newRow("UTF-8 with BOM") << "entry.txt"
                                    << "\xef\xbb\xbf" + words.toUtf8() << TextReadResult::Ok << words;
    // Hand-built UTF-16: the byte order mark, then each code unit low byte first for little-endian
    // and high byte first for big-endian. Every character of words is in the Basic Multilingual
    // Plane, so each is one unit.
    QByteArray le("\xff\xfe", 2), be("\xfe\xff", 2);
    for (QChar c : words) {
        le.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
    }
    QTest::newRow("UTF-16LE with BOM") << "entry.txt" << le << TextReadResult::Ok << words;
    // This file has no extension, so the encoding must be found from its bytes alone.
    QTest::newRow("UTF-16BE with BOM") << "entry" << be << TextReadResult::Ok << words;
    // The expected text has curly quotes, so bytes 0x93 and 0x94 must be read as Windows-1252. A
    // lone CR ends the line.
    QTest::newRow("Latin-1") << "entry.txt"
                             << QByteArray("Gr\xfc\xdf"
                                           "e \x93"
                                           "diary\x94\rline two")
                             << TextReadResult::Ok << words;
    QTest::newRow("Markdown stays plain text") << "notes.md" << QByteArray("# Title\n*not bold*") << TextReadResult::Ok
                                               << QStringLiteral("# Title\n*not bold*");
    QTest::newRow("empty") << "empty.txt" << QByteArray() << TextReadResult::Ok << QString();
    QTest::newRow("RTF") << "letter.rtf" << QByteArray("{\\rtf1 Hi {\\b there}}") << TextReadResult::Ok
                         << QStringLiteral("Hi there");
    // A .txt name with a leading line end still reads as RTF: the content decides, not the
    // extension.
    QTest::newRow("RTF by content") << "letter.txt" << QByteArray("\n{\\rtf1 Hi}") << TextReadResult::Ok
                                    << QStringLiteral("Hi");
    // An .rtf name without an RTF header is Malformed, and the document keeps its earlier text.
    QTest::newRow("RTF that is none") << "letter.rtf" << QByteArray("Hi") << TextReadResult::Malformed << QString();
    // NUL bytes after the closing brace are ignored.
    QTest::newRow("RTF ending in NUL bytes")
        << "letter.rtf" << QByteArray("{\\rtf1 Hi}\0\0", 12) << TextReadResult::Ok << QStringLiteral("Hi");
    // \binN takes the next N raw bytes, NULs included, as data. The blob's bytes never reach the
    // text, which reads "abc". The lengths are given explicitly because the literals hold NULs.
    QTest::newRow("RTF with binary data")
        << "letter.rtf" << QByteArray("{\\rtf1 a{\\*\\blob\\bin8 \0\1\2\3\4\5\6\7}b{\\*\\x\\bin6 \0\1\2\3\4\5}c}", 52)
        << TextReadResult::Ok << QStringLiteral("abc");
    // Control bytes in RTF text make the file Unsupported rather than being read as characters.
    QTest::newRow("RTF of control bytes")
        << "letter.rtf" << QByteArray("{\\rtf1 a\1\2b\3\4c}", 15) << TextReadResult::Unsupported << QString();
    const QByteArray program("\x7f" "ELF\2\1\1\0", 8);
    QTest::newRow("program named .rtf") << "letter.rtf" << program << TextReadResult::Unsupported << QString();
    QTest::newRow("HTML") << "page.html"
                          << QByteArray("<html><body><h1>Title</h1><p>Hello <b>world</b></p></body></html>")
                          << TextReadResult::Ok << QStringLiteral("Title\nHello world");
    // The declared charset decides: byte 0xE9 must read as é.
    QTest::newRow("HTML in Latin-1") << "page.htm" << QByteArray("<meta charset=\"iso-8859-1\"><p>caf\xe9</p>")
                                     << TextReadResult::Ok << QStringLiteral("café");
    // PNG bytes under a .txt name are refused by their content.
    QTest::newRow("image bytes") << "picture.txt" << TextFixtures::png() << TextReadResult::Unsupported << QString();
    QTest::newRow("PDF") << "paper.pdf" << QByteArray("%PDF-1.4\n1 0 obj\n<<>>\nendobj\n")
                         << TextReadResult::Unsupported << QString();
    QTest::newRow("NUL bytes") << "data.bin" << QByteArray("abc\0def", 7) << TextReadResult::Unsupported << QString();
    QTest::newRow("control bytes") << "data.txt" << QByteArray("a\x01\x02\x03\x04 bcd") << TextReadResult::Unsupported
                                   << QString();
    // A UTF-32 little-endian mark begins with the same two bytes as the UTF-16 one. Read as
    // UTF-16, the result holds NUL characters and is refused.
    QTest::newRow("UTF-32 read as UTF-16")
        << "wide.txt" << QByteArray("\xff\xfe\0\0a\0\0\0", 8) << TextReadResult::Unsupported << QString();

    // Rows for plain .txt files that must read as Ok with the given text.
    const auto plain = [](const char *name, const QByteArray &bytes, const QString &text) {
        QTest::newRow(name) << "entry.txt" << bytes << TextReadResult::Ok << text;
    };
    // CRLF, CR and LF each become one \n, and empty lines are kept. The ending "\r\n\r\n\n" gives
    // three line ends.
    plain("line ends of every kind", "one\r\ntwo\rthree\n\nfour\r\n\r\n\n",
        QStringLiteral("one\ntwo\nthree\n\nfour\n\n\n"));
    // The paragraph separator becomes a paragraph break (\n), while the line separator stays as it
    // is.
    plain("paragraph and line separators", "one\xe2\x80\xa9two\xe2\x80\xa8three\xe2\x80\xa9",
        QStringLiteral("one\ntwo\u2028three\n"));
    // RTF syntax in a file that does not begin as RTF stays literal text.
    plain("RTF's own characters", "{\\par} \\u65? {\\*\\x}\\\\", QStringLiteral("{\\par} \\u65? {\\*\\x}\\\\"));
    plain("tabs and spaces only", "\t \t\n  \n\t", QStringLiteral("\t \t\n  \n\t"));
    // Characters the document reserves for its own use are each replaced by U+FFFD.
    plain("characters a document reserves",
        "a\xef\xbf\xbc"
        "b\xef\xb7\x90"
        "c\xef\xb7\x91"
        "d",
        QStringLiteral("a\ufffdb\ufffdc\ufffdd"));
    // A sequence joined by U+200D and a character beyond the Basic Multilingual Plane come through
    // unchanged.
    plain("past the Basic Multilingual Plane", "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9 \xf0\x9d\x84\x9e",
        QStringLiteral("\U0001F468\u200D\U0001F469 \U0001D11E"));
    // Only a leading byte order mark is dropped; one inside the text is kept as U+FEFF.
    plain("a byte order mark inside",
        "a\xef\xbb\xbf"
        "b",
        QStringLiteral("a\ufeffb"));
    // The trailing lead byte has no continuation. The file is therefore not UTF-8 and is read as
    // Windows-1252, ending in Ã.
    plain("UTF-8 broken at its end", "caf\xc3", QStringLiteral("caf\u00c3"));
    // The expected text shows 0x80, 0x85 and 0x9F taken as Windows-1252 characters, while CRLF and
    // a lone CR each give \n.
    plain("Windows-1252 with line ends", "\x80\x85\x9f\r\n\xa0\xff\r",
        QStringLiteral("\u20ac\u2026\u0178\n\u00a0\u00ff\n"));
    plain("only line ends", "\n\n\n", QStringLiteral("\n\n\n"));
    // In UTF-16, CR LF still gives a single \n, and the surrogate pair gives one character beyond
    // the Basic Multilingual Plane.
    plain("UTF-16 past the Basic Multilingual Plane",
        QByteArray("\xff\xfe"
                   "a\0\r\0\n\0\x3d\xd8\x00\xde",
            12),
        QStringLiteral("a\n\U0001F600"));
    // An unpaired high surrogate is kept as it is, not replaced.
    plain("UTF-16 with a surrogate out of its pair", QByteArray("\xff\xfe" "a\0\x00\xd8" "b\0", 8),
        QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b"));
    // Unlike the reserved characters above, noncharacters are kept unchanged.
    plain("noncharacters", "a\xef\xbf\xbe" "b\xef\xbf\xbf" "c", QStringLiteral("a\ufffeb\uffffc"));
    // UTF-8 in form only: read as Windows-1252.
    const QByteArray padding(200, 'w');
    plain("an encoded surrogate", padding + "\xed\xa0\x80", QString::fromLatin1(padding) + QStringLiteral("\u00ed\u00a0\u20ac"));
    plain("an overlong sequence", padding + "\xc0\xaf", QString::fromLatin1(padding) + QStringLiteral("\u00c0\u00af"));
    // The expected text shows 0x90 kept as U+0090, while each 0x80 becomes the euro sign.
    plain("past U+10FFFF", padding + "\xf4\x90\x80\x80",
        QString::fromLatin1(padding) + QStringLiteral("\u00f4") + QChar(0x90) + QStringLiteral("\u20ac\u20ac"));
    QByteArray many;
    // 3,000 lines. Every seventh one (i % 7 == 0) is only its number; the others carry a two-byte
    // character, a tab and braces. The expected text is the bytes decoded as UTF-8, last line end
    // included.
    for (int i = 0; i < 3000; ++i)
        many += QByteArray::number(i) + (i % 7 ? " words \xc3\xa9\t{x}\n" : "\n");
    plain("3,000 paragraphs", many, QString::fromUtf8(many));
    // Read a piece at a time: characters of two, three and four bytes fall on the pieces' edges.
    QByteArray longer;
    for (int i = 0; i < 20000; ++i)
        longer += QByteArray::number(i) + " caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80{\\}\t" + QByteArray(i % 5, 'x') + "\n";
    plain("20,000 paragraphs of many pieces", longer, QString::fromUtf8(longer));
}

void tst_RichText::importFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(TextReadResult, result);
    QFETCH(QString, text);
    QTemporaryDir directory;
    const QString path = directory.filePath(name);
    writeFile(path, bytes);
    TextDocument document;
    // The document starts with text, so a failed read can be shown to leave it untouched.
    document.setPlainText(QStringLiteral("before"));
    QCOMPARE(RichText::readFile(path, &document), result);
    QCOMPARE(RichText::plainText(document), result == TextReadResult::Ok ? text : QStringLiteral("before"));
    // Only the row named page.html checks that the bold run stays bold; the .htm row is not
    // checked here.
    if (result == TextReadResult::Ok && name.endsWith(QLatin1String(".html")))
        QCOMPARE(fragmentWithText(document, QStringLiteral("world")).charFormat().fontWeight(), int(QFont::Bold));

    // Read as an import reads it: plain text gives its text, and the bytes to store that the
    // document holding it gives, without the document; any other file fills the document.
    TextDocument untouched;
    untouched.setPlainText(QStringLiteral("before"));
    // plain starts with bytes, so the checks below prove readFile resets it whenever it does not
    // give plain text.
    std::optional<QByteArray> plain = QByteArray("left over");
    QCOMPARE(RichText::readFile(path, &untouched, &plain), result);
    // The read failed, or the file filled the document instead of giving plain text. In either
    // case plain must be empty and the document must equal the one from the first read.
    if (result != TextReadResult::Ok || RichText::plainText(untouched) != QLatin1String("before")) {
        QVERIFY(!plain);
        QCOMPARE(RichText::rtfdData(untouched), RichText::rtfdData(document));
        return;
    }
    // As UTF-8: the very bytes the store writes for the text.
    QVERIFY(plain);
    QCOMPARE(*plain, text.toUtf8());
    // Both overloads, from the UTF-8 bytes and from the text, must give the same bytes as writing
    // a document that holds the text.
    QCOMPARE(RichText::plainTextRtfdData(*plain, untouched.defaultFont()), RichText::rtfdData(document));
    QCOMPARE(RichText::plainTextRtfdData(text, untouched.defaultFont()), RichText::rtfdData(document));
    // And in another font.
    const QFont font(QStringLiteral("Serif {with} braces;"), 17);
    document.setDefaultFont(font);
    QCOMPARE(RichText::plainTextRtfdData(*plain, font), RichText::rtfdData(document));
}

void tst_RichText::importSpecialPaths()
{
    QTemporaryDir directory;
    TextDocument document;
    // A file that does not exist is Unreadable, while a directory that is no package is
    // Unsupported.
    QCOMPARE(
        RichText::readFile(directory.filePath(QStringLiteral("missing.txt")), &document), TextReadResult::Unreadable);
    QCOMPARE(RichText::readFile(directory.path(), &document), TextReadResult::Unsupported);
    // A pipe is no file: reading it would wait for a writer.
    const QString pipe = directory.filePath(QStringLiteral("pipe.txt"));
    // Makes a named pipe readable and writable by the owner; mkfifo returns 0 on success.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QCOMPARE(RichText::readFile(pipe, &document), TextReadResult::Unsupported);
    const QString unreadable = directory.filePath(QStringLiteral("locked.txt"));
    writeFile(unreadable, "secret");
    // Removes every permission. Where the open below still succeeds, as with superuser rights, the
    // check cannot hold, so the test skips.
    QFile::setPermissions(unreadable, QFileDevice::Permissions());
    if (QFile(unreadable).open(QIODevice::ReadOnly))
        QSKIP("running with rights that ignore file permissions");
    QCOMPARE(RichText::readFile(unreadable, &document), TextReadResult::Unreadable);
}

// Images named by an HTML file are never fetched, local files included; data: URLs are kept.
void tst_RichText::htmlImportLoadsNothingFromOutside()
{
    QTemporaryDir directory;
    const QString local = directory.filePath(QStringLiteral("local.png"));
    writeFile(local, TextFixtures::imageBytes("PNG", Qt::green));
    // Four pictures: a relative name, an absolute path, a file URL of that path, and an inline
    // data: URL.
    const QString html = QStringLiteral("<p>a<img src=\"local.png\">b<img src=\"%1\">c<img src=\"file://%1\">"
                                        "d<img src=\"data:image/png;base64,%2\">e</p>")
                             .arg(local, QString::fromLatin1(TextFixtures::png().toBase64()));
    const QString path = directory.filePath(QStringLiteral("page.html"));
    writeFile(path, html.toUtf8());
    // The current directory is the temporary one, so the relative name would resolve if anything
    // loaded it. It is restored before any check, so a failing check cannot leave it changed.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(directory.path());
    TextDocument document;
    const TextReadResult result = RichText::readFile(path, &document);
    QDir::setCurrent(previous);
    QCOMPARE(result, TextReadResult::Ok);
    // Only one object replacement character, after "d", remains. The three outside pictures leave
    // no placeholder at all.
    QCOMPARE(RichText::plainText(document), QStringLiteral("abcd\ufffce"));
    const QStringList names = imageNames(document);
    QCOMPARE(names.size(), 1);
    QCOMPARE(imageData(document, names.first()), TextFixtures::png());

    // The same holds for a TextDocument on its own.
    TextDocument plain;
    plain.setHtml(QStringLiteral("<img src=\"%1\">").arg(local));
    // Neither a file URL nor the bare path finds a resource: setHtml on its own loaded nothing.
    QVERIFY(!plain.resource(QTextDocument::ImageResource, QUrl::fromLocalFile(local)).isValid());
    QVERIFY(!plain.resource(QTextDocument::ImageResource, QUrl(local)).isValid());
}

// Files made to hurt: deep nesting, a large data: picture, a style sheet of many rules over many
// paragraphs, a table of very many rows, a program named as a page, random bytes behind an RTF
// header, a file far too large. Each is read and converted as an import does, or refused with its
// reason, in under two seconds, and the memory it takes stays within about three times its size (a
// fixed allowance covers small files).
void tst_RichText::hostileFiles_data()
{
    QTest::addColumn<QString>("shape"); // a file of HostileFiles
    QTest::addColumn<QString>("name");
    QTest::addColumn<TextReadResult>("result");
    QTest::addColumn<int>("times"); // the memory allowed: times the file's size, plus the allowance
    QTest::addColumn<qint64>("allowance");

    // First, while the process is small: the picture is the largest of them.
    QTest::newRow("data: picture in a 12 MB page") << "picture-12m.html"
                                                   << "picture.html" << TextReadResult::Ok << 3 << qint64(48e6);
    QTest::newRow("20,000 nested div") << "divs-20k.html"
                                       << "deep.html" << TextReadResult::Ok << 3 << qint64(48e6);
    QTest::newRow("200,000 nested div") << "divs-200k.html"
                                        << "deeper.htm" << TextReadResult::Ok << 3 << qint64(48e6);
    QTest::newRow("20,000 nested tables") << "tables-20k.html"
                                          << "tables.html" << TextReadResult::Ok << 3 << qint64(48e6);
    QTest::newRow("5,000 style rules, 20,000 p") << "styled.html"
                                                 << "styled.html" << TextReadResult::Ok << 3 << qint64(48e6);
    QTest::newRow("100,000 table rows") << "rows-100k.html"
                                        << "rows.html" << TextReadResult::TooLarge << 3 << qint64(8e6);
    QTest::newRow("program named .html") << "program.html"
                                         << "program.html" << TextReadResult::Unsupported << 3 << qint64(8e6);
    QTest::newRow("RTF header, random bytes") << "random.rtf"
                                              << "noise.rtf" << TextReadResult::Unsupported << 3 << qint64(8e6);
    // The largest text taken: the decoded text and its RTF, never a document besides.
    QTest::newRow("16 MB text") << "text-16m.txt"
                                << "text.txt" << TextReadResult::Ok << 3 << qint64(8e6);
    // Refused before it is read.
    QTest::newRow("250 MB text") << "huge.txt"
                                 << "huge.txt" << TextReadResult::TooLarge << 0 << qint64(8e6);
}

void tst_RichText::hostileFiles()
{
    QFETCH(QString, shape);
    QFETCH(QString, name);
    QFETCH(TextReadResult, result);
    QFETCH(int, times);
    QFETCH(qint64, allowance);
    QTemporaryDir directory;
    const QString path = directory.filePath(name);
    // Generates the file of the named shape at the path; the check below then uses its size.
    QVERIFY(HostileFiles::write(shape, path));
    const qint64 size = QFileInfo(path).size();

    // Starts as Unreadable, so if the read never runs the comparison with the expected result
    // fails.
    TextReadResult read = TextReadResult::Unreadable;
    QString text;
    QByteArray utf8;
    bool pictured = false;
    // The bound is on the work done, in CPU time of the whole process: a loaded machine stretches the
    // wall clock, not this.
    const auto cpuMSecs = [] {
        timespec now {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    };
    const qint64 started = cpuMSecs();
    // Runs the import and returns how far the resident peak grew during it. A negative value means
    // the peak could not be measured.
    const qint64 memory = PeakMemory::growth([&] {
        TextDocument document;
        std::optional<QByteArray> plain;
        read = RichText::readFile(path, &document, &plain);
        if (read != TextReadResult::Ok)
            return;
        // What an import keeps of it.
        if (plain) {
            QVERIFY(RichText::plainTextRtfdData(*plain, document.defaultFont()));
            utf8 = std::move(*plain);
            return;
        }
        // Any other file is converted as an import does: its RTFD is written, and its plain text
        // and whether it has pictures are kept for the checks below.
        QVERIFY(RichText::rtfdData(document));
        text = RichText::plainText(document);
        pictured = RichText::containsImages(document);
    });
    const qint64 elapsed = cpuMSecs() - started;
    QCOMPARE(read, result);
    if (TestSupport::addressSanitizer)
        qInfo("time not bounded: AddressSanitizer checks every access");
    else
        QVERIFY2(elapsed < 2000, qPrintable(QStringLiteral("%1 ms of CPU time").arg(elapsed)));
    // Where the peak cannot be reset (/proc/self/clear_refs), it is not measured.
    if (memory < 0)
        qWarning("the peak of the resident memory cannot be measured here");
    else if (TestSupport::addressSanitizer)
        qInfo("memory not bounded: AddressSanitizer's shadow memory and quarantine are resident too");
    else
        QVERIFY2(memory < times * size + allowance,
            qPrintable(QStringLiteral("%1 MB for %2 MB").arg(memory / 1e6).arg(size / 1e6)));
    if (result == TextReadResult::Ok) {
        // Every accepted shape holds the marker "deep inside", found either in the converted text
        // or in the plain bytes.
        QVERIFY(text.contains(QLatin1String("deep inside")) || utf8.contains("deep inside"));
        // Only the picture shape may bring a picture into the document.
        QCOMPARE(pictured, shape.startsWith(QLatin1String("picture")));
    }
}

void tst_RichText::badRtfdDataLeavesDocumentUntouched()
{
    const std::optional<QByteArray> good = RichText::rtfdData(*TextFixtures::richDocument());
    QVERIFY(good);
    TextDocument document;
    document.setPlainText(QStringLiteral("before"));
    // A well-formed package whose text part is not RTF.
    const std::optional<QByteArray> notRtf = RtfdPackage::pack("plain words", {});
    QVERIFY(notRtf);
    // Three bad inputs: raw RTF without a package, a good package missing its last byte, and the
    // package above. Each must be Malformed and leave "before" in place.
    for (const auto &[bytes, result] :
        { std::pair { QByteArray("{\\rtf1 raw RTF is no package}"), TextReadResult::Malformed },
            std::pair { good->left(good->size() - 1), TextReadResult::Malformed },
            std::pair { *notRtf, TextReadResult::Malformed } }) {
        QCOMPARE(RichText::readRtfdData(bytes, &document), result);
        QCOMPARE(RichText::plainText(document), QStringLiteral("before"));
    }
}

// Pictures held as images (pasted, say) are written as PNG files; the bytes are kept for the next
// write while the picture stays as it is, and a picture changed in place is encoded afresh.
void tst_RichText::imagesHeldAsImagesAreEncodedOnceUntilTheyChange()
{
    TextDocument document;
    QTextCursor cursor(&document);
    for (const auto &[name, colour] :
        { std::pair { QStringLiteral("one.png"), Qt::red }, std::pair { QStringLiteral("two.png"), Qt::blue } }) {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(colour);
        document.addResource(QTextDocument::ImageResource, QUrl(name), image);
        cursor.insertText(QStringLiteral("picture "));
        QTextImageFormat format;
        format.setName(name);
        cursor.insertImage(format);
    }
    const std::optional<QByteArray> first = RichText::rtfdData(document);
    QVERIFY(first);
    // After the first write, the document keeps one encoded form per picture.
    QCOMPARE(document.encodedImages().size(), 2);
    QCOMPARE(RichText::rtfdData(document), first);
    // The kept bytes are the ones a document without them writes.
    const std::unique_ptr<QTextDocument> copy(document.clone());
    QCOMPARE(RichText::rtfdData(*copy), first);

    // The changed copy is put back under the same name, which must make the next write encode this
    // picture again.
    QImage changed = document.resource(QTextDocument::ImageResource, QUrl(QStringLiteral("two.png"))).value<QImage>();
    changed.setPixel(0, 0, qRgb(0, 255, 0));
    document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("two.png")), changed);
    const std::optional<QByteArray> second = RichText::rtfdData(document);
    QVERIFY(second && second != first);
    TextDocument read;
    QCOMPARE(RichText::readRtfdData(*second, &read), TextReadResult::Ok);
    QImage stored;
    QVERIFY(stored.loadFromData(
        read.resource(QTextDocument::ImageResource, QUrl(QStringLiteral("two.png"))).toByteArray()));
    // The changed pixel is green and its neighbour is still the original blue.
    QCOMPARE(QColor(stored.pixel(0, 0)), QColor(Qt::green));
    QCOMPARE(QColor(stored.pixel(1, 0)), QColor(Qt::blue));

    // Only the pictures still shown are kept.
    document.clear();
    QVERIFY(RichText::rtfdData(document));
    // After clear no picture is shown, so no encoded bytes are kept; an empty document still
    // writes.
    QVERIFY(document.encodedImages().isEmpty());
}

// Generates main, which runs the declared private slots in order.
QTEST_MAIN(tst_RichText)
#include "tst_RichText.moc"

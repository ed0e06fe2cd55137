// SPDX-License-Identifier: MIT
#include "platform/text/RichText.h"
#include "platform/text/RtfReader.h"
#include "platform/text/TextDocument.h"

#include "platform/text/TextFixtures.h"

#include <QTest>
#include <QTextBlock>
#include <QTextFragment>
#include <QTextList>

using namespace TextFixtures;

namespace {

// Turns raw image bytes into the text of hex digits that a \pict group carries, two digits per
// byte, so the picture rows can embed fixture images the way RTF writers do.
QByteArray hex(const QByteArray &bytes)
{
    return bytes.toHex();
}

}

class tst_RtfReader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void foreignText_data();
    void foreignText();
    void formatting();
    void hyperlinkFields_data();
    void hyperlinkFields();
    void pictures_data();
    void pictures();
    void attachments();
    void nestingIsCapped();
    void failureLeavesDocumentUntouched();
};

void tst_RtfReader::foreignText_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");

    QTest::newRow("Windows-1252 bytes") << QByteArray("{\\rtf1\\ansi\\ansicpg1252 caf\\'e9 \\'93q\\'94}")
                                        << QStringLiteral("café “q”");
    QTest::newRow("Windows-1251 bytes") << QByteArray("{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}")
                                        << QStringLiteral("Привет");
    QTest::newRow("double-byte code page")
        << QByteArray("{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0\\'93\\'fa}") << QStringLiteral("あ日");
    // The code page follows the current font's \fcharset, not only the document default, so the \'
    // bytes after \f1 decode as double-byte text, and switching back to \f0 returns to the ansi
    // default.
    QTest::newRow("font charset picks the code page") << QByteArray(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset128 Mincho;}}\\f1 \\'93\\'fa\\'96\\'7b\\f0  x}")
                                                      << QStringLiteral("日本 x");
    QTest::newRow("Mac Roman") << QByteArray("{\\rtf1\\mac caf\\'8e}") << QStringLiteral("café");
    QTest::newRow("\\u with one fallback") << QByteArray("{\\rtf1 a\\u8364?b}") << QStringLiteral("a€b");
    QTest::newRow("\\uc2 skips two bytes") << QByteArray("{\\rtf1\\uc2 a\\u8364\\'80\\'80b}") << QStringLiteral("a€b");
    QTest::newRow("\\uc0 skips nothing") << QByteArray("{\\rtf1\\uc0 a\\u8364 b}") << QStringLiteral("a€b");
    QTest::newRow("\\uc ends with its group")
        << QByteArray("{\\rtf1 {\\uc2 \\u8364xx}\\u8364?y}") << QStringLiteral("€€y");
    QTest::newRow("surrogate pair") << QByteArray("{\\rtf1 \\u-10179?\\u-8704?}") << QStringLiteral("😀");
    QTest::newRow("ignorable destination")
        << QByteArray("{\\rtf1 a{\\*\\unknown hidden {nested}}b}") << QStringLiteral("ab");
    QTest::newRow("unknown control words")
        << QByteArray("{\\rtf1 a\\foo123 b\\bar c\\baz-5 d}") << QStringLiteral("abcd");
    QTest::newRow("tables that are not text")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red1\\green2\\blue3;}{\\stylesheet{\\s0 Normal;}}"
                      "{\\info{\\title T}{\\author A}}text}")
        << QStringLiteral("text");
    QTest::newRow("headers and footnotes")
        << QByteArray("{\\rtf1{\\header head}body{\\footnote note}}") << QStringLiteral("body");
    QTest::newRow("list text") << QByteArray("{\\rtf1{\\listtext\\'95\\tab}item}") << QStringLiteral("•\titem");
    // \pntext is read as literal text while the \*\pn group is ignored, so the numbering survives
    // only as "1." and a tab.
    QTest::newRow("old list numbering") << QByteArray("{\\rtf1{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody{\\pntxta .}}item}")
                                        << QStringLiteral("1.\titem");
    QTest::newRow("symbols") << QByteArray(
        "{\\rtf1 a\\~b\\-c\\_d\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote}")
                             << QStringLiteral("a\u00a0b\u00adc\u2011d—–•‘’“”");
    // \par becomes a newline and \line becomes U+2028. A backslash before a raw newline acts as
    // \par.
    QTest::newRow("paragraphs, lines and tabs") << QByteArray("{\\rtf1 one\\par two\\line three\\tab four\\\nfive}")
                                                << QStringLiteral("one\ntwo\u2028three\tfour\nfive");
    QTest::newRow("escaped braces") << QByteArray("{\\rtf1 \\{x\\} \\\\}") << QStringLiteral("{x} \\");
    // \bin4 inside an ignored group must still consume four raw bytes, "}}{b" here, so those
    // braces neither close a group nor add text, and only "a" and "c" remain.
    QTest::newRow("binary data in a skipped group")
        << QByteArray("{\\rtf1 a{\\*\\blob\\bin4 }}{b}c}") << QStringLiteral("ac");
    // \bin3 swallows "xyz" as data, not as text.
    QTest::newRow("binary data in text") << QByteArray("{\\rtf1 a\\bin3 xyzb}") << QStringLiteral("ab");
    // \v hides text both inside a group and inline, and \v0 ends the inline run.
    QTest::newRow("hidden text") << QByteArray("{\\rtf1 a{\\v hidden}b\\v c\\v0 d}") << QStringLiteral("abd");
    // \cell becomes a tab and \row a newline, so the last cell keeps its tab before the row break.
    QTest::newRow("table cells") << QByteArray(
        "{\\rtf1\\trowd\\cellx1000\\cellx2000 \\intbl one\\cell two\\cell\\row after}")
                                 << QStringLiteral("one\ttwo\t\nafter");
    // Input that ends inside open groups still reads, and the text seen so far is kept.
    QTest::newRow("cut short") << QByteArray("{\\rtf1 cut {\\b sh") << QStringLiteral("cut sh");
    // Bytes after the outer group closes are ignored, groups included.
    QTest::newRow("after the end") << QByteArray("{\\rtf1 in}out{more}") << QStringLiteral("in");
    // Raw CR and LF bytes carry no meaning in RTF text and are dropped.
    QTest::newRow("raw line ends") << QByteArray("{\\rtf1 a\r\nb\rc}") << QStringLiteral("abc");
    QTest::newRow("structural characters dropped")
        << QByteArray("{\\rtf1 a\\u-4?\\u-560?\\u0?b}") << QStringLiteral("ab");
    // Parameters far beyond 32 bits do not stop the read, and the text still comes through.
    QTest::newRow("huge numbers") << QByteArray("{\\rtf1\\fs99999999999999\\li-99999999999 big}")
                                  << QStringLiteral("big");
    // A UTF-8 byte order mark and white space before the opening brace are skipped.
    QTest::newRow("leading white space and BOM") << QByteArray("\xef\xbb\xbf \n{\\rtf1 ok}") << QStringLiteral("ok");
}

// Foreign RTF reads as the right text, and its first write is a fixed point of write-read-write.
void tst_RtfReader::foreignText()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    TextDocument document;
    QCOMPARE(RichText::readRtf(rtf, &document), TextReadResult::Ok);
    QCOMPARE(RichText::plainText(document), text);

    // The text read back from the first write must match, and writing the re-read document must
    // give identical bytes.
    const std::optional<QByteArray> first = RichText::rtfdData(document);
    QVERIFY(first);
    TextDocument again;
    QCOMPARE(RichText::readRtfdData(*first, &again), TextReadResult::Ok);
    QCOMPARE(RichText::plainText(again), text);
    // The optionals are compared, so this also fails if the second write produces nothing.
    QCOMPARE(RichText::rtfdData(again), first);
}

void tst_RtfReader::formatting()
{
    // Margins, spacing, tab stops and line spacing are given in twips and font sizes in
    // half-points. The checks below hold the converted point values.
    const QByteArray rtf
        = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}{\\f1\\fmodern Courier New;}}"
          "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}"
          "\\pard\\qc\\li720\\ri360\\fi-360\\sb120\\sa240\\sl360\\slmult1\\tqr\\tx2880\\tx4320 "
          "\\f0\\fs28 a{\\b b}{\\i i}{\\ul u}{\\strike s}{\\cf1\\cb2 r}{\\f1 c}{\\super p}{\\sub q}\\par"
          "\\pard\\qj\\sl-300 next\\plain  plain}";
    TextDocument document;
    QCOMPARE(RichText::readRtf(rtf, &document), TextReadResult::Ok);
    QCOMPARE(RichText::plainText(document), QStringLiteral("abiusrcpq\nnext plain"));

    const QTextCharFormat a = fragmentWithText(document, QStringLiteral("a")).charFormat();
    QCOMPARE(a.fontFamilies().toStringList(), QStringList { QStringLiteral("Helvetica") });
    // \fs28 is in half-points, so 28 / 2 = 14 points.
    QCOMPARE(a.fontPointSize(), 14.0);
    QCOMPARE(a.fontWeight(), int(QFont::Normal));
    // \b in its own group affects only "b", while "a" keeps normal weight.
    QCOMPARE(fragmentWithText(document, QStringLiteral("b")).charFormat().fontWeight(), int(QFont::Bold));
    QVERIFY(fragmentWithText(document, QStringLiteral("i")).charFormat().fontItalic());
    QVERIFY(fragmentWithText(document, QStringLiteral("u")).charFormat().fontUnderline());
    QVERIFY(fragmentWithText(document, QStringLiteral("s")).charFormat().fontStrikeOut());
    const QTextCharFormat r = fragmentWithText(document, QStringLiteral("r")).charFormat();
    // \cf1 and \cb2 index the color table, whose entry 0 is empty, so 1 is red and 2 is green.
    QCOMPARE(r.foreground().color(), QColor(255, 0, 0));
    QCOMPARE(r.background().color(), QColor(0, 128, 0));
    QCOMPARE(fragmentWithText(document, QStringLiteral("c")).charFormat().fontFamilies().toStringList(),
        QStringList { QStringLiteral("Courier New") });
    QCOMPARE(fragmentWithText(document, QStringLiteral("p")).charFormat().verticalAlignment(),
        QTextCharFormat::AlignSuperScript);
    QCOMPARE(fragmentWithText(document, QStringLiteral("q")).charFormat().verticalAlignment(),
        QTextCharFormat::AlignSubScript);
    // \plain goes back to the default font at 12 points.
    const QTextCharFormat plain = fragmentWithText(document, QStringLiteral(" plain")).charFormat();
    QCOMPARE(plain.fontPointSize(), 12.0);
    // \plain does not undo \deff0, so the family stays the first font in the table.
    QCOMPARE(plain.fontFamilies().toStringList(), QStringList { QStringLiteral("Helvetica") });

    const QTextBlockFormat first = document.begin().blockFormat();
    QCOMPARE(first.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // \li720 / 20 = 36 points and \ri360 gives 18. \fi-360 gives a first-line indent of -18.
    QCOMPARE(first.leftMargin(), 36.0);
    QCOMPARE(first.rightMargin(), 18.0);
    QCOMPARE(first.textIndent(), -18.0);
    // \sb120 and \sa240 become 6 points above and 12 below.
    QCOMPARE(first.topMargin(), 6.0);
    QCOMPARE(first.bottomMargin(), 12.0);
    QCOMPARE(first.lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
    // \sl360 with \slmult1 is a multiple of single spacing: 360 / 240 = 1.5, stored as 150
    // percent.
    QCOMPARE(first.lineHeight(), 150.0);
    QCOMPARE(first.tabPositions().size(), 2);
    // \tqr applies only to the next \tx, so the stop at 2880 twips (144 points) is right-aligned
    // and the one at 4320 falls back to left.
    QCOMPARE(first.tabPositions().at(0).position, 144.0);
    QCOMPARE(first.tabPositions().at(0).type, QTextOption::RightTab);
    QCOMPARE(first.tabPositions().at(1).type, QTextOption::LeftTab);
    const QTextBlockFormat second = document.begin().next().blockFormat();
    // \pard resets paragraph properties, so the second paragraph loses the margin. Its negative
    // \sl-300 means an exact height of 300 / 20 = 15 points.
    QCOMPARE(second.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
    QCOMPARE(second.lineHeightType(), int(QTextBlockFormat::FixedHeight));
    QCOMPARE(second.lineHeight(), 15.0);
    QCOMPARE(second.leftMargin(), 0.0);
}

// Each row is the field instruction text, and an empty href means the field must not become a
// link.
void tst_RtfReader::hyperlinkFields_data()
{
    QTest::addColumn<QByteArray>("instruction");
    QTest::addColumn<QString>("href");
    QTest::newRow("quoted") << QByteArray("HYPERLINK \"http://x.org/a b\"") << QStringLiteral("http://x.org/a b");
    // The doubled backslash reaches the RTF as an escaped one, so the field sees the switch \o.
    // The reader skips it along with its quoted tooltip.
    QTest::newRow("bare, with switches") << QByteArray(" HYPERLINK http://x.org \\\\o \"tip\" ")
                                         << QStringLiteral("http://x.org");
    // The \l switch names a bookmark, which becomes an in-document href with a leading #.
    QTest::newRow("bookmark") << QByteArray("HYPERLINK \\\\l \"part2\"") << QStringLiteral("#part2");
    // Instruction text spread over sibling groups, one of them with a formatting word, is joined
    // before it is parsed.
    QTest::newRow("split over groups") << QByteArray("{\\rtlch HYPER}{LINK \"http://y.org\"}")
                                       << QStringLiteral("http://y.org");
    // Only HYPERLINK makes a link, and other fields show their result as ordinary text.
    QTest::newRow("another field") << QByteArray("PAGE \\\\* MERGEFORMAT") << QString();
}

void tst_RtfReader::hyperlinkFields()
{
    QFETCH(QByteArray, instruction);
    QFETCH(QString, href);
    // The instruction goes into \fldinst and the shown text into \fldrslt, so the anchor must
    // cover exactly "here" and keep the underline set inside the result.
    const QByteArray rtf = "{\\rtf1 see {\\field{\\*\\fldinst{" + instruction + "}}{\\fldrslt {\\ul here}}} now}";
    TextDocument document;
    QCOMPARE(RichText::readRtf(rtf, &document), TextReadResult::Ok);
    QCOMPARE(RichText::plainText(document), QStringLiteral("see here now"));
    const QTextCharFormat here = fragmentWithText(document, QStringLiteral("here")).charFormat();
    QCOMPARE(here.isAnchor(), !href.isEmpty());
    QCOMPARE(here.anchorHref(), href);
    QVERIFY(here.fontUnderline());
    // The link ends with the field group, so the text after it is not an anchor.
    QVERIFY(!fragmentWithText(document, QStringLiteral(" now")).charFormat().isAnchor());
}

// Each row wraps one picture group. The image column holds the bytes that must be stored, or is
// empty when the picture must be dropped, and the size column holds the expected width and height
// in points.
void tst_RtfReader::pictures_data()
{
    const QByteArray png = TextFixtures::png();
    const QByteArray jpeg = TextFixtures::jpeg();
    QTest::addColumn<QByteArray>("group");
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QSizeF>("size");

    // Goal sizes are in twips, 600 / 20 = 30 and 450 / 20 = 22.5 points, and they win over \picw
    // and \pich.
    QTest::newRow("PNG with goal size") << "{\\pict\\pngblip\\picw8\\pich6\\picwgoal600\\pichgoal450 " + hex(png) + "}"
                                        << png << QSizeF(30, 22.5);
    // Scale percentages apply to the goal size: 400 / 20 × 50% = 10 and 300 / 20 × 200% = 30. The
    // CR LF inserted among the hex digits must be skipped.
    QTest::newRow("scaled JPEG, hex split over lines")
        << "{\\pict\\jpegblip\\picscalex50\\picscaley200\\picwgoal400\\pichgoal300\n" + hex(jpeg).insert(20, "\r\n")
            + "}"
        << jpeg << QSizeF(10, 30);
    // Raw bytes after \bin with no goal size leave the width and height at zero.
    QTest::newRow("binary data") << "{\\pict\\pngblip\\bin" + QByteArray::number(png.size()) + " " + png + "}" << png
                                 << QSizeF(0, 0);
    // The \shppict picture is kept and the \nonshppict fallback is skipped, so only one image
    // appears. The \*\picprop group inside \pict is ignored.
    QTest::newRow("shape picture over its fallback") << "{\\*\\shppict{\\pict{\\*\\picprop{\\sp{\\sn x}}}\\pngblip "
            + hex(png) + "}}{\\nonshppict{\\pict\\wmetafile8 0102}}"
                                                     << png << QSizeF(0, 0);
    // A metafile picture is dropped along with its placeholder.
    QTest::newRow("metafile is left out")
        << QByteArray("{\\pict\\wmetafile8\\picw10\\pich10 0102030405}") << QByteArray() << QSizeF();
    // The bytes must really be the declared type, so JPEG data labelled \pngblip is dropped.
    QTest::newRow("blip type that lies") << "{\\pict\\pngblip " + hex(jpeg) + "}" << QByteArray() << QSizeF();
    QTest::newRow("not an image") << QByteArray("{\\pict\\pngblip 00112233}") << QByteArray() << QSizeF();
}

void tst_RtfReader::pictures()
{
    QFETCH(QByteArray, group);
    QFETCH(QByteArray, image);
    QFETCH(QSizeF, size);
    TextDocument document;
    // x and y bracket the group so the check can show whether a placeholder sits between them.
    QCOMPARE(RichText::readRtf("{\\rtf1 x" + group + "y}", &document), TextReadResult::Ok);
    const QList<QTextImageFormat> found = images(document);
    if (image.isEmpty()) {
        // A dropped picture leaves no placeholder character behind.
        QCOMPARE(RichText::plainText(document), QStringLiteral("xy"));
        QVERIFY(found.isEmpty());
        return;
    }
    // A kept picture shows as one U+FFFC object character between x and y.
    QCOMPARE(RichText::plainText(document), QStringLiteral("x\ufffcy"));
    QCOMPARE(found.size(), 1);
    // The image format's name is the key under which its bytes are stored as a resource.
    QCOMPARE(imageData(document, found.first().name()), image);
    QCOMPARE(QSizeF(found.first().width(), found.first().height()), size);
}

// .rtfd attachments: the file is asked for by name, the placeholder character after the group is
// not text, and names that are no plain file names are never looked up.
void tst_RtfReader::attachments()
{
    const QByteArray png = TextFixtures::png();
    QStringList asked;
    // Records every name the reader asks for, so the test can show which names reach the source
    // and how often. It serves the PNG, one file that is not an image, and nothing else.
    const RtfReader::ImageSource source = [&](const QString &name) -> std::optional<QByteArray> {
        asked.append(name);
        if (name == QLatin1String("pic ture.png"))
            return png;
        if (name == QLatin1String("notes.txt"))
            return QByteArray("not an image");
        return std::nullopt;
    };
    // There are five attachment groups, each followed by its \'ac byte: a good image with a size,
    // a path, a name the source lacks, a file that is not an image, and the good image again.
    const QByteArray rtf = "{\\rtf1 a{{\\NeXTGraphic pic ture.png \\width600 \\height450}\\'ac}b"
                           "{{\\NeXTGraphic ../../etc/passwd}\\'ac}c{{\\NeXTGraphic missing.png}\\'ac}d"
                           "{{\\NeXTGraphic notes.txt}\\'ac}e{{\\NeXTGraphic pic ture.png}\\'ac}}";
    TextDocument document;
    QCOMPARE(RtfReader::read(rtf, &document, source), TextReadResult::Ok);
    // Only the two references to the good image leave a placeholder, and the other three leave
    // nothing.
    QCOMPARE(RichText::plainText(document), QStringLiteral("a\ufffcbcde\ufffc"));
    // The path never reaches the source, and the second use of "pic ture.png" is not asked for
    // again, so that name appears once.
    QCOMPARE(asked,
        (QStringList { QStringLiteral("pic ture.png"), QStringLiteral("missing.png"), QStringLiteral("notes.txt") }));
    const QList<QTextImageFormat> found = images(document);
    QCOMPARE(found.size(), 2);
    QCOMPARE(found.at(0).name(), QStringLiteral("pic ture.png"));
    // \width600 is in twips, so 600 / 20 = 30 points.
    QCOMPARE(found.at(0).width(), 30.0);
    QCOMPARE(found.at(1).name(), QStringLiteral("pic ture.png"));
    // Both references share the one resource stored under that name.
    QCOMPARE(imageData(document, QStringLiteral("pic ture.png")), png);

    // Without a source (plain RTF) attachments are left out.
    QCOMPARE(RichText::readRtf(rtf, &document), TextReadResult::Ok);
    // The same document is reused, and this read replaces all of the earlier text.
    QCOMPARE(RichText::plainText(document), QStringLiteral("abcde"));
}

void tst_RtfReader::nestingIsCapped()
{
    // Wraps "deep" in the given number of braces inside the outer group, so the total depth is
    // that number plus one.
    auto nested = [](int depth) { return "{\\rtf1 " + QByteArray(depth, '{') + "deep" + QByteArray(depth, '}') + "}"; };
    TextDocument document;
    // 201 levels read fine, while 100000 levels make the read fail as Malformed.
    QCOMPARE(RichText::readRtf(nested(200), &document), TextReadResult::Ok);
    QCOMPARE(RichText::plainText(document), QStringLiteral("deep"));
    QCOMPARE(RichText::readRtf(nested(100000), &document), TextReadResult::Malformed);
    // Ignored groups are skipped without a stack, so their depth costs nothing.
    QCOMPARE(
        RichText::readRtf("{\\rtf1 a{\\*\\x " + QByteArray(100000, '{') + QByteArray(100000, '}') + "}b}", &document),
        TextReadResult::Ok);
    QCOMPARE(RichText::plainText(document), QStringLiteral("ab"));
}

void tst_RtfReader::failureLeavesDocumentUntouched()
{
    TextDocument document;
    // Seeds a resource and text so the loop can show that a failed read changes neither.
    document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("kept.png")), png());
    document.setPlainText(QStringLiteral("before"));
    // Four inputs that fail: empty, no group at all, a header other than \rtf1, and 301 nested
    // groups. Since cut-short input reads fine, the last one fails on depth, not on the missing
    // braces.
    for (const QByteArray &bad : { QByteArray(), QByteArray("plain words"), QByteArray("{\\rtx1 x}"),
             "{\\rtf1 " + QByteArray(300, '{') + "x}" }) {
        QCOMPARE(RichText::readRtf(bad, &document), TextReadResult::Malformed);
        QCOMPARE(RichText::plainText(document), QStringLiteral("before"));
        QCOMPARE(
            document.resource(QTextDocument::ImageResource, QUrl(QStringLiteral("kept.png"))).toByteArray(), png());
    }
    // A successful read drops the old images.
    QCOMPARE(RichText::readRtf("{\\rtf1 after}", &document), TextReadResult::Ok);
    // A successful read removes resources left over from the earlier content.
    QVERIFY(!document.resource(QTextDocument::ImageResource, QUrl(QStringLiteral("kept.png"))).isValid());
}

QTEST_MAIN(tst_RtfReader)
#include "tst_RtfReader.moc"

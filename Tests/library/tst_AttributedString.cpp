// SPDX-License-Identifier: MIT
#include "library/AttributedString.h"

#include "platform/text/TextDocument.h"

#include <QFontDatabase>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A format that differs from the default only in its foreground colour, so runs can be told apart
// by colour.
QTextCharFormat colored(QColor color)
{
    QTextCharFormat format;
    format.setForeground(color);
    return format;
}

using Runs = QList<AttributedString::Run>;

}

// Each slot is declared here and defined below.
class tst_AttributedString : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void makers();
    void runsFollowEdits();
    void strippingWhitespace_data();
    void strippingWhitespace();
    void measuring();
    void measuringADocument();
    void truncatedWithEllipsis();
    void fromUrl();
};

// A default string has no runs at all, not one run of length zero. A run lists its start, its
// length and its attributes.
void tst_AttributedString::makers()
{
    QVERIFY(AttributedString().isEmpty());
    QVERIFY(AttributedString().runs().isEmpty());
    const QTextCharFormat grey = colored(Qt::gray);
    const AttributedString text(QStringLiteral("Sunny"), grey);
    QCOMPARE(text.runs(), (Runs { { 0, 5, grey } }));
    QCOMPARE(AttributedString::ellipse().string(), QStringLiteral("\u2026"));
    QCOMPARE(AttributedString::ellipse().runs(), (Runs { { 0, 1, QTextCharFormat() } }));

    // The whole label is one run. The custom TruncationMode and Shadow properties ride on the
    // character format next to the standard ones.
    const AttributedString label = AttributedString::filenameLabel(QStringLiteral("Drop here"));
    const QTextCharFormat attributes = label.attributesAt(0);
    QCOMPARE(label.runs().size(), 1);
    QVERIFY(attributes.font().bold());
    QCOMPARE(attributes.font().pointSizeF(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF());
    QCOMPARE(attributes.foreground().color(), QColor(Qt::white));
    QCOMPARE(attributes.intProperty(QTextFormat::BlockAlignment), int(Qt::AlignHCenter));
    QCOMPARE(attributes.intProperty(AttributedString::TruncationMode), int(Qt::ElideRight));
    QCOMPARE(attributes.colorProperty(AttributedString::ShadowColor), QColor(Qt::black));
    QCOMPARE(attributes.doubleProperty(AttributedString::ShadowBlurRadius), 1.5);
    QCOMPARE(attributes.property(AttributedString::ShadowOffset).toPointF(), QPointF(2.0, -2.0));
}

// Every character keeps one attribute set through edits; equal neighbours merge.
void tst_AttributedString::runsFollowEdits()
{
    const QTextCharFormat red = colored(Qt::red);
    const QTextCharFormat blue = colored(Qt::blue);
    AttributedString text(QStringLiteral("abcdef"));
    const AttributedString original = text;
    // The last two arguments are a start and a length, so only "cd" becomes bold. The result is a
    // changed copy.
    const AttributedString bold = text.addingAttribute(QTextFormat::FontWeight, int(QFont::Bold), 2, 2);
    QCOMPARE(text, original); // the copy is changed, not the receiver
    QTextCharFormat boldFormat;
    boldFormat.setFontWeight(QFont::Bold);
    QCOMPARE(bold.runs(), (Runs { { 0, 2, {} }, { 2, 2, boldFormat }, { 4, 2, {} } }));
    // With no range the attribute covers the whole string, and the three runs, now equal, merge
    // into one.
    QCOMPARE(bold.addingAttribute(QTextFormat::FontWeight, int(QFont::Bold)).runs(), (Runs { { 0, 6, boldFormat } }));

    // Appending gives the runs {0,6} and {6,2,red}. Inserting at 1 splits the first run around the
    // new blue text, and the old text after the insertion point shifts by 2.
    text.append(QStringLiteral("XY"), red);
    text.insert(QStringLiteral("--"), 1, blue);
    QCOMPARE(text.string(), QStringLiteral("a--bcdefXY"));
    QCOMPARE(text.runs(), (Runs { { 0, 1, {} }, { 1, 2, blue }, { 3, 5, {} }, { 8, 2, red } }));
    // An insert at the end with the same attributes extends the red run to length 3 instead of
    // adding a run.
    text.insert(QStringLiteral("Z"), 10, red);
    QCOMPARE(text.runs().last(), (AttributedString::Run { 8, 3, red }));
    // Once X, Y and Z are gone, the red run disappears instead of staying with length zero.
    text.deleteLastCharacter();
    text.deleteLastCharacter();
    text.deleteLastCharacter();
    QCOMPARE(text.string(), QStringLiteral("a--bcdef"));
    QCOMPARE(text.runs(), (Runs { { 0, 1, {} }, { 1, 2, blue }, { 3, 5, {} } }));
    // setString replaces every run with a single run covering the new text.
    text.setString(QStringLiteral("new"), red);
    QCOMPARE(text.runs(), (Runs { { 0, 3, red } }));

    AttributedString empty;
    // Deleting from an empty string is a no-op.
    empty.deleteLastCharacter();
    QVERIFY(empty.isEmpty());
    AttributedString emoji(QStringLiteral("\U0001F600"));
    emoji.deleteLastCharacter(); // one UTF-16 unit: half the pair stays
    QCOMPARE(emoji.length(), 1);
}

// Leading whitespace is dropped, each inner or trailing stretch of whitespace becomes one space,
// and truncation counts characters after that folding, so 6 keeps "Hello ". The object replacement
// character U+FFFC is removed and leaves no space of its own. The no-break space is not treated as
// whitespace.
void tst_AttributedString::strippingWhitespace_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("truncate");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QString>("result");
    const QString hello = QStringLiteral("  Hello\t\tworld \n");
    QTest::newRow("folded") << hello << false << 0 << QStringLiteral("Hello world ");
    QTest::newRow("truncated") << hello << true << 5 << QStringLiteral("Hello");
    QTest::newRow("truncated after a space") << hello << true << 6 << QStringLiteral("Hello ");
    QTest::newRow("attachment leaves no trace")
        << QStringLiteral("a \ufffc b\ufffc") << false << 0 << QStringLiteral("a b");
    QTest::newRow("no-break space is kept")
        << QStringLiteral("a\u00a0 \u00a0b") << false << 0 << QStringLiteral("a\u00a0 \u00a0b");
    QTest::newRow("line ends") << QStringLiteral("\r\none\r\ntwo") << false << 0 << QStringLiteral("one two");
}

void tst_AttributedString::strippingWhitespace()
{
    QFETCH(QString, text);
    QFETCH(bool, truncate);
    QFETCH(int, maximum);
    QFETCH(QString, result);
    // The input is red, yet every resulting run has default attributes: stripping also drops the
    // attributes.
    const AttributedString stripped = AttributedString(text, colored(Qt::red)).strippingWhitespace(truncate, maximum);
    QCOMPARE(stripped.string(), result);
    for (const AttributedString::Run &run : stripped.runs())
        QCOMPARE(run.attributes, QTextCharFormat());
}

void tst_AttributedString::measuring()
{
    // An empty string measures zero in every direction.
    QCOMPARE(AttributedString().heightForWidth(100), 0.0);
    QCOMPARE(AttributedString().widthForHeight(100), 0.0);
    QCOMPARE(AttributedString().lineCountForWidth(100), 0);

    const AttributedString text(QStringLiteral("one two three four five six seven eight nine ten"));
    // A height of 1e9 never limits the text, so this is the width of the unwrapped line; one point
    // is added below so that it fits on a single line.
    const qreal wide = text.widthForHeight(1e9);
    QVERIFY(wide > 0);
    QCOMPARE(text.lineCountForWidth(wide + 1), 1);
    const qreal oneLine = text.heightForWidth(wide + 1);
    QVERIFY(oneLine > 0);
    const int lines = text.lineCountForWidth(wide / 3);
    QVERIFY(lines >= 3);
    // A third of the width needs at least three lines; 2.5 lines, not 3, leaves room for line
    // spacing.
    QVERIFY(text.heightForWidth(wide / 3) > 2.5 * oneLine);

    // Only the lines inside the height count towards the width.
    AttributedString twoLines(QStringLiteral("short"));
    twoLines.append(QStringLiteral("\na much much longer second line"));
    QVERIFY(twoLines.widthForHeight(oneLine / 2) < twoLines.widthForHeight(1e9));
    // A height of zero fits no line, so the width is zero.
    QCOMPARE(twoLines.widthForHeight(0), 0.0);
    QCOMPARE(twoLines.lineCountForWidth(1e9), 2);

    QTextCharFormat big;
    big.setFontPointSize(40);
    // A 40-point font makes the same single character taller than the default.
    QVERIFY(AttributedString(QStringLiteral("x"), big).heightForWidth(500)
        > AttributedString(QStringLiteral("x")).heightForWidth(500));
}

// A document is measured with its own layout, which keeps the width.
void tst_AttributedString::measuringADocument()
{
    TextDocument document;
    // Measuring a document uses the document's own layout.
    QCOMPARE(AttributedString::heightForWidth(document, 100), 0.0);
    document.setPlainText(QStringLiteral("one two three four five six seven eight nine ten"));
    const qreal wide = AttributedString::widthForHeight(document, 1e9);
    QCOMPARE(AttributedString::lineCountForWidth(document, wide + 1), 1);
    QVERIFY(AttributedString::lineCountForWidth(document, wide / 3) >= 3);
    // Measuring leaves the document's text width at the last width asked and its margin at 0, so
    // its layout matches what was measured.
    QCOMPARE(document.textWidth(), wide / 3);
    QCOMPARE(document.documentMargin(), 0.0);
    QCOMPARE(AttributedString::heightForWidth(document, wide / 3),
        AttributedString(document.toPlainText()).heightForWidth(wide / 3));
}

void tst_AttributedString::truncatedWithEllipsis()
{
    const QTextCharFormat red = colored(Qt::red);
    AttributedString text(QStringLiteral("A rather long title"));
    // The attribute covers 9 characters from index 10, the end of the title, and those are the
    // characters the cut below replaces.
    text.addAttribute(QTextFormat::ForegroundBrush, QBrush(Qt::red), 10, 9);
    const qreal full = text.widthForHeight(1e9);
    // A string that already fits comes back unchanged.
    QCOMPARE(text.truncatedWithEllipsis(full + 10), text);

    const AttributedString cut = text.truncatedWithEllipsis(full * 0.7);
    QVERIFY(cut.string().endsWith(u'\u2026'));
    QVERIFY(cut.widthForHeight(1e9) <= full * 0.7);
    QVERIFY(text.string().startsWith(cut.string().chopped(1)));
    // The ellipsis takes the attributes of the first character it replaces, which here lies in the
    // red part.
    QCOMPARE(cut.attributesAt(cut.length() - 1), red); // the first replaced character's attributes

    // When not even one character fits, only the ellipsis remains.
    const AttributedString tiny = text.truncatedWithEllipsis(0.5);
    QCOMPARE(tiny.string(), QStringLiteral("\u2026"));
    // A one-character string is kept whole even when it is wider than the limit.
    QCOMPARE(AttributedString(QStringLiteral("W")).truncatedWithEllipsis(0.5).string(), QStringLiteral("W"));
}

void tst_AttributedString::fromUrl()
{
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("notes.rtf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\\rtf1 Release {\\b notes}\\par second}");
    file.close();
    // The RTF group {\b notes} becomes bold text and \par a line break; index 8 is the "n" of
    // "notes".
    const std::optional<AttributedString> notes = AttributedString::fromUrl(QUrl::fromLocalFile(path));
    QVERIFY(notes);
    QCOMPARE(notes->string(), QStringLiteral("Release notes\nsecond"));
    QCOMPARE(notes->attributesAt(8).fontWeight(), int(QFont::Bold));
    // A missing file and a non-local URL both give nullopt.
    QVERIFY(!AttributedString::fromUrl(QUrl::fromLocalFile(directory.filePath(QStringLiteral("missing.rtf")))));
    QVERIFY(!AttributedString::fromUrl(QUrl(QStringLiteral("https://example.org/notes.rtf"))));

    TextDocument document;
    // Writing the string to a document and reading it back gives an equal string, attributes
    // included.
    notes->writeTo(&document);
    QCOMPARE(document.toPlainText(), notes->string());
    QCOMPARE(AttributedString::fromDocument(document), *notes);
}

// QTEST_MAIN gives a GUI application, which the font database and text layout used in these tests
// need.
QTEST_MAIN(tst_AttributedString)
#include "tst_AttributedString.moc"

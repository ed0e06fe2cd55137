// SPDX-License-Identifier: MIT
#include "platform/text/HtmlPreparation.h"

#include "platform/text/TextFixtures.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

namespace {

// Whether every '<' begins a tag of the one plain form, every end tag closes the element opened
// last, and how deep the elements went.
bool wellNested(const QString &html, int *deepest)
{
    static const QRegularExpression tags(
        QStringLiteral("<(/?)([a-z][a-z0-9:_-]*)(?: [a-z][a-z0-9:_-]*=\"[^\"<]*\")*( /)?>"));
    QStringList open;
    *deepest = 0;
    qsizetype count = 0;
    for (auto it = tags.globalMatch(html); it.hasNext(); ++count) {
        const QRegularExpressionMatch tag = it.next();
        if (!tag.captured(3).isEmpty())
            continue;
        if (tag.captured(1).isEmpty()) {
            open.append(tag.captured(2));
            *deepest = std::max(*deepest, int(open.size()));
        } else if (open.isEmpty() || open.takeLast() != tag.captured(2)) {
            return false;
        }
    }
    return count == html.count(u'<');
}

}

class tst_HtmlPreparation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rewrite_data();
    void rewrite();
    void nestingIsBounded();
    void anyTagSoupComesOutWellNested();
    void dataImagesAreTakenOut();
    void elementsRulesAndAttributesAreBounded();
};

void tst_HtmlPreparation::rewrite_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("prepared");

    QTest::newRow("plain") << "<p>Hello <b>world</b></p>"
                           << "<p>Hello <b>world</b></p>";
    QTest::newRow("attributes in one form") << "<A HREF=x Title='it&s \"q\"' checked empty=\"\">a</a>"
                                            << "<a href=\"x\" title=\"it&amp;s &quot;q&quot;\" checked=\"1\">a</a>";
    QTest::newRow("entities stay") << "<font color=\"&#35;f00\">a &amp; b &lt; c</font>"
                                   << "<font color=\"&#35;f00\">a &amp; b &lt; c</font>";
    QTest::newRow("comments and declarations go") << "<!DOCTYPE html><!-- <b> -->a<![CDATA[x]]>b<!-- open"
                                                  << "ab";
    QTest::newRow("elements without content") << "<br><img src=a.png>x<hr/><div />y"
                                              << "<br /><img src=\"a.png\" />x<hr /><div />y";
    QTest::newRow("odd tags go, their text stays") << "<?xml version=\"1.0\"?>a<\"b c\">c<3 d>e"
                                                   << "ace";
    QTest::newRow("an end tag closes what opened after") << "<b><i>x</b>y</i>z"
                                                         << "<b><i>x</i></b>yz";
    QTest::newRow("an end tag with nothing open goes") << "</div>x</p>"
                                                       << "x";
    QTest::newRow("a paragraph ends one") << "<p>a<b>b<p>c<div><p>d"
                                          << "<p>a<b>b</b></p><p>c<div><p>d";
    QTest::newRow("a list item ends one") << "<ul><li>a<li>b<ul><li>c</ul></ul>"
                                          << "<ul><li>a</li><li>b<ul><li>c</li></ul></li></ul>";
    QTest::newRow("rows and cells end theirs") << "<table><tr><td>a<td>b<tr><th>c</table>"
                                               << "<table><tr><td>a</td><td>b</td></tr><tr><th>c</th></tr></table>";
    QTest::newRow("nested table") << "<table><tr><td><table><tr><td>a</table><td>b</table>"
                                  << "<table><tr><td><table><tr><td>a</td></tr></table></td><td>b</td></tr></table>";
}

void tst_HtmlPreparation::rewrite()
{
    QFETCH(QString, html);
    QFETCH(QString, prepared);
    QCOMPARE(HtmlPreparation::prepare(html)->html, prepared);
}

// Past the bound, tags go and their text stays; what follows the deep part nests as before.
void tst_HtmlPreparation::nestingIsBounded()
{
    const int depth = 5000;
    const QString divs = QStringLiteral("<div>").repeated(depth) + QStringLiteral("deep<br>down")
        + QStringLiteral("</div>").repeated(depth) + QStringLiteral("<p><b>after</b></p>");
    const QString prepared = HtmlPreparation::prepare(divs)->html;
    QCOMPARE(prepared.count(QStringLiteral("<div>")), HtmlPreparation::maxDepth);
    QCOMPARE(prepared.count(QStringLiteral("</div>")), HtmlPreparation::maxDepth);
    QVERIFY(prepared.contains(QStringLiteral("deep<br />down")));
    QVERIFY(prepared.endsWith(QStringLiteral("<p><b>after</b></p>")));

    // A table goes with the room for a cell in it, where Qt shows the text that is cut off.
    const QString tables
        = HtmlPreparation::prepare(QStringLiteral("<table><tr><td>").repeated(depth) + QStringLiteral("cell"))->html;
    QVERIFY(tables.startsWith(QStringLiteral("<table><tr><td>").repeated(HtmlPreparation::maxDepth / 3)));
    QVERIFY(tables.endsWith(QStringLiteral("<td>cell")));
    int deepest = 0;
    QVERIFY(wellNested(tables, &deepest));
    QVERIFY(deepest <= HtmlPreparation::maxDepth);
}

// Whatever the tags, the rewritten HTML is well nested and no deeper than the bound: Qt, whose
// own rules only ever close elements early, then reads it no deeper either.
void tst_HtmlPreparation::anyTagSoupComesOutWellNested()
{
    const QStringList pieces { "<p>", "</p>", "<li>", "</li>", "<ul>", "</ul>", "<b>", "</b>", "<div>", "</div>",
        "<table>", "</table>", "<tr>", "<td>", "</td>", "<dd>", "<dl>", "<span>", "</span>", "<br>", "<x:y>", "</x:y>",
        "<i/>", "<!--", "-->", "text", " ", "<", ">", "'", "\"", "=", "&amp;" };
    QRandomGenerator random(42);
    for (int round = 0; round < 200; ++round) {
        QString soup;
        const int count = 50 + random.bounded(3000);
        for (int i = 0; i < count; ++i)
            soup += pieces.at(random.bounded(int(pieces.size())));
        const QString prepared = HtmlPreparation::prepare(soup)->html;
        int deepest = 0;
        QVERIFY2(wellNested(prepared, &deepest), qPrintable(soup));
        QVERIFY(deepest <= HtmlPreparation::maxDepth);
    }
}

// The picture of each data: URL is decoded once (white space and percent-encoding allowed) and
// named in the HTML; URLs that hold no picture lose their source.
void tst_HtmlPreparation::dataImagesAreTakenOut()
{
    const QByteArray png = TextFixtures::png();
    const QString base64 = QString::fromLatin1(png.toBase64());
    QString wrapped = base64;
    for (qsizetype i = wrapped.size() - wrapped.size() % 20; i > 0; i -= 20)
        wrapped.insert(i, QStringLiteral("\n "));
    const QString html = QStringLiteral("<img src=\"data:image/png;base64,%1\">"
                                        "<img src=\"data:image/png;base64,%1\">"
                                        "<IMG SRC='DATA:image/PNG;BASE64,%1'>"
                                        "<img src=\"data:image/png;base64,%2\">"
                                        "<img src=\"data:image/png;base64,%3\">"
                                        "<img src=\"data:text/plain;base64,aGk=\" alt=\"text\">"
                                        "<img src=\"data:image/png,raw\">"
                                        "<a href=\"data:image/png;base64,%1\">link</a>")
                             .arg(base64, wrapped, QString::fromLatin1(png.toBase64().toPercentEncoding()));
    const HtmlPreparation::Prepared prepared = *HtmlPreparation::prepare(html);
    QCOMPARE(prepared.images.size(), 4);
    for (const auto &[name, bytes] : prepared.images) {
        QVERIFY(name.startsWith(QLatin1String("data:")));
        QCOMPARE(bytes, png);
    }
    QCOMPARE(prepared.html,
        QStringLiteral("<img src=\"data:1\" /><img src=\"data:1\" /><img src=\"data:2\" /><img src=\"data:3\" />"
                       "<img src=\"data:4\" /><img alt=\"text\" /><img /><a href=\"data:image/png;base64,%1\">link</a>")
            .arg(base64));
}

// Qt takes about a kilobyte for each element and matches every style rule against every one of
// them: a page of more elements is refused, style sheets of more rules are left out, and an
// element keeps its first attributes only.
void tst_HtmlPreparation::elementsRulesAndAttributesAreBounded()
{
    const QString element = QStringLiteral("<b>x</b>");
    QVERIFY(HtmlPreparation::prepare(element.repeated(HtmlPreparation::maxElements)));
    QVERIFY(!HtmlPreparation::prepare(element.repeated(HtmlPreparation::maxElements) + QStringLiteral("<br>")));
    // Elements past the depth bound are not handed on, and do not count.
    QVERIFY(HtmlPreparation::prepare(QStringLiteral("<i>").repeated(2 * HtmlPreparation::maxElements)));

    const QString rules = QStringLiteral(".a { color: red }").repeated(HtmlPreparation::maxStyleRules / 2);
    const QString sheets = QStringLiteral("<style>%1</style><style>%1</style>").arg(rules);
    QCOMPARE(HtmlPreparation::prepare(sheets + QStringLiteral("<p class=a>red</p>"))->html,
        sheets + QStringLiteral("<p class=\"a\">red</p>"));
    QCOMPARE(HtmlPreparation::prepare(sheets + QStringLiteral("<style>p { }</style><p>plain</p>"))->html,
        sheets + QStringLiteral("<style></style><p>plain</p>"));

    QString attributes;
    QString kept;
    for (int i = 0; i < HtmlPreparation::maxAttributes + 5; ++i) {
        attributes += QStringLiteral(" a%1=%1").arg(i);
        if (i < HtmlPreparation::maxAttributes)
            kept += QStringLiteral(" a%1=\"%1\"").arg(i);
    }
    QCOMPARE(HtmlPreparation::prepare(QStringLiteral("<span%1>x</span>").arg(attributes))->html,
        QStringLiteral("<span%1>x</span>").arg(kept));
}

QTEST_GUILESS_MAIN(tst_HtmlPreparation)
#include "tst_HtmlPreparation.moc"

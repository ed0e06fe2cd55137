// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

// HTML from a file, rewritten before QTextDocument parses it. Qt's parser and importer walk every
// element's ancestors, which takes time by the square of the nesting; they match every style rule
// against every element, take about a kilobyte for each element, and copy a data: URL several
// times over. The rewrite keeps the text and the markup that matters, but:
// - only the tags: every tag written out again in one plain form (attributes in double quotes),
//   comments, declarations and tags of odd names left out, so that Qt reads the tags read here;
// - well nested: an end tag closes what was opened after its element, a new paragraph, list item,
//   table row or cell closes the one before it (as browsers do), and elements nested deeper than
//   maxDepth lose their tags (their text stays);
// - style sheets only while they hold at most maxStyleRules rules, all of them;
// - the images of data: URLs taken out as bytes, under names that the rewritten HTML uses.
namespace HtmlPreparation {

// Elements open at once. Real pages nest a few dozen deep; Qt adds at most a few of its own.
constexpr int maxDepth = 100;
// Elements in all, a long document's worth: past it the HTML is refused.
constexpr qsizetype maxElements = 50000;
constexpr qsizetype maxStyleRules = 512;
constexpr qsizetype maxAttributes = 32; // of one element; the rest are left out

struct Prepared
{
    QString html;
    QList<std::pair<QString, QByteArray>> images; // name in the HTML -> bytes of a data: URL
};

// None when the HTML holds more than maxElements elements.
std::optional<Prepared> prepare(QStringView html);

}

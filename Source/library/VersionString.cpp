// SPDX-License-Identifier: MIT
#include "library/VersionString.h"

#include "library/StringExtensions.h"

#include <algorithm>
#include <limits>

namespace {

// Upper-case markers also end a number, but only the lower-case ones set a status below.
const QString markers = QStringLiteral("abdfcrABDFCR");

bool isDelimiter(QChar c)
{
    return c == u'.' || markers.contains(c);
}

int toInt(QStringView text)
{
    // leadingInteger() saturates at the 64-bit limits, and clamping maps those to the int limits.
    return int(std::clamp<qint64>(
        StringExtensions::leadingInteger(text), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Reads the number that starts at pos, up to the next delimiter.
int readNumber(QStringView text, qsizetype &pos)
{
    const qsizetype start = pos;
    // A number runs up to the next dot or marker; leadingInteger() then stops at any other
    // non-digit, so "12x" reads as 12.
    while (pos < text.size() && !isDelimiter(text[pos]))
        ++pos;
    return toInt(text.sliced(start, pos - start));
}

}

VersionFields returnMajorVersionMinorVersionPointVersionProductStatusDevelopmentVersion(const QString &version)
{
    const QStringView text(version);
    VersionFields fields;
    qsizetype pos = 0;
    fields.major = readNumber(text, pos);
    for (int *field : { &fields.minor, &fields.point }) {
        // A field needs a dot followed by at least one more character; in "1." the read stops at
        // the dot, which then reaches the final branch below.
        if (text.size() - pos < 2 || text[pos] != u'.')
            break;
        ++pos;
        *field = readNumber(text, pos);
    }
    if (pos >= text.size())
        return fields;

    // For "1.2.3b5" the fields read so far are 1, 2 and 3, pos is at 'b', and 5 becomes the
    // development number.
    const QChar marker = text[pos];
    qsizetype rest = pos + 1;
    if (marker == u'a')
        fields.productStatus = VersionFields::Alpha;
    else if (marker == u'b')
        fields.productStatus = VersionFields::Beta;
    else if (marker == u'd')
        fields.productStatus = VersionFields::Development;
    else if ((marker == u'f' || marker == u'r') && rest < text.size() && text[rest] == u'c') {
        fields.productStatus = VersionFields::Candidate;
        ++rest;
    } else
        return fields; // an upper-case marker, a lone "c" or a trailing "." counts as final
    // The rest of the text is the development number: "2.0rc3" gives Candidate 3, while "2.0a"
    // gives Alpha 0.
    fields.developmentVersion = toInt(text.sliced(rest));
    return fields;
}

int compareVersionStrings(const QString &version, const QString &other)
{
    // Identical texts are equal at once; different texts that parse alike, such as "1.0" and
    // "1.0.0", also come out as 0 below.
    if (version == other)
        return 0;
    const VersionFields a = returnMajorVersionMinorVersionPointVersionProductStatusDevelopmentVersion(version);
    const VersionFields b = returnMajorVersionMinorVersionPointVersionProductStatusDevelopmentVersion(other);
    // The fields compare in this order, and the status values rise from Development to Final, so
    // 1.0b2 < 1.0rc1 < 1.0.
    const int left[] = { a.major, a.minor, a.point, a.productStatus, a.developmentVersion };
    const int right[] = { b.major, b.minor, b.point, b.productStatus, b.developmentVersion };
    for (int i = 0; i < 5; ++i) {
        if (left[i] != right[i])
            return left[i] < right[i] ? -1 : 1;
    }
    return 0;
}

// SPDX-License-Identifier: MIT
#include "platform/TextFolding.h"

#include <QString>

namespace TextFolding {

namespace {

void appendUtf8(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        out.append(char(0xC0 | (c >> 6)));
        out.append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(char(0xE0 | (c >> 12)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    } else {
        out.append(char(0xF0 | (c >> 18)));
        out.append(char(0x80 | ((c >> 12) & 0x3F)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    }
}

void foldRun(QByteArray &out, QStringView run, int options)
{
    // ASCII characters are starters, so runs cut at them decompose as the whole text would.
    const QString decomposed = (options & DiacriticInsensitive) ? run.toString().normalized(QString::NormalizationForm_D)
                                                                : run.toString();
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        char32_t c = decomposed.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < decomposed.size() && decomposed.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), decomposed.at(++i).unicode());
        else if (QChar::isSurrogate(c))
            c = QChar::ReplacementCharacter;
        if ((options & DiacriticInsensitive) && QChar::category(c) == QChar::Mark_NonSpacing)
            continue;
        if (options & CaseInsensitive)
            c = QChar::toCaseFolded(c);
        appendUtf8(out, c);
    }
}

}

QByteArray fold(QStringView text, int options)
{
    QByteArray out;
    out.reserve(text.size());
    const bool lower = options & CaseInsensitive;
    const qsizetype n = text.size();
    const char16_t *data = text.utf16();
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = data[i];
        if (c < 0x80) {
            out.append(char(lower && c >= u'A' && c <= u'Z' ? c + 32 : c));
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < n && data[end] >= 0x80)
            ++end;
        foldRun(out, text.sliced(i, end - i), options);
        i = end;
    }
    return out;
}

}

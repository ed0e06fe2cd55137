// SPDX-License-Identifier: MIT
#include "support/FormattedText.h"

#include <QByteArrayList>

namespace FormattedText {

QByteArray rtf(qint64 bytes)
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}{\\f1\\froman Times;}}"
                     "{\\colortbl;\\red200\\green30\\blue30;\\red30\\green30\\blue200;}\\f0\\fs24 ";
    const QByteArrayList formats { "\\b\\i\\fs28", "\\i\\cf1\\f1", "\\ul\\f1\\cf2", "\\fs32\\cf2\\b",
        "\\strike\\f1\\fs20", "\\b\\i\\ul\\fs20" };
    const QByteArrayList words { "la", "ri", "sh", "li", "fi", "re" };
    for (int i = 0; rtf.size() < bytes; ++i) {
        rtf += "{" + formats.at(i % formats.size()) + " " + words.at(i / 3 % words.size()) + "} ";
        if (i % 40 == 39)
            rtf += "\\par\n";
    }
    return rtf + "}";
}

}

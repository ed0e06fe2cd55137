// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <algorithm>

// Reads a text from a scan location onwards. Unlike a tokenizer it skips nothing implicitly:
// every character is scanned by one of the operations.
class Scanner
{
public:
    explicit Scanner(QString text)
        : m_text(std::move(text))
    { }

    const QString &string() const { return m_text; }
    qsizetype scanLocation() const { return m_location; }
    void setScanLocation(qsizetype location) { m_location = std::clamp<qsizetype>(location, 0, m_text.size()); }
    bool isAtEnd() const { return m_location >= m_text.size(); }

    // Passes over text when it stands at the scan location.
    bool scanString(QStringView text);
    // Collects the characters up to the next occurrence of stop (or the end); false when none were collected.
    bool scanUpToString(QStringView stop, QString *into = nullptr);
    // The text from the scan location to the end (empty at the end); the location does not move.
    QString scanRemainderOfString() const;
    // Collects every remaining character that is in set, passing over the others, and moves to the end.
    // False, with into untouched, when nothing was collected.
    bool scanAllCharactersFromSet(QStringView set, QString *into);
    // A decimal floating-point number ("-1.5e3"); false, with the location unchanged, when none stands here.
    bool scanCGFloat(double *value);

private:
    QString m_text;
    qsizetype m_location = 0;
};

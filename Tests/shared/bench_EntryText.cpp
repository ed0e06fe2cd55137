// SPDX-License-Identifier: MIT
// attributedContentParts of an 8 MB text (the target is under 0.5 s), for ASCII and for text whose
// characters need the Unicode segmentation tables.
#include "shared/EntryText.h"

#include "platform/text/TextDocument.h"

#include <QElapsedTimer>
#include <QTest>

class bench_EntryText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void contentParts_data();
    void contentParts();
};

void bench_EntryText::contentParts_data()
{
    QTest::addColumn<QString>("piece");
    QTest::newRow("English") << QStringLiteral("A quiet day by the sea, with long walks and short notes.\n");
    QTest::newRow("accented and Japanese") << QStringLiteral("Café naïve résumé 日本語の日記を書きました。\n");
}

void bench_EntryText::contentParts()
{
    QFETCH(QString, piece);
    const QString text = piece.repeated(4'000'000 / piece.size()); // 8 MB as UTF-16
    TextDocument document;
    document.setPlainText(text);
    qint64 best = std::numeric_limits<qint64>::max();
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        const std::optional<ContentParts> parts = attributedContentParts(document);
        best = std::min(best, timer.nsecsElapsed());
        QVERIFY(parts);
        QCOMPARE(parts->searchable.size(), text.size());
    }
    qInfo("%s: %.1f MB of text, attributedContentParts %.0f ms (best of 3)", QTest::currentDataTag(),
        text.size() * 2 / 1e6, best / 1e6);
}

QTEST_MAIN(bench_EntryText)
#include "bench_EntryText.moc"

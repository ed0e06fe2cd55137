// SPDX-License-Identifier: MIT
// RTFD data of a 1 MB journal text (a million characters) with 5 images: write and read times, and
// the rate in MB of text per second (the target is 20 MB/s or more for writing plus reading). Two
// densities of formatting: a few styled words per paragraph, and a style change every few words
// (reading then spends its time in QTextDocument inserting the runs).
#include "platform/text/RichText.h"
#include "platform/text/TextDocument.h"

#include "platform/text/TextFixtures.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTextCursor>

class bench_RichText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rtfdWriteAndRead_data();
    void rtfdWriteAndRead();
};

void bench_RichText::rtfdWriteAndRead_data()
{
    QTest::addColumn<int>("plainSentences"); // between two styled runs
    QTest::newRow("journal") << 8;
    QTest::newRow("dense formatting") << 1;
}

void bench_RichText::rtfdWriteAndRead()
{
    QFETCH(int, plainSentences);
    TextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat plain;
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("https://example.org/"));
    link.setFontUnderline(true);
    const QString sentence
        = QStringLiteral("Today we walked along the river to the old café, and the weather was kind. ");
    for (int i = 0; i < 5; ++i) {
        const QString name = QStringLiteral("photo %1.jpg").arg(i);
        document.addResource(QTextDocument::ImageResource, QUrl(name),
            TextFixtures::imageBytes("JPEG", QColor::fromHsv(i * 60, 200, 200), QSize(640, 480)));
    }
    int images = 0;
    cursor.beginEditBlock();
    while (document.characterCount() < 1'000'000) {
        for (int s = 0; s < 6; ++s) {
            cursor.insertText(sentence.repeated(plainSentences), plain);
            cursor.insertText(QStringLiteral("Important"), bold);
            cursor.insertText(QStringLiteral(" — see "), plain);
            cursor.insertText(QStringLiteral("this page"), link);
            cursor.insertText(QStringLiteral(". "), plain);
        }
        if (images < 5 && document.blockCount() % (plainSentences > 1 ? 50 : 300) == 0) {
            QTextImageFormat image;
            image.setName(QStringLiteral("photo %1.jpg").arg(images++));
            cursor.insertImage(image);
        }
        cursor.insertBlock();
    }
    cursor.endEditBlock();
    const double megabytes = document.characterCount() / 1e6;

    qint64 bestWrite = std::numeric_limits<qint64>::max();
    qint64 bestRead = bestWrite;
    std::optional<QByteArray> data;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        data = RichText::rtfdData(document);
        bestWrite = std::min(bestWrite, timer.nsecsElapsed());
        QVERIFY(data);
        TextDocument read;
        timer.restart();
        QCOMPARE(RichText::readRtfdData(*data, &read), TextReadResult::Ok);
        bestRead = std::min(bestRead, timer.nsecsElapsed());
        QCOMPARE(read.characterCount(), document.characterCount());
    }
    const double write = bestWrite / 1e6;
    const double read = bestRead / 1e6;
    qInfo("%s: %d characters, %d paragraphs, %d images; RTFD data %.2f MB", QTest::currentDataTag(),
        document.characterCount(), document.blockCount(), images, data->size() / 1e6);
    qInfo("write %.1f ms, read %.1f ms (best of 5): %.1f MB/s of text for writing plus reading", write, read,
        megabytes / ((write + read) / 1000));
}

QTEST_MAIN(bench_RichText)
#include "bench_RichText.moc"

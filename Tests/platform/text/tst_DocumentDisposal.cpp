// SPDX-License-Identifier: MIT
#include "platform/text/DocumentDisposal.h"
#include "platform/text/TextDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QRegularExpression>
#include <QTest>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QThread>

#include <atomic>

class tst_DocumentDisposal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The timers of a text laid out in steps go with it: none is stopped on a thread that does not know it.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("QBasicTimer|QObject::~QObject")));
    }

    // A long laid-out text is freed on another thread; a short one, and one that may hold pictures
    // (which only their own thread may free once drawn), on a later turn of their own.
    void longTextsAreFreedElsewhere_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<bool>("elsewhere");
        QTest::newRow("long text") << 20000 << false << true;
        QTest::newRow("short text") << 10 << false << false;
        QTest::newRow("long text with a picture") << 20000 << true << false;
    }
    void longTextsAreFreedElsewhere()
    {
        QFETCH(int, lines);
        QFETCH(bool, picture);
        QFETCH(bool, elsewhere);
        auto document = std::make_unique<TextDocument>();
        QString text;
        for (int i = 0; i < lines; ++i)
            text += QStringLiteral("Line %1 of a long text, laid out before it goes.\n").arg(i);
        document->setPlainText(text);
        if (picture) {
            document->addResource(QTextDocument::ImageResource, QUrl("picture.png"), QImage(8, 8, QImage::Format_RGB32));
            QTextImageFormat format;
            format.setName(QStringLiteral("picture.png"));
            QTextCursor(document.get()).insertImage(format);
        }
        document->setTextWidth(400);
        document->documentLayout()->documentSize();

        std::atomic<QThread *> freedOn = nullptr;
        std::atomic_bool freed = false;
        connect(
            document.get(), &QObject::destroyed, this,
            [&] {
                freedOn = QThread::currentThread();
                freed = true;
            },
            Qt::DirectConnection);
        const QFuture<void> disposed = DocumentDisposal::dispose(std::move(document));
        QVERIFY(!freed);
        QTRY_VERIFY(disposed.isFinished());
        QVERIFY(freed);
        QCOMPARE(freedOn != thread(), elsewhere);
    }
};

QTEST_MAIN(tst_DocumentDisposal)
#include "tst_DocumentDisposal.moc"

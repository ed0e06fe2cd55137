// SPDX-License-Identifier: MIT
#include "library/DictionaryExtensions.h"

#include "platform/PropertyList.h"

#include <QSignalSpy>
#include <QTest>

using namespace DictionaryExtensions;

class tst_DictionaryExtensions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init before every test slot. A temporary directory that could not be created
    // therefore fails each test at once, instead of surfacing later as a confusing file error.
    void init() { QVERIFY(m_dir.isValid()); }

    void writesAndReadsBack()
    {
        // The map nests a map two levels deep and also holds a 64-bit integer and a boolean, so
        // the round trip covers nested, numeric and boolean values together.
        const QVariantMap versions { { "Larkway",
                                         QVariantMap { { "1", QVariantMap { { "CurrentVersion", "1.2.3" } } } } },
            { "count", qint64(3) }, { "flag", true } };
        const QUrl url = QUrl::fromLocalFile(m_dir.filePath("versions.plist"));
        ErrorInfo error;
        QVERIFY(writeToURLError(versions, url, &error));
        QFile file(url.toLocalFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file written by writeToURLError must begin with an XML declaration, which shows that
        // this call writes the XML form.
        QVERIFY(file.readAll().startsWith("<?xml"));
        QCOMPARE(dictionaryWithContentsOfURLError(url, &error), std::optional(versions));

        // A binary list reads as well.
        const QUrl binary = QUrl::fromLocalFile(m_dir.filePath("binary.plist"));
        QFile out(binary.toLocalFile());
        QVERIFY(out.open(QIODevice::WriteOnly));
        // The binary copy is written straight through PropertyList rather than writeToURLError, so
        // reading it back shows that the reader accepts a format it was not given.
        out.write(*PropertyList::serialize(versions, PropertyList::Format::Binary));
        out.close();
        // No error pointer is passed here, so the error argument can be left out.
        QCOMPARE(dictionaryWithContentsOfURLError(binary), std::optional(versions));
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<qint64>("code");
        // A missing file fails while opening, so it reports the file domain with the open error
        // code; the parse failures below all report code 0.
        QTest::newRow("missing file") << QByteArray() << false << "FileError" << qint64(QFileDevice::OpenError);
        QTest::newRow("not a property list")
            << QByteArray("<html>") << true << "NSPropertyListSerialization" << qint64(0);
        // This row writes zero bytes, so an existing but empty file is told apart from the missing
        // file above.
        QTest::newRow("empty file") << QByteArray() << true << "NSPropertyListSerialization" << qint64(0);
        // An array is a valid property list but not a dictionary, so this row expects its own
        // domain and a fixed nonzero code rather than a parse error.
        QTest::newRow("array root") << *PropertyList::serialize(QVariantList { 1, 2 }, PropertyList::Format::Xml)
                                    << true << "VLNSDataError" << qint64(0x64696374);
    }
    void failures()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, exists);
        // Each row's data tag names its file, so rows never share a file. In the missing-file row
        // nothing is written, so the path does not exist.
        const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
        if (exists) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        ErrorInfo error;
        QCOMPARE(dictionaryWithContentsOfURLError(QUrl::fromLocalFile(path), &error), std::nullopt);
        QTEST(error.domain, "domain");
        QTEST(error.code, "code");
        // Besides its domain and code, every failure must carry a readable description.
        QVERIFY(!error.description.isEmpty());
    }

    void writeFailuresLeaveTheFile()
    {
        const QString path = m_dir.filePath("kept.plist");
        const QVariantMap kept { { "a", 1 } };
        QVERIFY(writeToURLError(kept, QUrl::fromLocalFile(path)));
        ErrorInfo error;
        // A null value cannot be written as a property list.
        QVERIFY(!writeToURLError({ { "a", QVariant() } }, QUrl::fromLocalFile(path), &error));
        QCOMPARE(error.domain, QStringLiteral("NSPropertyListSerialization"));
        // Here the directories on the path do not exist, so the write fails while opening the file
        // and reports the file domain.
        QVERIFY(!writeToURLError(kept, QUrl::fromLocalFile(m_dir.filePath("no/such/dir/x.plist")), &error));
        QCOMPARE(error.domain, QStringLiteral("FileError"));
        // Neither failed write may change kept.plist. The failed serialization must leave the
        // earlier content intact, and the second write targets another path, so the first map must
        // read back unchanged.
        QCOMPARE(dictionaryWithContentsOfURLError(QUrl::fromLocalFile(path)), std::optional(kept));
    }

private:
    // Created with the test object, this directory is shared by every slot and removed when the
    // object is destroyed.
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(tst_DictionaryExtensions)
#include "tst_DictionaryExtensions.moc"

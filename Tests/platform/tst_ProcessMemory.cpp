// SPDX-License-Identifier: MIT
#include "platform/ProcessMemory.h"

#include "support/PeakMemory.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>

namespace {

// Bytes that can be read only once, in order, of no size known beforehand (a pipe's, a socket's).
class Stream : public QIODevice
{
public:
    // The stream opens itself read-only at once, so it can be handed straight to a reader.
    explicit Stream(const QByteArray &bytes)
        : m_bytes(bytes)
    {
        open(QIODevice::ReadOnly);
    }
    // Being sequential tells readers that the size is unknown and that the device cannot seek, so
    // they must read until readData returns 0.
    bool isSequential() const override { return true; }

protected:
    // Each call gives at most 7000 bytes, and 0 once every byte has been taken. 200000 bytes
    // therefore arrive over 29 calls that carry data.
    qint64 readData(char *data, qint64 maxSize) override
    {
        // A few bytes at a time, as a pipe gives them.
        const qint64 taken = std::min({ maxSize, qint64(m_bytes.size()) - m_at, qint64(7000) });
        std::memcpy(data, m_bytes.constData() + m_at, size_t(taken));
        m_at += taken;
        return taken;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_at = 0;
};

// i * 7 alone repeats every 256 bytes. The i / 4096 term shifts each 4096-byte block by one, so
// byte 0 is 0 and byte 4096 is 1, and a read shifted by a whole block compares unequal.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 4096);
    return bytes;
}

}

class tst_ProcessMemory : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void largeBufferHoldsItsSize()
    {
        // The sizes are empty, small, and 2 * largeBufferSize + 3, which is not a multiple of that
        // size. Filling every byte and counting them back checks that the whole requested length
        // is usable.
        for (const qsizetype size : { qsizetype(0), qsizetype(100), ProcessMemory::largeBufferSize * 2 + 3 }) {
            QByteArray bytes = ProcessMemory::largeBuffer(size);
            QCOMPARE(bytes.size(), size);
            bytes.fill('x');
            QCOMPARE(bytes.count('x'), size);
        }
    }

    // Everything from the position on, up to one byte past the limit; from a file and from a device
    // whose size is not known.
    void readAll_data()
    {
        QTest::addColumn<bool>("file");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("expected");
        for (const bool file : { true, false }) {
            const char *kind = file ? "file" : "sequential";
            QTest::addRow("%s, empty", kind) << file << 0 << 0 << 100 << 0;
            QTest::addRow("%s, whole", kind) << file << 200000 << 0 << 300000 << 200000;
            QTest::addRow("%s, from the middle", kind) << file << 200000 << 150000 << 300000 << 50000;
            QTest::addRow("%s, at the limit", kind) << file << 200000 << 0 << 200000 << 200000;
            // A limit of 1000 yields 1001 bytes, one past the limit, so a caller can tell the
            // content goes on beyond it. The "at the limit" row stops at 200000 because no further
            // byte exists.
            QTest::addRow("%s, past the limit", kind) << file << 200000 << 0 << 1000 << 1001;
        }
    }
    void readAll()
    {
        QFETCH(bool, file);
        QFETCH(int, size);
        QFETCH(int, start);
        QFETCH(int, limit);
        QFETCH(int, expected);
        const QByteArray bytes = pattern(size);
        QTemporaryDir folder;
        QFile stored(folder.filePath("bytes"));
        QVERIFY(stored.open(QIODevice::WriteOnly) && stored.write(bytes) == size);
        stored.close();
        QVERIFY(stored.open(QIODevice::ReadOnly));
        Stream stream(bytes);
        // Both devices are built for every row, and the row's flag picks which one readAll gets.
        QIODevice &device = file ? static_cast<QIODevice &>(stored) : stream;
        // The file is positioned with seek. The sequential stream cannot seek, so it is advanced
        // with skip, which must report every skipped byte.
        QVERIFY(file ? device.seek(start) : device.skip(start) == start);
        const std::optional<QByteArray> read = ProcessMemory::readAll(device, limit);
        QVERIFY(read);
        QCOMPARE(read->size(), expected);
        QVERIFY(*read == bytes.mid(start, expected));
    }

    // A large file is read into one buffer of its size: never into a second one it is copied to.
    void aLargeFileIsHeldOnce()
    {
        if (TestSupport::addressSanitizer)
            QSKIP("memory not bounded: AddressSanitizer's shadow memory and quarantine are resident too");
        // 96 MiB is written as 96 pieces of 1 MiB each. The 512 MiB limit stays far above that, so
        // the limit never ends the read.
        constexpr qsizetype size = 96 * 1024 * 1024;
        QTemporaryDir folder;
        QFile stored(folder.filePath("large"));
        QVERIFY(stored.open(QIODevice::WriteOnly));
        const QByteArray piece = pattern(1024 * 1024);
        for (qsizetype written = 0; written < size; written += piece.size())
            QVERIFY(stored.write(piece) == piece.size());
        stored.close();
        QVERIFY(stored.open(QIODevice::ReadOnly));
        std::optional<QByteArray> read;
        const qint64 memory = PeakMemory::growth([&] { read = ProcessMemory::readAll(stored, 512 * 1024 * 1024); });
        QVERIFY(read && read->size() == size);
        // PeakMemory::growth gives a negative value where it cannot measure. The read itself has
        // already been checked above before skipping.
        if (memory < 0)
            QSKIP("the peak of the resident memory cannot be measured here");
        // The bound is 120 MiB: the 96 MiB buffer plus a quarter. A second full copy would need
        // about 192 MiB and fail it.
        QVERIFY2(
            memory < size + size / 4, qPrintable(QStringLiteral("%1 MB for %2 MB").arg(memory / 1e6).arg(size / 1e6)));
    }
};

QTEST_GUILESS_MAIN(tst_ProcessMemory)
#include "tst_ProcessMemory.moc"

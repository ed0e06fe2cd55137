// SPDX-License-Identifier: MIT
#include "platform/Crypto.h"
#include "store/ContainerFuzzing.h"
#include "store/ContainerReader.h"
#include "store/ContainerWriter.h"
#include "store/EncryptedContainer.h"
#include "store/SeekableContainerReader.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <cstring>

using EncryptedContainer::Authenticity;
using EncryptedContainer::OpenFailure;

namespace {

// Shared by the helpers below as their default, so every test that does not pass its own password
// seals and opens under this one.
const QString password = QStringLiteral("correct horse");

// Returns an empty array when seal() refuses, as it does for an empty password, so a failed seal
// shows up later as a size or content mismatch rather than as a crash.
QByteArray sealed(const QByteArray &plaintext, const QString &with = password)
{
    const auto container = EncryptedContainer::seal(plaintext, with);
    return container.value_or(QByteArray());
}

// The check that reads the container from a device, as a file is read.
Authenticity authentic(const QByteArray &container, const QString &with = password)
{
    // The bytes are copied into a buffer opened read-only, so isAuthentic() sees a readable device
    // positioned at the start.
    QBuffer buffer;
    buffer.setData(container);
    buffer.open(QIODevice::ReadOnly);
    return EncryptedContainer::isAuthentic(buffer, with);
}

// A device that takes the first room bytes written to it and refuses the rest, as a full disk does.
class FillingDevice : public QIODevice
{
public:
    // The device opens itself at construction, write-only and unbuffered, so a writer can be
    // handed it straight away; room is the total number of bytes it will ever accept.
    explicit FillingDevice(qint64 room)
        : m_room(room)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    // After a failed write this equals room whenever the writer kept offering bytes until the
    // device was full, which the tests check.
    qint64 taken() const { return m_taken; }

protected:
    // Reads always fail; the device is only ever written to.
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 size) override
    {
        // Takes what still fits: with room 20 and a 34-byte write, part is 20 and taken becomes
        // 20; every later write finds m_room - m_taken at 0.
        const qint64 part = std::min(size, m_room - m_taken);
        m_taken += part;
        if (part < size)
            setErrorString(QStringLiteral("No space left on device"));
        // A short write returns the part taken, a write that takes nothing returns -1 as a full
        // disk does, and a zero-length write returns 0 rather than failing.
        return part > 0 || size == 0 ? part : -1;
    }

private:
    // Fixed capacity in bytes.
    qint64 m_room;
    // Running total of bytes accepted, never above m_room.
    qint64 m_taken = 0;
};

// Runs the openssl command line; the test fails when it does not exit cleanly.
QByteArray openssl(const QStringList &arguments, const QByteArray &input = {})
{
    // Output is returned only on a clean exit; any failure gives an empty array, so the caller's
    // comparison fails where the test can see it.
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    // When openssl cannot start, the input is never written and the result is empty.
    if (!process.waitForStarted())
        return {};
    process.write(input);
    // Closing the write channel gives openssl the end of its input; without it, commands that read
    // stdin would wait until the timeout.
    process.closeWriteChannel();
    // Waits with Qt's default limit of thirty seconds.
    process.waitForFinished();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << "openssl" << arguments.first() << "failed:" << process.readAllStandardError();
        return {};
    }
    return process.readAllStandardOutput();
}

// PBKDF2-HMAC-SHA1, 10,000 rounds, 32 bytes, computed by openssl from the password text itself.
QByteArray opensslKey(const QString &text, const QByteArray &salt)
{
    // The salt goes in as hex and the password as text, so both pass through the command line
    // without raw binary arguments.
    const QByteArray out = openssl({ "kdf", "-keylen", "32", "-kdfopt", "digest:SHA1", "-kdfopt", "pass:" + text,
        "-kdfopt", "hexsalt:" + salt.toHex(), "-kdfopt", "iter:10000", "PBKDF2" });
    // openssl prints the key as hex, possibly with colons between bytes; trimming the newline and
    // removing the colons leaves plain hex to parse.
    return QByteArray::fromHex(out.trimmed().replace(':', ""));
}

QByteArray opensslHmac(const QByteArray &key, const QByteArray &data)
{
    // -binary makes openssl emit the raw 32-byte MAC, so it compares directly with the container's
    // last 32 bytes.
    return openssl({ "dgst", "-sha256", "-mac", "HMAC", "-macopt", "hexkey:" + key.toHex(), "-binary" }, data);
}

QByteArray opensslAes(bool decrypt, const QByteArray &key, const QByteArray &iv, const QByteArray &data)
{
    // -K and -iv give the raw key and IV in hex, so openssl skips its own password-based key
    // derivation and salt header, and applies its standard padding on both encryption and
    // decryption.
    QStringList arguments { "enc", "-aes-256-cbc", "-K", key.toHex(), "-iv", iv.toHex() };
    if (decrypt)
        arguments << "-d";
    return openssl(arguments, data);
}

// A source that gives only so many bytes, then fails, as a failing disk does.
class FailingSource : public QIODevice
{
public:
    // failsAfter is the number of bytes handed out before every read returns -1; 0 fails on the
    // first read.
    explicit FailingSource(qint64 failsAfter)
        : m_left(failsAfter)
    {
        // Opened read-only at construction so it can be passed straight to sealFrom().
        open(QIODevice::ReadOnly);
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_left <= 0)
            return -1;
        const qint64 count = std::min(maxSize, m_left);
        // Every byte is 'd', so a full read matches QByteArray(length, 'd'), which the Written
        // case seals for comparison.
        std::memset(data, 'd', size_t(count));
        // Counts down, so the device hands out exactly failsAfter bytes in total whatever the read
        // sizes.
        m_left -= count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // Bytes still to hand out before reads fail.
    qint64 m_left;
};
}

// Tests the container format from both sides: seal, open and the authenticity check; the streamed
// writer, reader and seekable reader; and agreement with the openssl command line in both
// directions.
class tst_EncryptedContainer : public QObject
{
    Q_OBJECT

    // Two pieces of a streamed container and a bit.
    static constexpr int PlaintextLength = 9 * 1024 * 1024 + 5;

private Q_SLOTS:
    void initTestCase()
    {
        // QFAIL here fails the whole run, since the openssl comparisons in later tests would
        // otherwise fail one by one for an unrelated reason.
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
            QFAIL("the openssl command line is needed (Tools/install-deps installs it)");
    }

    void sealAndOpen_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("ciphertextLength");
        // Ciphertext is always padded to a whole number of 16-byte blocks and always grows by at
        // least one byte: 0 gives 16, 15 gives 16, 16 gives 32 and 1 MiB gives 1 MiB plus 16.
        QTest::newRow("empty") << 0 << 16;
        QTest::newRow("15") << 15 << 16;
        QTest::newRow("16") << 16 << 32;
        QTest::newRow("17") << 17 << 32;
        QTest::newRow("1 MiB") << 1024 * 1024 << 1024 * 1024 + 16;
    }
    void sealAndOpen()
    {
        QFETCH(int, length);
        QFETCH(int, ciphertextLength);
        QByteArray plaintext(length, Qt::Uninitialized);
        // The sequence i*7+3 makes neighbouring bytes differ, so a shifted or reordered block
        // would not open to the same bytes.
        for (int i = 0; i < length; ++i)
            plaintext[i] = char(i * 7 + 3);

        const QByteArray container = sealed(plaintext);
        // 34 header bytes (version, options, two 8-byte salts, a 16-byte IV), then the ciphertext,
        // then a 32-byte HMAC; for 15 bytes that gives 34+16+32 = 82.
        QCOMPARE(container.size(), 34 + ciphertextLength + 32);
        // The version byte must be 3 and the options byte 1; openFailures shows version 2 giving
        // UnknownFormat and options 0 giving WrongCredentialType.
        QCOMPARE(container[0], '\x03');
        QCOMPARE(container[1], '\x01');

        const auto opened = EncryptedContainer::open(container, password);
        QVERIFY(opened.ok());
        QVERIFY(!opened.failure);
        QCOMPARE(*opened.plaintext, plaintext);
        QCOMPARE(authentic(container), Authenticity::Authentic);

        // Sealed within the plaintext's own buffer, or within a copy of a buffer that is shared
        // (which stays as it was): the same layout, opening to the same bytes.
        const QByteArray shared = plaintext;
        QByteArray own(plaintext.constData(), plaintext.size());
        for (std::optional<QByteArray> inPlace : { EncryptedContainer::sealInPlace(std::move(own), password),
                 EncryptedContainer::sealInPlace(shared, password) }) {
            QVERIFY(inPlace);
            // Salts, IV and ciphertext are fresh for each seal, so only the size and the two
            // leading bytes can match container.
            QCOMPARE(inPlace->size(), container.size());
            QCOMPARE(inPlace->left(2), container.left(2));
            QCOMPARE(authentic(*inPlace), Authenticity::Authentic);
            QCOMPARE(*EncryptedContainer::open(*inPlace, password).plaintext, plaintext);
        }
        QCOMPARE(shared, plaintext);
        // An empty password is refused in place as well, with nullopt rather than a container.
        QVERIFY(!EncryptedContainer::sealInPlace(plaintext, QString()));
    }

    void sealsAreFreshEachTime()
    {
        const QByteArray a = sealed("same bytes");
        const QByteArray b = sealed("same bytes");
        // Offsets follow the layout: encryption salt at 2, HMAC salt at 10, IV at 18, ciphertext
        // from 34, HMAC in the last 32; each is drawn afresh, so two seals of the same bytes share
        // none of them.
        QCOMPARE(a.size(), b.size());
        QVERIFY(a.mid(2, 8) != b.mid(2, 8)); // encryption salt
        QVERIFY(a.mid(10, 8) != b.mid(10, 8)); // HMAC salt
        QVERIFY(a.mid(18, 16) != b.mid(18, 16)); // IV
        QVERIFY(a.mid(34, 16) != b.mid(34, 16)); // ciphertext
        QVERIFY(a.right(32) != b.right(32));
        QCOMPARE(*EncryptedContainer::open(a, password).plaintext, QByteArray("same bytes"));
        QCOMPARE(*EncryptedContainer::open(b, password).plaintext, QByteArray("same bytes"));
    }

    // Several containers sealed and opened side by side: each result in its place, a failure
    // beside others that succeed.
    void sealAndOpenSeveralAtOnce()
    {
        // The list includes an empty plaintext and one large enough to need many blocks, so
        // per-item sizes differ.
        const QList<QByteArray> plaintexts { QByteArray(), "one", QByteArray(100000, 'x'), "three" };
        const QList<std::optional<QByteArray>> sealed = EncryptedContainer::sealAll(plaintexts, password);
        QCOMPARE(sealed.size(), plaintexts.size());
        QList<QByteArray> containers;
        for (const std::optional<QByteArray> &container : sealed) {
            QVERIFY(container);
            containers.append(*container);
        }
        // Byte 40 lies in the ciphertext, past the 34-byte header, so this container fails its
        // HMAC while the others open.
        containers[2][40] = char(containers[2][40] ^ 1);
        // A fifth input that is not a container at all; results must stay in input order, one per
        // input.
        containers.append("not a container");

        const QList<EncryptedContainer::OpenResult> opened = EncryptedContainer::openAll(containers, password);
        QCOMPARE(opened.size(), 5);
        for (int i : { 0, 1, 3 })
            QVERIFY(opened.at(i).plaintext == plaintexts.at(i));
        QVERIFY(opened.at(2).failure == OpenFailure::Authentication);
        QVERIFY(opened.at(4).failure == OpenFailure::UnknownFormat);
        // No input gives no result, not a failure.
        QVERIFY(EncryptedContainer::openAll({}, password).isEmpty());
        // With an empty password every item is refused, not just the first.
        for (const std::optional<QByteArray> &container : EncryptedContainer::sealAll(plaintexts, QString()))
            QVERIFY(!container);
    }

    void sealRefusesAnEmptyPassword()
    {
        QVERIFY(!EncryptedContainer::seal("secret", QString()));
        // A null QString and an empty but non-null one are both refused.
        QVERIFY(!EncryptedContainer::seal("secret", QStringLiteral("")));
    }

    void openFailures_data()
    {
        QTest::addColumn<QByteArray>("container");
        QTest::addColumn<QString>("with");
        QTest::addColumn<int>("failure");

        const QByteArray good = sealed("seventeen bytes!!");
        // Failures are stored as ints because the enum is compared through QFETCH.
        const int authentication = int(OpenFailure::Authentication);
        // The rows show the order of the checks: the version byte first, so even two bytes of
        // version 2 give UnknownFormat; then length, so a version-3 container under 34 bytes is
        // TooShort; then the options byte. From 34 bytes on, truncation and extra bytes show only
        // as an HMAC mismatch, as a wrong password does.
        QTest::newRow("another password") << good << "correct horsf" << authentication;
        QTest::newRow("empty password") << good << QString() << authentication;
        QTest::newRow("last byte removed") << good.chopped(1) << password << authentication;
        QTest::newRow("last block removed") << good.chopped(16) << password << authentication;
        QTest::newRow("first 40 bytes") << good.left(40) << password << authentication;
        QTest::newRow("header only") << good.left(34) << password << authentication;
        QTest::newRow("byte appended") << good + 'x' << password << authentication;
        QTest::newRow("empty") << QByteArray() << password << int(OpenFailure::UnknownFormat);
        QTest::newRow("version 2") << QByteArray(1, '\x02') + good.mid(1) << password
                                   << int(OpenFailure::UnknownFormat);
        QTest::newRow("version 2, short") << QByteArray("\x02\x01", 2) << password << int(OpenFailure::UnknownFormat);
        QTest::newRow("first 20 bytes") << good.left(20) << password << int(OpenFailure::TooShort);
        QTest::newRow("33 bytes") << good.left(33) << password << int(OpenFailure::TooShort);
        QTest::newRow("options 0, short") << QByteArray("\x03\x00", 2) << password << int(OpenFailure::TooShort);
        QTest::newRow("options 0") << QByteArray("\x03\x00", 2) + QByteArray(32, 'x') << password
                                   << int(OpenFailure::WrongCredentialType);
        QTest::newRow("options 0, real body")
            << QByteArray("\x03\x00", 2) + good.mid(2) << password << int(OpenFailure::WrongCredentialType);
    }
    void openFailures()
    {
        QFETCH(QByteArray, container);
        QFETCH(QString, with);
        QFETCH(int, failure);
        const auto opened = EncryptedContainer::open(container, with);
        QVERIFY(!opened.ok());
        QVERIFY(!opened.plaintext);
        QVERIFY(opened.failure);
        QCOMPARE(int(*opened.failure), failure);
        // isAuthentic() gives NotAuthentic for every one of these failures alike, not the finer
        // reason open() reports.
        QCOMPARE(authentic(container, with), Authenticity::NotAuthentic);
    }

    // A check that could not read its bytes, or was stopped, says so: neither passes for a finding.
    void authenticityUnknown_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("authenticity");
        // A buffer never opened, or opened only for writing, cannot be read and so gives
        // Unreadable.
        QTest::newRow("not open") << "not open" << int(Authenticity::Unreadable);
        QTest::newRow("write only") << "write only" << int(Authenticity::Unreadable);
        QTest::newRow("stopped") << "stopped" << int(Authenticity::Stopped);
    }
    void authenticityUnknown()
    {
        QFETCH(QString, device);
        QFETCH(int, authenticity);
        QByteArray container = sealed(QByteArray(1000, 'a'));
        QBuffer buffer(&container);
        if (device == "write only")
            buffer.open(QIODevice::WriteOnly | QIODevice::Append);
        else if (device == "stopped")
            buffer.open(QIODevice::ReadOnly);
        // The flag is already set when the check starts, so a readable container still comes back
        // as Stopped rather than Authentic.
        const std::atomic_bool stop = device == "stopped";
        QCOMPARE(int(EncryptedContainer::isAuthentic(buffer, password, &stop)), authenticity);
    }

    // Every byte after the version and options is covered by the HMAC.
    void everyAlteredByteFailsAuthentication()
    {
        const QByteArray good = sealed("fifteen bytes!!");
        // 15 bytes pad to one 16-byte block: 34 + 16 + 32 = 82.
        QCOMPARE(good.size(), 82);
        // Starts at 2 because flipping byte 0 changes the version, giving UnknownFormat, and
        // flipping byte 1 turns options 1 into 0, giving WrongCredentialType; from byte 2 to the
        // end the failure must be Authentication, including flips in the HMAC itself.
        for (int i = 2; i < good.size(); ++i) {
            QByteArray altered = good;
            altered[i] = char(altered[i] ^ 0x01);
            const auto opened = EncryptedContainer::open(altered, password);
            QVERIFY2(!opened.plaintext, qPrintable(QString::number(i)));
            QCOMPARE(opened.failure, std::optional(OpenFailure::Authentication));
            QCOMPARE(authentic(altered), Authenticity::NotAuthentic);
        }
    }

    // Keys come from the exact UTF-8 bytes: no normalisation of the password.
    void passwordIsNotNormalised()
    {
        const QString precomposed = QStringLiteral("caf\u00e9");
        // The same visible text in two Unicode forms has different UTF-8 bytes, so the keys
        // derived from them differ and the HMAC does not match.
        const QString decomposed = QStringLiteral("cafe\u0301");
        const QByteArray container = sealed("bytes", precomposed);
        QVERIFY(EncryptedContainer::open(container, precomposed).ok());
        QCOMPARE(EncryptedContainer::open(container, decomposed).failure, std::optional(OpenFailure::Authentication));
    }

    // Once the HMAC matches, the cipher's padding verdict does not turn the open into a failure.
    void paddingIsNotExamined()
    {
        // Fixed salts and IV let the test build the container itself, with keys derived as the
        // format requires: PBKDF2-HMAC-SHA1, 10,000 rounds, 32 bytes, one key per salt.
        const QByteArray encryptionSalt(8, 'e'), hmacSalt(8, 'h'), iv(16, 'i');
        const QByteArray header = QByteArray("\x03\x01", 2) + encryptionSalt + hmacSalt + iv;
        const QByteArray encryptionKey
            = Crypto::pbkdf2HmacSha1(password.toUtf8(), encryptionSalt, 10000, 32).toByteArray();
        const QByteArray hmacKey = Crypto::pbkdf2HmacSha1(password.toUtf8(), hmacSalt, 10000, 32).toByteArray();
        auto authenticate
            = [&](const QByteArray &body) { return body + Crypto::hmacSha256(hmacKey, body).toByteArray(); };

        // No ciphertext at all.
        auto opened = EncryptedContainer::open(authenticate(header), password);
        QVERIFY(opened.ok());
        QCOMPARE(*opened.plaintext, QByteArray());

        // Two blocks whose last one does not end in valid padding: the first block still comes out.
        const QByteArray plaintext = "sixteen bytes!!!" + QByteArray(16, '\x00');
        QByteArray ciphertext = *Crypto::aes256CbcEncrypt(encryptionKey, iv, plaintext);
        // The remaining last block decrypts to 16 zero bytes, which is not valid padding; the
        // expected plaintext drops that whole block and keeps the first.
        ciphertext.chop(16); // drop the padding block, leaving a last block of zeros
        opened = EncryptedContainer::open(authenticate(header + ciphertext), password);
        QVERIFY(opened.ok());
        QCOMPARE(*opened.plaintext, QByteArray("sixteen bytes!!!"));
    }

    void randomBytes()
    {
        const SecureBytes bytes = EncryptedContainer::randomBytes(32);
        QCOMPARE(bytes.size(), 32);
        // Two separate draws of 32 random bytes are expected to differ.
        QVERIFY(bytes.view() != EncryptedContainer::randomBytes(32).view());
    }

    // The openssl command line, as an independent implementation of the same format.
    void opensslOpensOurContainers_data()
    {
        QTest::addColumn<QString>("with");
        QTest::addColumn<QByteArray>("plaintext");
        // The rows cover an ASCII password, a non-ASCII one with an empty plaintext, and a
        // plaintext of whole blocks, which gains a full padding block.
        QTest::newRow("ascii") << "correct horse" << QByteArray("Dear diary, today I wrote a test.");
        QTest::newRow("non-ascii, empty plaintext")
            << QStringLiteral("p\u00e4ssw\u00f6rd \u65e5\u8a18") << QByteArray();
        QTest::newRow("block-sized") << "pw" << QByteArray(64, 'z');
    }
    void opensslOpensOurContainers()
    {
        QFETCH(QString, with);
        QFETCH(QByteArray, plaintext);
        const QByteArray container = sealed(plaintext, with);
        QVERIFY(!container.isEmpty());

        // Keys are derived by openssl from the two salts read out of the container, never from the
        // code under test.
        const QByteArray encryptionKey = opensslKey(with, container.mid(2, 8));
        const QByteArray hmacKey = opensslKey(with, container.mid(10, 8));
        QCOMPARE(encryptionKey.size(), 32);
        QCOMPARE(hmacKey.size(), 32);
        // The HMAC is over everything but its own 32 bytes, so the version and options bytes are
        // covered too.
        QCOMPARE(opensslHmac(hmacKey, container.chopped(32)), container.right(32));
        // The ciphertext is what lies between the 34-byte header and the trailing HMAC.
        const QByteArray ciphertext = container.mid(34, container.size() - 34 - 32);
        QCOMPARE(opensslAes(true, encryptionKey, container.mid(18, 16), ciphertext), plaintext);
    }

    // Containers written a piece at a time have the one format, checked here by the openssl command
    // line, across the pieces' bounds; and a reseal opens to the same plaintext under fresh salts.
    void streamedContainers_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("empty") << 0;
        QTest::newRow("17") << 17;
        QTest::newRow("one piece") << 4 * 1024 * 1024;
        QTest::newRow("pieces and a bit") << 9 * 1024 * 1024 + 5;
    }
    void streamedContainers()
    {
        QFETCH(int, length);
        QByteArray plaintext(length, Qt::Uninitialized);
        for (int i = 0; i < length; ++i)
            plaintext[i] = char(i * 13 + i / 4096);

        QByteArray streamed;
        QBuffer out(&streamed);
        out.open(QIODevice::WriteOnly);
        QCOMPARE(ContainerWriter::sealTo(plaintext, password, out), ContainerWriter::WriteOutcome::Written);
        // Streaming must not change the layout: the same size as seal() gives for the same
        // plaintext.
        QCOMPARE(streamed.size(), sealed(plaintext).size());
        QCOMPARE(streamed.left(2), QByteArray("\x03\x01", 2));
        const QByteArray encryptionKey = opensslKey(password, streamed.mid(2, 8));
        QCOMPARE(opensslHmac(opensslKey(password, streamed.mid(10, 8)), streamed.chopped(32)), streamed.right(32));
        // size - 66 removes the 34-byte header and the 32-byte HMAC.
        QCOMPARE(
            opensslAes(true, encryptionKey, streamed.mid(18, 16), streamed.mid(34, streamed.size() - 66)), plaintext);

        // Sealed from a device a piece at a time: the same format, which openssl opens too.
        QBuffer plain(&plaintext);
        plain.open(QIODevice::ReadOnly);
        QByteArray fromDevice;
        QBuffer deviceOut(&fromDevice);
        deviceOut.open(QIODevice::WriteOnly);
        // sealFrom() is given the length up front, and reads the plaintext from the device.
        QCOMPARE(ContainerWriter::sealFrom(plain, length, password, deviceOut),
            ContainerWriter::WriteOutcome::Written);
        QCOMPARE(fromDevice.size(), streamed.size());
        QCOMPARE(opensslAes(true, opensslKey(password, fromDevice.mid(2, 8)), fromDevice.mid(18, 16),
                     fromDevice.mid(34, fromDevice.size() - 66)),
            plaintext);
        QCOMPARE(EncryptedContainer::open(fromDevice, password).plaintext, std::optional(plaintext));

        // Resealed from a container seal() made: another container of the same plaintext.
        QByteArray container = sealed(plaintext);
        QBuffer source(&container);
        source.open(QIODevice::ReadOnly);
        QByteArray resealed;
        QBuffer copy(&resealed);
        copy.open(QIODevice::WriteOnly);
        const ContainerWriter::ResealOutcome resealing = ContainerWriter::reseal(source, password, copy);
        QCOMPARE(resealing.source, Authenticity::Authentic);
        QCOMPARE(resealing.copy, ContainerWriter::WriteOutcome::Written);
        QCOMPARE(resealed.size(), container.size());
        // Bytes 2 to 33 are the two salts and the IV, all of which a reseal draws afresh.
        QVERIFY(resealed.mid(2, 32) != container.mid(2, 32));
        const auto opened = EncryptedContainer::open(resealed, password);
        QVERIFY(opened.ok());
        QCOMPARE(*opened.plaintext, plaintext);
    }

    // A device that fills anywhere (in the header, in the first piece, past it, in the HMAC) fails
    // the write as a write and never blames the source; a stop between two pieces ends a reseal as
    // stopped.
    void streamedWritesThatFail_data()
    {
        QTest::addColumn<qint64>("room");
        // Size of the whole container for the plaintext these tests seal, so the last row leaves
        // room for all but one HMAC byte.
        const qint64 whole = sealed(QByteArray(PlaintextLength, 'f')).size();
        QTest::newRow("no room") << qint64(0);
        // The rows place the point where the device fills: before any byte, inside the 34-byte
        // header, inside the first piece of ciphertext, past it, and at the last HMAC byte.
        QTest::newRow("in the header") << qint64(20);
        QTest::newRow("in the first piece") << qint64(34 + 1000);
        QTest::newRow("past the first piece") << qint64(34 + 4 * 1024 * 1024 + 1000);
        QTest::newRow("in the HMAC") << whole - 1;
    }
    void streamedWritesThatFail()
    {
        QFETCH(qint64, room);
        const QByteArray plaintext(PlaintextLength, 'f');
        FillingDevice sealing(room);
        QCOMPARE(
            ContainerWriter::sealTo(plaintext, password, sealing), ContainerWriter::WriteOutcome::WriteFailed);
        // The writer keeps offering bytes until the device refuses, so exactly room bytes land.
        QCOMPARE(sealing.taken(), room);
        // The device's own error string is kept; the writer does not overwrite it.
        QCOMPARE(sealing.errorString(), QStringLiteral("No space left on device"));

        QByteArray bytes = plaintext;
        QBuffer plain(&bytes);
        plain.open(QIODevice::ReadOnly);
        FillingDevice sealingFrom(room);
        QCOMPARE(ContainerWriter::sealFrom(plain, bytes.size(), password, sealingFrom),
            ContainerWriter::WriteOutcome::WriteFailed);
        QCOMPARE(sealingFrom.taken(), room);

        QByteArray container = sealed(plaintext);
        QBuffer source(&container);
        source.open(QIODevice::ReadOnly);
        FillingDevice resealing(room);
        const ContainerWriter::ResealOutcome outcome = ContainerWriter::reseal(source, password, resealing);
        QCOMPARE(outcome.copy, ContainerWriter::WriteOutcome::WriteFailed);
        // Once the copy fails, the source may be left unchecked (Stopped) or checked to the end
        // (Authentic); either is accepted, but never NotAuthentic, which would blame the source.
        QVERIFY2(outcome.source == Authenticity::Stopped || outcome.source == Authenticity::Authentic,
            qPrintable(QString::number(int(outcome.source))));
        QCOMPARE(resealing.taken(), room);
    }
    void resealStopsBetweenPieces()
    {
        QByteArray container = sealed(QByteArray(PlaintextLength, 's'));
        QBuffer source(&container);
        source.open(QIODevice::ReadOnly);
        QByteArray resealed;
        QBuffer out(&resealed);
        out.open(QIODevice::WriteOnly);
        int asked = 0;
        const ContainerWriter::ResealOutcome outcome
            = ContainerWriter::reseal(source, password, out, [&asked] { return ++asked > 1; });
        // Asked exactly twice: the stop is honoured on the second question, and no more are asked
        // after it.
        QCOMPARE(asked, 2);
        QCOMPARE(outcome.copy, ContainerWriter::WriteOutcome::Stopped);
        QCOMPARE(outcome.source, Authenticity::Stopped);
        // Only part of a container was written before the stop.
        QVERIFY(resealed.size() < container.size());
        QCOMPARE(
            ContainerWriter::sealTo(QByteArray("x"), QString(), out), ContainerWriter::WriteOutcome::Refused);
    }

    // A reader hands out the plaintext a piece at a time, across the pieces' bounds, and its check
    // decides only at the end: a reader that stops early has the rest read through the check alone,
    // which still finds a byte altered after the part read.
    void readerOpensAPieceAtATime_data()
    {
        const QByteArray plaintext = [] {
            QByteArray bytes(9 * 1024 * 1024 + 5, Qt::Uninitialized);
            for (qsizetype i = 0; i < bytes.size(); ++i)
                bytes[i] = char(i * 13 + i / 4096);
            return bytes;
        }();
        const QByteArray good = sealed(plaintext);
        QByteArray lateAltered = good;
        // The flipped byte sits 100 bytes from the end, inside the ciphertext and before the
        // 32-byte HMAC, so its effect lies past the first 100 plaintext bytes.
        lateAltered[good.size() - 100] = char(lateAltered[good.size() - 100] ^ 0x01);
        QTest::addColumn<QByteArray>("container");
        QTest::addColumn<QByteArray>("plaintext");
        QTest::addColumn<qint64>("readFirst"); // -1: all of it
        QTest::addColumn<bool>("stopAfterRead");
        QTest::addColumn<int>("authenticity");
        QTest::newRow("all of it") << good << plaintext << qint64(-1) << false << int(Authenticity::Authentic);
        QTest::newRow("its first bytes") << good << plaintext << qint64(100) << false << int(Authenticity::Authentic);
        QTest::newRow("empty") << sealed({}) << QByteArray() << qint64(-1) << false << int(Authenticity::Authentic);
        QTest::newRow("altered after the part read")
            << lateAltered << plaintext << qint64(100) << false << int(Authenticity::NotAuthentic);
        QTest::newRow("altered, read whole")
            << lateAltered << plaintext.chopped(100) << qint64(-1) << false << int(Authenticity::NotAuthentic);
        // readFirst 0 reads nothing at all, so the whole check happens in finish().
        QTest::newRow("cut short") << good.chopped(1) << QByteArray() << qint64(0) << false
                                   << int(Authenticity::NotAuthentic);
        // The stop flag is set only after the first bytes are read, so it takes effect in
        // finish().
        QTest::newRow("stopped") << good << plaintext << qint64(100) << true << int(Authenticity::Stopped);
    }
    void readerOpensAPieceAtATime()
    {
        QFETCH(QByteArray, container);
        QFETCH(QByteArray, plaintext);
        QFETCH(qint64, readFirst);
        QFETCH(bool, stopAfterRead);
        QFETCH(int, authenticity);
        QBuffer source(&container);
        source.open(QIODevice::ReadOnly);
        std::atomic_bool stop(false);
        ContainerReader reader(source, password, [&stop] { return bool(stop); });
        QVERIFY(reader.open(QIODevice::ReadOnly));
        QByteArray read;
        // 1 MiB less 3 is not a multiple of 16, so successive reads end at different places inside
        // blocks and pieces.
        QByteArray piece(1024 * 1024 - 3, Qt::Uninitialized);
        while (readFirst < 0 || read.size() < readFirst) {
            // When reading all of it, each read asks for a full piece; otherwise only what is left
            // of readFirst, so the reader is never asked beyond that part.
            const qint64 count = reader.read(piece.data(), readFirst < 0 ? piece.size() : readFirst - read.size());
            if (count <= 0)
                break;
            read.append(piece.constData(), count);
        }
        // A reader that reads all of it has the plaintext, up to its altered block.
        QVERIFY(plaintext.startsWith(read.left(plaintext.size())));
        if (readFirst < 0 && authenticity == int(Authenticity::Authentic))
            QCOMPARE(read.size(), plaintext.size());
        // The stop is raised only now, between the reads and the check.
        stop = stopAfterRead;
        // finish() reads whatever the caller left unread through the check alone and then gives
        // the verdict.
        QCOMPARE(int(reader.finish()), authenticity);
        if (!stopAfterRead)
            QCOMPARE(reader.sourceBytesRead(), qint64(container.size()));
    }

    // A seekable reader checks the whole container first, then hands out the plaintext from any place,
    // across the pieces it decrypts and up to the last block less its padding, as open() gives it.
    void seekableReaderReadsAnyPlace_data()
    {
        QTest::addColumn<qint64>("length");
        // Lengths around one block and around 1 MiB, plus several MiB with an odd remainder, test
        // the seekable reader's bounds.
        for (const qint64 length : { qint64(0), qint64(15), qint64(16), qint64(17), qint64(1024 * 1024 - 1),
                 qint64(1024 * 1024), qint64(3 * 1024 * 1024 + 17) })
            QTest::newRow(qPrintable(QString::number(length))) << length;
    }
    void seekableReaderReadsAnyPlace()
    {
        QFETCH(qint64, length);
        QByteArray plaintext(length, Qt::Uninitialized);
        // Adding i/1021 makes the pattern drift across 1021-byte runs, so reading from the wrong
        // offset would not match.
        for (qsizetype i = 0; i < plaintext.size(); ++i)
            plaintext[i] = char(i * 7 + i / 1021);
        QByteArray container = sealed(plaintext);
        QBuffer source(&container);
        source.open(QIODevice::ReadOnly);
        SeekableContainerReader reader(source, password);
        QVERIFY(reader.open(QIODevice::ReadOnly));
        // The check has already run inside open() and found the container authentic.
        QCOMPARE(int(reader.authenticity()), int(Authenticity::Authentic));
        QCOMPARE(reader.size(), length);
        QVERIFY(!reader.isSequential());
        QCOMPARE(reader.readAll(), plaintext);
        QVERIFY(reader.atEnd());
        // Back and forth, across the bounds of the pieces and into the last block.
        for (const qint64 at : { length / 2, qint64(0), length - 1, qint64(1024 * 1024 - 3), length - 20, qint64(5) }) {
            if (at < 0 || at >= length)
                continue;
            QVERIFY(reader.seek(at));
            QCOMPARE(reader.read(40), plaintext.mid(at, 40));
            // A read near the end returns fewer than 40 bytes, and the position stops at the
            // length.
            QCOMPARE(reader.pos(), std::min(at + 40, length));
        }
        QVERIFY(reader.seek(0));
        QCOMPARE(reader.peek(8), plaintext.left(8));
        QCOMPARE(reader.pos(), qint64(0));
    }

    // A container that fails its check, cannot be read or is stopped while it is checked hands out nothing.
    void seekableReaderRefuses_data()
    {
        const QByteArray good = sealed(QByteArray(2 * 1024 * 1024 + 3, 'p'));
        QByteArray altered = good;
        // The byte in the middle of the container lies in the ciphertext.
        altered[good.size() / 2] = char(altered[good.size() / 2] ^ 0x04);
        QTest::addColumn<QByteArray>("container");
        QTest::addColumn<QString>("with");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<int>("authenticity");
        QTest::newRow("altered") << altered << password << false << int(Authenticity::NotAuthentic);
        QTest::newRow("cut short") << good.chopped(1) << password << false << int(Authenticity::NotAuthentic);
        QTest::newRow("another password")
            << good << QStringLiteral("wrong") << false << int(Authenticity::NotAuthentic);
        // Long enough to pass any length check, so the rejection comes from the check itself.
        QTest::newRow("no container") << QByteArray("plain bytes, no container at all, longer than a header")
                                      << password << false << int(Authenticity::NotAuthentic);
        QTest::newRow("stopped") << good << password << true << int(Authenticity::Stopped);
    }
    void seekableReaderRefuses()
    {
        QFETCH(QByteArray, container);
        QFETCH(QString, with);
        QFETCH(bool, stop);
        QFETCH(int, authenticity);
        QBuffer source(&container);
        source.open(QIODevice::ReadOnly);
        // The lambda captures stop by value and answers the same at every call, so a stopped row
        // stops during the check in open().
        SeekableContainerReader reader(source, with, [stop] { return stop; });
        // Any failed check makes open() fail, and reads then give nothing.
        QVERIFY(!reader.open(QIODevice::ReadOnly));
        QCOMPARE(int(reader.authenticity()), authenticity);
        QCOMPARE(reader.read(16), QByteArray());
    }

    // A reseal tells a container that does not open, however it fails, from one it cannot read (its
    // caller then discards what it wrote).
    void resealOfWhatDoesNotOpen_data()
    {
        const QByteArray good = sealed(QByteArray(5 * 1024 * 1024, 'r'));
        QByteArray flipped = good;
        flipped[good.size() / 2] = char(flipped[good.size() / 2] ^ 0x20);
        QTest::addColumn<QByteArray>("container");
        QTest::addColumn<QString>("with");
        QTest::addColumn<int>("authenticity");
        QTest::newRow("another password") << good << "correct horsf" << int(Authenticity::NotAuthentic);
        QTest::newRow("a byte altered") << flipped << password << int(Authenticity::NotAuthentic);
        QTest::newRow("last byte removed") << good.chopped(1) << password << int(Authenticity::NotAuthentic);
        QTest::newRow("header only") << good.left(34) << password << int(Authenticity::NotAuthentic);
        QTest::newRow("unknown format") << QByteArray("\x02") + good.mid(1) << password
                                        << int(Authenticity::NotAuthentic);
        // With an empty password the source is reported Unreadable, not NotAuthentic, so a caller
        // can tell this case apart from a container that does not open.
        QTest::newRow("empty password") << good << QString() << int(Authenticity::Unreadable);
    }
    void resealOfWhatDoesNotOpen()
    {
        QFETCH(QByteArray, container);
        QFETCH(QString, with);
        QFETCH(int, authenticity);
        QBuffer source(&container);
        source.open(QIODevice::ReadOnly);
        QByteArray resealed;
        QBuffer copy(&resealed);
        copy.open(QIODevice::WriteOnly);
        QCOMPARE(int(ContainerWriter::reseal(source, with, copy).source), authenticity);
    }

    // A seal from a device tells a source that fails or ends early, and a stop, from a sealing that
    // is done; the writes that fail are above.
    void sealingFromADeviceTellsWhatFailed_data()
    {
        using ContainerWriter::WriteOutcome;
        const qint64 length = PlaintextLength;
        QTest::addColumn<qint64>("sourceBytes");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<int>("sealing");
        QTest::newRow("whole") << length << false << int(WriteOutcome::Written);
        // A source that fails, whether part-way or at once, is reported as Stopped, the same
        // outcome as an explicit stop.
        QTest::newRow("the source fails part-way") << length / 2 << false << int(WriteOutcome::Stopped);
        QTest::newRow("the source fails at once") << qint64(0) << false << int(WriteOutcome::Stopped);
        QTest::newRow("stopped") << length << true << int(WriteOutcome::Stopped);
    }
    void sealingFromADeviceTellsWhatFailed()
    {
        QFETCH(qint64, sourceBytes);
        QFETCH(bool, stopped);
        QFETCH(int, sealing);
        const qint64 length = PlaintextLength;
        FailingSource source(sourceBytes);
        // Room for twice the plaintext, so the output never fills and only the source or the stop
        // can end the seal.
        FillingDevice out(2 * length);
        QCOMPARE(int(ContainerWriter::sealFrom(source, length, password, out, [stopped] { return stopped; })),
            sealing);
        if (sealing == int(ContainerWriter::WriteOutcome::Written))
            QCOMPARE(out.taken(), sealed(QByteArray(length, 'd')).size());
        else
            QVERIFY(out.taken() < length);
    }

    // The streamed reader's fuzz target: its seeds, at the edges of the pieces a source is read in,
    // and every input it ever failed on (fuzz/container/).
    void streamedReaderFuzzCases_data()
    {
        QTest::addColumn<QString>("path");
        const QDir directory(TestSupport::dataPath(QStringLiteral("store/fuzz/container")));
        const QStringList files = directory.entryList(QDir::Files, QDir::Name);
        QVERIFY2(!files.isEmpty(), qPrintable(directory.path()));
        for (const QString &file : files)
            QTest::newRow(qPrintable(file)) << directory.filePath(file);
    }
    void streamedReaderFuzzCases()
    {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // ContainerFuzzing::check() takes the file's whole contents and must report success for
        // each one.
        QVERIFY(ContainerFuzzing::check(file.readAll()));
    }

    void weOpenOpensslContainers()
    {
        const QString with = QStringLiteral("\u00fcber-geheim");
        const QByteArray plaintext = "written by another implementation";
        // openssl rand writes the requested number of raw bytes, giving 8 + 8 + 16 = 32 in all.
        const QByteArray encryptionSalt = openssl({ "rand", "8" });
        const QByteArray hmacSalt = openssl({ "rand", "8" });
        const QByteArray iv = openssl({ "rand", "16" });
        QCOMPARE(encryptionSalt.size() + hmacSalt.size() + iv.size(), 32);

        const QByteArray ciphertext = opensslAes(false, opensslKey(with, encryptionSalt), iv, plaintext);
        // The 33-byte plaintext pads to three 16-byte blocks, 48 bytes.
        QCOMPARE(ciphertext.size(), 48);
        const QByteArray body = QByteArray("\x03\x01", 2) + encryptionSalt + hmacSalt + iv + ciphertext;
        // The container is put together here by hand: header and ciphertext, followed by an HMAC
        // over both that openssl computed.
        const QByteArray container = body + opensslHmac(opensslKey(with, hmacSalt), body);

        const auto opened = EncryptedContainer::open(container, with);
        QVERIFY(opened.ok());
        QCOMPARE(*opened.plaintext, plaintext);

        // Resealed a piece at a time as well.
        QByteArray source = container;
        QBuffer in(&source);
        in.open(QIODevice::ReadOnly);
        QByteArray resealed;
        QBuffer out(&resealed);
        out.open(QIODevice::WriteOnly);
        // The reseal reads the container made by openssl as a device and writes a fresh one, which
        // must open to the same plaintext.
        QCOMPARE(ContainerWriter::reseal(in, with, out).source, Authenticity::Authentic);
        QCOMPARE(EncryptedContainer::open(resealed, with).plaintext, std::optional(plaintext));
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(tst_EncryptedContainer)
#include "tst_EncryptedContainer.moc"

// SPDX-License-Identifier: MIT
#include "platform/Crypto.h"
#include "platform/SecureBytes.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTest>

#include <openssl/evp.h>

class tst_Crypto : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Published vectors (RFC 6070).
    void pbkdf2HmacSha1_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<int>("iterations");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("1 round") << QByteArray("password") << QByteArray("salt") << 1
                                 << QByteArray::fromHex("0c60c80f961f0e71f3a9b524af6012062fe037a6");
        QTest::newRow("2 rounds") << QByteArray("password") << QByteArray("salt") << 2
                                  << QByteArray::fromHex("ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957");
        QTest::newRow("4096 rounds") << QByteArray("password") << QByteArray("salt") << 4096
                                     << QByteArray::fromHex("4b007901b765489abead49d926f721d065a429c1");
        QTest::newRow("long, 25 bytes") << QByteArray("passwordPASSWORDpassword")
                                        << QByteArray("saltSALTsaltSALTsaltSALTsaltSALTsalt") << 4096
                                        << QByteArray::fromHex("3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038");
        // The explicit lengths 9 and 5 keep the zero bytes, which building from a plain C string
        // would cut at the first zero.
        QTest::newRow("embedded zero bytes") << QByteArray("pass\0word", 9) << QByteArray("sa\0lt", 5) << 4096
                                             << QByteArray::fromHex("56fa6aa75548099dcc37d7f03425e0c3");
    }
    void pbkdf2HmacSha1()
    {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, salt);
        QFETCH(int, iterations);
        QFETCH(QByteArray, expected);
        // The derived key's length is taken from the expected vector. The 25-byte row asks for 25
        // bytes and the zero-byte row for 16.
        QCOMPARE(Crypto::pbkdf2HmacSha1(password, salt, iterations, expected.size()).toByteArray(), expected);
    }

    // Beyond the published vectors: keys longer than the hash's block, empty passwords and salts,
    // and keys of several blocks, against OpenSSL's own derivation.
    void pbkdf2HmacSha1MatchesOpenSsl_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<int>("iterations");
        QTest::addColumn<int>("keyLength");
        QTest::newRow("empty password and salt") << QByteArray() << QByteArray() << 3 << 32;
        // SHA-1's block is 64 bytes. A 64-byte password serves as the HMAC key as it stands, and
        // the 65-byte one in the next row must be hashed first, so the two rows sit on either side
        // of that limit.
        QTest::newRow("password of one block") << QByteArray(64, 'p') << QByteArray("salt") << 10 << 20;
        QTest::newRow("password over one block") << QByteArray(65, 'p') << QByteArray("salt") << 10 << 20;
        // SHA-1 gives 20 bytes per block, so 41 bytes takes three blocks (20 + 20 + 1), with the
        // last cut to one byte.
        QTest::newRow("long password, long salt, three blocks")
            << QByteArray(300, '\xe4') << QByteArray(100, 's') << 1000 << 41;
        QTest::newRow("the containers' shape") << QByteArray("P\xc3\xa4ssword") << QByteArray(8, '\x01') << 10000 << 32;
    }
    void pbkdf2HmacSha1MatchesOpenSsl()
    {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, salt);
        QFETCH(int, iterations);
        QFETCH(int, keyLength);
        QByteArray expected(keyLength, '\0');
        // OpenSSL's derivation returns 1 on success and writes keyLength bytes into expected,
        // which becomes the reference.
        QCOMPARE(PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                     reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()), iterations, EVP_sha1(),
                     keyLength, reinterpret_cast<unsigned char *>(expected.data())),
            1);
        QCOMPARE(Crypto::pbkdf2HmacSha1(password, salt, iterations, keyLength).toByteArray(), expected);
    }

    // Published vectors (RFC 4231).
    void hmacSha256_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("case 1") << QByteArray(20, '\x0b') << QByteArray("Hi There")
                                << QByteArray::fromHex(
                                       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
        QTest::newRow("case 2") << QByteArray("Jefe") << QByteArray("what do ya want for nothing?")
                                << QByteArray::fromHex(
                                       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
        // 131 bytes is more than SHA-256's 64-byte block, so the key is hashed before use.
        QTest::newRow("key longer than a block")
            << QByteArray(131, '\xaa') << QByteArray("Test Using Larger Than Block-Size Key - Hash Key First")
            << QByteArray::fromHex("60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
    }
    void hmacSha256()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, expected);
        QCOMPARE(Crypto::hmacSha256(key, data).toByteArray(), expected);
    }

    // Read from a device a piece at a time, also across the pieces' edges: the same MAC as at once;
    // none when the device ends early.
    void hmacSha256OfADevice_data()
    {
        QTest::addColumn<qint64>("length");
        QTest::addColumn<qint64>("available");
        // The rows sit one byte either side of 4 MiB (4,194,304 bytes).
        const qint64 piece = 4 * 1024 * 1024;
        QTest::newRow("nothing") << qint64(0) << qint64(0);
        QTest::newRow("a few bytes") << qint64(100) << qint64(100);
        QTest::newRow("a piece less one") << piece - 1 << piece - 1;
        // A hundred more bytes are available than asked for, so the MAC must cover only the first
        // length bytes and leave the rest unread.
        QTest::newRow("a piece and one") << piece + 1 << piece + 100;
        // 499 bytes for a requested 500: the read comes up short and the MAC is empty.
        QTest::newRow("device ends early") << qint64(500) << qint64(499);
    }
    void hmacSha256OfADevice()
    {
        QFETCH(qint64, length);
        QFETCH(qint64, available);
        QByteArray data(available, Qt::Uninitialized);
        for (qint64 i = 0; i < available; ++i)
            data[i] = char(i * 13 + 5);
        QBuffer device(&data);
        QVERIFY(device.open(QIODevice::ReadOnly));
        const QByteArray key("device key");
        const SecureBytes mac = Crypto::hmacSha256(key, device, length);
        if (available < length) {
            QVERIFY(mac.isEmpty());
            return;
        }
        QCOMPARE(mac.toByteArray(), Crypto::hmacSha256(key, data.first(length)).toByteArray());
        // The device stops exactly at length, so the reading takes no bytes past it.
        QCOMPARE(device.pos(), length);
    }

    // NIST SP 800-38A, F.2.5: the four blocks, then one full block of PKCS#7 padding.
    void aes256CbcKnownAnswer()
    {
        const QByteArray key = QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
        const QByteArray iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
        const QByteArray plaintext
            = QByteArray::fromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                  "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
        const QByteArray ciphertext
            = QByteArray::fromHex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
                                  "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");

        const auto encrypted = Crypto::aes256CbcEncrypt(key, iv, plaintext);
        QVERIFY(encrypted);
        // Four 16-byte blocks are already a multiple of the block size, so PKCS#7 padding adds a
        // whole block: 64 + 16 = 80.
        QCOMPARE(encrypted->size(), 80);
        QCOMPARE(encrypted->left(64), ciphertext);

        // Encrypted where it lies, behind bytes that stay.
        QByteArray buffer = "header" + plaintext;
        // Offset 6 skips "header". The 64 plaintext bytes after it become 80 bytes of ciphertext,
        // so the buffer grows by 16.
        QVERIFY(Crypto::aes256CbcEncryptInPlace(key, iv, buffer, 6));
        QCOMPARE(buffer, "header" + *encrypted);

        const auto decrypted = Crypto::aes256CbcDecrypt(key, iv, *encrypted);
        QVERIFY(decrypted);
        QVERIFY(decrypted->paddingValid);
        QCOMPARE(decrypted->plaintext, plaintext);

        // Without its padding block the last block is not valid padding: the cipher keeps it back.
        const auto unpadded = Crypto::aes256CbcDecrypt(key, iv, ciphertext);
        QVERIFY(unpadded);
        QVERIFY(!unpadded->paddingValid);
        // Only the three blocks before the withheld one come back, 48 bytes.
        QCOMPARE(unpadded->plaintext, plaintext.left(48));
    }

    void aes256CbcRefusesWrongKeyOrIvLengths()
    {
        const QByteArray key(32, 'k');
        const QByteArray iv(16, 'i');
        // A 32-byte key and a 16-byte IV are required. The calls here use keys of 16 and 31 bytes
        // and IVs of 8 and 0 bytes, and each is refused.
        QVERIFY(!Crypto::aes256CbcEncrypt(key.left(16), iv, "x"));
        QVERIFY(!Crypto::aes256CbcEncrypt(key, iv.left(8), "x"));
        QByteArray buffer("x");
        QVERIFY(!Crypto::aes256CbcEncryptInPlace(key.left(16), iv, buffer, 0));
        // Offset 2 lies past the end of the 1-byte buffer, so it is refused as well.
        QVERIFY(!Crypto::aes256CbcEncryptInPlace(key, iv, buffer, 2));
        QVERIFY(!Crypto::aes256CbcDecrypt(key.left(31), iv, QByteArray(16, 0)));
        QVERIFY(!Crypto::aes256CbcDecrypt(key, QByteArray(), QByteArray(16, 0)));
    }

    void constantTimeEquals_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same") << QByteArray("abcdef") << QByteArray("abcdef") << true;
        QTest::newRow("both empty") << QByteArray() << QByteArray() << true;
        QTest::newRow("first byte") << QByteArray("abcdef") << QByteArray("xbcdef") << false;
        QTest::newRow("last byte") << QByteArray("abcdef") << QByteArray("abcdeX") << false;
        // Inputs of different lengths compare unequal even when one starts the other.
        QTest::newRow("prefix") << QByteArray("abcdef") << QByteArray("abcde") << false;
        QTest::newRow("one empty") << QByteArray() << QByteArray("a") << false;
    }
    void constantTimeEquals()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(bool, equal);
        QCOMPARE(Crypto::constantTimeEquals(a, b), equal);
    }

    void randomBytesAreFreshEachCall()
    {
        const SecureBytes a = Crypto::randomBytes(32);
        const SecureBytes b = Crypto::randomBytes(32);
        QCOMPARE(a.size(), 32);
        QVERIFY(a.view() != b.view());
        QVERIFY(a.view() != QByteArray(32, 0));
        // Asking for zero bytes gives an empty result.
        QVERIFY(Crypto::randomBytes(0).isEmpty());
    }

    void secureBytesCopiesAreIndependent()
    {
        // fromUtf8 encodes ä as two bytes, so the seven-character password is eight bytes.
        SecureBytes original = SecureBytes::fromUtf8(QStringLiteral("pässword"));
        QCOMPARE(original.toByteArray(), QByteArray("p\xc3\xa4ssword"));
        SecureBytes copy = original;
        // Writing through the copy leaves the original as it was, so a copy holds bytes of its
        // own.
        copy.data()[0] = 'P';
        QCOMPARE(original.view(), QByteArrayView("p\xc3\xa4ssword"));
        SecureBytes moved = std::move(copy);
        // The moved-from object is left empty.
        QVERIFY(copy.isEmpty());
        QCOMPARE(moved.view(), QByteArrayView("P\xc3\xa4ssword"));
        moved.clear();
        QVERIFY(moved.isEmpty());
    }

    // A failing derivation stops the program, naming the operation and status, and shows no secret.
    void failedDerivationIsFatal()
    {
        // Inside the child, zero iterations makes the derivation fail, which should end the child
        // process.
        if (TestSupport::isTestChild()) {
            Crypto::pbkdf2HmacSha1("hunter2-secret", "saltsalt", 0, 32);
            return;
        }
        // This reruns the current test function in a child process, where isTestChild is true, and
        // collects whether it crashed and what it printed.
        const TestSupport::ChildRun run = TestSupport::runTestFunctionInChild(QTest::currentTestFunction());
        QVERIFY(run.crashed);
        QVERIFY2(run.output.contains("PKCS5_PBKDF2_HMAC failed with status 0"), run.output);
        // No part of the password may appear in what the failing child printed.
        QVERIFY(!run.output.contains("hunter2"));
    }
};

QTEST_GUILESS_MAIN(tst_Crypto)
#include "tst_Crypto.moc"

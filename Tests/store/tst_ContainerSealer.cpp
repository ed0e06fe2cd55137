// SPDX-License-Identifier: MIT
#include "platform/Parallel.h"
#include "platform/SecureBytes.h"
#include "store/ContainerSealer.h"
#include "store/EncryptedContainer.h"
#include "store/RealmManager.h"

#include <QTemporaryDir>
#include <QTest>

class tst_ContainerSealer : public QObject
{
    Q_OBJECT

    const QString password = QStringLiteral("state password");

private Q_SLOTS:
    // Containers of one sealer share the salts (their keys were derived once) and nothing else: each
    // has its own IV, and each opens with the password alone, as any container does.
    void sealsWithKeysDerivedOnce()
    {
        const ContainerSealer sealer(password);
        QList<std::optional<QByteArray>> made(16);
        Parallel::forEachIndex(made.size(), [&](qsizetype i) { made[i] = sealer.seal("same bytes"); });
        QSet<QByteArray> ivs;
        for (const std::optional<QByteArray> &container : std::as_const(made)) {
            QVERIFY(container);
            QCOMPARE(container->left(18), made.first()->left(18)); // version, options and both salts
            ivs.insert(container->mid(18, 16));
            QCOMPARE(*EncryptedContainer::open(*container, password).plaintext, QByteArray("same bytes"));
            QVERIFY(!EncryptedContainer::open(*container, QStringLiteral("another")).ok());
        }
        QCOMPARE(ivs.size(), made.size());
        QVERIFY(made[0]->mid(34) != made[1]->mid(34));

        // Another sealer draws its own salts.
        const std::optional<QByteArray> other = ContainerSealer(password).seal("same bytes");
        QVERIFY(other);
        QVERIFY(other->mid(2, 16) != made.first()->mid(2, 16));
        QVERIFY(!ContainerSealer(QString()).seal("bytes"));
    }

    // The library keeps its sealer while the password stays, and makes a new one for a new password.
    void libraryKeepsItsSealerWhileThePasswordStays()
    {
        QTemporaryDir dir;
        RealmManager realm(SecureBytes(QByteArray(32, 'k')), dir.filePath(QStringLiteral("store")),
            dir.filePath(QStringLiteral("Content")), dir.filePath(QStringLiteral("Attachment")));
        QVERIFY(!realm.containerSealer());
        realm.setBlobPassword(password);
        const auto first = realm.containerSealer();
        QVERIFY(first);
        QCOMPARE(realm.containerSealer(), first);
        realm.setBlobPassword(QStringLiteral("changed"));
        const auto changed = realm.containerSealer();
        QVERIFY(changed && changed != first);
        const std::optional<QByteArray> sealed = changed->seal("state");
        QVERIFY(sealed);
        QCOMPARE(*EncryptedContainer::open(*sealed, QStringLiteral("changed")).plaintext, QByteArray("state"));
        QVERIFY(!EncryptedContainer::open(*sealed, password).ok());
    }
};

QTEST_GUILESS_MAIN(tst_ContainerSealer)
#include "tst_ContainerSealer.moc"

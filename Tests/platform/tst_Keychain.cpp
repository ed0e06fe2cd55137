// SPDX-License-Identifier: MIT
#include "platform/SecretServiceKeychain.h"
#include "support/MemoryKeychain.h"
#include "support/TestSupport.h"

#include <QtDBus>
#include <QSignalSpy>
#include <QTest>

namespace {

using TestSupport::secretTool;

// The object paths of the items with this generic attribute, as the Secret Service lists them.
QString itemPaths(const QString &generic)
{
    // Registering the map type lets D-Bus marshal the attribute map passed to SearchItems.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QDBusInterface service("org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service");
    // Under the Secret Service API, SearchItems answers with two lists of item paths, one for
    // unlocked items and one for locked items.
    const QDBusMessage reply
        = service.call("SearchItems", QVariant::fromValue(QMap<QString, QString> { { "generic", generic } }));
    // Any error or unexpected reply gives an empty string.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return {};
    QStringList paths;
    for (const auto &list : reply.arguments()) {
        for (const QDBusObjectPath &path : qdbus_cast<QList<QDBusObjectPath>>(list))
            paths << path.path();
    }
    // The paths from both lists are joined with spaces, so a caller can check how the first one
    // starts.
    return paths.join(' ');
}

}

// Runs SecretServiceKeychain against the session's Secret Service and cross-checks the items it
// writes through secretTool.
class tst_Keychain : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void addReadAndUpdateAnItem()
    {
        SecretServiceKeychain keychain;
        const QString generic = "com.example.TestPassword";
        // Before anything is added, read finds nothing and update fails, so update does not create
        // an item.
        QVERIFY(!keychain.read(generic));
        QVERIFY(!keychain.update("Example", generic, "nothing to update"));

        QVERIFY(keychain.add("Example", generic, "first secret"));
        QCOMPARE(keychain.read(generic), std::optional<QString>("first secret"));
        // The secret can be looked up by the same generic attribute through secretTool.
        QCOMPARE(secretTool({ "lookup", "generic", generic }).output, QByteArray("first secret"));
        // The new item sits in the login collection.
        QVERIFY(itemPaths(generic).startsWith("/org/freedesktop/secrets/collection/login/"));
        // Adding never replaces an item that exists.
        QVERIFY(!keychain.add("Example", generic, "second"));
        QCOMPARE(keychain.read(generic), std::optional<QString>("first secret"));

        // An update names the item by attribute and label.
        QVERIFY(!keychain.update("Other label", generic, "second"));
        QCOMPARE(keychain.read(generic), std::optional<QString>("first secret"));
        // The text includes a character outside the BMP, and secretTool must return it as UTF-8
        // bytes.
        const QString nonAscii = QString::fromUtf8("pässwörd ✓ 𝄞");
        QVERIFY(keychain.update("Example", generic, nonAscii));
        QCOMPARE(keychain.read(generic), std::optional<QString>(nonAscii));
        QCOMPARE(secretTool({ "lookup", "generic", generic }).output, nonAscii.toUtf8());
    }

    // Finds an item by its generic attribute alone, even when it has extra attributes; the update
    // below must give the item's own label.
    void foundByTheGenericAttributeAlone()
    {
        SecretServiceKeychain keychain;
        // Stored by another program, with an extra attribute and a label of its own.
        QCOMPARE(secretTool({ "store", "--label=Stored Elsewhere", "generic", "com.example.Elsewhere", "account", "me" },
                     "elsewhere")
                     .exitCode,
            0);
        QCOMPARE(keychain.read("com.example.Elsewhere"), std::optional<QString>("elsewhere"));
        QVERIFY(keychain.update("Stored Elsewhere", "com.example.Elsewhere", "changed"));
        QCOMPARE(keychain.read("com.example.Elsewhere"), std::optional<QString>("changed"));

        // Same label, other attribute: not found.
        QVERIFY(!keychain.read("com.example.Missing"));
    }

    void secretThatIsNotTextReadsAsNone()
    {
        SecretServiceKeychain keychain;
        // A secret that is not text reads as no value at all rather than as a damaged string.
        QCOMPARE(
            secretTool({ "store", "--label=Binary", "generic", "com.example.Binary" }, QByteArray("\xff\xfe\x80", 3))
                .exitCode,
            0);
        QVERIFY(!keychain.read("com.example.Binary"));
    }

    void sharedKeychainCanBeReplaced()
    {
        // By default the shared keychain is the Secret Service one.
        QVERIFY(dynamic_cast<SecretServiceKeychain *>(&Keychain::shared()));
        MemoryKeychain memory;
        {
            // ScopedKeychain replaces the shared keychain while it lives, and the default is back
            // once the block ends.
            ScopedKeychain scoped(memory);
            QCOMPARE(&Keychain::shared(), &memory);
            QVERIFY(Keychain::shared().add("Label", "g", "p"));
            QVERIFY(!Keychain::shared().add("Label", "g", "p"));
            QVERIFY(!Keychain::shared().update("Other", "g", "q"));
            // These flags make MemoryKeychain refuse reads and writes; the stored password stays
            // "p" after the refused update.
            memory.refuseReads = true;
            QVERIFY(!Keychain::shared().read("g"));
            memory.refuseWrites = true;
            QVERIFY(!Keychain::shared().update("Label", "g", "q"));
            QCOMPARE(memory.items.value("g").password, QString("p"));
        }
        QVERIFY(dynamic_cast<SecretServiceKeychain *>(&Keychain::shared()));
    }
};

QTEST_GUILESS_MAIN(tst_Keychain)
#include "tst_Keychain.moc"

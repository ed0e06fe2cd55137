// SPDX-License-Identifier: MIT
#include "platform/UserDefaults.h"

#include <QSignalSpy>
#include <QTest>

class tst_UserDefaults : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // A copy of the file opened under another path, so the values come from disk and not from
    // QSettings' in-process cache.
    std::unique_ptr<UserDefaults> reopened(const UserDefaults &defaults, const QString &name)
    {
        const QString directory = m_dir.filePath(name);
        QDir().mkpath(directory);
        // QFile::copy does not overwrite an existing file, so a copy left by an earlier data row
        // is deleted first; otherwise the copy would fail and the caller would get nullptr.
        QFile::remove(directory + "/copy.conf");
        // A failed copy yields nullptr, which the types test checks with QVERIFY before reading.
        if (!QFile::copy(defaults.fileName(), directory + "/copy.conf"))
            return nullptr;
        // The name "copy" matches the copied file's base name, so the new object opens
        // "<directory>/copy.conf" rather than an empty file.
        return std::make_unique<UserDefaults>(directory, "copy");
    }

private Q_SLOTS:
    // Rows pick values whose text form could pass for another type: a string opening with
    // "@Variant(", a string that reads as a number, an empty string, and a whole double that could
    // come back as an int.
    void valuesKeepTheirTypesInTheFile_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("true") << QVariant(true);
        QTest::newRow("false") << QVariant(false);
        QTest::newRow("int") << QVariant(7);
        // 1 << 50 is far beyond the 32-bit int range, so this row fails unless a 64-bit integer
        // type survives the file.
        QTest::newRow("large integer") << QVariant(qint64(1) << 50);
        QTest::newRow("double") << QVariant(0.1);
        QTest::newRow("whole double") << QVariant(2.0);
        QTest::newRow("string") << QVariant(QString("@Variant(not really), \"quoted\"; semi"));
        QTest::newRow("number-like string") << QVariant(QString("42"));
        QTest::newRow("empty string") << QVariant(QString(""));
        // The explicit length 15 keeps the embedded NUL and everything after it; the plain
        // char-pointer constructor would stop at the NUL.
        QTest::newRow("data") << QVariant(QByteArray("\0\n\xff@ByteArray(", 15));
        // Both the milliseconds and the UTC time spec must come back unchanged.
        QTest::newRow("date") << QVariant(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 123), Qt::UTC));
        QTest::newRow("string list") << QVariant(QStringList { "one", "two, three" });
        QTest::newRow("mixed list") << QVariant(QVariantList { 1, true, "x", 2.5 });
        QTest::newRow("dictionary") << QVariant(QVariantMap { { "flag", false }, { "n", 3 }, { "value", "w" } });
    }

    // All rows share the "types" file and the "key" entry, so each row overwrites the previous
    // one.
    void valuesKeepTheirTypesInTheFile()
    {
        QFETCH(QVariant, value);
        UserDefaults defaults(m_dir.filePath("types"), "types");
        defaults.setValue("key", value);
        QCOMPARE(defaults.value("key"), value);

        auto again = reopened(defaults, "types-copy");
        QVERIFY(again);
        const QVariant read = again->value("key");
        // The type is checked separately because QVariant's == compares numbers of different types
        // by value, so 2.0 read back as int 2 would still compare equal.
        QCOMPARE(read.typeId(), value.typeId());
        QCOMPARE(read, value);
    }

    // Registrations accumulate: the second call adds Frequency while the keys from the first still
    // answer.
    void registeredDefaultsAnswerWhileNothingIsStored()
    {
        UserDefaults defaults(m_dir.filePath("registered"), "registered");
        defaults.registerDefaults({ { "UITextSize", 1 }, { "Ask", true } });
        defaults.registerDefaults({ { "Frequency", 7 } });
        QCOMPARE(defaults.integerValue("UITextSize"), 1);
        QCOMPARE(defaults.boolValue("Ask"), true);
        QCOMPARE(defaults.integerValue("Frequency"), 7);
        QVERIFY(!defaults.contains("Unknown"));

        // A stored value hides the registered one, and removing it makes the registered true
        // visible again.
        defaults.setValue("Ask", false);
        QCOMPARE(defaults.boolValue("Ask"), false);
        defaults.remove("Ask");
        QCOMPARE(defaults.boolValue("Ask"), true);

        // Registration is memory only: nothing of it reaches the file.
        auto again = reopened(defaults, "registered-copy");
        QVERIFY(!again->contains("UITextSize"));
    }

    // Each row lists what every typed getter must return for the stored value; absent keys, byte
    // arrays and lists all give false, 0, 0.0 and an empty string.
    void typedReadsConvertOrFallBack_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("asBool");
        QTest::addColumn<qint64>("asInteger");
        QTest::addColumn<double>("asDouble");
        QTest::addColumn<QString>("asString");

        QTest::newRow("absent") << QVariant() << false << qint64(0) << 0.0 << "";
        QTest::newRow("bool") << QVariant(true) << true << qint64(1) << 1.0 << "1";
        QTest::newRow("int") << QVariant(2) << true << qint64(2) << 2.0 << "2";
        QTest::newRow("zero") << QVariant(0) << false << qint64(0) << 0.0 << "0";
        // -2.75 becomes -2, truncated toward zero rather than rounded down to -3.
        QTest::newRow("double") << QVariant(-2.75) << true << qint64(-2) << -2.75 << "-2.75";
        // Words such as "YES" and "true" count as true but give no number, so bool reads and
        // numeric reads take different paths for text.
        QTest::newRow("YES") << QVariant("YES") << true << qint64(0) << 0.0 << "YES";
        QTest::newRow("true") << QVariant("true") << true << qint64(0) << 0.0 << "true";
        QTest::newRow("no") << QVariant("no") << false << qint64(0) << 0.0 << "no";
        // Leading blanks are skipped and the numeric prefix is read, so " 12.5kg" gives 12.5,
        // integer 12, and true because it is non-zero.
        QTest::newRow("numeric text") << QVariant(" 12.5kg") << true << qint64(12) << 12.5 << " 12.5kg";
        // "-000" parses to zero, so it reads as false even though the text is not empty.
        QTest::newRow("zero text") << QVariant("-000") << false << qint64(0) << 0.0 << "-000";
        // A byte array holding "1" is not treated as text: the string read is empty and every
        // number is 0.
        QTest::newRow("data") << QVariant(QByteArray("1")) << false << qint64(0) << 0.0 << "";
        QTest::newRow("list") << QVariant(QVariantList { 1 }) << false << qint64(0) << 0.0 << "";
    }

    void typedReadsConvertOrFallBack()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, asBool);
        QFETCH(qint64, asInteger);
        QFETCH(double, asDouble);
        QFETCH(QString, asString);
        UserDefaults defaults(m_dir.filePath("typed"), "typed");
        // The absent row stores an invalid QVariant, which must then read exactly like a missing
        // key.
        defaults.setValue("key", stored);
        QCOMPARE(defaults.boolValue("key"), asBool);
        QCOMPARE(defaults.integerValue("key"), asInteger);
        QCOMPARE(defaults.doubleValue("key"), asDouble);
        QCOMPARE(defaults.stringValue("key"), asString);
    }

    // Container getters return an empty container unless the stored value has the requested shape;
    // a list holding a number is not a string array, though arrayValue still returns both
    // elements.
    void containerReadsCheckTheirType()
    {
        UserDefaults defaults(m_dir.filePath("containers"), "containers");
        defaults.setValue("list", QVariantList { "a", "b" });
        defaults.setValue("mixed", QVariantList { "a", 1 });
        defaults.setValue("map", QVariantMap { { "k", 1 } });
        defaults.setValue("text", "a");
        QCOMPARE(defaults.stringArrayValue("list"), QStringList({ "a", "b" }));
        QVERIFY(defaults.stringArrayValue("mixed").isEmpty());
        QCOMPARE(defaults.arrayValue("mixed").size(), 2);
        QVERIFY(defaults.arrayValue("text").isEmpty());
        QCOMPARE(defaults.dictionaryValue("map").value("k"), QVariant(1));
        QVERIFY(defaults.dictionaryValue("list").isEmpty());
        QVERIFY(defaults.dataValue("text").isEmpty());
        QVERIFY(!defaults.dateValue("text").isValid());
    }

    void changesAreSignalledAndInitialValuesRestored()
    {
        UserDefaults defaults(m_dir.filePath("changes"), "changes");
        defaults.registerDefaults({ { "Size", 1 }, { "Ask", true } });
        defaults.setInitialValues({ { "Size", 1 }, { "Ask", true } });
        QSignalSpy spy(&defaults, &UserDefaults::valueChanged);
        defaults.setValue("Size", 2);
        defaults.setValue("Ask", false);
        defaults.setValue("Other", "kept");
        defaults.remove("Other");
        // Four signals: three setValue calls plus the remove of "Other".
        QCOMPARE(spy.size(), 4);
        QCOMPARE(spy.at(0).at(0).toString(), QString("Size"));
        QCOMPARE(spy.at(3).at(0).toString(), QString("Other"));

        // "Other" is written again before the spy is cleared, so only the signals caused by the
        // revert are counted.
        defaults.setValue("Other", "kept");
        spy.clear();
        defaults.revertToInitialValues();
        QCOMPARE(defaults.integerValue("Size"), 1);
        QCOMPARE(defaults.boolValue("Ask"), true);
        QCOMPARE(defaults.stringValue("Other"), QString("kept"));
        // Two signals, for Size and Ask, the keys given to setInitialValues; "Other" has no
        // initial value, so it keeps "kept" and emits nothing.
        QCOMPARE(spy.size(), 2);
    }

    void persistentDomainIsOneDictionaryInItsOwnFile()
    {
        UserDefaults defaults(m_dir.filePath("domains"), "program");
        const QString domain = "com.vestrel.weather";
        // The result is std::optional: nullopt means no domain exists, which differs from the
        // empty map that an existing empty domain returns.
        QVERIFY(!defaults.persistentDomain(domain));

        // Commas, '?', '/', '\\' and '=' in keys would otherwise be read by QSettings as group
        // separators or INI syntax; the keys must come back unchanged.
        const QVariantMap first { { "-33.87,151.21?units=si", QByteArray("\x01\x02") },
            { "a/b\\c=d", QVariantMap { { "n", 1.5 } } } };
        QVERIFY(defaults.setPersistentDomain(first, domain));
        QCOMPARE(defaults.persistentDomain(domain), std::optional<QVariantMap>(first));
        QVERIFY(QFile::exists(m_dir.filePath("domains/com.vestrel.weather.conf")));
        // The domain's keys stay out of the program's own file.
        QVERIFY(!defaults.contains("-33.87,151.21?units=si"));

        const QVariantMap second { { "only", true } };
        // A second set replaces the whole dictionary; no keys from the first one remain.
        QVERIFY(defaults.setPersistentDomain(second, domain));
        QCOMPARE(defaults.persistentDomain(domain), std::optional<QVariantMap>(second));

        // Setting an empty map keeps the domain in existence rather than removing it.
        QVERIFY(defaults.setPersistentDomain({}, domain));
        QCOMPARE(defaults.persistentDomain(domain), std::optional<QVariantMap>(QVariantMap()));

        QVERIFY(defaults.removePersistentDomain(domain));
        QVERIFY(!defaults.persistentDomain(domain));

        // Empty names, names that climb out with "..", hidden dot-names and names containing a
        // slash are all refused, so domain files stay inside the defaults directory.
        for (const QString &bad : { QString(), QString("../escape"), QString(".hidden"), QString("a/b") }) {
            QVERIFY(!defaults.setPersistentDomain(second, bad));
            QVERIFY(!defaults.persistentDomain(bad));
        }
    }

    // Both the write and the read run on a worker thread while the defaults object belongs to the
    // main thread.
    void persistentDomainWorksFromAnotherThread()
    {
        UserDefaults defaults(m_dir.filePath("threaded"), "program");
        std::optional<QVariantMap> read;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            defaults.setPersistentDomain({ { "k", 1 } }, "domain");
            read = defaults.persistentDomain("domain");
        }));
        thread->start();
        // The lambda captures by reference, so `read` is compared only after wait has joined the
        // thread; the 10-second limit makes a hang fail the test.
        QVERIFY(thread->wait(10000));
        QCOMPARE(read, std::optional<QVariantMap>(QVariantMap { { "k", 1 } }));
    }

    void standardFileIsPerProgramUnderTheConfigDirectory()
    {
        // The program name has to be set before standard() is first used, because the file path is
        // derived from it.
        UserDefaults::setProgramName("larkway-test-program");
        const QString expected
            = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath("larkway-test-program/larkway-test-program.conf");
        QCOMPARE(UserDefaults::standard().fileName(), expected);
        UserDefaults::standard().setValue("written", true);
        // The existence check follows the write because the file is created only when something is
        // stored.
        QVERIFY(QFile::exists(expected));
    }
};

// A GUI-less main is enough here, since no widget is created.
QTEST_GUILESS_MAIN(tst_UserDefaults)
#include "tst_UserDefaults.moc"

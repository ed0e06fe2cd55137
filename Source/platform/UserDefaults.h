// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QObject>
#include <QSettings>
#include <QVariant>

#include <memory>
#include <optional>

// Per-program preferences in an INI file under the XDG config directory, with defaults registered
// in memory that answer while nothing is stored. Values keep their types across a restart (a bool
// stays a bool, a double a double, data and dates survive). The typed reads convert as preferences
// conventionally do and answer 0, false or empty when a key is absent or holds something unsuitable.
//
// Persistent domains are separate named dictionaries, each kept whole in a file of its own beside
// the program's file; those calls make their own QSettings and may run on any thread.
class UserDefaults : public QObject
{
    Q_OBJECT
public:
    // The program whose file standard() opens: "$XDG_CONFIG_HOME/<name>/<name>.conf". Defaults to the
    // application name; set it before the first standard().
    static void setProgramName(const QString &name);
    static QString programName();
    static UserDefaults &standard();

    // The defaults file of a program under a config directory; persistent domains live beside it.
    UserDefaults(const QString &directory, const QString &name, QObject *parent = nullptr);
    ~UserDefaults() override;

    QString fileName() const;

    void registerDefaults(const QVariantMap &defaults);
    QVariantMap registeredDefaults() const { return m_registered; }
    // What revertToInitialValues() restores (a preferences window's factory reset).
    void setInitialValues(const QVariantMap &values) { m_initial = values; }
    QVariantMap initialValues() const { return m_initial; }
    void revertToInitialValues();

    // The stored value, else the registered one, else an invalid QVariant.
    QVariant value(const QString &key) const;
    bool contains(const QString &key) const { return value(key).isValid(); }
    bool boolValue(const QString &key) const;
    qint64 integerValue(const QString &key) const;
    double doubleValue(const QString &key) const;
    QString stringValue(const QString &key) const; // numbers answer their text
    QByteArray dataValue(const QString &key) const;
    QDateTime dateValue(const QString &key) const;
    QVariantList arrayValue(const QString &key) const;
    QStringList stringArrayValue(const QString &key) const; // empty unless every element is a string
    QVariantMap dictionaryValue(const QString &key) const;

    // Stores and writes the file at once. An invalid value removes the key.
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    // False when the file could not be written.
    bool sync();

    // Persistent domains: none when the domain was never set (or was removed).
    std::optional<QVariantMap> persistentDomain(const QString &domain) const;
    bool setPersistentDomain(const QVariantMap &values, const QString &domain) const;
    bool removePersistentDomain(const QString &domain) const;
    QString persistentDomainFileName(const QString &domain) const;

Q_SIGNALS:
    // A key was set or removed through this object.
    void valueChanged(const QString &key);

private:
    QString m_directory;
    std::unique_ptr<QSettings> m_settings;
    QVariantMap m_registered;
    QVariantMap m_initial;
};

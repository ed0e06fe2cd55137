// SPDX-License-Identifier: MIT
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cmath>
#include <limits>

namespace {

// QSettings' INI format turns bools and numbers into text and flattens lists. Strings are stored
// as they are (readable, and they come back as strings); every other value is wrapped in a
// one-entry map, which QSettings serialises with its type information intact.
const QString wrapKey = QStringLiteral("value");
// The domain's dictionary is kept under one key, so its keys may hold any character.
const QString domainKey = QStringLiteral("domain");

QVariant encode(const QVariant &value)
{
    // Strings are written as plain text, so the string "1" comes back as a string and not as a
    // number.
    if (value.typeId() == QMetaType::QString)
        return value;
    // For example, true is written as the map {"value": true}, and the map keeps the bool's type.
    return QVariantMap { { wrapKey, value } };
}

QVariant decode(const QVariant &stored)
{
    // encode wraps maps too, so unwrapping exactly one level returns a stored dictionary as it was
    // set.
    if (stored.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = stored.toMap();
        if (map.size() == 1 && map.contains(wrapKey))
            return map.value(wrapKey);
    }
    return stored;
}

// Bool is not listed, so every typed read checks for Bool before calling this.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool isFloating(const QVariant &value)
{
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

// Text is read the way preferences read it: the leading number, ignoring what follows.
qint64 leadingInteger(const QString &text)
{
    // " -42px" gives -42; text without leading digits, such as "px", gives 0.
    static const QRegularExpression pattern(QStringLiteral("^\\s*([+-]?)(\\d+)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const qint64 magnitude = match.captured(2).toLongLong(&ok);
    const bool negative = match.captured(1) == QLatin1String("-");
    // The digits already matched, so toLongLong fails only on overflow, and the result saturates;
    // "99999999999999999999" gives the qint64 maximum.
    if (!ok)
        return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return negative ? -magnitude : magnitude;
}

double leadingDouble(const QString &text)
{
    // The pattern accepts "1.", ".5" and "2e3"; "e3" alone does not match and gives 0.
    static const QRegularExpression pattern(QStringLiteral("^\\s*([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)"));
    const auto match = pattern.match(text);
    return match.hasMatch() ? match.captured(1).toDouble() : 0.0;
}

qint64 saturatedInteger(double value)
{
    if (std::isnan(value))
        return 0;
    // Beyond the qint64 range the cast below would be undefined, so the value is clamped to the
    // limits first.
    if (value >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (value <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    // The cast truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<qint64>(value);
}

bool isValidDomainName(const QString &domain)
{
    // Rejecting slashes and a leading dot keeps every domain file directly inside m_directory; it
    // also rules out "." and "..".
    return !domain.isEmpty() && !domain.startsWith(QLatin1Char('.')) && !domain.contains(QLatin1Char('/'))
        && !domain.contains(QLatin1Char('\\'));
}

// A mutex guards the name because setProgramName and programName may run on different threads.
QMutex programNameMutex;
QString customProgramName;

}

void UserDefaults::setProgramName(const QString &name)
{
    QMutexLocker lock(&programNameMutex);
    customProgramName = name;
}

QString UserDefaults::programName()
{
    QMutexLocker lock(&programNameMutex);
    return customProgramName.isEmpty() ? QCoreApplication::applicationName() : customProgramName;
}

UserDefaults &UserDefaults::standard()
{
    // A function-local static is built once, so a program name set after the first call changes
    // neither the path nor the file.
    static UserDefaults defaults(
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(programName()),
        programName());
    return defaults;
}

UserDefaults::UserDefaults(const QString &directory, const QString &name, QObject *parent)
    : QObject(parent)
    , m_directory(directory)
    , m_settings(
          std::make_unique<QSettings>(QDir(directory).filePath(name + QStringLiteral(".conf")), QSettings::IniFormat))
{ }

UserDefaults::~UserDefaults() = default;

QString UserDefaults::fileName() const
{
    return m_settings->fileName();
}

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    // Keys that are already registered take the new value; all other registered keys stay.
    m_registered.insert(defaults);
}

void UserDefaults::revertToInitialValues()
{
    // Each key goes through setValue, so it is written and signalled; keys missing from m_initial
    // keep their current values.
    for (auto it = m_initial.cbegin(); it != m_initial.cend(); ++it)
        setValue(it.key(), it.value());
}

QVariant UserDefaults::value(const QString &key) const
{
    const QVariant stored = m_settings->value(key);
    // A stored value always wins over a registered one; the registered default answers only while
    // the key is absent from the file.
    if (stored.isValid())
        return decode(stored);
    return m_registered.value(key);
}

bool UserDefaults::boolValue(const QString &key) const
{
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // Any nonzero number counts as true, so 0.5 gives true and 0 gives false.
    if (isNumber(v))
        return v.toDouble() != 0.0;
    if (v.typeId() == QMetaType::QString) {
        // "YES", "true", "1" and the like; a leading sign and zeros are skipped.
        static const QRegularExpression pattern(QStringLiteral("^\\s*[+-]?0*[YyTt1-9]"));
        return pattern.match(v.toString()).hasMatch();
    }
    return false;
}

qint64 UserDefaults::integerValue(const QString &key) const
{
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    // Doubles are checked before isNumber so they saturate instead of going through toLongLong.
    if (isFloating(v))
        return saturatedInteger(v.toDouble());
    if (isNumber(v))
        return v.toLongLong();
    // "12.9" gives 12, because only the leading integer is read.
    if (v.typeId() == QMetaType::QString)
        return leadingInteger(v.toString());
    return 0;
}

double UserDefaults::doubleValue(const QString &key) const
{
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1.0 : 0.0;
    if (isNumber(v))
        return v.toDouble();
    if (v.typeId() == QMetaType::QString)
        return leadingDouble(v.toString());
    return 0.0;
}

QString UserDefaults::stringValue(const QString &key) const
{
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // Bool was handled above because QVariant::toString would give "true" rather than "1".
    if (isNumber(v))
        return v.toString();
    return {};
}

QByteArray UserDefaults::dataValue(const QString &key) const
{
    const QVariant v = value(key);
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

QDateTime UserDefaults::dateValue(const QString &key) const
{
    const QVariant v = value(key);
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime() : QDateTime();
}

QVariantList UserDefaults::arrayValue(const QString &key) const
{
    const QVariant v = value(key);
    // A QStringList is converted into a QVariantList of strings.
    if (v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList)
        return v.toList();
    return {};
}

QStringList UserDefaults::stringArrayValue(const QString &key) const
{
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (v.typeId() != QMetaType::QVariantList)
        return {};
    QStringList strings;
    for (const QVariant &element : v.toList()) {
        // A single non-string element makes the whole answer empty, not a partial list.
        if (element.typeId() != QMetaType::QString)
            return {};
        strings << element.toString();
    }
    return strings;
}

QVariantMap UserDefaults::dictionaryValue(const QString &key) const
{
    const QVariant v = value(key);
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

void UserDefaults::setValue(const QString &key, const QVariant &value)
{
    if (!value.isValid()) {
        remove(key);
        return;
    }
    m_settings->setValue(key, encode(value));
    // Syncing after every write keeps the file current even if the program exits abruptly, at the
    // cost of one file write per call.
    m_settings->sync();
    Q_EMIT valueChanged(key);
}

void UserDefaults::remove(const QString &key)
{
    m_settings->remove(key);
    m_settings->sync();
    // The signal is emitted even when the key was not stored.
    Q_EMIT valueChanged(key);
}

bool UserDefaults::sync()
{
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

QString UserDefaults::persistentDomainFileName(const QString &domain) const
{
    if (!isValidDomainName(domain))
        return {};
    return QDir(m_directory).filePath(domain + QStringLiteral(".conf"));
}

std::optional<QVariantMap> UserDefaults::persistentDomain(const QString &domain) const
{
    const QString file = persistentDomainFileName(domain);
    if (file.isEmpty())
        return std::nullopt;
    // Each call opens its own QSettings, so no state is shared with m_settings or across threads.
    QSettings settings(file, QSettings::IniFormat);
    const QVariant stored = decode(settings.value(domainKey));
    // A missing file gives an invalid value, which ends up here as nullopt.
    if (stored.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return stored.toMap();
}

bool UserDefaults::setPersistentDomain(const QVariantMap &values, const QString &domain) const
{
    const QString file = persistentDomainFileName(domain);
    if (file.isEmpty())
        return false;
    QSettings settings(file, QSettings::IniFormat);
    // Clearing first leaves only the domain key in the file, so keys from an earlier dictionary
    // cannot linger.
    settings.clear();
    settings.setValue(domainKey, encode(values));
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool UserDefaults::removePersistentDomain(const QString &domain) const
{
    const QString file = persistentDomainFileName(domain);
    if (file.isEmpty())
        return false;
    QSettings settings(file, QSettings::IniFormat);
    // The emptied file remains, and persistentDomain then answers nullopt because the key is gone.
    settings.clear();
    settings.sync();
    return settings.status() == QSettings::NoError;
}

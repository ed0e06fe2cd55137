// SPDX-License-Identifier: MIT
#include "platform/LoginItem.h"

#include "platform/Application.h"
#include "platform/BusName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

LoginItem::LoginItem(const QString &identifier, const QString &name, const QString &program, const QString &busName)
    : m_identifier(identifier)
    , m_name(name)
    , m_program(program)
    , m_busName(busName)
{ }

QString LoginItem::autostartDirectory()
{
    // GenericConfigLocation follows XDG_CONFIG_HOME and is ~/.config when that is unset.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

QString LoginItem::entryPath() const
{
    return autostartDirectory() + QLatin1Char('/') + m_identifier + QStringLiteral(".desktop");
}

bool LoginItem::isWritablePath(const QString &path)
{
    // isValidUtf16 refuses unpaired surrogates, which have no UTF-8 form to write into the entry.
    if (path.isEmpty() || !path.isValidUtf16())
        return false;
    // A name that was no valid UTF-8 on disk comes back with replacement characters.
    if (path.contains(QChar::ReplacementCharacter) || QFile::decodeName(QFile::encodeName(path)) != path)
        return false;
    // C0 controls, DEL, C1 controls and the Unicode line and paragraph separators are refused, so
    // nothing in the path can end or split a line of the entry.
    for (const QChar c : path) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029)
            return false;
    }
    return true;
}

std::optional<QString> LoginItem::programPath() const
{
    const QFileInfo info(m_program);
    // canonicalFilePath resolves symbolic links and relative parts, and is empty for a path that
    // does not exist.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isFile() || !QFileInfo(canonical).isExecutable()
        || !isWritablePath(canonical))
        return std::nullopt;
    return canonical;
}

QString LoginItem::quotedExecArgument(const QString &argument)
{
    // Example: a"b%c becomes "a\"b%%c"; the backslashes added never hold a %, so doubling after
    // quoting touches only the argument's own percent signs.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // Field codes begin with %: a literal one is written twice.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return quoted;
}

QString LoginItem::escapedKeyFileValue(const QString &value)
{
    // Runs over the already quoted Exec value as well, so its backslashes double again: /a$b
    // becomes "/a\$b" as an argument and "/a\\$b" in the file.
    QString escaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\'))
            escaped += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            escaped += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            escaped += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            escaped += QStringLiteral("\\t");
        else if (c == QLatin1Char(' ') && i == 0)
            escaped += QStringLiteral("\\s");
        else
            escaped += c;
    }
    return escaped;
}

std::optional<QByteArray> LoginItem::desktopEntry(const QString &programPath) const
{
    // Checked here too, since a caller may pass a path that did not come from programPath.
    if (!isWritablePath(programPath))
        return std::nullopt;
    // GLib's launcher looks the program up before it turns "%%" back into "%", and so refuses a path
    // with a % in it; such a path reaches the program as an argument of the shell instead.
    QString exec = quotedExecArgument(programPath);
    if (programPath.contains(QLatin1Char('%')))
        exec = QStringLiteral("/bin/sh -c %1 %2").arg(quotedExecArgument(QStringLiteral("exec \"$0\"")), exec);
    // Every value is key-file escaped, Exec after its own quoting; TryExec names the bare path,
    // which the launcher tests before it starts the entry.
    const QString text
        = QStringLiteral("[Desktop Entry]\n"
                         "Type=Application\n"
                         "Name=%1\n"
                         "Exec=%2\n"
                         "TryExec=%3\n"
                         "Terminal=false\n"
                         "NoDisplay=true\n"
                         "X-GNOME-Autostart-enabled=true\n")
              .arg(escapedKeyFileValue(m_name), escapedKeyFileValue(exec), escapedKeyFileValue(programPath));
    return text.toUtf8();
}

LoginItem::Result LoginItem::enable() const
{
    const std::optional<QString> program = programPath();
    if (!program)
        return Result::ProgramUnusable;
    const std::optional<QByteArray> entry = desktopEntry(*program);
    if (!entry)
        return Result::ProgramUnusable;
    if (!QDir().mkpath(autostartDirectory()))
        return Result::EntryNotWritten;
    // QSaveFile writes beside the entry and renames on commit, so a failed or short write leaves
    // any earlier entry whole.
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly) || file.write(*entry) != entry->size() || !file.commit())
        return Result::EntryNotWritten;
    // A second start would only bring the running program's window forward.
    if (!BusName::hasOwner(m_busName))
        QProcess::startDetached(*program, {}, QDir::homePath());
    return Result::Switched;
}

LoginItem::Result LoginItem::disable() const
{
    // Switching off needs a usable program too: an entry whose program has gone stays in place and
    // ProgramUnusable is answered.
    if (!programPath())
        return Result::ProgramUnusable;
    const QString path = entryPath();
    // An entry that is already absent counts as removed.
    const bool removed = !QFileInfo::exists(path) || QFile::remove(path);
    // The running instance is asked to quit even when the entry could not be removed.
    Application::askRunningInstanceToTerminate(m_busName);
    return removed ? Result::Switched : Result::EntryNotWritten;
}

bool LoginItem::isEnabled() const
{
    // Only the file's presence counts; its contents, X-GNOME-Autostart-enabled included, are not
    // read.
    return QFileInfo::exists(entryPath());
}

// SPDX-License-Identifier: MIT
#include "DevTool.h"

#include "platform/DistributedNotificationCenter.h"
#include "store/EntryReads.h"
#include "store/EntryScans.h"
#include "store/JournalReads.h"
#include "store/LibraryCheck.h"
#include "store/LibraryLocation.h"
#include "store/NoteManager.h"
#include "store/RealmShare.h"
#include "store/RealmShareNotifications.h"
#include "store/SampleLibrary.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QSet>

// Only references are kept, so the three streams must outlive the tool; main owns them for the
// whole run.
DevTool::DevTool(QTextStream &input, QTextStream &output, QTextStream &errors)
    : m_input(input)
    , m_output(output)
    , m_errors(errors)
{
}

int DevTool::run(const QStringList &arguments)
{
    // quick-entry is matched first because it alone takes arguments after the command. Every other
    // command must stand alone, so ["stats", "x"] or an empty list ends in usage and exit 1.
    const QString command = arguments.value(0);
    if (command == QLatin1String("quick-entry"))
        return quickEntry(arguments.mid(1));
    if (arguments.size() != 1)
        return usage();
    if (command == QLatin1String("create"))
        return create();
    if (command == QLatin1String("sample"))
        return sample();
    if (command == QLatin1String("import"))
        return importQuickEntries();
    if (command == QLatin1String("stats"))
        return stats();
    if (command == QLatin1String("check"))
        return check();
    return usage();
}

std::optional<int> DevTool::answerBeforeStart(const QStringList &arguments)
{
    const QString first = arguments.value(0);
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        m_output << usageLine() << Qt::endl
                 << "Checks and inspects the Larkway journal library; see larkway-devtool(1).\n\n"
                    "  -h, --help     show this help and exit\n"
                    "      --version  show the version and exit"
                 << Qt::endl;
        return 0;
    }
    if (first == QLatin1String("--version")) {
        m_output << "larkway-devtool " << LARKWAY_VERSION << Qt::endl;
        return 0;
    }
    // Any leading dash counts as an option here, so "--journal" in the command's place is refused
    // as unknown. The refusal prints the fault line and then the usage line, both on standard
    // error.
    if (first.startsWith(QLatin1Char('-'))) {
        fail(QStringLiteral("unknown option '%1'").arg(first));
        return usage();
    }
    // None means no answer yet: main goes on to start the application and hands the arguments to
    // run().
    return std::nullopt;
}

QString DevTool::usageLine()
{
    return QStringLiteral("usage: larkway-devtool create | sample | quick-entry TEXT [--journal ID] [--favorite] "
                          "| import | stats | check  (a password is read from standard input)");
}

int DevTool::usage()
{
    return fail(usageLine());
}

// It always answers 1, so each command can end a failed step with "return fail(...)".
int DevTool::fail(const QString &message)
{
    m_errors << "larkway-devtool: " << message << Qt::endl;
    return 1;
}

std::optional<QString> DevTool::readPassword()
{
    // One line only. A trailing carriage return from CRLF input is cut, so it never becomes part
    // of the password. An empty line, or end of input, gives none.
    QString line = m_input.readLine();
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    if (line.isEmpty())
        return std::nullopt;
    return line;
}

QString DevTool::openProblemText(const NoteManager::OpenProblem &problem)
{
    // "damaged" stays the word for every failure not named below. Two failures return a whole
    // sentence with no path. For example, KeyFileMissing with path "/x/key" and no reason gives:
    // missing: "/x/key".
    QString kind = QStringLiteral("damaged");
    switch (problem.failure) {
    case NoteManager::OpenFailure::NoLocation:
        return QStringLiteral("there is no data folder for the library");
    case NoteManager::OpenFailure::WrongPassword:
        return QStringLiteral("the library does not open with that password, or its key file is damaged");
    case NoteManager::OpenFailure::KeyFileMissing:
    case NoteManager::OpenFailure::DatabaseMissing:
        kind = QStringLiteral("missing");
        break;
    case NoteManager::OpenFailure::KeyFileUnreadable:
    case NoteManager::OpenFailure::DatabaseInaccessible:
    case NoteManager::OpenFailure::FolderInaccessible:
        kind = QStringLiteral("unreadable");
        break;
    default:
        break;
    }
    QString text = QStringLiteral("%1: \"%2\"").arg(kind, QDir::toNativeSeparators(problem.path));
    if (!problem.reason.isEmpty())
        text += QStringLiteral(": ") + problem.reason;
    return text;
}

int DevTool::failOnDamage(const NoteManager &manager, const QString &consequence)
{
    // This dereferences damage() unchecked. Each caller first checks isDamaged().
    const NoteManager::Damage &damage = *manager.damage();
    return fail(QStringLiteral("damaged: \"%1\": %2; %3")
                    .arg(QDir::toNativeSeparators(damage.path), damage.reason, consequence));
}

bool DevTool::openLibrary(NoteManager &manager)
{
    // The checks run in order: the bundle, then the key file, then a password from the keychain,
    // then one from standard input. Each stop reports one line and answers false.
    if (!manager.databaseBundleExists()) {
        fail(QStringLiteral("there is no library; make one with 'create'"));
        return false;
    }
    // A library without its key file is still a library: it is not made again.
    const NoteManager::OpenProblem keyFile = manager.keyFileProblem();
    if (keyFile.failure != NoteManager::OpenFailure::None) {
        fail(openProblemText(keyFile) + QStringLiteral("; the library does not open"));
        return false;
    }
    std::optional<QString> password = manager.keychainPassword();
    if (!password)
        password = readPassword();
    if (!password) {
        fail(QStringLiteral("no password in the keychain and none on standard input"));
        return false;
    }
    if (!manager.openDatabase(*password)) {
        const NoteManager::OpenProblem &problem = manager.lastOpenProblem();
        // For a refused password the text already says the library does not open, so the suffix is
        // added only for other failures.
        fail(problem.failure == NoteManager::OpenFailure::WrongPassword
                ? openProblemText(problem)
                : openProblemText(problem) + QStringLiteral("; the library does not open"));
        return false;
    }
    return true;
}

int DevTool::create()
{
    NoteManager &manager = NoteManager::shared();
    // Creation is refused only when both the bundle and the key file exist. With either one
    // missing, createDatabase is asked.
    if (manager.databaseBundleExists() && manager.encryptionKeyFileExists())
        return fail(QStringLiteral("a library exists already"));
    const std::optional<QString> password = readPassword();
    if (!password)
        return fail(QStringLiteral("no password on standard input"));
    if (!manager.createDatabase(*password))
        return fail(QStringLiteral("the library could not be created"));
    m_output << "created library" << Qt::endl;
    return 0;
}

int DevTool::sample()
{
    NoteManager &manager = NoteManager::shared();
    if (!openLibrary(manager))
        return 1;
    // Damage is checked before the result, so a library damaged during the write reports that
    // rather than a bare "could not be added".
    const bool added = manager.createSampleData();
    if (manager.isDamaged())
        return failOnDamage(manager, QStringLiteral("nothing more is written to it"));
    if (!added)
        return fail(QStringLiteral("the sample library could not be added: nothing of it was stored"));
    // The count printed is the sample library's fixed size, not a count of what was read back.
    m_output << "added sample library: " << SampleLibrary::entryCount << " entries" << Qt::endl;
    return 0;
}

int DevTool::quickEntry(const QStringList &arguments)
{
    QString text;
    QString journal;
    bool favorite = false;
    bool hasText = false;
    // Each argument is the flag, the journal flag with its value, or the one text. For example,
    // ["Hi", "--journal", "J1", "--favorite"] sets all three. A second text, a text starting with
    // "--", or "--journal" as the last argument ends in usage.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--favorite")) {
            favorite = true;
        } else if (argument == QLatin1String("--journal") && i + 1 < arguments.size()) {
            journal = arguments.at(++i);
        } else if (!hasText && !argument.startsWith(QLatin1String("--"))) {
            text = argument;
            hasText = true;
        } else {
            return usage();
        }
    }
    if (!hasText)
        return usage();
    // As the helper does: the keychain password, the exchange store, then the announcement.
    const std::optional<QString> password = NoteManager::shared().keychainPassword();
    if (!password)
        return fail(QStringLiteral("no encryption password in the keychain"));
    RealmShare share(*password);
    if (!share.openShare())
        return fail(QStringLiteral("the exchange store does not open; is there a library?"));
    if (!share.writeSharedNote(text, journal, favorite, QString(), 0, 0))
        return fail(QStringLiteral("the quick entry could not be written"));
    if (!RealmShareNotifications::postNoteSavedInHelperApplication())
        return fail(QStringLiteral("the quick entry was written but not announced: no session bus"));
    // Signals leave in order: once a call has its answer, the announcement has gone out before the
    // process ends.
    QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
    m_output << "wrote quick entry" << Qt::endl;
    return 0;
}

int DevTool::importQuickEntries()
{
    NoteManager &manager = NoteManager::shared();
    if (!openLibrary(manager))
        return 1;
    // The report is judged only after damage and wholeness are checked, since neither lets an
    // import count be trusted.
    const NoteManager::ImportReport report = manager.importSharedNotesNow();
    if (manager.isDamaged())
        return failOnDamage(manager, QStringLiteral("nothing was imported into it, the quick entries wait"));
    if (!manager.isFoundWhole())
        return fail(QStringLiteral("the library could not be read whole (it is busy); nothing was imported"));
    if (!report.ran)
        return fail(QStringLiteral("the waiting quick entries could not be read: the exchange store does not open"));
    // The imported count is printed even when some entries failed. With 3 imported and 1 not, the
    // count goes to standard output, one line goes to standard error, and the exit code is 1.
    m_output << "imported " << report.imported << " quick entries" << Qt::endl;
    if (report.notImported > 0)
        return fail(QStringLiteral("%1 waiting quick entries could not be imported").arg(report.notImported));
    return 0;
}

int DevTool::check()
{
    NoteManager &manager = NoteManager::shared();
    // A check reads: it gives nothing back and removes nothing.
    manager.setMendsAtOpen(false);
    // check does its own opening rather than openLibrary. It skips the key-file pre-check, and an
    // open failure other than a refused password is reported on standard output, like a finding,
    // with exit code 1.
    if (!manager.databaseBundleExists())
        return fail(QStringLiteral("there is no library"));
    std::optional<QString> password = manager.keychainPassword();
    if (!password)
        password = readPassword();
    if (!password)
        return fail(QStringLiteral("no password in the keychain and none on standard input"));
    if (!manager.openDatabase(*password)) {
        const NoteManager::OpenProblem &problem = manager.lastOpenProblem();
        if (problem.failure == NoteManager::OpenFailure::WrongPassword)
            return fail(openProblemText(problem));
        m_output << openProblemText(problem) << Qt::endl << "the library does not open" << Qt::endl;
        return 1;
    }
    const LibraryCheck::Result result = LibraryCheck::run(manager);
    for (const LibraryCheck::Finding &finding : result.findings)
        m_output << LibraryCheck::kindName(finding.kind) << ": " << finding.what << Qt::endl;
    m_output << "checked " << result.entries << " entries and " << result.attachments << " attachments: ";
    if (result.whole())
        m_output << "the library is whole" << Qt::endl;
    else
        m_output << result.findings.size() << " problems" << Qt::endl;
    // The exit code is 0 only when the check found the library whole; otherwise it is 1 after the
    // findings are listed.
    return result.whole() ? 0 : 1;
}

namespace {

// The quick entries in the exchange store that the library has not taken in: one whose import was
// stopped after its save and before its removal is an entry already. None when a read failed.
std::optional<qint64> waitingQuickEntryCount(const NoteManager &manager, const RealmShare &share)
{
    const std::optional<qint64> records = share.sharedNoteCount();
    const std::optional<QSet<QString>> identifiers = share.sharedNoteIdentifiers();
    if (!records || !identifiers)
        return std::nullopt;
    // The count starts from the number of records and subtracts each identifier already imported.
    // With 5 records of which 2 are imported, 3 are waiting. The set holds each identifier once,
    // so records sharing one identifier are subtracted only once.
    qint64 waiting = *records;
    for (const QString &identifier : *identifiers) {
        const NoteManager::Answer imported = manager.isQuickEntryImported(identifier);
        // A single unreadable answer makes the whole count unknown, rather than a count that is
        // too high.
        if (imported == NoteManager::Answer::Unreadable)
            return std::nullopt;
        if (imported == NoteManager::Answer::Yes)
            --waiting;
    }
    return waiting;
}

}

int DevTool::stats()
{
    NoteManager &manager = NoteManager::shared();
    if (!openLibrary(manager))
        return 1;
    // The keychain is asked again because a password read from standard input by openLibrary is
    // not kept.
    const std::optional<QString> password = manager.keychainPassword();
    RealmShare share(password.value_or(QString()));
    // When the exchange store does not open, waiting stays empty and the command fails below,
    // after the damage check.
    const std::optional<qint64> waiting = share.openShare() ? waitingQuickEntryCount(manager, share) : std::nullopt;
    const std::optional<QList<Folder>> journals = manager.journals().allFolders();
    qint64 entries = 0;
    // The lambda counts each note it is handed; entriesRead records whether the scan itself
    // succeeded.
    const bool entriesRead = manager.scans().forEachNote([&entries](const Note &) {
        ++entries;
        return true;
    });
    const std::optional<QList<Tag>> tags = manager.entries().allTags();
    // Counts read past a damaged page would pass for the library's; every page is read first.
    manager.waitUntilFoundWhole();
    // Damage is reported before any count failure, since a damaged page explains missing counts
    // too.
    if (manager.isDamaged())
        return failOnDamage(manager, QStringLiteral("its counts cannot be told"));
    if (!waiting) {
        return fail(QStringLiteral("the waiting quick entries in \"%1\" could not be counted")
                        .arg(QDir::toNativeSeparators(share.storePath().value_or(QString()))));
    }
    // Any one of the three reads failing refuses all the counts, so no partial statistics are
    // printed.
    if (!journals || !entriesRead || !tags) {
        return fail(QStringLiteral("the journals, entries and tags in \"%1\" could not be counted")
                        .arg(QDir::toNativeSeparators(LibraryLocation::inBundle(*manager.databaseBundlePath()).store)));
    }
    m_output << "journals " << journals->size() << Qt::endl;
    m_output << "entries " << entries << Qt::endl;
    m_output << "tags " << tags->size() << Qt::endl;
    m_output << "waiting quick entries " << *waiting << Qt::endl;
    return 0;
}

// SPDX-License-Identifier: MIT
#include "support/InstalledTree.h"

#include <QProcess>

namespace TestSupport {

InstalledTree::InstalledTree() = default;

bool InstalledTree::install()
{
    // The temporary folder may not have been made.
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    QProcess cmake;
    // Merged channels put both cmake's output and its errors into error().
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    cmake.start(QStringLiteral("cmake"),
        { QStringLiteral("--install"), QStringLiteral(LARKWAY_BINARY_DIR), QStringLiteral("--prefix"), prefix() });
    // A timeout after two minutes, a crash or a non-zero exit code all count as failure.
    if (!cmake.waitForFinished(120000) || cmake.exitStatus() != QProcess::NormalExit || cmake.exitCode() != 0) {
        m_error = QString::fromLocal8Bit(cmake.readAll());
        return false;
    }
    return true;
}

QString InstalledTree::program(const QString &name) const
{
    // For example prefix() + "/" + binaryFolder() + "/larkway-helper".
    return path(binaryFolder() + QLatin1Char('/') + name);
}

QString InstalledTree::dataFile(const QString &relative) const
{
    return path(dataFolder() + QLatin1Char('/') + relative);
}

QString InstalledTree::binaryFolder()
{
    return QStringLiteral(LARKWAY_INSTALL_BINDIR);
}

QString InstalledTree::libraryFolder()
{
    return QStringLiteral(LARKWAY_INSTALL_LIBDIR);
}

QString InstalledTree::helperProgramFolder()
{
    return QStringLiteral(LARKWAY_INSTALL_LIBEXECDIR "/larkway");
}

QString InstalledTree::dataFolder()
{
    return QStringLiteral(LARKWAY_INSTALL_DATADIR);
}

}

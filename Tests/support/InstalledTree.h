// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QTemporaryDir>

namespace TestSupport {

// What `cmake --install` of this build puts under a fresh prefix, as a user installs it (the prefix's
// path holds a space, as any prefix may). The tree goes with the object.
class InstalledTree
{
public:
    InstalledTree();

    // False with cmake's output in error() when the install failed.
    bool install();
    QString error() const { return m_error; }

    QString prefix() const { return m_dir.path() + QStringLiteral("/opt/lark way"); }
    // A file of the tree, by its path below the prefix.
    QString path(const QString &relative) const { return prefix() + QLatin1Char('/') + relative; }
    QString program(const QString &name) const;
    QString dataFile(const QString &relative) const;
    // The folders the build installs into, below the prefix.
    static QString binaryFolder();
    static QString libraryFolder();
    static QString helperProgramFolder();
    static QString dataFolder();

private:
    QTemporaryDir m_dir;
    QString m_error;
};

}

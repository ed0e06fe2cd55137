// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QTemporaryDir>

namespace TestSupport {

// A fresh, empty data directory: XDG_DATA_HOME points at it from construction on, so the library,
// the exchange store and the shared container are made there. The variable is not put back
// afterwards (the next fixture points it at its own); the directory goes with the object.
class TemporaryDataHome
{
public:
    TemporaryDataHome();

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    // Points XDG_DATA_HOME at this directory again, after a test pointed it elsewhere.
    void use() const;

private:
    QTemporaryDir m_dir;
};

}

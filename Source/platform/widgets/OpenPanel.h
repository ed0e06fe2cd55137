// SPDX-License-Identifier: MIT
#pragma once

#include <QFileDialog>
#include <QStandardPaths>
#include <QStringList>

class QLabel;

// Qt's own file dialog as an open panel: a prompt on the default button, a message under the file
// list, and directories with a package extension (such as "rtfd") chosen as one item, as files
// are, rather than opened. It starts in the home folder, never the program's working directory, and
// its list's columns are as wide as what they show. Run it through ModalDialog.
class OpenPanel : public QFileDialog
{
    Q_OBJECT
public:
    explicit OpenPanel(QWidget *parent = nullptr);

    // The user's folder of that kind when it exists, else the home folder.
    static QString startingDirectory(QStandardPaths::StandardLocation location);

    void setPrompt(const QString &prompt);
    void setMessage(const QString &message);
    QString message() const;
    // Lower-case extensions without the dot.
    void setPackageExtensions(const QStringList &extensions) { m_packageExtensions = extensions; }
    bool isPackage(const QString &path) const;

public Q_SLOTS:
    void accept() override;

private:
    // Wide enough for a name beside the size, kind and date columns.
    static constexpr int DefaultWidth = 760;
    static constexpr int DefaultHeight = 460;

    // The list's columns: the name takes the room left, the others what they show.
    void fitColumns();

    QLabel *m_message = nullptr;
    QStringList m_packageExtensions;
};

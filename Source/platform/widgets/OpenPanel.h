// SPDX-License-Identifier: MIT
#pragma once

#include <QFileDialog>
#include <QStringList>

class QLabel;

// Qt's own file dialog as an open panel: a prompt on the default button, a message under the file
// list, and directories with a package extension (such as "rtfd") chosen as one item, as files
// are, rather than opened. Run it through ModalDialog.
class OpenPanel : public QFileDialog
{
    Q_OBJECT
public:
    explicit OpenPanel(QWidget *parent = nullptr);

    void setPrompt(const QString &prompt);
    void setMessage(const QString &message);
    QString message() const;
    // Lower-case extensions without the dot.
    void setPackageExtensions(const QStringList &extensions) { m_packageExtensions = extensions; }
    bool isPackage(const QString &path) const;

public Q_SLOTS:
    void accept() override;

private:
    QLabel *m_message = nullptr;
    QStringList m_packageExtensions;
};

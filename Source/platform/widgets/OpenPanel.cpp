// SPDX-License-Identifier: MIT
#include "platform/widgets/OpenPanel.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTreeView>

#include <algorithm>

OpenPanel::OpenPanel(QWidget *parent)
    : QFileDialog(parent)
{
    // The non-native dialog builds Qt's own widgets, which fitColumns and setMessage look up.
    setOption(QFileDialog::DontUseNativeDialog);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setWordWrap(true);
    m_message->hide();
    setDirectory(QDir::homePath());
    // The size only ever grows: a 600×500 starting size becomes 760×500.
    resize(std::max(width(), DefaultWidth), std::max(height(), DefaultHeight));
    fitColumns();
}

QString OpenPanel::startingDirectory(QStandardPaths::StandardLocation location)
{
    const QString folder = QStandardPaths::writableLocation(location);
    // An empty path, or one that is not an existing folder, falls back to the home folder.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

void OpenPanel::fitColumns()
{
    // Found by Qt's internal object name; without it the columns keep their defaults.
    auto *details = findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!details)
        return;
    QHeaderView *header = details->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
}

void OpenPanel::setPrompt(const QString &prompt)
{
    setLabelText(QFileDialog::Accept, prompt);
}

void OpenPanel::setMessage(const QString &message)
{
    // Under the dialog's own widgets, which exist once the native dialog is off.
    if (auto *grid = qobject_cast<QGridLayout *>(layout()); grid && grid->indexOf(m_message) < 0)
        grid->addWidget(m_message, grid->rowCount(), 0, 1, grid->columnCount());
    m_message->setText(message);
    // An empty message hides the label.
    m_message->setVisible(!message.isEmpty());
    setAccessibleDescription(message);
}

QString OpenPanel::message() const
{
    return m_message->text();
}

bool OpenPanel::isPackage(const QString &path) const
{
    const QFileInfo info(path);
    // The suffix is lower-cased before the lookup, so a "Doc.RTFD" folder matches "rtfd".
    return info.isDir() && m_packageExtensions.contains(info.suffix().toLower());
}

void OpenPanel::accept()
{
    // Choosing files, a selected package is taken as it is; the dialog would open it as a folder.
    const QStringList chosen = selectedFiles();
    // With "a.rtf" and "b.rtfd" selected, every path is a file or a package and one is a package,
    // so the dialog ends with them; a plain folder in the selection leaves it to QFileDialog.
    const bool packages = fileMode() != QFileDialog::Directory && !chosen.isEmpty()
        && std::all_of(chosen.cbegin(), chosen.cend(),
            [this](const QString &path) { return QFileInfo(path).isFile() || isPackage(path); })
        && std::any_of(chosen.cbegin(), chosen.cend(), [this](const QString &path) { return isPackage(path); });
    if (packages) {
        // Skips QFileDialog's own accept, which would go into the package as a folder.
        QDialog::accept();
        return;
    }
    QFileDialog::accept();
}

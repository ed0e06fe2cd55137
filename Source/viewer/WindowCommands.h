// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

class LongStoreJob;
class QAction;
class QObject;
class QPrinter;
class WindowController;

// The menu commands of one viewer window and their validation: journals, the sidebar, sorting,
// the list's search options, deleting, the Trash, import, export and printing. A command's menu item carries its name as object
// name and its tag as data.
class WindowCommands
{
public:
    explicit WindowCommands(WindowController &window);

    void newFolderAction(QObject *sender);
    void toggleFolderListAction(QObject *sender);
    void saveNoteAction(QObject *sender);
    void sortByAction(const QAction *sender);
    // Deletes the entries selected in the list, when the list has the focus.
    void deleteAction(QObject *sender);
    // Empties the Trash after asking (unless the question was switched off).
    void emptyTrashAction(QObject *sender);
    // New entries from text files chosen in an open panel.
    void importAction(QObject *sender);
    // The selected entries written to rich-text files in a folder chosen in an open panel.
    void exportAction(QObject *sender);
    // The jobs behind Import and Export, for files or a folder already chosen. A file not imported
    // and an entry not exported are reported in one alert after the job.
    void importFiles(const QStringList &paths);
    void exportNotes(const QStringList &noteIdentifiers, const QString &folder);
    // Prints the entries selected in the list, on the printer's paper within its margins (Page
    // Setup's); false when nothing was printed.
    bool printSelectedNotes(QPrinter &printer);
    // Whether the item is enabled; sets the title or check mark of the items that have them.
    bool validateMenuItem(QAction *item);
    // Runs the item's command when it validates.
    bool performMenuItem(QAction *item);

private:
    // Empties the Trash as one long job, with a progress sheet for more than 100 entries.
    void emptyTrash();
    // The window's entry list in bulk mode around a long job.
    void setBulkHooks(LongStoreJob &job);

    WindowController &m_window;
};

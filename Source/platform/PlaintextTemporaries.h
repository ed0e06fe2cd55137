// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <memory>

// The folders outside the library where a job of this program writes plaintext under hidden temporary
// names (PrivateFiles: ".<name>.<16 hex digits>.tmp", placed under their names once whole). While the
// job runs, a record of the folder is kept in the program's state folder, locked by the process (an
// open-file-description lock, which the kernel lets go of when the process ends, killed or not). What a
// job that never finished left there goes at the next launch: nothing decrypted stays behind it.
class PlaintextTemporaries
{
public:
    // Held while a job writes temporaries into its folder: the record file at path, locked through the
    // descriptor, which goes with it.
    class Record
    {
    public:
        Record(QString path, int descriptor);
        ~Record();
        Record(const Record &) = delete;
        Record &operator=(const Record &) = delete;

    private:
        QString m_path;
        int m_descriptor = -1;
    };

    // Records that this process writes temporaries into folder until the record goes; null when no
    // record can be kept (the job may still run: what it leaves is then not tidied).
    static std::unique_ptr<Record> record(const QString &folder);

    // Removes the temporaries in the folders of records no process holds any more, and those records.
    // A folder another living job records is left as it is, with the records that name it. Threads: any.
    static void removeLeftBehind();
    // The same on a worker thread, for a launch.
    static void removeLeftBehindLater();

    // Where the records are kept.
    static QString recordFolder();
};

#pragma once

// Reads the folders of a FAT-family file system raw, through libtsk's read
// of the file system, for what libtsk's own walk loses on deleted entries:
// their full names and the files in the later clusters of deleted folders,
// whose cluster chains were freed. One implementation per on-disk format
// (FatDirectoryReader for FAT12/16/32, ExfatDirectoryReader for exFAT).
// Addresses are libtsk's metadata addresses of the entries, so records made
// here and records from libtsk's walk are the same files.

#include <QList>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <memory>

struct TSK_FS_INFO;

class RawFolderReader {
public:
    virtual ~RawFolderReader() = default;

    // The reader for the file system's format; null when there is none or
    // its boot sector is not sane.
    static std::unique_ptr<RawFolderReader> open(TSK_FS_INFO *fs);

    struct Entry {
        quint64 address = 0;
        QString name;
        QString folderPath; // the folder the entry was in, "/"-separated, no trailing "/"
        bool isFolder = false;
        // Where the file's data lie, in one run, when the reader knows it
        // better than libtsk's read of the entry at `address` (exFAT: libtsk
        // takes the entries after it from the next slots on the disk, which
        // for a set running into a cluster that does not follow are another
        // cluster's); -1 when libtsk's read stands.
        qint64 dataSize = -1;
        quint64 dataOffset = 0; // bytes from the start of the file system
    };

    // The full name of the deleted entry at `address`, or empty when it
    // cannot be read (then libtsk's name stands).
    virtual QString nameAt(quint64 address) = 0;
    // Every deleted entry of the deleted folder whose entry is at
    // `folderAddress`, across all of its clusters, and recursively those of
    // the deleted folders inside it. A folder whose clusters were already
    // walked here is not walked again.
    virtual QList<Entry> deletedEntriesBelow(quint64 folderAddress, const QString &folderPath, const std::atomic<bool> &stop) = 0;
    // Once every deleted folder was asked for: the entries of those whose
    // later clusters were not found then, looked for again with what the
    // other folders told meanwhile.
    virtual QList<Entry> entriesOfOpenFolders(const std::atomic<bool> &stop) = 0;
};

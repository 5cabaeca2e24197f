#pragma once

// Where a running program (the window or the headless front end alike) keeps
// its scan database. Every write to the drive being scanned can overwrite the
// deleted files the user wants back, and the scanned drive is often the one
// the program lives on, so the database goes to a folder of this instance
// alone on a RAM-backed file system: "$XDG_RUNTIME_DIR/dataRecovery/<kind>-XXXXXX",
// else "/dev/shm/dataRecovery-<uid>-<kind>-XXXXXX" (pkexec drops
// XDG_RUNTIME_DIR, so an elevated program lands there). The runtime folder is
// the user's own by definition and taken as it is; /dev/shm must be a tmpfs. The name is unpredictable and made
// exclusively, so nothing planted in advance is used; two instances never
// share a database; the folder is removed when the object goes, and folders
// of instances that died are removed when the next one starts. When no
// RAM-backed folder can be had, nothing is chosen silently: the caller asks
// the user, who may name a folder on another drive (createOnDisk).

#include <QString>

#include <functional>
#include <memory>

namespace platform {
class InstanceFolder;
}

struct ScanStateRoots {
    QString runtimeDir;  // $XDG_RUNTIME_DIR, may be empty
    QString shmDir;      // normally /dev/shm
    quint32 userId = 0;
    // Whether a folder is on a RAM-backed file system; tests hand in their own.
    std::function<bool(const QString &)> ramBacked;
};

// The roots of this process: its environment, /dev/shm and its user.
ScanStateRoots currentScanStateRoots();

class ScanStateFolder {
public:
    ~ScanStateFolder();

    // Which front end made a folder: part of its name, for whoever looks.
    enum class Kind { Window, Cli };

    // This instance's folder in the first usable RAM-backed root, after the
    // folders of dead instances there were removed. Null with *error saying
    // why no root could be used.
    static std::unique_ptr<ScanStateFolder> create(const ScanStateRoots &roots, Kind kind, QString *error);
    // The same in a folder the user named (normally on a disk).
    static std::unique_ptr<ScanStateFolder> createOnDisk(const QString &parent, quint32 userId, Kind kind, QString *error);

    // The folder to hand to DatabaseManager::openDatabase, which keeps
    // "savedState/savedScan.ovra" in it ("savedState" is made here, 0700).
    QString path() const;

private:
    explicit ScanStateFolder(std::unique_ptr<platform::InstanceFolder> folder);
    static std::unique_ptr<ScanStateFolder> makeIn(const QString &parent, const QString &prefix, Kind kind, QString *error);
    std::unique_ptr<platform::InstanceFolder> m_folder;
};

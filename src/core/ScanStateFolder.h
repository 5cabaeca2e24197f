#pragma once

// Where the desktop program keeps its scan database while it runs. Every write
// to the drive being scanned can overwrite the deleted files the user wants
// back, and the scanned drive is often the one the program lives on, so the
// database goes to a private folder on a RAM-backed file system: the user's
// runtime folder, else a per-user folder in /dev/shm, and only when neither
// exists the per-user application data folder.

#include <QString>

struct ScanStateRoots {
    QString runtimeDir;  // $XDG_RUNTIME_DIR, may be empty
    QString shmDir;      // normally /dev/shm
    QString appDataDir;  // the per-user application data folder
    quint32 userId = 0;
};

// The roots of this process: its environment, /dev/shm and its user.
ScanStateRoots currentScanStateRoots();

// Creates (mode 0700) and returns the folder to hand to
// DatabaseManager::openDatabase, which keeps "savedState/savedScan.ovra" in
// it; "savedState" is created here too, also 0700. A candidate that is a
// link, not a directory, or owned by another user is passed over, so nobody
// else can read the findings or redirect the file. Empty when every
// candidate fails.
QString prepareScanStateFolder(const ScanStateRoots &roots);

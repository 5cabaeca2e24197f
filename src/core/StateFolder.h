#pragma once

// Where the program keeps what it writes while it scans. Every write to the
// drive being scanned can overwrite the deleted files the user wants back,
// and the scanned drive is often the system drive, so the scan database lives
// in a private folder on a RAM-backed file system: $XDG_RUNTIME_DIR/dataRecovery,
// else /dev/shm/dataRecovery-<uid>, and only when neither can be used in the
// per-user application data folder. The headless front end takes its folder
// from here; both front ends share the one rule in ScanStateFolder.h.

#include <QString>

namespace StateFolder {

// The private folder (mode 0700), made when missing; empty with *error set
// when no candidate can be made or trusted.
QString privateFolder(QString *error = nullptr);

} // namespace StateFolder

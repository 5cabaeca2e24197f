#pragma once

// A scan kept in one file, to be looked at again later or continued: a
// snapshot of the scan database (taken with SQLite's backup while the scan may
// still write), plus a `saved_scan` table of keys and values that names the
// source the scan read (path, size, model and serial where known, SHA-256 of
// its first and last MiB), the scan's settings and the file's format version.
// How far each stage came is the database's own `scan_progress` table, copied
// with the rest.
//
// The file is written beside its final name and renamed over it when whole,
// so a crash while saving leaves the previous save. Opening never reads the
// user's file in place: it is copied into the instance's state folder first
// and the copy is checked and browsed. Preview and restore read the source
// only when a device of the recorded identity is found; a device node that
// changed its name is found by its identity among the machine's disks.

#include "database/DatabaseManager.h"
#include "deepscan/DeepScanner.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

struct SourceIdentity {
    QString path;
    qint64 size = -1;
    QString model;
    QString serial;
    QString headSha256; // of the first MiB (all of a smaller source)
    QString tailSha256; // of the last MiB

    bool isValid() const { return size >= 0 && !headSha256.isEmpty(); }
    // The same medium: same size and the same first and last MiB.
    bool sameMedium(const SourceIdentity &other) const
    {
        return isValid() && size == other.size && headSha256 == other.headSha256 && tailSha256 == other.tailSha256;
    }
    // "/dev/sdb (31914983424 bytes, model Ultra, serial 4C53...)"
    QString describe() const;
    // Reads the identity of a device node or an image file.
    static SourceIdentity of(const QString &path, QString *error = nullptr);
};

struct SavedScanInfo {
    int formatVersion = 0;
    QString savedAt;   // ISO-8601 UTC
    SourceIdentity source;
    QString mode;      // "quick", "deep" or "both"
    QString driveType; // as the deep scan ran ("SSD", "HDD")
    qint64 deepBase = 0; // byte offset of the scanned volume on its disk
    // Progress, from the database's scan_progress table.
    bool quickDone = false;
    bool deepDone = false;
    qint64 deepFinishedBelowSector = 0;
    qint64 deepTotalSectors = -1;
    QString deepReach;

    bool wantsQuick() const { return mode != QLatin1String("deep"); }
    bool wantsDeep() const { return mode != QLatin1String("quick"); }
    bool complete() const { return (!wantsQuick() || quickDone) && (!wantsDeep() || deepDone); }
};

class SavedScan {
public:
    static constexpr int kFormatVersion = 1;

    // Records the stages' progress in the live database (quick done or not;
    // the deep scanner's resume point when it runs), so that a crash or a
    // later save knows where to take over.
    static bool recordProgress(DatabaseManager &database, bool quickDone, const DeepScanner *scanner, bool deepDone);
    // Writes the live database and `info`'s identity and settings into
    // `file`. The progress written is the database's at that moment.
    static bool save(const DatabaseManager &database, const QString &file, const SavedScanInfo &info, QString *error);
    // Copies `file` to `copyPath` (replaced) and reads what it holds; empty,
    // with *error saying why, for a file that is damaged, no saved scan, or
    // of a newer format than this program reads.
    static std::optional<SavedScanInfo> open(const QString &file, const QString &copyPath, QString *error);

    // Where a saved scan's source is now.
    struct SourceMatch {
        enum Status { Found, Missing, Different };
        Status status = Missing;
        QString path;    // the device or file that holds it (Found)
        QString message; // why it is not found: which source is needed
    };
    // Looks at `given` when set, else at the recorded path, then at every
    // disk and partition of the recorded size.
    static SourceMatch findSource(const SourceIdentity &saved, const QString &given = {});

    // Makes the opened copy ready to continue its deep scan: drops the
    // carved files at or past the resume point and returns the point with
    // each type's highest file number so far.
    static DeepScanner::ResumePoint prepareResume(DatabaseManager &copy, const SavedScanInfo &info,
                                                  QMap<QString, qint64> *lastNumbers);

    static QString encodeReach(const QList<DeepScanner::Reach> &reach);
    static QList<DeepScanner::Reach> decodeReach(const QString &text);
};

#pragma once

// One restore of what the user checked, for the desktop program and the
// command-line front end alike. The job runs on a thread of its own with its
// own device handles, libtsk handles, database connection and target folder,
// so nothing another job or the window does can redirect it. It resolves the
// selection (checked files by database id, checked types as all their
// records), restores a carved file that is the same file as a quick record
// once, under the quick record's name, and ends with exactly one report that
// gives every selected file's outcome, also when it was stopped or the
// confirmation was answered No. Only one job runs at a time in a process; a
// second one ends at once with a report error.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// What the user checked. Single files are database row ids (two deleted files
// with the same name, size and time are two files); a checked type row stands
// for all records of that type.
struct RestoreSelection {
    QSet<qint64> quickIds, deepIds;
    QSet<QString> quickTypes, deepTypes; // lower-case extensions
    bool isEmpty() const;
};

enum class RestoreOutcome { Restored, Partial, Failed, NotAttempted, Skipped };

struct RestoreItem {
    bool fromQuick = true;
    qint64 id = 0;
    QString name;       // the name shown to the user
    QString outputPath; // relative to the recovery folder, when written
    RestoreOutcome outcome = RestoreOutcome::NotAttempted;
    QString reason;     // why it failed, was skipped or not attempted
    qint64 bytes = 0;   // the file's expected length
    QString location;   // where it was found: the quick record's path, or "sector N" of a carved file
    qint64 linkedDeepId = -1; // a carved file that is this quick file, restored with it, once
    bool verified = false;    // the checks after the scan decoded the whole file without error
    QByteArray sha256;  // hex SHA-256 of the bytes written; empty when nothing was
    QDateTime modified; // the time the written file was given, when one was known
};

struct RestoreReport {
    QString recoveryFolder; // absolute path of DataRecovery_<time>, empty when none was made
    QString error;          // a job-level failure (refused target, disk not openable), empty otherwise
    bool stopped = false;   // ended by stop() or cancel()
    QList<RestoreItem> items; // every selected file exactly once
    // report.csv and the DFXML file in the recovery folder; empty when
    // nothing was made or they could not be written.
    QString csvPath, dfxmlPath;

    int count(RestoreOutcome outcome) const;
    // No job-level error, not stopped, and every file restored whole (an
    // empty file, Skipped, has nothing to restore; a file left out because
    // the target cannot take it was not restored): the only case in which a
    // restore may be called successful.
    bool allRestored() const;
};

struct RestoreSummary {
    int files = 0;        // files that will be written (a linked carved file counts once)
    qint64 bytes = 0;
    int linkedCarved = 0; // carved files restored under their quick record's name

    // What the target can take, checked before anything is written.
    QString fileSystemType;
    qint64 availableBytes = -1; // -1: unknown
    qint64 maxFileSize = -1;    // -1: no practical limit
    QStringList tooLarge;       // names of files larger than the target allows; left out
    qint64 tooLargeBytes = 0;
    bool fits = true;           // the rest fits into the free space
    int fittingFiles = 0;       // when it does not: how many fit, and their bytes
    qint64 fittingBytes = 0;
};

class QThread;
class RestoreJobRunner;

class RestoreJob : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString databasePath; // the scan database (read through a connection of the job's own)
        QString drivePath;    // the scanned drive, partition or image
        QString chosenFolder; // where DataRecovery_<time> is made
        // Where the device the deep scan read starts on the quick scan's
        // disk; used to tell which carved files are quick records.
        qint64 deepBase = 0;
        // Quick files under their original folders (else a folder per type).
        bool keepFolderStructure = true;
        // Carved files named from what their content says.
        bool contentNames = true;
        // When the selection does not fit into the free space: restore the
        // files that fit and leave the rest out (else refuse the restore).
        bool onlyWhatFits = false;
    };

    RestoreJob(const Options &options, const RestoreSelection &selection, QObject *parent = nullptr);
    ~RestoreJob() override;

    // Gathers the records off the calling thread; emits resolved().
    void resolve();
    // What the user chose in the confirmation; before start(). Only the
    // three choices of Options named here change.
    void setChoices(bool keepFolderStructure, bool contentNames, bool onlyWhatFits);
    // After the user confirmed: makes DataRecovery_<time> and restores.
    // Resolves first when resolve() was not called.
    void start();
    // The confirmation was answered No: finished() with every file
    // NotAttempted; nothing is made on disk.
    void cancel();
    // Returns at once; finished() follows with the files not yet written
    // NotAttempted.
    void stop();

    bool isRunning() const;
    static bool isAnyRunning();

signals:
    void resolved(const RestoreSummary &summary);
    void progress(int done, int total, const QString &currentName);
    void finished(const RestoreReport &report); // exactly once per job

private:
    bool claimSlot();
    // Runs `work` on the job's thread, after what was posted before.
    void post(std::function<void()> work);
    // Emits finished(report) on this object's thread, once.
    void deliver(const RestoreReport &report);

    std::unique_ptr<RestoreJobRunner> m_runner;
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<QObject> m_context; // lives on m_thread; posted work runs there
    bool m_resolveRequested = false;
    bool m_started = false;
    bool m_finished = false;
    bool m_holdsSlot = false;
    bool m_refused = false;
};

Q_DECLARE_METATYPE(RestoreSelection)
Q_DECLARE_METATYPE(RestoreItem)
Q_DECLARE_METATYPE(RestoreReport)
Q_DECLARE_METATYPE(RestoreSummary)

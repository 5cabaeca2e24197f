#pragma once

// The headless front end: parses the command line, checks the source and the
// target before anything runs, runs the quick and deep scans with the same
// workers as the desktop program into a private scan database, lists and
// restores what was found in the desktop program's layout, and reports with a
// progress bar, a listing or a JSON summary. Exit codes: 0 success, 1 usage,
// 2 source unusable, 3 restore refused or failed, 4 some files not restored,
// 5 the scan database could not store what was found, 6 the scans finished
// but parts of the source could not be read, 130 interrupted. A source that
// cannot be read any more stops the scan with 2.

#include "core/ReadFailures.h"
#include "core/ScanRecords.h"
#include "core/ScanStateFolder.h"
#include "database/DatabaseManager.h"
#include "scan/SavedScan.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QCommandLineParser;
class QEventLoop;

class CliApp : public QObject {
    Q_OBJECT
public:
    enum ExitCode { Success = 0, UsageError = 1, SourceError = 2, RestoreError = 3, PartialRestore = 4, DatabaseError = 5, ReadErrors = 6, Interrupted = 130 };

    explicit CliApp(QObject *parent = nullptr);
    ~CliApp() override;

    int run(const QStringList &arguments);

    // Called from the signal handler's notifier: stop what runs and leave.
    void interrupt();

private:
    bool parse(const QStringList &arguments, int *exitCode);
    bool checkSource(int *exitCode);
    bool checkTarget(int *exitCode);
    bool runQuickScan();
    bool runDeepScan();
    // The checks of the findings (FindingChecks), written into the database
    // before the findings are read for the listing and the restore: begun
    // beside the deep scan where they may run there (runDeepScan), else
    // here; this waits for their end.
    void runChecks();
    // Starts the checks on a thread of their own; beside the deep scan while
    // m_scanRunning is set.
    void startChecks();
    // Stops checks that still run and waits for their thread.
    void endChecks();
    // runChecks(), then a save that holds what they found; false when the
    // run was interrupted.
    bool runChecksAndSave();
    // Shows what was found so far and ends an interrupted run.
    int interruptedWithFindings();
    // Before the quick-scan rows are read back: builds the indexes the
    // scan database left out while the scan wrote.
    void indexForReading();
    void collectFindings();
    void printListing() const;
    // The findings as JSON; the one place that shapes a finding for --json.
    QJsonArray findingsJson() const;
    // Returns the number of files not restored, or -1 when the restore
    // could not begin.
    // The listed path of the quick-scan file a deep finding is linked to, or empty.
    QString linkedPath(const ScannedFile &file) const;
    int restore();
    void noteFailure(const QString &what, const QString &reason);
    // The summary object on stdout: counts, findings with --list, restore
    // outcome, and the error of a refused or failed run.
    void printJson() const;
    // What the run found (and restored), as listing, JSON or a summary line.
    void report();
    // Ends a refused or failed run: with --json, stdout still gets an object.
    int finish(int code);

    void showProgress(const QString &stage, double fraction);
    void endProgress() const;
    // Runs `loop` until it quits; `stop` ends the worker on an interrupt and
    // `tick` draws the progress.
    void waitFor(QEventLoop &loop, const std::function<void()> &stop, const std::function<void()> &tick);
    bool wantsType(const QString &extension) const;
    // "<total> <noun>  jpg 3  png 1" for the progress line.
    QString countsText(const QList<DatabaseManager::FileTypeCount> &counts, const QString &noun) const;
    void fail(const QString &message) const;
    // A message that ends the run, kept for the JSON summary.
    void refuse(const QString &message);

    QString m_source;
    QString m_mode = QStringLiteral("both");
    QString m_restoreTo;
    QSet<QString> m_types;
    bool m_list = false;
    bool m_checks = true;
    bool m_allTypes = false;
    bool m_json = false;
    bool m_quiet = false;
    QString m_driveType;

    bool m_progressOnTerminal = false;
    mutable bool m_progressShown = false;
    QStringList m_stagesRun;
    QString m_targetFolder;
    int m_restored = 0;
    int m_failed = 0;
    int m_skipped = 0;         // empty files: listed, nothing to write
    bool m_flat = false;            // quick files into type folders, not their original folders
    bool m_contentNames = true;     // carved files named from their content
    bool m_onlyWhatFits = false;    // restore what fits instead of refusing a selection that does not
    QJsonArray m_leftOut;           // files the target could not take, with the reason
    QString m_reportCsv, m_reportDfxml;
    int m_restoredPartial = 0; // of m_restored: carved files written without their end
    QJsonArray m_failures;
    QJsonArray m_restoredVerified;
    bool m_restoreStarted = false;
    QString m_error;
    QElapsedTimer m_clock;

    DatabaseManager *m_database = nullptr;
    QString m_stateDir;
    std::unique_ptr<ScanStateFolder> m_stateFolder;
    QString m_databaseDir;
    QList<DeletedFileMetadata> m_quickFiles;
    // The quick scan's records as the worker kept them, in the order stored;
    // without the ids the database gives them.
    QList<DeletedFileMetadata> m_quickScanRecords;
    QList<ScannedFile> m_deepFiles;
    mutable QHash<qint64, QString> m_quickPaths; // listed path by quick record id

    std::atomic<bool> m_interrupted{false};
    QString m_scanError; // why a scan stopped on its own, reported by its worker
    QString m_sourceError; // the source could not be opened or read any more
    // Notes what a stage could not read, for the summary and stderr.
    void noteReadErrors(const QString &stage, const ReadFailures::Summary &unread);
    QJsonArray m_readErrors;
    std::function<void()> m_stopCurrent;
    std::unique_ptr<class QThread> m_checksThread;
    std::shared_ptr<std::atomic<bool>> m_checksStop; // the running checks' stop flag
    std::shared_ptr<std::atomic<bool>> m_scanRunning; // cleared when the deep scan the checks follow has ended
    bool m_checksFinished = false;
    QEventLoop *m_checksLoop = nullptr; // the loop that waits for the checks
    std::atomic<int> m_checksDone{0};
    std::atomic<int> m_checksTotal{0};

    // Saved scans: --save-scan writes the scan to a file every few seconds
    // and at its end; --open-scan shows a saved one; --resume continues it.
    bool parseSavedScanOptions(const QCommandLineParser &parser);
    bool checkSaveFile(int *exitCode);
    // Opens --open-scan's or --resume's file into this run's database and
    // finds its source; false with *exitCode when the run cannot go on.
    bool openSavedScan(int *exitCode);
    // Records the stages' progress in the scan database and, with
    // --save-scan, writes the file; `force` ignores the interval.
    void saveScan(const DeepScanner *scanner, bool deepDone, bool force);
    int runFromSavedScan();
    QString m_saveFile;
    QString m_openFile;
    QString m_resumeFile;
    qint64 m_saveEveryMs = 5000;
    qint64 m_lastSaveCostMs = 0;
    QElapsedTimer m_sinceSave;
    bool m_quickDone = false;
    QString m_driveTypeUsed;
    SourceIdentity m_identity;
    SavedScanInfo m_saved;
    SavedScan::SourceMatch m_savedSource;
    bool m_resuming = false;
    DeepScanner::ResumePoint m_resumePoint;
    QMap<QString, qint64> m_lastNumbers;
    QJsonObject m_savedJson;
};

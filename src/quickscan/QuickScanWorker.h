#pragma once

// Drives one quick scan on its own thread: runs the metadata extractor for the
// chosen drive, stores each deleted file in the scan database as it arrives,
// keeps the same records in memory and announces the end with that list.
// When the database cannot store what was found, the scan stops:
// quickScanFailed says why, and quickScanFinished still follows.
//
// During a scan the commits run on a writer thread of their own, in the
// order the records were found, so the walk never waits for the database;
// quickScanFinished comes once every record is stored. Records handed in
// outside a scan are stored on the calling thread.

#include "core/ReadFailures.h"
#include "core/ScanRecords.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>

class DatabaseManager;
class TSKMetadataExtractor;

class QuickScanWorker : public QObject {
    Q_OBJECT
public:
    explicit QuickScanWorker(QObject *parent = nullptr);
    ~QuickScanWorker() override;

    void setDatabaseManager(DatabaseManager *manager) { m_database = manager; }
    void setDrivePath(const QString &drivePath) { m_drivePath = drivePath; }
    // Every file accepted in the last scan, in the order found; whole once
    // quickScanFinished has come (during a scan the files still on their way
    // to the database are not in it yet).
    const QList<DeletedFileMetadata> &getQuickScanFiles() const { return m_quickScanFiles; }
    // What could not be read from the disk during the last scan.
    ReadFailures::Summary readFailureSummary() const;

public slots:
    void startQuickScan();
    void stop();
    void onFileFound(const DeletedFileMetadata &file);
    void onDeletedFolderFound(const DeletedFileMetadata &folder);
    void onProgressUpdated(int current, int total);
    void onExtractionFinished(int totalFiles);
    void onWalkProgress(bool longStepAhead);

signals:
    void quickScanFinished(const QList<DeletedFileMetadata> &files);
    void quickScanFailed(const QString &error);
    // The disk cannot be opened, or its reads kept failing; quickScanFinished
    // follows with what was found before.
    void sourceFailed(const QString &error);
    // Reads of `areas` stretches of the disk failed; before quickScanFinished.
    void readErrorsFound(qint64 areas);
    // How far the walk of the current file system is (see
    // TSKMetadataExtractor::entriesWalked).
    void entriesWalked(qint64 visited, qint64 total);

private:
    QString m_drivePath;
    std::atomic<bool> m_stop{false};
    QList<DeletedFileMetadata> m_quickScanFiles;
    // Read by stop() on another thread while the scan replaces it.
    std::atomic<TSKMetadataExtractor *> m_extractor{nullptr};
    DatabaseManager *m_database = nullptr;

    // Records wait here briefly and are stored in one commit: a commit per
    // file would make the database, not the disk, set the scan's pace.
    void flushPending();
    // Says once that the database fell short of what was handed to it.
    void databaseFailed(const QString &reason);
    void checkWriter();
    class Writer;
    std::unique_ptr<Writer> m_writer;
    bool m_databaseFailed = false;
    bool m_firstBatchStored = false;
    // Records on their way to the database, with the positions of the
    // deleted folders among them (stored, but no files of the list).
    struct Batch {
        QList<DeletedFileMetadata> records;
        QList<qsizetype> folders;
        void append(Batch &&later);
    };
    void holdForCommit(const DeletedFileMetadata &record);
    // Adds a handled batch's files to the list.
    void keep(Batch &&batch);
    Batch m_pending;
    qsizetype m_storedRows = 0;
    QElapsedTimer m_pendingSince;
    static constexpr int kBatchFiles = 256;
    static constexpr int kBatchMs = 200;
};

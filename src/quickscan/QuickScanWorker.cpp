#include "quickscan/QuickScanWorker.h"

#include "database/DatabaseManager.h"
#include "quickscan/TSKMetadataExtractor.h"

#include <QDebug>
#include <QSqlQuery>

QuickScanWorker::QuickScanWorker(QObject *parent) : QObject(parent)
{
    registerScanRecordTypes();
}

void QuickScanWorker::startQuickScan()
{
    qDebug() << "[QuickScanWorker] Starting real-time quick scan on drive (UI path):" << m_drivePath;
    m_stop.store(false);
    m_quickScanFiles.clear();
    m_pending.clear();
    m_databaseFailed = false;

    if (!m_database) {
        qWarning() << "[QuickScanWorker] DatabaseManager is NULL! Cannot proceed with scan.";
        emit quickScanFinished(m_quickScanFiles);
        return;
    }

    if (TSKMetadataExtractor *old = m_extractor.exchange(nullptr)) {
        old->stopExtraction();
        old->deleteLater();
    }

    auto *extractor = new TSKMetadataExtractor(m_drivePath, this);
    connect(extractor, &TSKMetadataExtractor::fileFound, this, &QuickScanWorker::onFileFound);
    connect(extractor, &TSKMetadataExtractor::deletedFolderFound, this, &QuickScanWorker::onDeletedFolderFound);
    connect(extractor, &TSKMetadataExtractor::progressUpdated, this, &QuickScanWorker::onProgressUpdated);
    connect(extractor, &TSKMetadataExtractor::extractionFinished, this, &QuickScanWorker::onExtractionFinished);
    connect(extractor, &TSKMetadataExtractor::walkProgress, this, &QuickScanWorker::onWalkProgress);
    connect(extractor, &TSKMetadataExtractor::sourceFailed, this, &QuickScanWorker::sourceFailed);
    connect(extractor, &TSKMetadataExtractor::readErrorsFound, this, &QuickScanWorker::readErrorsFound);
    connect(extractor, &TSKMetadataExtractor::entriesWalked, this, &QuickScanWorker::entriesWalked);
    m_extractor.store(extractor);
    // A stop that arrived while the extractor was being made still counts.
    if (m_stop.load())
        extractor->stopExtraction();
    extractor->extractFilesAsync();
}

ReadFailures::Summary QuickScanWorker::readFailureSummary() const
{
    const TSKMetadataExtractor *extractor = m_extractor.load();
    return extractor ? extractor->readFailureSummary() : ReadFailures::Summary();
}

void QuickScanWorker::stop()
{
    m_stop.store(true);
    if (TSKMetadataExtractor *extractor = m_extractor.load())
        extractor->stopExtraction();
}

void QuickScanWorker::onFileFound(const DeletedFileMetadata &file)
{
    if (m_stop.load())
        return;
    m_quickScanFiles.append(file);
    if (!m_database)
        return;
    if (m_pending.isEmpty())
        m_pendingSince.start();
    m_pending.append(file);
    if (m_pending.size() >= kBatchFiles || m_pendingSince.elapsed() >= kBatchMs)
        flushPending();
}

void QuickScanWorker::onDeletedFolderFound(const DeletedFileMetadata &folder)
{
    // Stored for the folder view only: it is no file of the scan's list.
    if (m_stop.load() || !m_database)
        return;
    if (m_pending.isEmpty())
        m_pendingSince.start();
    m_pending.append(folder);
}

void QuickScanWorker::onWalkProgress(bool longStepAhead)
{
    // The walk holds this thread, so no timer of its own could fire: records
    // waiting for the next file would wait for the walk's end when none
    // follows.
    if (m_stop.load() || m_pending.isEmpty())
        return;
    if (longStepAhead || m_pendingSince.elapsed() >= kBatchMs)
        flushPending();
}

void QuickScanWorker::flushPending()
{
    if (!m_database || m_pending.isEmpty())
        return;
    const int stored = m_database->insertDeletedFiles(m_pending);
    const qsizetype wanted = m_pending.size();
    m_pending.clear();
    if (stored >= wanted || m_databaseFailed)
        return;
    // A list that silently misses files would pass for a complete one.
    m_databaseFailed = true;
    const QString reason = m_database->lastWriteError();
    const QString error = QStringLiteral("the scan database could not store the files found: %1")
                              .arg(reason.isEmpty() ? QStringLiteral("unknown error") : reason);
    qWarning() << "[QuickScanWorker] Scan stopped:" << error;
    stop();
    emit quickScanFailed(error);
}

void QuickScanWorker::onProgressUpdated(int current, int total)
{
    Q_UNUSED(current);
    Q_UNUSED(total);
}

void QuickScanWorker::onExtractionFinished(int totalFiles)
{
    flushPending();
    qDebug() << "[QuickScanWorker] Quick scan completed. Total files found:" << totalFiles;
    if (m_database) {
        // Only the number is logged; reading every record back with its runs
        // would cost as much as the scan.
        QSqlQuery count(m_database->currentConnection());
        const qint64 stored = count.exec(QStringLiteral("SELECT COUNT(*) FROM deleted_files")) && count.next()
                                  ? count.value(0).toLongLong()
                                  : -1;
        qDebug() << "[QuickScanWorker] Total in-memory:" << m_quickScanFiles.size() << "Total in-DB:" << stored;
    }
    emit quickScanFinished(m_quickScanFiles);
}

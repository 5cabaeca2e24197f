#include "quickscan/QuickScanWorker.h"

#include "database/DatabaseManager.h"
#include "quickscan/TSKMetadataExtractor.h"

#include <QDebug>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

// Stores the batches handed to it on a thread of its own, in the order they
// came, each commit taking whatever queued up while the last one ran. The
// thread has its own connection to the database, which goes when the thread
// ends. The batches stay with it, stored or refused, until the worker takes
// them back for its list.
class QuickScanWorker::Writer {
public:
    explicit Writer(DatabaseManager *database) : m_database(database)
    {
        m_thread.reset(QThread::create([this] { run(); }));
        m_thread->start();
    }

    // Stores what is still queued before the thread ends.
    ~Writer()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_wake.notify_all();
        m_thread->wait();
    }

    void store(Batch batch)
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(batch));
        }
        m_wake.notify_all();
    }

    // Returns when every batch handed in so far has been written or refused.
    void drain()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
    }

    // The batches handed in so far, in their order; call after drain().
    std::vector<Batch> takeHandled()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_handled, {});
    }

    qsizetype storedRows() const
    {
        std::lock_guard lock(m_mutex);
        return m_stored;
    }

    bool failed() const { return m_failed.load(); }
    // Why the first batch that fell short did; set before failed() says so.
    QString failure() const
    {
        std::lock_guard lock(m_mutex);
        return m_failure;
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            // What queued up while the last commit ran goes in one commit:
            // each commit writes every page it touched to the log again.
            Batch batch = std::move(m_queue.front());
            m_queue.pop_front();
            for (; !m_queue.empty(); m_queue.pop_front())
                batch.append(std::move(m_queue.front()));
            m_busy = true;
            lock.unlock();
            const int stored = m_database->insertDeletedFiles(batch.records);
            const bool whole = stored >= batch.records.size();
            const QString reason = whole ? QString() : m_database->lastWriteError();
            lock.lock();
            m_busy = false;
            m_stored += stored;
            m_handled.push_back(std::move(batch));
            if (!whole && !m_failed.load()) {
                m_failure = reason;
                m_failed.store(true);
            }
            if (m_queue.empty())
                m_idle.notify_all();
        }
    }

    DatabaseManager *m_database;
    std::unique_ptr<QThread> m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Batch> m_queue;
    std::vector<Batch> m_handled;
    qsizetype m_stored = 0;
    bool m_busy = false;
    bool m_closing = false;
    std::atomic<bool> m_failed{false};
    QString m_failure;
};

void QuickScanWorker::Batch::append(Batch &&later)
{
    for (const qsizetype at : std::as_const(later.folders))
        folders.append(records.size() + at);
    records.append(std::move(later.records));
}

QuickScanWorker::QuickScanWorker(QObject *parent) : QObject(parent)
{
    registerScanRecordTypes();
}

QuickScanWorker::~QuickScanWorker() = default;

void QuickScanWorker::startQuickScan()
{
    qDebug() << "[QuickScanWorker] Starting real-time quick scan on drive (UI path):" << m_drivePath;
    m_stop.store(false);
    m_quickScanFiles.clear();
    m_pending = {};
    m_storedRows = 0;
    m_databaseFailed = false;
    m_writer.reset();
    m_firstBatchStored = false;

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
    m_writer = std::make_unique<Writer>(m_database);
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
    checkWriter();
    if (m_stop.load())
        return;
    if (!m_database) {
        m_quickScanFiles.append(file);
        return;
    }
    // The record joins the list when its batch is handed back (keep()): a
    // list that grows record by record on the walk's thread, copying itself
    // as it grows, cost the walk more than the database did.
    holdForCommit(file);
    if (m_pending.records.size() >= kBatchFiles || m_pendingSince.elapsed() >= kBatchMs)
        flushPending();
}

void QuickScanWorker::holdForCommit(const DeletedFileMetadata &record)
{
    if (m_pending.records.isEmpty()) {
        m_pendingSince.start();
        m_pending.records.reserve(kBatchFiles);
    }
    m_pending.records.append(record);
}

void QuickScanWorker::keep(Batch &&batch)
{
    if (batch.folders.isEmpty()) {
        m_quickScanFiles.append(std::move(batch.records));
        return;
    }
    qsizetype next = 0;
    for (qsizetype i = 0; i < batch.records.size(); ++i) {
        if (next < batch.folders.size() && batch.folders.at(next) == i)
            ++next;
        else
            m_quickScanFiles.append(std::move(batch.records[i]));
    }
}

void QuickScanWorker::onDeletedFolderFound(const DeletedFileMetadata &folder)
{
    // Stored for the folder view only: it is no file of the scan's list.
    if (m_stop.load() || !m_database)
        return;
    holdForCommit(folder);
    m_pending.folders.append(m_pending.records.size() - 1);
}

void QuickScanWorker::onWalkProgress(bool longStepAhead)
{
    // The walk holds this thread, so no timer of its own could fire: records
    // waiting for the next file would wait for the walk's end when none
    // follows.
    if (m_stop.load() || m_pending.records.isEmpty())
        return;
    if (longStepAhead || m_pendingSince.elapsed() >= kBatchMs)
        flushPending();
}

void QuickScanWorker::flushPending()
{
    if (!m_database || m_pending.records.isEmpty())
        return;
    // The scan's first batch is stored here, so a database that stores
    // nothing stops the walk at once; the rest go to the writer.
    if (m_writer && m_firstBatchStored) {
        m_writer->store(std::exchange(m_pending, {}));
        checkWriter();
        return;
    }
    m_firstBatchStored = true;
    Batch batch = std::exchange(m_pending, {});
    const int stored = m_database->insertDeletedFiles(batch.records);
    m_storedRows += stored;
    const bool whole = stored >= batch.records.size();
    keep(std::move(batch));
    if (!whole)
        databaseFailed(m_database->lastWriteError());
}

void QuickScanWorker::checkWriter()
{
    if (m_writer && m_writer->failed())
        databaseFailed(m_writer->failure());
}

void QuickScanWorker::databaseFailed(const QString &reason)
{
    if (m_databaseFailed)
        return;
    // A list that silently misses files would pass for a complete one.
    m_databaseFailed = true;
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
    if (m_writer) {
        m_writer->drain();
        checkWriter();
        std::vector<Batch> handled = m_writer->takeHandled();
        qsizetype records = m_quickScanFiles.size();
        for (const Batch &batch : handled)
            records += batch.records.size();
        m_quickScanFiles.reserve(records);
        for (Batch &batch : handled)
            keep(std::move(batch));
        m_storedRows += m_writer->storedRows();
        m_writer.reset();
    }
    qDebug() << "[QuickScanWorker] Quick scan completed. Total files found:" << totalFiles;
    if (m_database) {
        // The rows the database took, folders among them: counting them
        // there again would read the whole table back.
        qDebug() << "[QuickScanWorker] Total in-memory:" << m_quickScanFiles.size() << "Total in-DB:" << m_storedRows;
    }
    emit quickScanFinished(m_quickScanFiles);
}

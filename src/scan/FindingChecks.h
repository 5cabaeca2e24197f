#pragma once

// The pass over a scan's findings after the scan has ended: for every quick
// record the share of its clusters that the file system has since given to
// other files, for every carved file the facts its content records (time,
// suggested name) and the SHA-256 of its bytes, and for both whether the
// whole file decodes (images through Qt's image readers, in a module loaded
// on the first picture; ZIP and Office entries inflated against their CRCs;
// PDF and audio/video containers through the deep scan's structure walk of
// their type).
//
// It runs on a thread of its own: run() is meant to be queued to it, opens
// its own database connection (the manager keeps one per thread) and its own
// handles on the disk, and writes what it found back in batches; the carved
// files of a batch are read and checked by several threads (setReaders()). stop() may
// be called from any thread; the pass then ends after the finding in hand,
// with what it stored so far kept.
//
// It may also run beside the deep scan (followScan()): a carved file is stored
// by the scan only once its extent is settled, so the pass takes the rows as
// they appear, while their bytes are still in the page cache and the
// processors wait with the scan, and ends once the scan has ended and the
// last rows are checked. A rotating disk is left to the scan's one sequential
// pass (runsBesideScan()).

#include "core/ScanRecords.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <QElapsedTimer>
#include <QMutex>

#include <atomic>
#include <memory>

class DatabaseManager;

class FindingChecks : public QObject {
    Q_OBJECT
public:
    // `drivePath` is the drive the scan read (as the session or the command
    // line named it): quick records are read through the disk that holds it,
    // carved files from the device itself.
    FindingChecks(DatabaseManager *database, const QString &drivePath, QObject *parent = nullptr);

    void stop() { m_stop->store(true); }
    bool wasStopped() const { return m_stop->load(); }
    // The flag stop() sets, for an owner that may outlive this object.
    std::shared_ptr<std::atomic<bool>> stopFlag() const { return m_stop; }
    // How many carved files are read and checked at a time: 1 keeps the
    // reads in the order of the disk, which a rotating disk needs; 0 (the
    // default) one per processor thread. Each holds at most kVerifyLimit.
    void setReaders(int readers) { m_readers = readers; }
    // Whether the checks of a scan with this drive type ("HDD", "SSD", ...)
    // run beside its deep stage. Not on a rotating disk: reads of the checks
    // between the scan's would make its head seek back and forth, so there
    // they wait for the scan's end and read in the disk's order.
    static bool runsBesideScan(const QString &driveType) { return driveType != QLatin1String("HDD"); }
    // Before run(): the scan goes on storing carved files while `scanRunning`
    // is true; run() checks them as they come and ends after the scan has
    // ended (the flag cleared, from any thread, once the scan's last rows
    // are stored) and every row is checked.
    void followScan(std::shared_ptr<const std::atomic<bool>> scanRunning) { m_scanRunning = std::move(scanRunning); }

    // Findings written per commit.
    static constexpr int kBatchSize = 200;
    // Larger files are hashed and read for their facts, but not decoded.
    static constexpr qint64 kVerifyLimit = 64 * 1024 * 1024;
    // A reader keeps its buffer for the next file up to this size.
    static constexpr qint64 kKeptBuffer = 16 * 1024 * 1024;
    // How long the checks beside a scan wait before they look for new rows.
    static constexpr int kFollowPollMs = 10;

    // Whether `bytes`, the whole file, decode as a file of type `extension`
    // (lower case): 1 yes, 0 no, -1 the type has no check here, or it is a
    // picture and the image decoder cannot be loaded.
    static int verify(const QString &extension, const QByteArray &bytes);
    // Why pictures cannot be decoded (the image-decoding module is missing
    // or does not load); empty when they can. Loads the module.
    static QString imageDecoderProblem();

public slots:
    void run();

signals:
    // `done` of `total` findings looked at; a few times a second at most.
    void progress(int done, int total);
    // Pictures were left unchecked because the image decoder could not be
    // loaded (`reason`); once per pass, before finished().
    void imagesNotDecoded(const QString &reason);
    // The pass has ended, by itself or by stop().
    void finished(bool stopped);

private:
    void checkQuickFiles(int &done, int total);
    // `total` grows with the rows a running scan adds.
    void checkCarvedFiles(int &done, int &total);
    int countFindings() const;
    // `buffer` is the reader's own, kept from file to file.
    void checkCarvedFile(const class RawDevice &device, ScannedFile &file, QByteArray &buffer);
    bool scanRunning() const { return m_scanRunning && m_scanRunning->load(); }
    // verify(), noting a picture the missing decoder left unchecked.
    int verifyFinding(const QString &extension, const QByteArray &bytes);

    DatabaseManager *m_database;
    QString m_drivePath;
    void reportProgress(int done, int total, bool force = false);

    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    QElapsedTimer m_sinceProgress;
    QMutex m_progressLock;
    std::atomic<bool> m_imagesUnchecked{false};
    int m_readers = 0;
    std::shared_ptr<const std::atomic<bool>> m_scanRunning;
};

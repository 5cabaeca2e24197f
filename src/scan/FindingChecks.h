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

    // Findings written per commit.
    static constexpr int kBatchSize = 200;
    // Larger files are hashed and read for their facts, but not decoded.
    static constexpr qint64 kVerifyLimit = 64 * 1024 * 1024;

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
    void checkCarvedFiles(int &done, int total);
    void checkCarvedFile(const class RawDevice &device, ScannedFile &file);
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
};

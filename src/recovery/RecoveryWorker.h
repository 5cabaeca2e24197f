#pragma once

// Restores carved files: reads each one again from its first sector and
// writes it into a folder per type, ending where the type's structure or end
// rule ends it, so a file whose bytes are intact comes out byte-identical.
// carveDeepScanFileToBuffer() makes the same decisions into memory for the
// preview. RecoveryManager gives the worker its own thread for the whole run.

#include "core/ScanRecords.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>

class RecoveryWorker : public QObject {
    Q_OBJECT
public:
    explicit RecoveryWorker(QObject *parent = nullptr);

    static QByteArray carveDeepScanFileToBuffer(const ScannedFile &file, const QString &drivePath);

public slots:
    void setDrivePath(const QString &drivePath);
    void setDeepScanSaveLocation(const QString &saveLocation);
    void stop();
    void recoverFromMetadata(const ScannedFile &file);
    void recoverFilesFromMetadata(const QList<ScannedFile> &files);

signals:
    void deletedFileFound(const QString &fileName);
    void recoveryFinished();

private:
    QString m_drivePath;
    QString m_deepScanSaveLocation;
    std::atomic<bool> m_stop{false};
};

class RecoveryManager : public QObject {
    Q_OBJECT
public:
    explicit RecoveryManager(QObject *parent = nullptr);
    ~RecoveryManager() override;

    void setWorker(RecoveryWorker *worker);

private:
    QThread m_thread;
    RecoveryWorker *m_worker = nullptr;
};

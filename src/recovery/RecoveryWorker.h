#pragma once

// Restores carved files: reads each one again from its first sector and
// writes it into a folder per type, ending where the type's structure or end
// rule ends it, so a file whose bytes are intact comes out byte-identical.
// A file is written only when it is whole: read without an error, ended where
// the scan found its end (when it found one), and stored completely (see
// OutputFile); anything else is reported with recoveryFailed and leaves
// nothing in the target.
// carveDeepScanFileToBuffer() makes the same decisions into memory for the
// preview. RecoveryManager gives the worker its own thread for the whole run.

#include "core/ScanRecords.h"
#include "recovery/OutputFile.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class RawDevice;

class RecoveryWorker : public QObject {
    Q_OBJECT
public:
    using DeviceOpener = std::function<std::unique_ptr<RawDevice>(const QString &path, QString *error)>;

    explicit RecoveryWorker(QObject *parent = nullptr);
    ~RecoveryWorker() override;

    // How the restore opens the device; tests hand in fakes that fail.
    void setDeviceOpener(DeviceOpener opener) { m_opener = std::move(opener); }

    // Restores one file from `device`, which the caller opened; empty on
    // success with the written file's path in *outputPath, else why not.
    QString restoreOne(const RawDevice &device, const ScannedFile &file, QString *outputPath = nullptr)
    {
        return writeFile(device, file, outputPath);
    }

    static QByteArray carveDeepScanFileToBuffer(const ScannedFile &file, const QString &drivePath);

public slots:
    void setDrivePath(const QString &drivePath);
    void setDeepScanSaveLocation(const QString &saveLocation);
    void stop();
    void recoverFromMetadata(const ScannedFile &file);
    void recoverFilesFromMetadata(const QList<ScannedFile> &files);

signals:
    void deletedFileFound(const QString &fileName);
    // A file that could not be restored, with the reason; before its
    // recoveryFinished().
    void recoveryFailed(const ScannedFile &file, const QString &reason);
    void recoveryFinished();

private:
    // Restores one file from the open device; empty on success, else why not.
    QString writeFile(const RawDevice &device, const ScannedFile &file, QString *outputPath = nullptr);

    QString m_drivePath;
    QString m_deepScanSaveLocation;
    std::atomic<bool> m_stop{false};
    DeviceOpener m_opener;
    OutputPaths::UniqueNamer m_namer;
    OutputFolders m_outputFolders;
    QString m_openedOutputFolder;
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

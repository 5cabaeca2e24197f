#pragma once

// Restores carved files: reads each one again from its first sector and
// writes it into a folder per type, ending where the type's structure or end
// rule ends it, so a file whose bytes are intact comes out byte-identical.
// A file is written only when it is what the scan found: read without an
// error, ended where the scan found its end, and stored completely (see
// OutputFile). A file whose end the scan did not find (partial) is written up
// to the last byte its structure vouches for, when that is still where the
// scan saw it, and reported with partialFileRestored. Anything else is
// reported with recoveryFailed and leaves nothing in the target.
// A file is named and dated from what its own bytes say (ContentFacts: a
// photo's EXIF time and camera, a song's tags, a document's title) when they
// say it, else "TYPE_NNN" as the scan named it and the time of restoring.
// carveDeepScanFileToBuffer() makes the same decisions into memory for the
// preview. RecoveryManager gives the worker its own thread for the whole run.

#include "core/ScanRecords.h"
#include "recovery/OutputFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class RawDevice;

class RecoveryWorker : public QObject {
    Q_OBJECT
public:
    using DeviceOpener = std::function<std::unique_ptr<RawDevice>(const QString &path, QString *error)>;

    explicit RecoveryWorker(QObject *parent = nullptr);
    ~RecoveryWorker() override;

    // How the restore opens the device; tests hand in fakes that fail.
    void setDeviceOpener(DeviceOpener opener) { m_opener = std::move(opener); }

    // The file's bytes for a preview: at most `maxBytes` of them (all when
    // 0), read until the file's end or `cancel` is set (it may be null).
    static QByteArray carveDeepScanFileToBuffer(const ScannedFile &file, const QString &drivePath, quint64 maxBytes = 0,
                                                const std::atomic<bool> *cancel = nullptr);

    // Restores one file from `device`, which the caller opened; empty on
    // success with the written file's path in *outputPath, else why not.
    // What restoring one carved file came to.
    struct Written {
        QString error;        // empty: written
        bool partial = false; // written without its end, as far as it is vouched for
        qint64 bytes = 0;
        QByteArray sha256;    // hex, of the bytes written
        QDateTime modified;   // the time the file was given, when one was known
    };
    // `knownTime`: the content's own time as the scan found it, used when
    // the bytes written give none.
    Written restoreOne(const RawDevice &device, const ScannedFile &file, QString *outputPath = nullptr,
                       const QDateTime &knownTime = QDateTime())
    {
        return writeFile(device, file, outputPath, knownTime);
    }

    // Restores `files` from `device` as restoreOne() does, `threads` of them
    // at a time (1: one after the other on this thread). Names are given in
    // list order on the calling thread, so they come out as one after the
    // other would give them; `starting(i)` runs before file i is waited for
    // and `done(i, result, path)` once it is written or failed, both on the
    // calling thread and in list order. After a stop the files being copied
    // end as stopped ones and no more are started: a file never started gets
    // neither call. `knownTimes` holds restoreOne()'s `knownTime` per file
    // (may be shorter).
    using Starting = std::function<void(qsizetype index)>;
    using Done = std::function<void(qsizetype index, const Written &result, const QString &outputPath)>;
    void restoreAll(const RawDevice &device, const QList<ScannedFile> &files, const QList<QDateTime> &knownTimes, int threads,
                    const Starting &starting, const Done &done);
    // How many of `files` to restore at once from the drive or image at
    // `devicePath`: one per processor, but one at a time from a rotating
    // disk, whose head would jump between the files, unless their bytes sit
    // in memory already.
    static int restoreThreads(const QString &devicePath, const QList<ScannedFile> &files);

    // Whether files are named from their content (a restore job turns it
    // on unless the user turned it off); else TYPE_NNN as the scan named them.
    void setContentNames(bool on) { m_contentNames = on; }
    // Gives the type folders the newest time of their files; after the last file.
    void stampFolderTimes() { m_outputFolders.stampFolderTimes(); }

public slots:
    void setDrivePath(const QString &drivePath);
    // The open folder that receives the type folders; without one the files
    // go to RecoveredDeepScan on the desktop.
    void setDeepScanSaveLocation(platform::SharedOutputFolder saveLocation);
    void stop();
    void recoverFromMetadata(const ScannedFile &file);
    void recoverFilesFromMetadata(const QList<ScannedFile> &files);

signals:
    void deletedFileFound(const QString &fileName);
    // A file that could not be restored, with the reason; before its
    // recoveryFinished().
    void recoveryFailed(const ScannedFile &file, const QString &reason);
    // A partial file was written with the bytes its structure vouches for;
    // before its deletedFileFound().
    void partialFileRestored(const ScannedFile &file, qint64 bytesWritten);
    void recoveryFinished();

private:
    // A file copied under its temporary name and finished on the storage,
    // or why not; what is left is to name it.
    struct Copied {
        Written written;
        std::unique_ptr<OutputFile> out;
        QString typeFolder;
        QString name;
    };
    // Restores one file from the open device.
    Written writeFile(const RawDevice &device, const ScannedFile &file, QString *outputPath = nullptr,
                      const QDateTime &knownTime = QDateTime());
    // The two halves of writeFile(): copyFile() may run on several threads
    // at once, nameFile() runs on the calling thread.
    Copied copyFile(const RawDevice &device, const ScannedFile &file, const QDateTime &knownTime);
    Written nameFile(Copied &copied, QString *outputPath);
    const platform::OutputFolder *typeFolder(const QString &name, QString *error);

    QString m_drivePath;
    std::atomic<bool> m_stop{false};
    DeviceOpener m_opener;
    OutputPaths::UniqueNamer m_namer;
    OutputFolders m_outputFolders;
    std::mutex m_foldersMutex; // m_outputFolders, for copies on several threads
    bool m_contentNames = false;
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

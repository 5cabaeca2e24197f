#pragma once

// Writes quick-scan files back out: opens the disk that held the scanned
// volume with libtsk, opens each record's file system at the record's own
// partition offset and copies the file's bytes (QuickFileReader: the recorded
// runs cut at the recorded size, or libtsk's read where the runs are not the
// whole file) into one folder per file type, or under the file's original
// folder path when folders are kept (records without a folder go into
// "Orphans"). Each file keeps its recorded modification and access times. A file counts as restored only
// when all its bytes reached the target (see OutputFile). Also reads a single file
// into memory for preview, there through its metadata entry.

#include "core/ScanRecords.h"
#include "quickscan/TskAdapter.h"
#include "recovery/OutputFile.h"
#include "recovery/OutputPaths.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <map>

class TSKRecoveryWorker : public QObject {
    Q_OBJECT
public:
    explicit TSKRecoveryWorker(QObject *parent = nullptr);
    ~TSKRecoveryWorker() override;

    // `outputFolder` is the open folder under which the type folders are
    // made; the files are written below it, never through its path.
    void setParameters(const QList<DeletedFileMetadata> &files, platform::SharedOutputFolder outputFolder,
                       const QString &drivePath);

    // Opens the disk that holds the scanned drive for recoverOne(); false
    // with *error set when libtsk cannot open it. startRecovery() calls it;
    // a caller that restores file by file (a restore job) calls it once.
    bool openDisk(QString *error);
    RecoveryResult recoverOne(const DeletedFileMetadata &file);
    QByteArray recoverFileToBuffer(const DeletedFileMetadata &file, const QString &drivePath, quint64 maxBytes);

    static QString extractDriveFromPath(const QString &path);

    // Files go under their original folders instead of type folders.
    void setKeepFolders(bool keep) { m_keepFolders = keep; }
    // The folder (as parts below the output folder) a record is restored to.
    QStringList outputFolderOf(const DeletedFileMetadata &file) const;
    // Gives the folders made so far the newest time of their files; after
    // the last file.
    void stampFolderTimes() { m_outputFolders.stampFolderTimes(); }

    // Largest piece of a run read at once; a run's claimed length never
    // decides how much memory is taken.
    static constexpr qint64 kReadChunk = 4 * 1024 * 1024;

public slots:
    void startRecovery();
    void stopRecovery();

signals:
    void recoveryProgress(int current, int total);
    void fileRecovered(const RecoveryResult &result);
    void recoveryFinished(bool success, const QString &message);

private:
    TSK_FS_INFO *fileSystemAt(qint64 offset);
    // The output name of `file`; its type folder's name in *typeFolder.
    QString outputNameFor(const DeletedFileMetadata &file) const;
    const platform::OutputFolder *outputFolderFor(const QStringList &parts);

    QList<DeletedFileMetadata> m_files;
    QString m_drivePath;
    std::atomic<bool> m_stop{false};
    tsk::ImagePtr m_image;
    std::map<qint64, tsk::FileSystemPtr> m_fileSystems;
    OutputPaths::UniqueNamer m_namer;
    OutputFolders m_outputFolders;
    bool m_keepFolders = false;
};

#pragma once

// The results browser of a scan. While a scan runs it polls the scan database
// every 2000 ms for the number of files per type and keeps one type row per
// extension under the two roots "Quick Scan Results" and "Deep Scan Results".
// A type's files are read only when its row is expanded, a page of 100 at a
// time, and only one type's file rows are in the tree at once, so the tree
// stays small however much a scan finds. The user checks type rows (every
// file of that extension, loaded or not) or single files and starts the
// restore job here; the job's progress and final report show here as well.

#include "core/ScanRecords.h"
#include "recovery/RestoreLayout.h"

#include <QFileIconProvider>
#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QWidget>

class DatabaseManager;
class FilePreviewDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TSKRecoveryWorker;

class FileExplorerWidget : public QWidget {
    Q_OBJECT
public:
    struct ScanStatus {
        bool isScanning = false;
        bool isPaused = false;
        QString statusText;
    };

    explicit FileExplorerWidget(QWidget *parent = nullptr);
    ~FileExplorerWidget() override;

    void setDatabaseManager(DatabaseManager *manager) { databaseManager = manager; }
    void startScanDisplay();
    void finishScanDisplay();
    ScanStatus getScanStatus() const;

    static QString formatFileSize(quint64 size);
    QString getFileTypeDescription(const QString &extension) const;
    QIcon getFileIcon(const DeletedFileMetadata &file);

    QList<DeletedFileMetadata> getIndividuallyCheckedQuickFiles() const;
    QList<ScannedFile> getIndividuallyCheckedDeepFiles() const;
    static QString createFileId(const DeletedFileMetadata &file);
    static QString createScannedFileId(const ScannedFile &file);

    // The file's tooltip: what the engine knows beyond the columns (how a
    // quick record was found, a carved file whose end was not found, a carved
    // file that is the same as a quick record, named by that record's path
    // when it is known).
    static QString quickFileToolTip(const DeletedFileMetadata &file);
    static QString deepFileToolTip(const ScannedFile &file, const QString &linkedQuickPath = QString());

    static constexpr int kPollIntervalMs = 2000;

    // Preview reads: files above the refusal size are not read at all; the
    // others are read up to their type's cap, and never more than a little
    // past their recorded size.
    static constexpr quint64 kPreviewRefusalBytes = 104857600;
    static constexpr quint64 kPreviewSlackBytes = 1048576;
    static quint64 previewByteLimit(const QString &extension, quint64 fileSize);

public slots:
    void setCurrentDrivePath(const QString &drivePath) { currentDrivePath = drivePath; }
    void updateDeepScanProgress(int sector, const QString &msg, int totalSectors = -1);
    void pollDatabaseForTypeCounts();
    void onSelectAllClicked();
    void onDeselectAllClicked();
    void onRestoreSelectedClicked();
    void onQuickScanRecoveryCompleted(bool success, const QString &message);
    void updateQuickScanRecoveryProgress(int current, int total);
    void onDeepScanRecoveryCompleted();
    // One per quick-scan file the metadata recovery finished: only a file it
    // reports whole counts as restored.
    void onQuickFileRecovered(const RecoveryResult &result);
    // A carved file the recovery could not write whole; its end follows as
    // usual, and it does not count as restored.
    void onDeepFileFailed(const ScannedFile &file, const QString &reason);
    // A click on a file row opens its preview.
    void onTreeItemClicked(QTreeWidgetItem *item, int column);
    void onFilePreviewRequested(const DeletedFileMetadata &file);

signals:
    void scanStarted();
    void scanProgress(int current, int total);
    void fileCountUpdated(int count);
    void pauseScanRequested();
    void resumeScanRequested();
    void stopScanRequested();
    void filesSelectedForRecovery(const QList<DeletedFileMetadata> &quickFiles, const QList<ScannedFile> &deepFiles,
                                  const RestoreLayout::Folders &folders, const QString &drivePath);

private slots:
    void onTypeNodeClicked(QTreeWidgetItem *item, int column);
    void onTypeNodeExpanded(QTreeWidgetItem *item);
    void onItemSelectionChanged();
    void onFolderCheckboxToggled(QTreeWidgetItem *item, int column);

private:
    void setupLazyLoadingDisplay();
    void clearDisplay();
    void startDatabasePolling();
    void updateStatusLabel();
    void updateSelectionLabel();
    void updateSelectionLabelFromDb();
    void updateRestoreButtonState();
    void updateOrCreateTypeNode(const QString &typeName, int count, bool isDeep, const QString &extension);
    void clearCurrentlyLoadedFiles();
    void loadFilesOfType(const QString &extension, bool isDeep);
    void loadFilesOfTypePage(const QString &extension, bool isDeep, int offset, int limit, QTreeWidgetItem *parent);
    void addQuickFileRow(const DeletedFileMetadata &file, QTreeWidgetItem *parent);
    void addDeepFileRow(const ScannedFile &file, QTreeWidgetItem *parent);
    int checkedFileRowCount() const;
    void updateRecoveryProgress();
    void checkAllRecoveryCompleted();
    static QString typeKey(bool isDeep, const QString &extension);
    // Links carved files to the quick records of the same file. The quick
    // records are read once per scan, off the GUI thread, when the first deep
    // page is shown; the rows shown before they arrive are linked then.
    void linkDeepPage(QList<ScannedFile> &files);
    void onQuickRecordsLoaded();
    void previewCarvedFile(const ScannedFile &file);
    void showCarvedPreview(const ScannedFile &file, const QByteArray &bytes);

    QLabel *statusLabel = nullptr;
    QLabel *selectionLabel = nullptr;
    QProgressBar *progressBar = nullptr;
    QPushButton *selectAllButton = nullptr;
    QPushButton *deselectAllButton = nullptr;
    QPushButton *restoreButton = nullptr;
    QTreeWidget *fileTree = nullptr;
    QFileIconProvider iconProvider;
    DatabaseManager *databaseManager = nullptr;
    QTimer *pollTimer = nullptr;
    QString currentDrivePath;
    QTreeWidgetItem *quickRoot = nullptr;
    QTreeWidgetItem *deepRoot = nullptr;
    QMap<QString, QTreeWidgetItem *> typeNodes;
    QMap<QString, int> quickTypeCounts;
    QMap<QString, int> deepTypeCounts;
    QMap<QString, int> loadedCounts;
    int pageSize = 100;
    QSet<QString> checkedTypes;
    QString loadedType;
    int totalFileCount = 0;
    bool scanning = false;

    // The quick records deep findings are linked against, and their paths by id.
    QList<DeletedFileMetadata> linkRecords;
    QHash<qint64, QString> linkPaths;
    QMultiHash<qint64, qsizetype> linkRecordsByFirstByte;
    bool linkRecordsLoaded = false;
    bool linkLoadStale = false;
    QFutureWatcher<QList<DeletedFileMetadata>> *linkLoad = nullptr;

    // The restore job.
    QString recoveryFolder;
    QString quickScanFolder;
    QString deepScanFolder;
    int quickTotal = 0;
    int deepTotal = 0;
    int quickRecovered = 0;
    int deepRecovered = 0;
    bool quickDone = false;
    bool deepDone = false;
    int quickWhole = 0;
    int deepHandled = 0;
    int deepFailed = 0;

    // Preview.
    TSKRecoveryWorker *previewRecoveryWorker = nullptr;
    FilePreviewDialog *previewDialog = nullptr;
    bool previewOpen = false;
};

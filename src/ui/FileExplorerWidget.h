#pragma once

// The results browser of a scan: a tree view over a ScanResultsModel (two
// roots, one row per file type, the files of a type a page at a time), the
// status and selection lines, and the Select All, Deselect All and "Restore
// Selected" buttons. It shows and asks; it runs no statement and reads no
// file itself: the model reads through its own reader thread, a restore is a
// RestoreJob on the job's thread, and a preview's bytes are read on the pool.
//
// A file row previews on double-click or Enter; a check box checks only what
// its row shows; the checks survive whatever is loaded or shown, and scrolling
// to the end of an open type loads its next page.
//
// Above the results a filter bar narrows both views; two tabs switch between
// the files by type and the quick-scan files in their original folders. Both
// views check into the one selection of the type model.

#include "core/ScanRecords.h"
#include "scan/ScanSession.h"

#include <QFuture>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <memory>

class DatabaseManager;
class FilePreviewDialog;
class GalleryView;
class QCheckBox;
class QLabel;
class QModelIndex;
class QProgressBar;
class QProgressDialog;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTreeView;
class FolderResultsModel;
class ResultsFilterBar;
class RestoreJob;
class ScanResultsModel;
class ScanResultsSortProxy;
struct RestoreReport;
struct RestoreSummary;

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

    // The scan this browser shows: its database and its state. A browser may
    // also be handed a database alone (no scan state then).
    void setScanSession(ScanSession *session);
    void setDatabaseManager(DatabaseManager *manager);
    void startScanDisplay();
    void finishScanDisplay();
    ScanStatus getScanStatus() const;

    ScanResultsModel *model() const { return m_model; }
    // The photos as thumbnails in place of the list (the toggle above it).
    GalleryView *gallery() const { return m_gallery; }
    void setGalleryShown(bool shown);
    bool isGalleryShown() const { return m_galleryShown; }
    QTreeView *view() const { return m_view; }
    QTreeView *folderView() const { return m_folderView; }
    FolderResultsModel *folderModel() const { return m_folderModel; }
    ResultsFilterBar *filterBar() const { return m_filterBar; }
    // 0: by type, 1: by folder.
    void showView(int which);
    bool isRestoring() const;

    static QString formatFileSize(quint64 size);
    static QString quickFileToolTip(const DeletedFileMetadata &file);
    static QString deepFileToolTip(const ScannedFile &file, const QString &linkedQuickPath = QString());
    // The one text of the selection line: the label and the folder dialog's
    // caption are both filled from selectedFileCount().
    static QString selectionText(int files);

    static constexpr int kPollIntervalMs = 2000;

    // Preview reads: files above the refusal size are not read at all; the
    // others are read up to their type's cap, and never more than a little
    // past their recorded size. A carved file is read within the same caps.
    static constexpr quint64 kPreviewRefusalBytes = 104857600;
    static constexpr quint64 kPreviewSlackBytes = 1048576;
    static quint64 previewByteLimit(const QString &extension, quint64 fileSize);

public slots:
    void setCurrentDrivePath(const QString &drivePath);
    // An opened saved scan whose source is not here: preview and restore
    // say `why` and read nothing (the recorded offsets would name other
    // data on another disk). Empty: the source is here.
    void setSourceUnavailable(const QString &why) { m_sourceUnavailable = why; }
    void updateDeepScanProgress(int sector, const QString &msg, int totalSectors = -1);
    void pollDatabaseForTypeCounts();
    void onSelectAllClicked();
    void onDeselectAllClicked();
    void onRestoreSelectedClicked();
    void onFilePreviewRequested(const DeletedFileMetadata &file);
    // A file row's preview (double-click, Enter); other rows do nothing.
    void previewIndex(const QModelIndex &index);

signals:
    void scanStarted();
    void scanProgress(int current, int total);
    void fileCountUpdated(int count);
    void pauseScanRequested();
    void resumeScanRequested();
    void stopScanRequested();
    // A restore job began (after the confirmation) and ended with its report.
    void restoreStarted();
    void restoreFinished(const RestoreReport &report);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateStatusLabel();
    void updateSelectionUi();
    void onCountsUpdated(int total);
    void fetchVisibleTails();
    void fetchFolderTail();
    void showResultsArea();
    void onResolved(const RestoreSummary &summary);
    void onRestoreProgress(int done, int total, const QString &currentName);
    void onRestoreFinished(const RestoreReport &report);
    void showRestoreReport(const RestoreReport &report);
    void previewCarvedFile(const ScannedFile &file);
    void startPreviewRead(const QString &name, const std::function<QByteArray(const std::atomic<bool> &)> &read,
                          const std::function<void(const QByteArray &)> &show);
    void showCarvedPreview(const ScannedFile &file, const QByteArray &bytes);
    void showQuickPreview(const DeletedFileMetadata &file, const QByteArray &bytes);

    QLabel *statusLabel = nullptr;
    QLabel *selectionLabel = nullptr;
    QProgressBar *progressBar = nullptr;
    QPushButton *selectAllButton = nullptr;
    QPushButton *deselectAllButton = nullptr;
    QPushButton *restoreButton = nullptr;
    QTreeView *m_view = nullptr;
    ScanResultsModel *m_model = nullptr;
    ScanResultsSortProxy *m_proxy = nullptr;
    QWidget *m_resultsArea = nullptr;
    ResultsFilterBar *m_filterBar = nullptr;
    QTabBar *m_viewTabs = nullptr;
    QStackedWidget *m_views = nullptr;
    QTreeView *m_folderView = nullptr;
    FolderResultsModel *m_folderModel = nullptr;
    int m_foldersReadAt = -1; // the file count when the folders were read
    QPointer<ScanSession> m_session;
    DatabaseManager *databaseManager = nullptr;
    QString currentDrivePath;
    QString m_sourceUnavailable;
    bool refusedWithoutSource();
    int totalFileCount = 0;
    bool scanning = false;

    // The restore job of this browser, from "Restore Selected" to its report.
    QPointer<RestoreJob> m_job;
    QPointer<QWidget> m_resolveBusy;
    QString m_chosenFolder;
    // How a restore lays out its files: quick files under their original
    // folders, carved files named from their content.
    QCheckBox *m_keepFoldersBox = nullptr;
    QCheckBox *m_contentNamesBox = nullptr;
    bool m_jobStarted = false;

    // Preview: one at a time, from the read to the dialog's close.
    bool previewOpen = false;
    QPointer<QProgressDialog> m_previewBusy;
    std::shared_ptr<std::atomic<bool>> m_previewCancel;

    GalleryView *m_gallery = nullptr;
    QPushButton *galleryButton = nullptr;
    bool m_galleryShown = false;
};

/*
 * Shows the results of one scan session and lets the user restore or preview what was found. The
 * results come from one ScanResultsModel that polls the session's database. A sort proxy feeds the
 * "By type" tree, a FolderResultsModel over the same model feeds the "By folder" tree, and a
 * GalleryView shows photos; the three are pages of one stacked widget. A restore goes through a
 * RestoreJob in a fixed order: choose a folder, resolve the records on the job's thread, check
 * space, confirm, start, then report. A non-null m_job means a restore is under way. Each preview
 * reads its bytes on the thread pool, and previewOpen lets only one run at a time.
 */
#include "ui/FileExplorerWidget.h"

#include "database/DatabaseManager.h"
#include "preview/FilePreviewDialog.h"
#include "recovery/RecoveryWorker.h"
#include "recovery/RestoreJob.h"
#include "recovery/RestoreLayout.h"
#include "recovery/TSKRecoveryWorker.h"
#include "ui/DesktopOpener.h"
#include "ui/FolderChooser.h"
#include "ui/GalleryView.h"
#include "ui/FolderResultsModel.h"
#include "ui/ResultsFilterBar.h"
#include "ui/LoaderDialog.h"
#include "ui/RestoreReportDialog.h"
#include "ui/ScanResultsModel.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QCheckBox>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabBar>
#include <QStyle>
#include <QThreadPool>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace {

// Builds a push-button style sheet from three background colours. An empty hover or pressed colour
// leaves that rule out, as the restore button does. The disabled rule is always appended, so every
// button built here looks the same when disabled, whatever its own colours.
QString buttonStyle(const QString &background, const QString &hover, const QString &pressed)
{
    QString style = QStringLiteral("QPushButton { background-color: %1; color: white; font-weight: bold; "
                                   "padding: 8px; border-radius: 4px; }")
                        .arg(background);
    if (!hover.isEmpty())
        style += QStringLiteral(" QPushButton:hover { background-color: %1; }").arg(hover);
    if (!pressed.isEmpty())
        style += QStringLiteral(" QPushButton:pressed { background-color: %1; }").arg(pressed);
    style += QStringLiteral(" QPushButton:disabled { background-color: #95a5a6; color: #ecf0f1; }");
    return style;
}

} // namespace

// Builds the whole widget tree and wires the models, views, filter bar and buttons together. The
// results area stays hidden until showResultsArea is first called. No database is attached yet:
// setScanSession or setDatabaseManager does that later.
FileExplorerWidget::FileExplorerWidget(QWidget *parent) : QWidget(parent)
{
    registerScanRecordTypes();
    // restoreFinished carries it, also to listeners that queue or record it.
    qRegisterMetaType<RestoreReport>();

    // Status line, selection line and a progress bar. The bar is hidden until a scan or a restore
    // needs it, and both of those share it.
    auto *layout = new QVBoxLayout(this);
    statusLabel = new QLabel(tr("Ready to scan..."), this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setStyleSheet(QStringLiteral("QLabel#statusLabel {   font-weight: bold;   color: #2c3e50;   padding: 5px;}"));
    statusLabel->setWordWrap(true);
    selectionLabel = new QLabel(tr("No files selected"), this);
    selectionLabel->setObjectName(QStringLiteral("selectionLabel"));
    selectionLabel->setStyleSheet(QStringLiteral("QLabel#selectionLabel {   color: #3498db;   padding: 5px;}"));
    progressBar = new QProgressBar(this);
    progressBar->hide();
    layout->addWidget(statusLabel);
    layout->addWidget(selectionLabel);
    layout->addWidget(progressBar);

    auto *buttons = new QHBoxLayout;
    selectAllButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton), tr("Select All"), this);
    selectAllButton->setObjectName(QStringLiteral("selectAllButton"));
    selectAllButton->setStyleSheet(buttonStyle(QStringLiteral("#2980b9"), QStringLiteral("#3498db"), QStringLiteral("#1f6391")));
    deselectAllButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), tr("Deselect All"), this);
    deselectAllButton->setObjectName(QStringLiteral("deselectAllButton"));
    deselectAllButton->setStyleSheet(buttonStyle(QStringLiteral("#c0392b"), QStringLiteral("#e74c3c"), QStringLiteral("#922b21")));
    // Deselect and Restore start disabled. updateSelectionUi enables them once the model reports a
    // non-empty selection.
    deselectAllButton->setEnabled(false);
    restoreButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), tr("Restore Selected"), this);
    restoreButton->setObjectName(QStringLiteral("restoreButton"));
    restoreButton->setStyleSheet(buttonStyle(QStringLiteral("#27ae60"), QString(), QString()));
    restoreButton->setToolTip(tr("Click to restore the selected files"));
    restoreButton->setEnabled(false);
    m_keepFoldersBox = new QCheckBox(tr("Keep folder structure"), this);
    m_keepFoldersBox->setObjectName(QStringLiteral("keepFoldersBox"));
    // Both boxes start checked. Their state is read only when the user confirms a restore in
    // onResolved, so a change made while the job resolves still counts.
    m_keepFoldersBox->setChecked(true);
    m_keepFoldersBox->setToolTip(tr("Restore quick-scan files into their original folders; unchecked: a folder per file type"));
    m_contentNamesBox = new QCheckBox(tr("Name carved files from their content"), this);
    m_contentNamesBox->setObjectName(QStringLiteral("contentNamesBox"));
    m_contentNamesBox->setChecked(true);
    m_contentNamesBox->setToolTip(tr("Name deep-scan files by a photo's date and camera, a song's artist and title or a "
                                     "document's title; unchecked: by type and number"));
    buttons->addWidget(selectAllButton);
    buttons->addWidget(deselectAllButton);
    galleryButton = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogContentsView), tr("Photo gallery"), this);
    galleryButton->setObjectName(QStringLiteral("galleryButton"));
    galleryButton->setCheckable(true);
    galleryButton->setToolTip(tr("Show the photos found as thumbnails"));
    galleryButton->setStyleSheet(buttonStyle(QStringLiteral("#8e44ad"), QStringLiteral("#9b59b6"), QStringLiteral("#6c3483")));
    buttons->addStretch();
    buttons->addWidget(m_keepFoldersBox);
    buttons->addWidget(m_contentNamesBox);
    buttons->addWidget(restoreButton);
    layout->addLayout(buttons);

    // The proxy sits between the model and the type view. Any index from m_view must be mapped
    // through m_proxy before it reaches m_model, and the reverse, as showResultsArea and
    // fetchVisibleTails do.
    m_model = new ScanResultsModel(this);
    m_proxy = new ScanResultsSortProxy(this);
    m_proxy->setSourceModel(m_model);
    m_view = new QTreeView(this);
    m_view->setObjectName(QStringLiteral("fileTree"));
    m_view->setModel(m_proxy);
    m_view->setAlternatingRowColors(true);
    m_view->setRootIsDecorated(true);
    m_view->setUniformRowHeights(true);
    m_view->setExpandsOnDoubleClick(true);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setSortingEnabled(true);
    // Rows stay in the order the scan found them until a header is clicked.
    m_view->header()->setSortIndicator(-1, Qt::AscendingOrder);
    m_view->header()->setStretchLastSection(false);
    // One width per column in model column order. The loops below index this array up to
    // ScanResultsModel::ColumnCount.
    const int widths[] = {135, 250, 120, 90, 200, 160, 160, 170};
    for (int column = 0; column < ScanResultsModel::ColumnCount; ++column)
        m_view->header()->resizeSection(column, widths[column]);
    // Both trees are filtered so that Return or Enter on a file row opens its preview; see
    // eventFilter.
    m_view->installEventFilter(this);

    // The folder model is built over the same ScanResultsModel as the type view, not over the
    // proxy.
    m_folderModel = new FolderResultsModel(m_model, this);
    m_folderView = new QTreeView(this);
    m_folderView->setObjectName(QStringLiteral("folderTree"));
    m_folderView->setModel(m_folderModel);
    m_folderView->setAlternatingRowColors(true);
    m_folderView->setUniformRowHeights(true);
    m_folderView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_folderView->header()->setStretchLastSection(false);
    for (int column = 0; column < ScanResultsModel::ColumnCount; ++column)
        m_folderView->header()->resizeSection(column, widths[column]);
    // The folders nest in the name column, so deep folders keep their check
    // boxes in sight; the names get the room the type view gives its checks.
    m_folderView->setTreePosition(ScanResultsModel::NameColumn);
    m_folderView->header()->resizeSection(ScanResultsModel::CheckColumn, 40);
    m_folderView->header()->resizeSection(ScanResultsModel::NameColumn, 345);
    m_folderView->installEventFilter(this);

    // The filter bar, the view tabs with the gallery button, and the stacked views together form
    // the results area. It is hidden until a scan starts or ends.
    m_resultsArea = new QWidget(this);
    auto *area = new QVBoxLayout(m_resultsArea);
    area->setContentsMargins(0, 0, 0, 0);
    m_filterBar = new ResultsFilterBar(m_resultsArea);
    m_filterBar->setObjectName(QStringLiteral("filterBar"));
    area->addWidget(m_filterBar);
    m_viewTabs = new QTabBar(m_resultsArea);
    m_viewTabs->setObjectName(QStringLiteral("viewTabs"));
    m_viewTabs->setExpanding(false);
    m_viewTabs->setDocumentMode(true);
    // Tab order must match the stack's page order (0 the type tree, 1 the folder tree). showView
    // and setGalleryShown use a tab index directly as a page index.
    m_viewTabs->addTab(tr("By type"));
    m_viewTabs->addTab(tr("By folder"));
    m_viewTabs->setTabToolTip(1, tr("The quick-scan files in the folders they were deleted from"));
    // The photo gallery is a third way to look at the results, beside the tabs.
    auto *viewRow = new QHBoxLayout;
    viewRow->setContentsMargins(0, 0, 0, 0);
    viewRow->addWidget(m_viewTabs);
    viewRow->addStretch();
    viewRow->addWidget(galleryButton);
    area->addLayout(viewRow);
    m_views = new QStackedWidget(m_resultsArea);
    m_views->addWidget(m_view);
    m_views->addWidget(m_folderView);
    // The gallery is the third page. Its index is always looked up with indexOf rather than
    // assumed.
    m_gallery = new GalleryView(m_views);
    m_views->addWidget(m_gallery);
    // toggled passes the new checked state, so the button both shows and hides the gallery.
    connect(galleryButton, &QPushButton::toggled, this, &FileExplorerWidget::setGalleryShown);
    connect(m_gallery, &GalleryView::quickPreviewRequested, this, &FileExplorerWidget::onFilePreviewRequested);
    connect(m_gallery, &GalleryView::carvedPreviewRequested, this, &FileExplorerWidget::previewCarvedFile);
    area->addWidget(m_views, 1);
    m_resultsArea->hide();
    layout->addWidget(m_resultsArea, 1);

    // Spanning is set per row, so each top-level row of the proxy is made to span all columns
    // again whenever the proxy rebuilds its rows. The call below covers the rows that exist now.
    const auto spanRoots = [this] {
        for (int row = 0; row < m_proxy->rowCount(); ++row)
            m_view->setFirstColumnSpanned(row, QModelIndex(), true);
    };
    connect(m_proxy, &QAbstractItemModel::modelReset, this, spanRoots);
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, spanRoots);
    spanRoots();

    // Double clicks on type, root or folder rows still expand or collapse them; previewIndex
    // ignores every row that is not a file.
    connect(m_view, &QTreeView::doubleClicked, this, &FileExplorerWidget::previewIndex);
    connect(m_folderView, &QTreeView::doubleClicked, this, &FileExplorerWidget::previewIndex);
    // Opening a folder asks for its first page when the model says more can be fetched.
    connect(m_folderView, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        if (m_folderModel->canFetchMore(index))
            m_folderModel->fetchMore(index);
    });
    // Scrolling, and each loaded page, check whether the end of an open folder is in sight. The
    // queued connection makes the check run from the event loop, after the model's page signal has
    // been handled.
    connect(m_folderView->verticalScrollBar(), &QScrollBar::valueChanged, this, &FileExplorerWidget::fetchFolderTail);
    connect(m_folderModel, &FolderResultsModel::pageLoaded, this, &FileExplorerWidget::fetchFolderTail, Qt::QueuedConnection);
    connect(m_folderModel, &FolderResultsModel::foldersLoaded, this, [this] {
        // The partitions' roots open at once; the rest as the user opens them.
        for (int row = 0; row < m_folderModel->rowCount(); ++row)
            m_folderView->expand(m_folderModel->index(row, 0));
    });
    connect(m_viewTabs, &QTabBar::currentChanged, this, &FileExplorerWidget::showView);
    // A filter change in the bar goes to the model. The model's own filterChanged then brings the
    // gallery in line.
    connect(m_filterBar, &ResultsFilterBar::filterChanged, m_model, &ScanResultsModel::setFilter);
    connect(m_model, &ScanResultsModel::filterChanged, this, [this] {
        // Taking the current total here means showView will not reload the folders for this filter
        // change alone.
        m_foldersReadAt = m_model->totalFileCount();
        // The photos follow the filter as the lists do.
        m_gallery->setFilter(m_model->filter());
        if (m_galleryShown)
            m_gallery->reload();
    });
    // Same first-page fetch as in the folder tree, through the proxy, because the index comes from
    // the proxied view.
    connect(m_view, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        if (m_proxy->canFetchMore(index))
            m_proxy->fetchMore(index);
    });
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, &FileExplorerWidget::fetchVisibleTails);
    // Once a page is in, an end of a type still in sight asks for the next.
    connect(m_model, &ScanResultsModel::pageLoaded, this, &FileExplorerWidget::fetchVisibleTails, Qt::QueuedConnection);
    // Each poll result refreshes the counts, the filter's type menu, the status line and the
    // selection UI.
    connect(m_model, &ScanResultsModel::countsUpdated, this, &FileExplorerWidget::onCountsUpdated);
    connect(m_model, &ScanResultsModel::selectionChanged, this, &FileExplorerWidget::updateSelectionUi);
    connect(selectAllButton, &QPushButton::clicked, this, &FileExplorerWidget::onSelectAllClicked);
    connect(deselectAllButton, &QPushButton::clicked, this, &FileExplorerWidget::onDeselectAllClicked);
    connect(restoreButton, &QPushButton::clicked, this, &FileExplorerWidget::onRestoreSelectedClicked);
}

// The restore job is cut loose from this widget. Disconnecting keeps its signals from reaching
// slots on a dying object. Clearing its parent keeps Qt from deleting it along with the widget.
// The finished-to-deleteLater connection makes it free itself when done. A started job is stopped
// and a job still resolving is cancelled. Setting the shared preview flag tells a carved read
// still on the pool to end. The model is detached from the database before Qt destroys it as a
// child.
FileExplorerWidget::~FileExplorerWidget()
{
    // A restore goes on to its end without a window to report to; a preview
    // read still running is abandoned.
    if (m_job) {
        disconnect(m_job, nullptr, this, nullptr);
        m_job->setParent(nullptr);
        connect(m_job, &RestoreJob::finished, m_job, &QObject::deleteLater);
        if (m_jobStarted)
            m_job->stop();
        else
            m_job->cancel();
    }
    if (m_previewCancel)
        m_previewCancel->store(true);
    m_model->setDatabase(nullptr);
}

// A null session also clears the database, so the model stops reading from the previous one.
void FileExplorerWidget::setScanSession(ScanSession *session)
{
    m_session = session;
    setDatabaseManager(session ? session->database() : nullptr);
}

// The same manager goes to the model and the gallery. The filter's type menu is emptied because
// its types belong to the previous database. Rows 0 and 1 of the type view are spanned here
// directly, as spanRoots does after a reset.
void FileExplorerWidget::setDatabaseManager(DatabaseManager *manager)
{
    databaseManager = manager;
    m_model->setDatabase(manager);
    m_gallery->setDatabaseManager(manager);
    m_filterBar->clearTypes();
    m_view->setFirstColumnSpanned(0, QModelIndex(), true);
    m_view->setFirstColumnSpanned(1, QModelIndex(), true);
}

// The busy range (0, 0) is used because the quick stage gives no total. Polling starts only when a
// database is set, so setScanSession or setDatabaseManager must come first or no counts will
// arrive.
void FileExplorerWidget::startScanDisplay()
{
    scanning = true;
    totalFileCount = 0;
    m_model->setQuickScanFinished(false);
    m_gallery->setQuickRecordsFinal(false);
    showResultsArea();
    selectAllButton->setEnabled(true);
    statusLabel->setText(tr("Scanning for deleted files..."));
    progressBar->setRange(0, 0);
    progressBar->show();
    if (!databaseManager)
        qWarning() << "[FileExplorerWidget] Cannot start database polling - no database manager set";
    else
        m_model->startPolling();
    updateSelectionUi();
    emit scanStarted();
}

void FileExplorerWidget::finishScanDisplay()
{
    // The quick records are final once a stage has ended: carved pages are
    // linked to them from now on. A last poll brings the final counts.
    m_model->setQuickScanFinished(true);
    m_gallery->setQuickRecordsFinal(true);
    m_model->pollNow();
    // While a restore runs, the bar shows that restore's progress, so it stays visible.
    scanning = false;
    if (!isRestoring())
        progressBar->hide();
    statusLabel->setText(tr("Scan completed. Found %1 files organized by type (click folders to load)")
                             .arg(m_model->totalFileCount()));
    showResultsArea();
    if (m_galleryShown)
        m_gallery->reload();
    emit fileCountUpdated(m_model->totalFileCount());
}

// Opens the quick root (false) and the deep root (true), mapped through the proxy so the view gets
// its own indices.
void FileExplorerWidget::showResultsArea()
{
    m_resultsArea->show();
    m_view->expand(m_proxy->mapFromSource(m_model->rootIndex(false)));
    m_view->expand(m_proxy->mapFromSource(m_model->rootIndex(true)));
}

// Entered both from the tab bar and from code. Example: showView(1) with tab 0 current sets the
// tab to 1, which emits currentChanged(1) and calls showView(1) again. That second call passes the
// check and does the work. Choosing a tab hides the gallery first. The folder tree is read the
// first time it is shown, and again whenever the model's total differs from the total it was last
// read at.
void FileExplorerWidget::showView(int which)
{
    if (m_viewTabs->currentIndex() != which) {
        m_viewTabs->setCurrentIndex(which); // comes back here
        return;
    }
    if (m_galleryShown)
        setGalleryShown(false); // a view tab shows that view, not the photos
    m_views->setCurrentIndex(which);
    if (which != 1)
        return;
    // The folders are read when first shown, and again when the scan has
    // stored more files since.
    const int total = m_model->totalFileCount();
    if (!m_folderModel->isLoaded() || total != m_foldersReadAt) {
        m_foldersReadAt = total;
        m_folderModel->reload();
    }
}

// Probes the view one pixel from the left, just above the bottom of the viewport. When no row is
// there, the tree is shorter than the viewport and the top row is used instead. Only file rows
// count. Example: a folder with 50 loaded files whose row 49 sits at the bottom gives 49 + 1 >=
// 50, so the folder's next page is asked for.
void FileExplorerWidget::fetchFolderTail()
{
    // The folder whose last loaded file is at the bottom of the view gets its
    // next page.
    const QModelIndex last = m_folderView->indexAt(QPoint(1, m_folderView->viewport()->height() - 2));
    const QModelIndex bottom = last.isValid() ? last : m_folderView->indexAt(QPoint(1, 1));
    if (!bottom.isValid() || bottom.data(ScanResultsModel::KindRole).toInt() != ScanResultsModel::FileKind)
        return;
    const QModelIndex folder = bottom.parent();
    if (bottom.row() + 1 >= m_folderModel->rowCount(folder))
        m_folderModel->fetchNextPage(folder);
}

// Asks the model to poll at once instead of waiting for its next poll.
void FileExplorerWidget::pollDatabaseForTypeCounts()
{
    m_model->pollNow();
}

// Types are keyed by lower-case name, so the same type found by both the quick and the deep stage
// becomes one menu entry. The value is the description the database manager shows for that type.
void FileExplorerWidget::onCountsUpdated(int total)
{
    totalFileCount = total;
    updateStatusLabel();
    // The type menu of the filter offers the types found so far.
    QMap<QString, QString> types;
    for (const bool deep : {false, true}) {
        const QMap<QString, int> counts = m_model->typeCounts(deep);
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            types.insert(it.key().toLower(), DatabaseManager::shownFileTypeDescription(it.key()));
    }
    m_filterBar->addTypes(types);
    // After the last stage the line keeps up with the final counts; during
    // the deep stage it shows the deep scan's progress.
    const bool over = !m_session || m_session->state() == ScanSession::State::Finished;
    if (!scanning && !isRestoring() && over)
        statusLabel->setText(tr("Scan completed. Found %1 files organized by type (click folders to load)").arg(total));
    updateSelectionUi();
    emit fileCountUpdated(total);
}

// Only a running scan that is not restoring gets the running counts. A restore's line is never
// overwritten by them.
void FileExplorerWidget::updateStatusLabel()
{
    if (!scanning || isRestoring())
        return;
    statusLabel->setText(QStringLiteral("Scanning... Found %1 files in %2 file types")
                             .arg(m_model->totalFileCount())
                             .arg(m_model->typeCount()));
}

// Walks the two source roots and skips any type that is collapsed, already fetching, or fully
// loaded by its role counts. The tail is the last proxy child, or the type row when none is loaded
// yet. Example: a type with FileCountRole 300 and 100 rows loaded, whose row 99 intersects the
// viewport, gets its second page.
void FileExplorerWidget::fetchVisibleTails()
{
    // Every open type whose last loaded row (or the type row itself, when it
    // has none) is in sight gets its next page: scrolling to the end of a
    // type is how its next page is asked for.
    const QRect sight = m_view->viewport()->rect();
    for (bool deep : {false, true}) {
        const QModelIndex root = m_model->rootIndex(deep);
        for (int row = 0; row < m_model->rowCount(root); ++row) {
            const QModelIndex type = m_model->index(row, 0, root);
            const QModelIndex shownType = m_proxy->mapFromSource(type);
            if (!m_view->isExpanded(shownType) || m_model->isFetching(type)
                || type.data(ScanResultsModel::LoadedCountRole).toInt() >= type.data(ScanResultsModel::FileCountRole).toInt())
                continue;
            const int loaded = m_proxy->rowCount(shownType);
            const QModelIndex tail = loaded > 0 ? m_proxy->index(loaded - 1, 0, shownType) : shownType;
            if (m_view->visualRect(tail).intersects(sight))
                m_model->fetchNextPage(type);
        }
    }
}

// A zero or negative count gives the hint on how to load files instead of a count.
QString FileExplorerWidget::selectionText(int files)
{
    if (files <= 0)
        return tr("No files selected - Click file type folders to load files");
    return tr("%1 file(s) selected for recovery").arg(files);
}

// Buttons follow whether the selection is empty, not the file count. A selection can also hold
// whole types, as its quickTypes and deepTypes fields show. Restore stays disabled while a job
// exists, because only one restore is allowed at a time.
void FileExplorerWidget::updateSelectionUi()
{
    const int files = m_model->selectedFileCount();
    selectionLabel->setText(selectionText(files));
    const bool any = !m_model->selection().isEmpty();
    restoreButton->setEnabled(any && !isRestoring());
    deselectAllButton->setEnabled(any);
}

// The label and buttons are not touched here; they update when the model emits selectionChanged.
void FileExplorerWidget::onSelectAllClicked()
{
    m_model->checkAllTypes();
}

void FileExplorerWidget::onDeselectAllClicked()
{
    m_model->clearSelection();
}

// Return or Enter on a file row opens its preview and is consumed. On any other row, or for any
// other key, the tree keeps its normal handling.
bool FileExplorerWidget::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_view || watched == m_folderView) && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QModelIndex current = static_cast<QTreeView *>(watched)->currentIndex();
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && current.data(ScanResultsModel::KindRole).toInt() == ScanResultsModel::FileKind) {
            previewIndex(current);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// While a restore runs, the bar and line belong to it and are left alone, but scanProgress is
// still emitted. A zero or negative total shows the busy bar. Example: sector 250 of 1000 gives
// "(25.00%)" and a bar at 250 of 1000.
void FileExplorerWidget::updateDeepScanProgress(int sector, const QString &msg, int totalSectors)
{
    if (!isRestoring()) {
        if (totalSectors <= 0) {
            statusLabel->setText(QStringLiteral("Deep scanning... %1").arg(msg));
            progressBar->setRange(0, 0);
        } else {
            statusLabel->setText(
                tr("Deep scanning... %1 (%2%)").arg(msg, QString::number(sector * 100.0 / totalSectors, 'f', 2)));
            progressBar->setRange(0, totalSectors);
            progressBar->setValue(sector);
        }
        progressBar->show();
    }
    emit scanProgress(sector, totalSectors);
}

// The gallery gets the same path so its own reads go to the same drive.
void FileExplorerWidget::setCurrentDrivePath(const QString &drivePath)
{
    currentDrivePath = drivePath;
    m_gallery->setDrivePath(drivePath);
}

// setChecked emits toggled only on a change, and toggled calls this method again. The guard means
// that second call finds the button already in step, and the chain stops. Hiding the gallery goes
// back to the page of the current tab.
void FileExplorerWidget::setGalleryShown(bool shown)
{
    m_galleryShown = shown;
    if (galleryButton->isChecked() != shown)
        galleryButton->setChecked(shown);
    galleryButton->setText(shown ? tr("Show as list") : tr("Photo gallery"));
    m_views->setCurrentIndex(shown ? m_views->indexOf(m_gallery) : m_viewTabs->currentIndex());
    if (shown)
        m_gallery->reload();
}

// Without a session, the defaults mean no scan. With a session that is not running, the text stays
// "No scan active". The paused flag is read from the state even when the session is not running.
FileExplorerWidget::ScanStatus FileExplorerWidget::getScanStatus() const
{
    ScanStatus status;
    status.statusText = QStringLiteral("No scan active");
    if (!m_session)
        return status;
    const ScanSession::State state = m_session->state();
    status.isScanning = m_session->isRunning();
    status.isPaused = state == ScanSession::State::Paused;
    if (status.isScanning)
        status.statusText = status.isPaused ? QStringLiteral("Scan is paused") : QStringLiteral("Scan is running");
    return status;
}

// These three pass straight through to ScanResultsModel, so the list and any caller format alike.
QString FileExplorerWidget::formatFileSize(quint64 size)
{
    return ScanResultsModel::formatFileSize(size);
}

QString FileExplorerWidget::quickFileToolTip(const DeletedFileMetadata &file)
{
    return ScanResultsModel::quickFileToolTip(file);
}

QString FileExplorerWidget::deepFileToolTip(const ScannedFile &file, const QString &linkedQuickPath)
{
    return ScanResultsModel::deepFileToolTip(file, linkedQuickPath);
}

// ---------------------------------------------------------------------------
// Restore

bool FileExplorerWidget::isRestoring() const
{
    // m_job is cleared when a restore ends, and with the isNull check it also reads as null once
    // the job object is gone.
    return !m_job.isNull();
}

// A non-empty m_sourceUnavailable blocks restore and preview and is shown as the reason.
bool FileExplorerWidget::refusedWithoutSource()
{
    if (m_sourceUnavailable.isEmpty())
        return false;
    QMessageBox::warning(this, tr("Source Not Found"), m_sourceUnavailable);
    return true;
}

// Order of checks: source, selection, one restore in the whole application, then a running scan.
// Only then come the folder, the same-drive check and the job.
void FileExplorerWidget::onRestoreSelectedClicked()
{
    if (refusedWithoutSource())
        return;
    const ScanResultsModel::Selection selection = m_model->selection();
    if (selection.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("No Selection"), QStringLiteral("Please select files to restore."));
        return;
    }
    // RestoreJob::isAnyRunning covers jobs started from other windows, not just m_job.
    if (isRestoring() || RestoreJob::isAnyRunning()) {
        QMessageBox::information(this, tr("Restore Running"),
                                 tr("A restore is already running. Wait for its report before you start another."));
        return;
    }

    const ScanStatus status = getScanStatus();
    // This branch always returns; once the scan is paused or stopped, the user clicks Restore
    // again.
    if (status.isScanning && !status.isPaused) {
        const auto answer = QMessageBox::question(
            this, QStringLiteral("Scan Running"),
            QStringLiteral("You must pause or stop the scan before restoring files.\n\nWhat would you like to do?\n\n"
                           "Yes: Pause the scan\nNo: Stop the scan\nCancel: Cancel restore"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel);
        // The requests reach the scan window at once; what the session then
        // says is what happened, and that is what the box tells.
        if (answer == QMessageBox::Yes) {
            emit pauseScanRequested();
            if (getScanStatus().isPaused)
                QMessageBox::information(this, tr("Scan Paused"), tr("Scan has been paused. You can now restore files."));
            else
                QMessageBox::information(this, tr("Scan Not Paused"),
                                         tr("The quick scan cannot be paused. Wait for the deep scan to start, or stop "
                                            "the scan."));
        } else if (answer == QMessageBox::No) {
            emit stopScanRequested();
            if (!getScanStatus().isScanning)
                QMessageBox::information(this, QStringLiteral("Scan Stopped"),
                                         QStringLiteral("Scan has been stopped. You can now restore files."));
            else
                QMessageBox::information(this, tr("Scan Not Stopped"), tr("The scan is still running."));
        }
        return;
    }

    // The folder first, so that the job knows where it will write; nothing
    // is made there before the confirmation.
    const QString chosen = FolderChooser::chooseRestoreFolder(this, QStringLiteral("Choose Recovery Location for %1 files").arg(m_model->selectedFileCount()));
    if (chosen.isEmpty())
        return;
    // With no drive path known, the same-drive check is skipped. The chosen folder is made
    // absolute before the comparison.
    if (!currentDrivePath.isEmpty()) {
        const QString conflict = RestoreLayout::sameDriveConflict(currentDrivePath, QFileInfo(chosen).absoluteFilePath());
        if (!conflict.isEmpty()) {
            QMessageBox::warning(this, QStringLiteral("Invalid Recovery Location"), RestoreLayout::sameDriveMessage(conflict));
            return;
        }
    }

    // Both the single ids and the whole types of the selection go to the job.
    RestoreSelection wanted;
    wanted.quickIds = selection.quickIds;
    wanted.deepIds = selection.deepIds;
    wanted.quickTypes = selection.quickTypes;
    wanted.deepTypes = selection.deepTypes;
    RestoreJob::Options options;
    // Without a database the job is given an empty database path.
    options.databasePath = databaseManager ? databaseManager->databasePath() : QString();
    options.drivePath = currentDrivePath;
    options.chosenFolder = chosen;
    // Kept for onResolved, which builds the folder names under it.
    m_chosenFolder = chosen;
    // The job is parented to this widget. m_jobStarted stays false until the user confirms, which
    // decides between cancel and stop both here and in the destructor.
    m_job = new RestoreJob(options, wanted, this);
    m_jobStarted = false;
    connect(m_job, &RestoreJob::resolved, this, &FileExplorerWidget::onResolved);
    connect(m_job, &RestoreJob::progress, this, &FileExplorerWidget::onRestoreProgress);
    connect(m_job, &RestoreJob::finished, this, &FileExplorerWidget::onRestoreFinished);
    // isRestoring is now true, so the restore button turns off.
    updateSelectionUi();

    // The records are gathered on the job's thread; the busy box shows
    // meanwhile and the window stays live.
    auto *busy = new LoaderDialog(this);
    busy->setAttribute(Qt::WA_DeleteOnClose);
    busy->show();
    m_resolveBusy = busy;
    m_job->resolve();
}

// Called when the job has gathered the records. The job may have been cleared meanwhile, and then
// nothing more is asked. An empty result is cancelled; with m_jobStarted still false,
// onRestoreFinished treats that as a restore that never began.
void FileExplorerWidget::onResolved(const RestoreSummary &summary)
{
    if (m_resolveBusy)
        m_resolveBusy->close();
    if (!m_job)
        return;
    if (summary.files == 0) {
        QMessageBox::warning(this, tr("No Files Selected"), tr("No files were selected for recovery."));
        m_job->cancel();
        return;
    }

    // The target is checked before anything is written: a selection larger
    // than its free space is refused with the numbers, or cut down to what
    // fits when the user asks for that.
    const QLocale locale;
    // need = bytes - tooLargeBytes, and a negative free figure is shown as zero. Example: 10 GB
    // selected, 2 GB of it too large, 5 GB free gives "need 8 GB, only 5 GB free". "Restore What
    // Fits" is offered only when at least one file fits.
    bool onlyWhatFits = false;
    if (!summary.fits) {
        QMessageBox box(QMessageBox::Warning, tr("Not Enough Space"),
                        tr("The selected files need %1, but the target has only %2 free.\n\n"
                           "%n of the files (%3) fit into the free space.", nullptr, summary.fittingFiles)
                            .arg(locale.formattedDataSize(summary.bytes - summary.tooLargeBytes),
                                 locale.formattedDataSize(qMax<qint64>(0, summary.availableBytes)),
                                 locale.formattedDataSize(summary.fittingBytes)),
                        QMessageBox::Cancel, this);
        QPushButton *fitting = summary.fittingFiles > 0 ? box.addButton(tr("Restore What Fits"), QMessageBox::AcceptRole) : nullptr;
        box.setDefaultButton(QMessageBox::Cancel);
        box.exec();
        // exec runs an event loop, so the job can finish while the box is open; the pointer is
        // checked again afterwards.
        if (!m_job)
            return;
        if (!fitting || box.clickedButton() != fitting) {
            m_job->cancel();
            return;
        }
        onlyWhatFits = true;
    }

    // The folder is made only when the answer is Yes; the question names the
    // place it will take.
    const bool keepFolders = m_keepFoldersBox->isChecked();
    // The folder names depend on the current time. They are only shown here; nothing is created
    // before Yes.
    const RestoreLayout::Folders folders = RestoreLayout::foldersFor(m_chosenFolder, QDateTime::currentDateTime());
    // The first arg fills %1 with the file count. The four-string arg fills %2 to %5 in order: the
    // recovery folder, the quick folder, the deep folder, then the keep-folders note, which the
    // text places under the quick folder. Example: 120 files with 3 too large gives 117, or
    // fittingFiles when only what fits is restored.
    QString text = QStringLiteral("Restore %1 selected files to:\n%2\n\nQuick scan files will be saved to:\n%3\n"
                                  "%5\n\nDeep scan files will be saved to:\n%4\n"
                                  "(organized by file type in subfolders)")
                       .arg(onlyWhatFits ? summary.fittingFiles : summary.files - int(summary.tooLarge.size()))
                       .arg(folders.recoveryFolder, folders.quickScanFolder, folders.deepScanFolder,
                            keepFolders ? tr("(in their original folders)") : QStringLiteral("(organized by file type in subfolders)"));
    if (summary.linkedCarved > 0)
        text += tr("\n\n%n carved file(s) are the same as quick-scan files and are restored once, under their "
                   "quick-scan names.", nullptr, summary.linkedCarved);
    // A negative availableBytes means the free space is not known, and the line is left out.
    if (summary.availableBytes >= 0)
        text += tr("\n\nFree space on the target: %1; the files need %2.")
                    .arg(locale.formattedDataSize(summary.availableBytes),
                         locale.formattedDataSize(onlyWhatFits ? summary.fittingBytes : summary.bytes - summary.tooLargeBytes));
    // Example: 8 files too large gives five names plus "and 3 more".
    if (!summary.tooLarge.isEmpty()) {
        // A handful of names is enough to recognise them; the report lists all.
        constexpr int kShown = 5;
        QStringList names = summary.tooLarge.mid(0, kShown);
        if (summary.tooLarge.size() > kShown)
            names << tr("and %n more", nullptr, int(summary.tooLarge.size()) - kShown);
        text += tr("\n\n%n file(s) are larger than the target's file system (%1) can hold (%2 at most) and are left out:\n%3",
                   nullptr, int(summary.tooLarge.size()))
                    .arg(summary.fileSystemType, locale.formattedDataSize(summary.maxFileSize), names.join(QStringLiteral("\n")));
    }
    text += QStringLiteral("\n\nContinue?");
    const auto confirm = QMessageBox::question(this, QStringLiteral("Confirm Recovery"), text,
                                               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    // Checked again for the same reason as after the space box.
    if (!m_job)
        return;
    if (confirm != QMessageBox::Yes) {
        m_job->cancel();
        return;
    }
    // The check-box states at this moment are what the job uses. Setting m_jobStarted makes the
    // destructor stop rather than cancel, and makes onRestoreFinished show the report. The bar's
    // range is provisional; onRestoreProgress sets it from each update's total.
    m_job->setChoices(keepFolders, m_contentNamesBox->isChecked(), onlyWhatFits);
    m_jobStarted = true;
    progressBar->setRange(0, summary.files);
    progressBar->setValue(0);
    progressBar->setTextVisible(true);
    progressBar->show();
    statusLabel->setText(QStringLiteral("Starting recovery of %1 files...").arg(summary.files));
    emit restoreStarted();
    m_job->start();
}

// qMax keeps the range at least 1, because a (0, 0) range would turn the bar into a busy indicator
// when the total is zero.
void FileExplorerWidget::onRestoreProgress(int done, int total, const QString &currentName)
{
    progressBar->setRange(0, qMax(total, 1));
    progressBar->setValue(done);
    progressBar->show();
    statusLabel->setText(tr("Recovery progress: %1 of %2 files\nCurrently processing: %3").arg(done).arg(total).arg(currentName));
}

// The members are cleared before anything else, so isRestoring is already false when the buttons
// update and when listeners of restoreFinished run. The job is freed with deleteLater because this
// slot runs from the job's own signal. The bar stays when a scan still uses it.
void FileExplorerWidget::onRestoreFinished(const RestoreReport &report)
{
    RestoreJob *job = m_job;
    const bool started = m_jobStarted;
    m_job = nullptr;
    m_jobStarted = false;
    if (job)
        job->deleteLater();
    if (m_resolveBusy)
        m_resolveBusy->close();
    if (!scanning)
        progressBar->hide();
    if (!started) {
        // Cancelled before anything was made: nothing to report, unless the
        // job was refused (another restore took the one slot meanwhile).
        updateSelectionUi();
        if (!report.error.isEmpty())
            QMessageBox::information(this, tr("Restore Running"), report.error);
        return;
    }
    // Partial counts as recovered. Example: 10 items, 8 restored, 1 partial and 1 failed gives "9
    // of 10 files recovered".
    const int restored = report.count(RestoreOutcome::Restored) + report.count(RestoreOutcome::Partial);
    statusLabel->setText(report.allRestored() ? tr("Recovery completed successfully! %1 files recovered.").arg(restored)
                                              : tr("Recovery finished: %1 of %2 files recovered.")
                                                    .arg(restored)
                                                    .arg(report.items.size()));
    // What was restored is no longer selected; the buttons follow.
    m_model->clearSelection();
    updateSelectionUi();
    // Listeners hear of the result before the modal report opens and blocks.
    emit restoreFinished(report);
    showRestoreReport(report);
}

// The dialog lives on the stack and is gone when exec returns.
void FileExplorerWidget::showRestoreReport(const RestoreReport &report)
{
    RestoreReportDialog dialog(report, this);
    dialog.exec();
}

// ---------------------------------------------------------------------------
// Preview

namespace {

// Byte caps for a preview read, by lower-cased extension; other types get
// kOtherPreviewCap.
struct PreviewCap {
    QLatin1String extension;
    quint64 bytes;
};
// Image, video and all other caps in bytes. previewByteLimit also bounds each of them by the
// file's own size.
constexpr quint64 kImagePreviewCap = 5242880;
constexpr quint64 kVideoPreviewCap = 10485760;
constexpr quint64 kOtherPreviewCap = 1048576;
// Searched in order with exact, lower-case matches. An extension that is not listed gets
// kOtherPreviewCap.
const PreviewCap kPreviewCaps[] = {
    {QLatin1String("jpg"), kImagePreviewCap},  {QLatin1String("jpeg"), kImagePreviewCap},
    {QLatin1String("png"), kImagePreviewCap},  {QLatin1String("webp"), kImagePreviewCap},
    {QLatin1String("bmp"), kImagePreviewCap},  {QLatin1String("gif"), kImagePreviewCap},
    {QLatin1String("tiff"), kImagePreviewCap}, {QLatin1String("tif"), kImagePreviewCap},
    {QLatin1String("mp4"), kVideoPreviewCap},  {QLatin1String("avi"), kVideoPreviewCap},
    {QLatin1String("mov"), kVideoPreviewCap},  {QLatin1String("mkv"), kVideoPreviewCap},
    {QLatin1String("wmv"), kVideoPreviewCap},  {QLatin1String("flv"), kVideoPreviewCap},
    {QLatin1String("webm"), kVideoPreviewCap},
};

// One trailing separator off the drive path. A bare "/" stays: on Linux it
// names the root file system's mount, which maps to its device.
QString withoutTrailingSeparator(QString path)
{
    // Only one separator is removed. Example: "D:\" becomes "D:" and "/mnt/usb/" becomes
    // "/mnt/usb", while "/" stays as it is.
    if (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
        path.chop(1);
    return path;
}

} // namespace

// Example: "JPG" of 1000 bytes is lower-cased to "jpg", which takes kImagePreviewCap; the result
// is the smaller of that cap and 1000 + kPreviewSlackBytes. A small file thus reads little past
// its end, and a large one stops at its type's cap.
quint64 FileExplorerWidget::previewByteLimit(const QString &extension, quint64 fileSize)
{
    const QString ext = extension.toLower();
    quint64 cap = kOtherPreviewCap;
    for (const PreviewCap &row : kPreviewCaps) {
        if (ext == row.extension) {
            cap = row.bytes;
            break;
        }
    }
    return qMin(cap, fileSize + kPreviewSlackBytes);
}

// A quick record on the row wins over a carved one. Rows that are not files, or that hold neither
// record, do nothing.
void FileExplorerWidget::previewIndex(const QModelIndex &index)
{
    if (!index.isValid() || index.data(ScanResultsModel::KindRole).toInt() != ScanResultsModel::FileKind)
        return;
    if (refusedWithoutSource())
        return;
    const QVariant quick = index.data(ScanResultsModel::QuickRecordRole);
    if (quick.isValid()) {
        onFilePreviewRequested(quick.value<DeletedFileMetadata>());
        return;
    }
    const QVariant deep = index.data(ScanResultsModel::ScannedRecordRole);
    if (deep.isValid())
        previewCarvedFile(deep.value<ScannedFile>());
}

// Every read and show goes through here. The cancel flag is shared by the member the destructor
// uses, the busy box, the watcher's handler and the worker. The busy box has no range and a zero
// minimum duration, so it shows at once and blocks only this window. After Cancel the flag is set,
// and the watcher's handler drops the result, so show never runs. Otherwise show must clear
// previewOpen on every path, as the two show methods do.
void FileExplorerWidget::startPreviewRead(const QString &name,
                                          const std::function<QByteArray(const std::atomic<bool> &)> &read,
                                          const std::function<void(const QByteArray &)> &show)
{
    // One preview at a time: from the read to the dialog's close.
    previewOpen = true;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_previewCancel = cancel;
    auto *busy = new QProgressDialog(tr("Reading %1 for its preview...").arg(name), tr("Cancel"), 0, 0, this);
    busy->setWindowTitle(tr("Preview"));
    busy->setAttribute(Qt::WA_DeleteOnClose);
    busy->setMinimumDuration(0);
    busy->setWindowModality(Qt::WindowModal);
    m_previewBusy = busy;
    auto *watcher = new QFutureWatcher<QByteArray>(this);
    connect(busy, &QProgressDialog::canceled, this, [this, cancel, busy] {
        cancel->store(true);
        previewOpen = false;
        busy->close();
    });
    connect(watcher, &QFutureWatcher<QByteArray>::finished, this, [this, watcher, cancel, show] {
        watcher->deleteLater();
        if (cancel->load())
            return;
        if (m_previewBusy)
            m_previewBusy->close();
        const QByteArray bytes = watcher->result();
        show(bytes);
    });
    busy->show();
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [read, cancel] { return read(*cancel); }));
}

// Invalid records and records above kPreviewRefusalBytes are refused before any read. A path that
// starts with "/" or has no ":" is read through the current drive, without its trailing separator;
// a path like "C:\a\b.jpg" gets an empty drive path. A new reader is made for each read on the
// pool thread. The worker writes failure before it returns, and show reads it only after the
// future has finished. The quick read does not use the cancel flag; Cancel only drops its result.
void FileExplorerWidget::onFilePreviewRequested(const DeletedFileMetadata &file)
{
    if (previewOpen)
        return;
    if (!file.isValid) {
        qWarning() << "[Preview] Invalid file metadata for" << file.fileName;
        QMessageBox::warning(this, tr("Preview Error"), tr("Invalid file data. Cannot preview this file."));
        return;
    }
    if (file.fileSize > kPreviewRefusalBytes) {
        qWarning() << "[Preview] File too large for preview:" << file.fileName << "size:" << file.fileSize;
        QMessageBox::warning(this, tr("Preview Error"),
                             tr("File is too large for preview (%1).\nPlease use an external viewer.")
                                 .arg(formatFileSize(file.fileSize)));
        return;
    }
    const QString drivePath = file.fullPath.startsWith(QLatin1Char('/')) || !file.fullPath.contains(QLatin1Char(':'))
                                  ? withoutTrailingSeparator(currentDrivePath)
                                  : QString();
    const quint64 limit = previewByteLimit(file.extension, file.fileSize);
    // The read goes through its own worker on the pool, so the window stays
    // live while the disk answers.
    auto failure = std::make_shared<QString>();
    startPreviewRead(
        file.fileName,
        [file, drivePath, limit, failure](const std::atomic<bool> &) {
            TSKRecoveryWorker reader;
            try {
                return reader.recoverFileToBuffer(file, drivePath, limit);
            } catch (const std::exception &e) {
                qWarning() << "[Preview] Exception during file recovery:" << e.what();
                *failure = QString::fromLocal8Bit(e.what());
                return QByteArray();
            }
        },
        [this, file, failure](const QByteArray &bytes) {
            if (!failure->isEmpty()) {
                previewOpen = false;
                QMessageBox::critical(this, tr("Preview Error"), tr("Failed to recover file data: %1").arg(*failure));
                return;
            }
            showQuickPreview(file, bytes);
        });
}

// The dialog deletes itself and clears previewOpen when it finishes, and exec blocks until then.
// If building it throws, previewOpen is cleared here instead so later previews are not blocked.
void FileExplorerWidget::showQuickPreview(const DeletedFileMetadata &file, const QByteArray &bytes)
{
    try {
        auto *dialog = new FilePreviewDialog(file, this);
        // The strip names the condition and the path as the list does.
        PreviewFileInfo info = PreviewFileInfo::of(file);
        info.condition = ScanResultsModel::conditionText(file);
        if (!file.fullPath.isEmpty())
            info.path = ScanResultsModel::displayPath(file.fullPath);
        dialog->setFileInfo(info);
        connect(dialog, &QDialog::finished, this, [this, dialog] {
            previewOpen = false;
            dialog->deleteLater();
        });
        // Nothing read means nothing to show: the record's path names a file
        // inside the scanned file system, not one on this machine.
        if (!bytes.isEmpty())
            dialog->setFileData(bytes);
        dialog->exec();
    } catch (const std::exception &e) {
        qCritical() << "[Preview] Exception during preview dialog creation:" << e.what();
        previewOpen = false;
        QMessageBox::critical(this, tr("Preview Error"),
                              tr("Failed to create preview dialog: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

// The carved read gets the cancel flag, so Cancel can end it early. Its limit comes from the
// record's size.
void FileExplorerWidget::previewCarvedFile(const ScannedFile &file)
{
    if (previewOpen)
        return;
    const QString drivePath = withoutTrailingSeparator(currentDrivePath);
    const quint64 limit = previewByteLimit(file.extension, file.size);
    startPreviewRead(
        file.description,
        [file, drivePath, limit](const std::atomic<bool> &cancel) {
            // The handlers see no more than a quick file of the type would
            // give them, and no more is read; Cancel ends the read.
            return RecoveryWorker::carveDeepScanFileToBuffer(file, drivePath, limit, &cancel);
        },
        [this, file](const QByteArray &bytes) { showCarvedPreview(file, bytes); });
}

// An empty read ends the preview with a warning and clears previewOpen. Otherwise the dialog,
// which takes quick-scan metadata, gets metadata built from the carved record. Its size is the
// bytes actually read, which previewByteLimit can make smaller than the record. The list's
// condition replaces the default only when it is non-empty.
void FileExplorerWidget::showCarvedPreview(const ScannedFile &file, const QByteArray &bytes)
{
    if (bytes.isEmpty()) {
        previewOpen = false;
        qWarning() << "[DeepScanPreview] Failed to carve file data from disk for preview. The file may be fragmented or unreadable.";
        QMessageBox::warning(this, tr("Preview Error"),
                             tr("Failed to read file data from disk for preview. The file may be fragmented or unreadable."));
        return;
    }
    DeletedFileMetadata metadata;
    metadata.fileName = file.description;
    metadata.extension = file.extension;
    metadata.fileSize = quint64(bytes.size());
    metadata.isValid = true;
    auto *dialog = new FilePreviewDialog(metadata, this);
    // The strip names the condition as the list does (Verified once the
    // checks decoded the file) and the time the content records.
    PreviewFileInfo info = PreviewFileInfo::of(file);
    if (const QString condition = ScanResultsModel::conditionText(file); !condition.isEmpty())
        info.condition = condition;
    info.contentTime = file.contentTime;
    info.contentTimeSource = file.contentTimeSource;
    dialog->setFileInfo(info);
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        previewOpen = false;
        dialog->deleteLater();
    });
    dialog->setFileData(bytes);
    dialog->exec();
}

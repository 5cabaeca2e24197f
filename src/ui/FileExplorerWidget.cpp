#include "ui/FileExplorerWidget.h"

#include "database/DatabaseManager.h"
#include "recovery/FindingLinks.h"
#include "preview/FilePreviewDialog.h"
#include "recovery/RecoveryWorker.h"
#include "recovery/RestoreLayout.h"
#include "recovery/TSKRecoveryWorker.h"
#include "ui/DesktopOpener.h"
#include "ui/FolderChooser.h"
#include "ui/LoaderDialog.h"
#include "ui/ScanWindow.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include <exception>

namespace {

constexpr int kFileRole = Qt::UserRole;          // DeletedFileMetadata, or a Load More row's extension
constexpr int kScannedRole = Qt::UserRole + 1;   // ScannedFile, or a Load More row's deep flag
constexpr int kMarkerRole = Qt::UserRole + 2;    // "quick_scan_root", "deep_scan_root", "LOAD_MORE"
constexpr int kTypeKeyRole = Qt::UserRole + 3;
constexpr int kExtensionRole = Qt::UserRole + 4;
constexpr int kDeepRole = Qt::UserRole + 5;
constexpr int kPlaceholderRole = Qt::UserRole + 6;

const QString kDateFormat = QStringLiteral("dd-MM-yyyy hh:mm:ss");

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

// Any row carrying data in either role: file rows and Load More rows.
bool carriesRowData(const QTreeWidgetItem *item)
{
    return item->data(0, kFileRole).isValid() || item->data(0, kScannedRole).isValid();
}

} // namespace

FileExplorerWidget::FileExplorerWidget(QWidget *parent) : QWidget(parent)
{
    registerScanRecordTypes();
    previewRecoveryWorker = new TSKRecoveryWorker(this);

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
    deselectAllButton->setEnabled(false);
    restoreButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), tr("Restore Selected"), this);
    restoreButton->setObjectName(QStringLiteral("restoreButton"));
    restoreButton->setStyleSheet(buttonStyle(QStringLiteral("#27ae60"), QString(), QString()));
    restoreButton->setToolTip(tr("Click to restore the selected files"));
    restoreButton->setEnabled(false);
    buttons->addWidget(selectAllButton);
    buttons->addWidget(deselectAllButton);
    buttons->addStretch();
    buttons->addWidget(restoreButton);
    layout->addLayout(buttons);

    fileTree = new QTreeWidget(this);
    fileTree->setObjectName(QStringLiteral("fileTree"));
    fileTree->setColumnCount(6);
    fileTree->setHeaderLabels({tr("✓"), tr("Name"), tr("Type"), tr("Size"), tr("Created"), tr("Modified")});
    fileTree->setAlternatingRowColors(true);
    fileTree->setRootIsDecorated(true);
    fileTree->setSortingEnabled(true);
    fileTree->header()->setStretchLastSection(false);
    const int widths[] = {135, 250, 120, 120, 160, 160};
    for (int column = 0; column < 6; ++column)
        fileTree->header()->resizeSection(column, widths[column]);
    fileTree->hide();
    layout->addWidget(fileTree, 1);

    connect(fileTree, &QTreeWidget::itemClicked, this, &FileExplorerWidget::onTypeNodeClicked);
    connect(fileTree, &QTreeWidget::itemClicked, this, &FileExplorerWidget::onTreeItemClicked);
    connect(fileTree, &QTreeWidget::itemDoubleClicked, this, &FileExplorerWidget::onTreeItemClicked);
    connect(fileTree, &QTreeWidget::itemExpanded, this, &FileExplorerWidget::onTypeNodeExpanded);
    connect(fileTree, &QTreeWidget::itemChanged, this, &FileExplorerWidget::onItemSelectionChanged);
    connect(fileTree, &QTreeWidget::itemChanged, this, &FileExplorerWidget::onFolderCheckboxToggled);
    connect(selectAllButton, &QPushButton::clicked, this, &FileExplorerWidget::onSelectAllClicked);
    connect(deselectAllButton, &QPushButton::clicked, this, &FileExplorerWidget::onDeselectAllClicked);
    connect(restoreButton, &QPushButton::clicked, this, &FileExplorerWidget::onRestoreSelectedClicked);
}

FileExplorerWidget::~FileExplorerWidget()
{
    // The load reads through the database manager, which may go right after
    // this widget.
    if (linkLoad)
        linkLoad->waitForFinished();
}

QString FileExplorerWidget::typeKey(bool isDeep, const QString &extension)
{
    return QStringLiteral("%1_%2").arg(isDeep ? QStringLiteral("deep") : QStringLiteral("quick"), extension);
}

void FileExplorerWidget::startScanDisplay()
{
    scanning = true;
    totalFileCount = 0;
    setupLazyLoadingDisplay();
    statusLabel->setText(tr("Scanning for deleted files..."));
    progressBar->setRange(0, 0);
    progressBar->show();
    startDatabasePolling();
    emit scanStarted();
}

void FileExplorerWidget::setupLazyLoadingDisplay()
{
    clearDisplay();
    fileTree->show();
    fileTree->clear();
    typeNodes.clear();
    const auto makeRoot = [this](const QString &text, const QString &marker) {
        auto *root = new QTreeWidgetItem(fileTree);
        root->setText(1, text);
        root->setFlags(Qt::ItemIsEnabled);
        root->setData(0, kMarkerRole, marker);
        return root;
    };
    quickRoot = makeRoot(tr("Quick Scan Results"), QStringLiteral("quick_scan_root"));
    deepRoot = makeRoot(tr("Deep Scan Results"), QStringLiteral("deep_scan_root"));
    fileTree->expandAll();
    selectAllButton->setEnabled(true);
    deselectAllButton->setEnabled(false);
    restoreButton->setEnabled(false);
}

void FileExplorerWidget::clearDisplay()
{
    fileTree->clear();
    quickRoot = deepRoot = nullptr;
    typeNodes.clear();
    quickTypeCounts.clear();
    deepTypeCounts.clear();
    loadedType.clear();
    // A new scan has its own quick records; a load still running for the
    // last one is read again when it ends.
    linkRecords.clear();
    linkPaths.clear();
    linkRecordsByFirstByte.clear();
    linkRecordsLoaded = false;
    linkLoadStale = linkLoad && linkLoad->isRunning();
    totalFileCount = 0;
    quickTotal = deepTotal = quickRecovered = deepRecovered = 0;
    quickDone = deepDone = false;
    updateStatusLabel();
    updateSelectionLabel();
    emit fileCountUpdated(0);
}

void FileExplorerWidget::updateStatusLabel()
{
    if (!scanning)
        return;
    int total = 0;
    for (int count : std::as_const(quickTypeCounts))
        total += count;
    for (int count : std::as_const(deepTypeCounts))
        total += count;
    statusLabel->setText(QStringLiteral("Scanning... Found %1 files in %2 file types")
                             .arg(total)
                             .arg(quickTypeCounts.size() + deepTypeCounts.size()));
}

void FileExplorerWidget::finishScanDisplay()
{
    // A scan shorter than the poll interval would otherwise end with the
    // counts of the poll before it.
    pollDatabaseForTypeCounts();
    scanning = false;
    progressBar->hide();
    int total = 0;
    for (int count : std::as_const(quickTypeCounts))
        total += count;
    for (int count : std::as_const(deepTypeCounts))
        total += count;
    statusLabel->setText(tr("Scan completed. Found %1 files organized by type (click folders to load)").arg(total));
    // The roots open; a type row opens only when the user expands it, since
    // that is what loads its files (opened here it would show "Loading..."
    // and never load).
    if (quickRoot)
        quickRoot->setExpanded(true);
    if (deepRoot)
        deepRoot->setExpanded(true);
    emit fileCountUpdated(total);
}

void FileExplorerWidget::startDatabasePolling()
{
    if (!databaseManager) {
        qWarning() << "[FileExplorerWidget] Cannot start database polling - no database manager set";
        return;
    }
    if (!pollTimer) {
        pollTimer = new QTimer(this);
        connect(pollTimer, &QTimer::timeout, this, &FileExplorerWidget::pollDatabaseForTypeCounts);
    }
    pollDatabaseForTypeCounts();
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!pollTimer->isActive())
                pollTimer->start(kPollIntervalMs);
        },
        Qt::QueuedConnection);
}

void FileExplorerWidget::pollDatabaseForTypeCounts()
{
    if (!databaseManager)
        return;
    const auto quick = databaseManager->getDeletedFileTypeCounts();
    const auto deep = databaseManager->getScannedFileTypeCounts();
    if (!quick.isEmpty() || !deep.isEmpty()) {
        const auto apply = [this](const QList<DatabaseManager::FileTypeCount> &entries, QMap<QString, int> &counts,
                                  bool isDeep) {
            for (const auto &entry : entries) {
                if (counts.value(entry.extension, 0) == entry.count)
                    continue;
                counts[entry.extension] = entry.count;
                updateOrCreateTypeNode(entry.description, entry.count, isDeep, entry.extension);
            }
        };
        apply(quick, quickTypeCounts, false);
        apply(deep, deepTypeCounts, true);
    } else {
        const auto quickFiles = databaseManager->getAllDeletedFiles();
        const auto deepFiles = databaseManager->getAllScannedFiles();
        if (quickFiles.isEmpty() && deepFiles.isEmpty())
            return;
        QMap<QString, int> quickTally;
        QMap<QString, int> deepTally;
        for (const auto &file : quickFiles) {
            if (!file.isDirectory && !file.extension.isEmpty())
                ++quickTally[file.extension];
        }
        for (const auto &file : deepFiles) {
            if (!file.extension.isEmpty())
                ++deepTally[file.extension];
        }
        for (auto it = quickTally.cbegin(); it != quickTally.cend(); ++it) {
            updateOrCreateTypeNode(getFileTypeDescription(it.key()), it.value(), false, it.key());
            quickTypeCounts[it.key()] = it.value();
        }
        for (auto it = deepTally.cbegin(); it != deepTally.cend(); ++it) {
            updateOrCreateTypeNode(getFileTypeDescription(it.key()), it.value(), true, it.key());
            deepTypeCounts[it.key()] = it.value();
        }
    }
    totalFileCount = 0;
    for (int count : std::as_const(quickTypeCounts))
        totalFileCount += count;
    for (int count : std::as_const(deepTypeCounts))
        totalFileCount += count;
    updateStatusLabel();
    emit fileCountUpdated(totalFileCount);
}

void FileExplorerWidget::updateOrCreateTypeNode(const QString &typeName, int count, bool isDeep,
                                                const QString &extension)
{
    const QString key = typeKey(isDeep, extension);
    QTreeWidgetItem *parent = isDeep ? deepRoot : quickRoot;
    if (!parent) {
        qWarning() << "Parent root is null for" << key;
        return;
    }
    QTreeWidgetItem *node = typeNodes.value(key);
    if (!node) {
        node = new QTreeWidgetItem;
        node->setData(0, kTypeKeyRole, key);
        node->setData(0, kExtensionRole, extension);
        node->setData(0, kDeepRole, isDeep);
        node->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        node->setCheckState(0, Qt::Unchecked);
        node->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
        node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        auto *placeholder = new QTreeWidgetItem(node);
        placeholder->setText(1, tr("Loading..."));
        placeholder->setFlags(Qt::NoItemFlags);
        placeholder->setData(0, kPlaceholderRole, QStringLiteral("placeholder"));
        parent->addChild(node);
        typeNodes.insert(key, node);
    }
    node->setText(1, QStringLiteral("%1 (%2)").arg(typeName, QString::number(count)));
    parent->setHidden(false);
}

void FileExplorerWidget::onTypeNodeExpanded(QTreeWidgetItem *item)
{
    const QString extension = item->data(0, kExtensionRole).toString();
    if (extension.isEmpty())
        return;
    const bool isDeep = item->data(0, kDeepRole).toBool();
    for (int i = item->childCount() - 1; i >= 0; --i) {
        if (item->child(i)->data(0, kPlaceholderRole).toString() == QLatin1String("placeholder"))
            delete item->takeChild(i);
    }
    const QString key = item->data(0, kTypeKeyRole).toString();
    if (key == loadedType)
        return;
    clearCurrentlyLoadedFiles();
    loadFilesOfType(extension, isDeep);
    loadedType = key;
}

void FileExplorerWidget::clearCurrentlyLoadedFiles()
{
    // Only one type's rows are ever loaded, so the walk stays short.
    for (QTreeWidgetItem *node : std::as_const(typeNodes)) {
        for (int i = node->childCount() - 1; i >= 0; --i) {
            if (carriesRowData(node->child(i)))
                delete node->takeChild(i);
        }
        node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    loadedCounts.clear();
}

void FileExplorerWidget::loadFilesOfType(const QString &extension, bool isDeep)
{
    if (!databaseManager)
        return;
    const QString key = typeKey(isDeep, extension);
    loadedCounts[key] = 0;
    QTreeWidgetItem *node = typeNodes.value(key);
    if (!node)
        return;
    qDeleteAll(node->takeChildren());
    loadFilesOfTypePage(extension, isDeep, 0, pageSize, node);
    node->setExpanded(true);
    updateSelectionLabel();
}

void FileExplorerWidget::loadFilesOfTypePage(const QString &extension, bool isDeep, int offset, int limit,
                                             QTreeWidgetItem *parent)
{
    if (!databaseManager)
        return;
    const QString key = typeKey(isDeep, extension);
    int added = 0;
    // Rows are added in the database's order; sorting would move them as
    // each one arrives.
    const bool sorting = fileTree->isSortingEnabled();
    fileTree->setSortingEnabled(false);
    if (isDeep) {
        auto files = databaseManager->getScannedFilesByTypeBatch(extension, offset, limit);
        linkDeepPage(files);
        for (const ScannedFile &file : files)
            addDeepFileRow(file, parent);
        added = int(files.size());
    } else {
        const auto files = databaseManager->getDeletedFilesByTypeBatch(extension, offset, limit);
        for (const DeletedFileMetadata &file : files)
            addQuickFileRow(file, parent);
        added = int(files.size());
    }
    loadedCounts[key] += added;
    const int total = (isDeep ? deepTypeCounts : quickTypeCounts).value(extension, 0);
    if (loadedCounts.value(key) < total) {
        auto *more = new QTreeWidgetItem;
        more->setText(1, tr("Load More..."));
        more->setForeground(1, Qt::blue);
        more->setData(0, kFileRole, extension);
        more->setData(0, kScannedRole, isDeep);
        more->setData(0, kMarkerRole, QStringLiteral("LOAD_MORE"));
        parent->addChild(more);
    }
    fileTree->setSortingEnabled(sorting);
}

void FileExplorerWidget::addQuickFileRow(const DeletedFileMetadata &file, QTreeWidgetItem *parent)
{
    auto *row = new QTreeWidgetItem;
    row->setText(1, file.fileName);
    row->setIcon(1, getFileIcon(file));
    row->setText(2, getFileTypeDescription(file.extension));
    row->setText(3, formatFileSize(file.fileSize));
    row->setText(4, file.created.toString(kDateFormat));
    row->setText(5, file.modified.toString(kDateFormat));
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, Qt::Unchecked);
    row->setData(0, kFileRole, QVariant::fromValue(file));
    const QString tip = quickFileToolTip(file);
    for (int column = 0; column < 6; ++column)
        row->setToolTip(column, tip);
    parent->addChild(row);
}

void FileExplorerWidget::addDeepFileRow(const ScannedFile &file, QTreeWidgetItem *parent)
{
    auto *row = new QTreeWidgetItem;
    DeletedFileMetadata iconRecord;
    iconRecord.extension = file.extension;
    row->setText(1, file.description);
    row->setIcon(1, getFileIcon(iconRecord));
    row->setText(2, getFileTypeDescription(file.extension));
    row->setText(3, formatFileSize(file.size));
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, Qt::Unchecked);
    row->setData(0, kScannedRole, QVariant::fromValue(file));
    const QString tip = deepFileToolTip(file, linkPaths.value(file.linkedQuickId));
    for (int column = 0; column < 6; ++column)
        row->setToolTip(column, tip);
    parent->addChild(row);
}

void FileExplorerWidget::linkDeepPage(QList<ScannedFile> &files)
{
    if (linkRecordsLoaded) {
        // Only the records at a place where a finding of the page starts can
        // be its file; they go to the linking in the list's order, which
        // decides between records of one place.
        QList<qsizetype> at;
        for (const ScannedFile &file : std::as_const(files)) {
            const quint64 sectorSize = file.sectorSize < 1 ? 512 : file.sectorSize;
            for (auto it = linkRecordsByFirstByte.constFind(qint64(file.sectorNumber * sectorSize));
                 it != linkRecordsByFirstByte.constEnd() && it.key() == qint64(file.sectorNumber * sectorSize); ++it)
                at.append(it.value());
        }
        std::sort(at.begin(), at.end());
        at.erase(std::unique(at.begin(), at.end()), at.end());
        QList<DeletedFileMetadata> candidates;
        for (qsizetype i : std::as_const(at))
            candidates.append(linkRecords.at(i));
        // The deep scan reads the drive the quick scan read, so both count
        // disk bytes from the same start.
        FindingLinks::link(files, candidates);
        return;
    }
    if (!databaseManager || (linkLoad && linkLoad->isRunning()))
        return;
    if (!linkLoad) {
        linkLoad = new QFutureWatcher<QList<DeletedFileMetadata>>(this);
        connect(linkLoad, &QFutureWatcherBase::finished, this, &FileExplorerWidget::onQuickRecordsLoaded);
    }
    // Every record with its runs: a long list takes a while to read, and
    // the GUI thread must not wait for it.
    DatabaseManager *database = databaseManager;
    linkLoad->setFuture(QtConcurrent::run([database] { return database->getAllDeletedFiles(); }));
}

void FileExplorerWidget::onQuickRecordsLoaded()
{
    if (!databaseManager || linkRecordsLoaded)
        return;
    const QString deepKey = loadedType.startsWith(QLatin1String("deep_")) ? loadedType : QString();
    QList<ScannedFile> shown;
    QList<QTreeWidgetItem *> rows;
    if (QTreeWidgetItem *node = typeNodes.value(deepKey)) {
        for (int i = 0; i < node->childCount(); ++i) {
            const QVariant data = node->child(i)->data(0, kScannedRole);
            if (data.userType() == qMetaTypeId<ScannedFile>()) {
                shown.append(data.value<ScannedFile>());
                rows.append(node->child(i));
            }
        }
    }
    if (linkLoadStale) {
        // The list belongs to a scan before this one.
        linkLoadStale = false;
        if (!shown.isEmpty())
            linkDeepPage(shown);
        return;
    }
    linkRecords = linkLoad->result();
    linkRecordsLoaded = true;
    for (qsizetype i = 0; i < linkRecords.size(); ++i) {
        const DeletedFileMetadata &record = linkRecords.at(i);
        linkPaths.insert(record.id, record.fullPath.isEmpty() ? record.fileName : record.fullPath);
        const qint64 at = FindingLinks::firstByteOnDisk(record);
        if (at >= 0)
            linkRecordsByFirstByte.insert(at, i);
    }
    linkDeepPage(shown);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ScannedFile &file = shown.at(i);
        if (file.linkedQuickId < 0)
            continue;
        rows.at(i)->setData(0, kScannedRole, QVariant::fromValue(file));
        const QString tip = deepFileToolTip(file, linkPaths.value(file.linkedQuickId));
        for (int column = 0; column < 6; ++column)
            rows.at(i)->setToolTip(column, tip);
    }
}

QString FileExplorerWidget::quickFileToolTip(const DeletedFileMetadata &file)
{
    QStringList lines;
    lines << (file.fullPath.isEmpty() ? file.fileName : file.fullPath);
    switch (file.foundBy) {
    case DeletedFileMetadata::FoundBy::DeletedName:
        lines << tr("Found by its deleted name in its folder");
        break;
    case DeletedFileMetadata::FoundBy::Orphan:
        lines << tr("Orphan: no folder entry left, found through its metadata entry");
        break;
    case DeletedFileMetadata::FoundBy::FreedIndexSlot:
        lines << tr("Name read from a freed slot of its folder's index");
        break;
    }
    if (file.blockSize > 0)
        lines << tr("Cluster size: %1 bytes").arg(file.blockSize);
    return lines.join(QLatin1Char('\n'));
}

QString FileExplorerWidget::deepFileToolTip(const ScannedFile &file, const QString &linkedQuickPath)
{
    QStringList lines;
    lines << tr("Starts at sector %1").arg(file.sectorNumber);
    if (!file.endFound)
        lines << tr("Partial: the end of this file was not found");
    if (file.linkedQuickId >= 0 && !linkedQuickPath.isEmpty())
        lines << tr("Same file as %1 (quick scan)").arg(linkedQuickPath);
    else if (file.linkedQuickId >= 0)
        lines << tr("Same file as quick-scan record %1").arg(file.linkedQuickId);
    return lines.join(QLatin1Char('\n'));
}

void FileExplorerWidget::onTypeNodeClicked(QTreeWidgetItem *item, int column)
{
    Q_UNUSED(column);
    if (!item || item->data(0, kMarkerRole).toString() != QLatin1String("LOAD_MORE"))
        return;
    const QString extension = item->data(0, kFileRole).toString();
    const bool isDeep = item->data(0, kScannedRole).toBool();
    QTreeWidgetItem *parent = item->parent();
    if (!parent)
        return;
    // The row is deleted later: it is the one the click is still being
    // delivered for.
    parent->removeChild(item);
    QMetaObject::invokeMethod(this, [item] { delete item; }, Qt::QueuedConnection);
    loadFilesOfTypePage(extension, isDeep, loadedCounts.value(typeKey(isDeep, extension), 0), pageSize, parent);
}

int FileExplorerWidget::checkedFileRowCount() const
{
    int count = 0;
    for (QTreeWidgetItemIterator it(fileTree); *it; ++it) {
        if ((*it)->checkState(0) == Qt::Checked && carriesRowData(*it))
            ++count;
    }
    return count;
}

void FileExplorerWidget::onFolderCheckboxToggled(QTreeWidgetItem *item, int column)
{
    if (column != 0)
        return;
    const QString extension = item->data(0, kExtensionRole).toString();
    if (extension.isEmpty())
        return;
    if (item->checkState(0) == Qt::Checked)
        checkedTypes.insert(extension);
    else
        checkedTypes.remove(extension);
    updateSelectionLabelFromDb();
    updateRestoreButtonState();
}

void FileExplorerWidget::onItemSelectionChanged()
{
    updateSelectionLabel();
    updateRestoreButtonState();
}

void FileExplorerWidget::updateSelectionLabel()
{
    const int count = checkedFileRowCount();
    if (count > 0) {
        const QString suffix = loadedType.isEmpty()
                                   ? QString()
                                   : tr(" (from %1 files only)").arg(loadedType.section(QLatin1Char('_'), 1).toUpper());
        selectionLabel->setText(tr("%1 file(s) selected for recovery%2").arg(QString::number(count), suffix));
    } else {
        selectionLabel->setText(tr("No files selected - Click file type folders to load files"));
    }
}

void FileExplorerWidget::updateSelectionLabelFromDb()
{
    if (!databaseManager)
        return;
    int sum = 0;
    for (const QString &extension : std::as_const(checkedTypes))
        sum += quickTypeCounts.value(extension, 0) + deepTypeCounts.value(extension, 0);
    selectionLabel->setText(tr("%1 file(s) selected for recovery").arg(sum));
}

void FileExplorerWidget::updateRestoreButtonState()
{
    const bool enabled = !checkedTypes.isEmpty() || checkedFileRowCount() > 0;
    restoreButton->setEnabled(enabled);
    deselectAllButton->setEnabled(enabled);
}

void FileExplorerWidget::onSelectAllClicked()
{
    checkedTypes.clear();
    for (auto it = quickTypeCounts.cbegin(); it != quickTypeCounts.cend(); ++it)
        checkedTypes.insert(it.key());
    for (auto it = deepTypeCounts.cbegin(); it != deepTypeCounts.cend(); ++it)
        checkedTypes.insert(it.key());
    for (QTreeWidgetItem *node : std::as_const(typeNodes))
        node->setCheckState(0, Qt::Checked);
    updateSelectionLabelFromDb();
    updateRestoreButtonState();
}

void FileExplorerWidget::onDeselectAllClicked()
{
    checkedTypes.clear();
    for (QTreeWidgetItem *node : std::as_const(typeNodes))
        node->setCheckState(0, Qt::Unchecked);
    updateSelectionLabelFromDb();
    updateRestoreButtonState();
}

void FileExplorerWidget::updateDeepScanProgress(int sector, const QString &msg, int totalSectors)
{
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
    emit scanProgress(sector, totalSectors);
}

FileExplorerWidget::ScanStatus FileExplorerWidget::getScanStatus() const
{
    ScanStatus status;
    status.isScanning = scanning;
    status.statusText = QStringLiteral("No scan active");
    const ScanWindow *window = nullptr;
    for (QWidget *w = parentWidget(); w && !window; w = w->parentWidget())
        window = qobject_cast<const ScanWindow *>(w);
    if (!window)
        return status;
    if (scanning) {
        status.isPaused = window->isPaused();
    } else {
        status.isScanning = window->scanRunning;
        status.isPaused = window->isPaused();
        if (!status.isScanning)
            return status;
    }
    status.statusText = status.isPaused ? QStringLiteral("Scan is paused") : QStringLiteral("Scan is running");
    return status;
}

QString FileExplorerWidget::formatFileSize(quint64 size)
{
    if (size == 0)
        return QStringLiteral("0 B");
    if (size < 1024)
        return QStringLiteral("%1 %2").arg(size).arg(QStringLiteral("B"));
    static const char *const units[] = {"KB", "MB", "GB", "TB"};
    double value = double(size) / 1024.0;
    int unit = 0;
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(QString::number(value, 'f', 1), QLatin1String(units[unit]));
}

QString FileExplorerWidget::getFileTypeDescription(const QString &extension) const
{
    // The browser's own database answers; a manager made for one lookup only
    // serves a browser that has none yet.
    if (databaseManager)
        return databaseManager->getFileTypeDescription(extension);
    return DatabaseManager().getFileTypeDescription(extension);
}

QIcon FileExplorerWidget::getFileIcon(const DeletedFileMetadata &file)
{
    if (file.isDirectory)
        return iconProvider.icon(QAbstractFileIconProvider::Folder);
    if (!file.fullPath.isEmpty())
        return iconProvider.icon(QFileInfo(file.fullPath));
    return iconProvider.icon(QFileInfo(QStringLiteral("dummy.") + file.extension));
}

QList<DeletedFileMetadata> FileExplorerWidget::getIndividuallyCheckedQuickFiles() const
{
    QList<DeletedFileMetadata> files;
    for (QTreeWidgetItemIterator it(fileTree); *it; ++it) {
        const QVariant data = (*it)->data(0, kFileRole);
        if ((*it)->checkState(0) == Qt::Checked && data.canConvert<DeletedFileMetadata>()
            && data.userType() == qMetaTypeId<DeletedFileMetadata>())
            files.append(data.value<DeletedFileMetadata>());
    }
    return files;
}

QList<ScannedFile> FileExplorerWidget::getIndividuallyCheckedDeepFiles() const
{
    QList<ScannedFile> files;
    for (QTreeWidgetItemIterator it(fileTree); *it; ++it) {
        const QVariant data = (*it)->data(0, kScannedRole);
        if ((*it)->checkState(0) == Qt::Checked && data.userType() == qMetaTypeId<ScannedFile>())
            files.append(data.value<ScannedFile>());
    }
    return files;
}

QString FileExplorerWidget::createFileId(const DeletedFileMetadata &file)
{
    return RestoreLayout::quickFileKey(file);
}

QString FileExplorerWidget::createScannedFileId(const ScannedFile &file)
{
    return RestoreLayout::deepFileKey(file);
}

void FileExplorerWidget::onRestoreSelectedClicked()
{
    QList<DeletedFileMetadata> quickFiles = getIndividuallyCheckedQuickFiles();
    QList<ScannedFile> deepFiles = getIndividuallyCheckedDeepFiles();
    QSet<QString> quickKeys;
    QSet<QString> deepKeys;
    for (const auto &file : std::as_const(quickFiles))
        quickKeys.insert(createFileId(file));
    for (const auto &file : std::as_const(deepFiles))
        deepKeys.insert(createScannedFileId(file));

    if (databaseManager) {
        for (const QString &extension : std::as_const(checkedTypes)) {
            for (const auto &file : databaseManager->getDeletedFilesByType(extension)) {
                const QString key = createFileId(file);
                if (!quickKeys.contains(key)) {
                    quickKeys.insert(key);
                    quickFiles.append(file);
                }
            }
            for (const auto &file : databaseManager->getScannedFilesByType(extension)) {
                const QString key = createScannedFileId(file);
                if (!deepKeys.contains(key)) {
                    deepKeys.insert(key);
                    deepFiles.append(file);
                }
            }
        }
    }

    if (quickFiles.isEmpty() && deepFiles.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("No Selection"), QStringLiteral("Please select files to restore."));
        return;
    }

    const ScanStatus status = getScanStatus();
    if (status.isScanning && !status.isPaused) {
        const auto answer = QMessageBox::question(
            this, QStringLiteral("Scan Running"),
            QStringLiteral("You must pause or stop the scan before restoring files.\n\nWhat would you like to do?\n\n"
                           "Yes: Pause the scan\nNo: Stop the scan\nCancel: Cancel restore"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer == QMessageBox::Yes) {
            emit pauseScanRequested();
            QMessageBox::information(this, tr("Scan Paused"), tr("Scan has been paused. You can now restore files."));
        } else if (answer == QMessageBox::No) {
            emit stopScanRequested();
            QMessageBox::information(this, QStringLiteral("Scan Stopped"),
                                     QStringLiteral("Scan has been stopped. You can now restore files."));
        }
        return;
    }

    const QString chosen = FolderChooser::chooseRestoreFolder(this, QStringLiteral("Choose Recovery Location for %1 files").arg(quickFiles.size() + deepFiles.size()));
    if (chosen.isEmpty())
        return;

    if (!currentDrivePath.isEmpty()) {
        const QString conflict = RestoreLayout::sameDriveConflict(currentDrivePath, QFileInfo(chosen).absoluteFilePath());
        if (!conflict.isEmpty()) {
            QMessageBox::warning(this, QStringLiteral("Invalid Recovery Location"),
                                 RestoreLayout::sameDriveMessage(conflict));
            return;
        }
    }

    const QDateTime now = QDateTime::currentDateTime();
    RestoreLayout::Folders folders = RestoreLayout::foldersFor(chosen, now);
    if (!RestoreLayout::createFolders(folders)) {
        QMessageBox::critical(this, QStringLiteral("Error"), QStringLiteral("Failed to create recovery folder structure."));
        return;
    }
    recoveryFolder = folders.recoveryFolder;
    quickScanFolder = folders.quickScanFolder;
    deepScanFolder = folders.deepScanFolder;
    RestoreLayout::writeReadme(folders, now);

    const auto confirm = QMessageBox::question(
        this, QStringLiteral("Confirm Recovery"),
        QStringLiteral("Restore %1 selected files to:\n%2\n\nQuick scan files will be saved to:\n%3\n"
                       "(organized by file type in subfolders)\n\nDeep scan files will be saved to:\n%4\n"
                       "(organized by file type in subfolders)\n\nContinue?")
            .arg(RestoreLayout::distinctNameCount(quickFiles, deepFiles))
            .arg(recoveryFolder, quickScanFolder, deepScanFolder),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (confirm != QMessageBox::Yes)
        return;

    QString sourceDrive = currentDrivePath;
    if (sourceDrive.isEmpty() && !quickFiles.isEmpty())
        sourceDrive = TSKRecoveryWorker::extractDriveFromPath(quickFiles.first().fullPath);
    if (sourceDrive.isEmpty()) {
        QMessageBox::critical(this, QStringLiteral("Drive Path Error"),
                              QStringLiteral("Cannot determine the source drive. Please ensure the drive is properly "
                                             "connected and try scanning again."));
        return;
    }

    const QList<DeletedFileMetadata> finalQuick = RestoreLayout::finalQuickList(quickFiles, deepFiles);
    statusLabel->setText(QStringLiteral("Restoring %1 quick scan files and %2 deep scan files from %3...\n"
                                        "Files will be organized by file type in subfolders.")
                             .arg(finalQuick.size())
                             .arg(deepFiles.size())
                             .arg(sourceDrive));
    progressBar->setRange(0, 0);
    progressBar->show();

    quickTotal = int(finalQuick.size());
    deepTotal = int(deepFiles.size());
    if (quickTotal == 0 && deepTotal == 0) {
        QMessageBox::warning(this, tr("No Files Selected"), tr("No files were selected for recovery."));
        return;
    }

    quickRecovered = deepRecovered = 0;
    quickWhole = 0;
    deepHandled = deepFailed = 0;
    quickDone = deepDone = false;
    restoreButton->setEnabled(false);
    selectAllButton->setEnabled(true);
    deselectAllButton->setEnabled(false);
    progressBar->setRange(0, 0);
    progressBar->setTextVisible(true);
    progressBar->show();
    statusLabel->setText(QStringLiteral("Starting recovery of %1 quick scan files and %2 deep scan files...")
                             .arg(quickTotal)
                             .arg(deepTotal));
    emit filesSelectedForRecovery(finalQuick, deepFiles, folders, sourceDrive);
}

void FileExplorerWidget::updateRecoveryProgress()
{
    const int total = quickTotal + deepTotal;
    if (total <= 0)
        return;
    progressBar->setRange(0, total);
    progressBar->setValue(quickRecovered + deepHandled);
    progressBar->setTextVisible(true);
    statusLabel->setText(QStringLiteral("Recovery progress: %1 of %2 files recovered")
                             .arg(quickRecovered + deepRecovered)
                             .arg(total));
}

void FileExplorerWidget::updateQuickScanRecoveryProgress(int current, int total)
{
    quickRecovered = current;
    updateRecoveryProgress();
    statusLabel->setText(QStringLiteral("Recovery progress: %1 of %2 files recovered\n"
                                        "Currently processing: %3 of %4 quick scan files")
                             .arg(quickRecovered + deepRecovered)
                             .arg(quickTotal + deepTotal)
                             .arg(current)
                             .arg(total));
}

void FileExplorerWidget::onQuickFileRecovered(const RecoveryResult &result)
{
    if (result.success)
        ++quickWhole;
}

void FileExplorerWidget::onQuickScanRecoveryCompleted(bool success, const QString &message)
{
    Q_UNUSED(success);
    Q_UNUSED(message);
    // The worker reports each file; only the files it wrote whole count as
    // restored, whatever the job as a whole reports.
    quickRecovered = quickWhole;
    quickDone = true;
    updateRecoveryProgress();
    checkAllRecoveryCompleted();
}

void FileExplorerWidget::onDeepFileFailed(const ScannedFile &file, const QString &reason)
{
    ++deepFailed;
    qWarning() << "[FileExplorerWidget] Deep scan file not restored:" << file.description << reason;
}

void FileExplorerWidget::onDeepScanRecoveryCompleted()
{
    if (deepTotal > 0) {
        if (deepHandled < deepTotal)
            ++deepHandled;
        // Only the files the worker wrote whole count as restored.
        deepRecovered = qMax(0, deepHandled - deepFailed);
        updateRecoveryProgress();
        if (deepHandled < deepTotal)
            return;
    }
    deepDone = true;
    checkAllRecoveryCompleted();
}

void FileExplorerWidget::checkAllRecoveryCompleted()
{
    if (deepTotal < 1) {
        deepDone = true;
        deepRecovered = 0;
    }
    if (quickTotal < 1) {
        quickDone = true;
        quickRecovered = 0;
    } else if (!quickDone) {
        return;
    }
    if (!deepDone)
        return;
    progressBar->hide();
    const int total = quickRecovered + deepRecovered;

    QMessageBox box(this);
    box.setWindowTitle(QStringLiteral("Data Recovery Complete"));
    box.setIcon(QMessageBox::Information);
    box.setText(QStringLiteral("Data recovery process completed successfully!\n\n✓ Quick scan completed\n"
                               "✓ Deep scan completed\n✓ File restoration completed\n\nTotal %1 files recovered.")
                    .arg(total));
    box.setDetailedText(QStringLiteral("Total %1 files recovered successfully!\n\nFiles recovered to:\n%2\n\n"
                                       "Quick scan files: %3\n(organized by file type in subfolders)\n\n"
                                       "Deep scan files: %4\n(organized by file type in subfolders)")
                            .arg(total)
                            .arg(recoveryFolder, quickScanFolder, deepScanFolder));
    QPushButton *openButton = box.addButton(QStringLiteral("Open Recovery Folder"), QMessageBox::ActionRole);
    box.setDefaultButton(box.addButton(QMessageBox::Ok));
    box.exec();
    if (box.clickedButton() == openButton)
        DesktopOpener::open(QUrl::fromLocalFile(recoveryFolder), this);

    onDeselectAllClicked();
    restoreButton->setEnabled(true);
    selectAllButton->setEnabled(totalFileCount > 0);
    deselectAllButton->setEnabled(false);
    statusLabel->setText(QStringLiteral("Recovery completed successfully! %1 files recovered.").arg(total));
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
constexpr quint64 kImagePreviewCap = 5242880;
constexpr quint64 kVideoPreviewCap = 10485760;
constexpr quint64 kOtherPreviewCap = 1048576;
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
    if (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
        path.chop(1);
    return path;
}

template <typename T>
bool holds(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<T>();
}

} // namespace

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

void FileExplorerWidget::onTreeItemClicked(QTreeWidgetItem *item, int column)
{
    // Column 0 holds the check box: a click there checks, it does not open.
    if (!item || column == 0)
        return;
    // A Load More row carries an extension and a flag in these roles, not a
    // record.
    const QVariant quick = item->data(0, kFileRole);
    if (holds<DeletedFileMetadata>(quick)) {
        onFilePreviewRequested(quick.value<DeletedFileMetadata>());
        return;
    }
    const QVariant deep = item->data(0, kScannedRole);
    if (holds<ScannedFile>(deep))
        previewCarvedFile(deep.value<ScannedFile>());
}

void FileExplorerWidget::onFilePreviewRequested(const DeletedFileMetadata &file)
{
    if (previewOpen)
        return;
    try {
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

        // The read below holds the GUI thread; the busy box is drawn first.
        LoaderDialog loader(this);
        loader.show();
        QCoreApplication::processEvents();

        const QString drivePath = file.fullPath.startsWith(QLatin1Char('/')) || !file.fullPath.contains(QLatin1Char(':'))
                                      ? withoutTrailingSeparator(currentDrivePath)
                                      : QString();
        const quint64 limit = previewByteLimit(file.extension, file.fileSize);
        QByteArray bytes;
        try {
            bytes = previewRecoveryWorker->recoverFileToBuffer(file, drivePath, limit);
        } catch (const std::exception &e) {
            qWarning() << "[Preview] Exception during file recovery:" << e.what();
            QMessageBox::critical(this, tr("Preview Error"), tr("Failed to recover file data: %1").arg(QString::fromLocal8Bit(e.what())));
            return;
        }

        try {
            FilePreviewDialog *dialog = new FilePreviewDialog(file, this);
            previewDialog = dialog;
            previewOpen = true;
            connect(dialog, &QDialog::finished, this, [this, dialog] {
                previewOpen = false;
                dialog->deleteLater();
                if (previewDialog == dialog)
                    previewDialog = nullptr;
            });
            // Nothing read means nothing to show: the record's path names a
            // file inside the scanned file system, not one on this machine.
            if (!bytes.isEmpty())
                dialog->setFileData(bytes);
            dialog->exec();
        } catch (const std::exception &e) {
            qCritical() << "[Preview] Exception during preview dialog creation:" << e.what();
            previewOpen = false;
            if (previewDialog)
                previewDialog->deleteLater();
            previewDialog = nullptr;
            QMessageBox::critical(this, tr("Preview Error"), tr("Failed to create preview dialog: %1").arg(QString::fromLocal8Bit(e.what())));
        }
    } catch (const std::exception &e) {
        qCritical() << "[Preview] Unhandled exception in onFilePreviewRequested:" << e.what();
        QMessageBox::critical(this, tr("Preview Error"), tr("Unexpected error during preview: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

void FileExplorerWidget::previewCarvedFile(const ScannedFile &file)
{
    LoaderDialog loader(this);
    loader.show();
    QCoreApplication::processEvents();

    // Carving reads until the file's end is found, which can take long: it
    // runs on the pool and only its bytes come back to this thread.
    const QString drivePath = withoutTrailingSeparator(currentDrivePath);
    auto *watcher = new QFutureWatcher<QByteArray>(this);
    connect(watcher, &QFutureWatcher<QByteArray>::finished, this, [this, watcher, file] {
        const QByteArray bytes = watcher->result();
        watcher->deleteLater();
        showCarvedPreview(file, bytes);
    });
    // The same cap as a quick file's preview; a size of 0 means the end is unknown.
    const quint64 limit = previewByteLimit(file.extension, file.size > 0 ? file.size : kPreviewRefusalBytes);
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [file, drivePath, limit] {
        return RecoveryWorker::carveDeepScanFileToBuffer(file, drivePath, limit);
    }));
}

void FileExplorerWidget::showCarvedPreview(const ScannedFile &file, const QByteArray &bytes)
{
    if (bytes.isEmpty()) {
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
    previewOpen = true;
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        previewOpen = false;
        dialog->deleteLater();
    });
    dialog->setFileData(bytes);
    dialog->exec();
}

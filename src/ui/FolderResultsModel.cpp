/*
 * Shows the quick records as a tree of the folders they were stored under, filled in bit by bit.
 * onFolders builds every folder Node at once from a single list of per-folder counts: one root per
 * partition, folders made along each path, and counts added up the tree. fetchMore later asks the
 * reader thread for pages of one folder's files, and onFolderPage appends them after that folder's
 * subfolders. File rows take their check state straight from the type model's selection, while
 * folder rows show checked counts fetched from the reader. Each queued request carries a token,
 * and a reply whose token is stale is dropped. m_byKey maps "offset:path" keys to folder nodes;
 * this is how replies find their node.
 */
#include "ui/FolderResultsModel.h"

#include "database/ScanResultsReader.h"
#include "ui/ScanResultsModel.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {
// The folder libtsk files the records that lost their folder entry under.
const QString kOrphanFolder = QStringLiteral("$OrphanFiles");
} // namespace

// One node of the tree. It can be the hidden top, a partition root, a folder, or a file row
// (folder is false and the record is held in file). Children always start with the subfolders,
// counted in subfolders, followed by the file rows loaded so far. loadedFiles() and the row ranges
// used for check updates depend on that order. row must match the node's place in
// parent->children, because indexOf builds indexes from it.
struct FolderResultsModel::Node {
    bool folder = true;
    Node *parent = nullptr;
    int row = 0;
    QString name;
    QString path;              // folders: the path shown in the tooltip
    QString key;               // folders: partition and path, to find the node
    qint64 partitionOffset = 0;
    // Several raw spellings can end up in one node. For example "/a/b" and "a/b/" both split into
    // ["a", "b"] and get the key "0:/a/b". Page reads and id reads pass every spelling.
    QStringList storedFolders; // folders: the spellings the records have
    bool orphans = false;
    bool deletedFolder = false;
    int directCount = 0;       // files directly in the folder
    int totalCount = 0;        // files in it and below
    int subfolders = 0;        // the first children are the subfolders
    int checkedDirect = 0;     // checked files directly in the folder
    int checkedTotal = 0;      // checked files in it and below
    // Set while a page request is in flight, so a second request for the same folder is not sent.
    bool fetching = false;
    // Set by fetchNextPage and cleared when a page is requested. Only this flag allows pages after
    // the first.
    bool wanted = false;
    DeletedFileMetadata file;
    std::vector<std::unique_ptr<Node>> children;

    // Takes ownership and puts the child at the end of children. When the child is a folder, the
    // caller increments subfolders itself.
    Node *add(std::unique_ptr<Node> child)
    {
        child->parent = this;
        child->row = int(children.size());
        children.push_back(std::move(child));
        return children.back().get();
    }
    // Correct only because the subfolders come first among the children.
    int loadedFiles() const { return int(children.size()) - subfolders; }
};

// Both icons are taken from the application style once and shared by every folder row.
FolderResultsModel::FolderResultsModel(ScanResultsModel *types, QObject *parent)
    : QAbstractItemModel(parent), m_types(types), m_top(std::make_unique<Node>())
{
    m_folderIcon = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    m_deletedFolderIcon = QApplication::style()->standardIcon(QStyle::SP_TrashIcon);
    // A database change bumps m_databaseToken so that folder-id replies still in flight are
    // dropped. m_pendingFolderChecks is zeroed because those replies will never decrement it. The
    // tree is rebuilt only if it has been loaded once before.
    connect(types, &ScanResultsModel::databaseChanged, this, [this] {
        ++m_databaseToken;
        m_pendingFolderChecks = 0;
        attachReader();
        if (m_loaded)
            reload();
    });
    connect(types, &ScanResultsModel::filterChanged, this, [this] {
        if (m_loaded)
            reload();
    });
    // A selection change made anywhere, including in the type view, updates the checks here.
    connect(types, &ScanResultsModel::selectionChanged, this, &FolderResultsModel::refreshChecks);
    attachReader();
}

FolderResultsModel::~FolderResultsModel() = default;

void FolderResultsModel::attachReader()
{
    // With no reader nothing gets connected. The next databaseChanged tries again.
    ScanResultsReader *reader = m_types ? m_types->reader() : nullptr;
    if (!reader)
        return;
    // Qt::UniqueConnection keeps a second attach to the same reader from delivering each reply
    // twice.
    connect(reader, &ScanResultsReader::foldersRead, this, &FolderResultsModel::onFolders, Qt::UniqueConnection);
    connect(reader, &ScanResultsReader::folderPageRead, this, &FolderResultsModel::onFolderPage, Qt::UniqueConnection);
    connect(reader, &ScanResultsReader::folderIdsRead, this, &FolderResultsModel::onFolderIds, Qt::UniqueConnection);
    connect(reader, &ScanResultsReader::checkedFoldersRead, this, &FolderResultsModel::onCheckedFolders,
            Qt::UniqueConnection);
}

// The new m_token makes any folder list or page reply still queued stale. m_loaded is set even
// without a reader, so that later database and filter changes reload the tree. readFolders runs on
// the reader's thread and its answer comes back to onFolders.
void FolderResultsModel::reload()
{
    ScanResultsReader *reader = m_types ? m_types->reader() : nullptr;
    ++m_token;
    m_loaded = true;
    if (reader)
        QMetaObject::invokeMethod(reader, "readFolders", Qt::QueuedConnection, Q_ARG(quint64, m_token));
}

// Rebuilds the whole tree inside one model reset. Every old Node, and every page loaded into it,
// is discarded.
void FolderResultsModel::onFolders(const QList<DatabaseManager::FolderCount> &folders, quint64 token)
{
    if (token != m_token)
        return;
    beginResetModel();
    m_top = std::make_unique<Node>();
    m_byKey.clear();
    QList<qint64> partitions;
    for (const DatabaseManager::FolderCount &f : folders) {
        if (!partitions.contains(f.partitionOffset))
            partitions.append(f.partitionOffset);
    }
    // Roots appear in offset order. With a single partition its root is named just "/"; with
    // several, each name starts with the formatted offset.
    std::sort(partitions.begin(), partitions.end());
    QHash<qint64, Node *> roots;
    for (const qint64 offset : std::as_const(partitions)) {
        auto root = std::make_unique<Node>();
        root->partitionOffset = offset;
        root->path = QStringLiteral("/");
        root->name = partitions.size() > 1
                         ? tr("Partition at %1").arg(ScanResultsModel::formatFileSize(quint64(offset))) + QStringLiteral(": /")
                         : QStringLiteral("/");
        // The root key "offset:/" has the same form as the folder keys below it, for example "0:/"
        // and "0:/Photos".
        root->key = QStringLiteral("%1:/").arg(offset);
        roots.insert(offset, root.get());
        m_byKey.insert(root->key, root.get());
        m_top->add(std::move(root));
    }
    // Folders are made along each stored path; the counts add up upwards.
    for (const DatabaseManager::FolderCount &f : folders) {
        // Never null: roots holds every offset that occurs in folders.
        Node *node = roots.value(f.partitionOffset);
        QStringList parts = f.folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // An empty stored folder and one starting with "$OrphanFiles" both go under
        // "/$OrphanFiles". For example "" becomes ["$OrphanFiles"], and "/$OrphanFiles/x" becomes
        // ["$OrphanFiles", "x"] with the key "0:/$OrphanFiles/x".
        const bool orphan = f.folder.isEmpty() || (!parts.isEmpty() && parts.first() == kOrphanFolder);
        if (orphan && !parts.isEmpty())
            parts.removeFirst();
        if (orphan)
            parts.prepend(kOrphanFolder);
        QString path;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            path += QLatin1Char('/') + parts.at(i);
            // The key grows one part at a time. "/a/b" on partition 0 looks up "0:/a" and then
            // "0:/a/b", making whichever of them is still missing.
            const QString key = QStringLiteral("%1:%2").arg(f.partitionOffset).arg(path);
            Node *child = m_byKey.value(key);
            // A deleted entry only marks a folder that earlier entries have already made. If any
            // part of its path is missing, node becomes null and nothing is marked.
            if (!child && f.deleted) {
                // A deleted folder marks the folder its files show in; one
                // without files the filter lets through is not shown.
                node = nullptr;
                break;
            }
            if (!child) {
                auto made = std::make_unique<Node>();
                made->partitionOffset = f.partitionOffset;
                // Only the "$OrphanFiles" node itself is flagged and renamed to "Orphan files".
                // Folders below it keep their stored names.
                made->orphans = orphan && i == 0;
                made->name = made->orphans ? tr("Orphan files") : parts.at(i);
                made->path = path;
                made->key = key;
                child = node->add(std::move(made));
                // No files are loaded yet, so every child added here is a subfolder.
                ++node->subfolders;
                m_byKey.insert(key, child);
            }
            node = child;
        }
        if (f.deleted) {
            // The root is never marked. A deleted entry for "/" leaves node at the root.
            if (node && node != roots.value(f.partitionOffset))
                node->deletedFolder = true;
            continue;
        }
        // The count goes to this node's directCount and to the totalCount of the node and every
        // ancestor, the hidden top included. For example, "/a/b" with 5 files and "/a" with 2 give
        // b 5/5, a 2/7 and the root a total of 7.
        node->storedFolders.append(f.folder);
        node->directCount += f.count;
        for (Node *up = node; up; up = up->parent)
            up->totalCount += f.count;
    }
    // Subfolders by name, the orphans' node last.
    std::function<void(Node *)> order = [&order](Node *folder) {
        std::stable_sort(folder->children.begin(), folder->children.end(), [](const auto &a, const auto &b) {
            if (a->orphans != b->orphans)
                return b->orphans;
            return QString::localeAwareCompare(a->name, b->name) < 0;
        });
        for (size_t i = 0; i < folder->children.size(); ++i) {
            // The sort moved the nodes, so row is rewritten to keep indexOf consistent.
            folder->children[i]->row = int(i);
            order(folder->children[i].get());
        }
    };
    order(m_top.get());
    endResetModel();
    // The new nodes all start with checkedDirect 0, so checked counts are requested for the fresh
    // tree.
    requestCheckedCounts();
    emit foldersLoaded();
}

FolderResultsModel::Node *FolderResultsModel::folderByKey(const QString &key) const
{
    return m_byKey.value(key);
}

// Looks only under the first root, which is the partition with the lowest offset. Orphans are
// matched against the translated "Orphan files" text. For example "/Photos/2024" under offset 0
// looks up "0:/Photos/2024".
QModelIndex FolderResultsModel::folderIndex(const QString &path) const
{
    if (m_top->children.empty())
        return {};
    const Node *root = m_top->children.front().get();
    if (path == QLatin1String("/") || path.isEmpty())
        return indexOf(root);
    if (path == tr("Orphan files"))
        return indexOf(m_byKey.value(QStringLiteral("%1:/%2").arg(root->partitionOffset).arg(kOrphanFolder)));
    return indexOf(m_byKey.value(QStringLiteral("%1:%2").arg(root->partitionOffset).arg(path)));
}

// ---------------------------------------------------------------------------
// Structure

FolderResultsModel::Node *FolderResultsModel::nodeOf(const QModelIndex &index) const
{
    // An invalid index stands for the hidden top. A valid index keeps its parent node as the
    // internal pointer, and the row picks the child. A row out of range gives null, which callers
    // treat as no node.
    if (!index.isValid())
        return m_top.get();
    auto *parent = static_cast<Node *>(index.internalPointer());
    if (!parent || index.row() < 0 || size_t(index.row()) >= parent->children.size())
        return nullptr;
    return parent->children[size_t(index.row())].get();
}

// The top has no index. Every other node's index uses its own row and its parent pointer, in the
// same form index() creates.
QModelIndex FolderResultsModel::indexOf(const Node *node, int column) const
{
    if (!node || node == m_top.get())
        return {};
    return createIndex(node->row, column, node->parent);
}

// All columns of a row share the parent pointer. The column count comes from the type model, so
// both views have the same columns.
QModelIndex FolderResultsModel::index(int row, int column, const QModelIndex &parent) const
{
    Node *p = nodeOf(parent);
    if (!p || row < 0 || column < 0 || column >= ScanResultsModel::ColumnCount || size_t(row) >= p->children.size())
        return {};
    return createIndex(row, column, p);
}

// The internal pointer already is the parent node. indexOf turns it into that node's own index,
// which is invalid for partition roots because their parent is the top.
QModelIndex FolderResultsModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    return indexOf(static_cast<Node *>(child.internalPointer()));
}

int FolderResultsModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 carries children, as tree views expect.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const Node *node = nodeOf(parent);
    return node ? int(node->children.size()) : 0;
}

int FolderResultsModel::columnCount(const QModelIndex &) const
{
    return ScanResultsModel::ColumnCount;
}

bool FolderResultsModel::hasChildren(const QModelIndex &parent) const
{
    const Node *node = nodeOf(parent);
    if (!node || (parent.isValid() && parent.column() != 0))
        return false;
    if (node == m_top.get())
        return !node->children.empty();
    // A folder whose files are not loaded yet still reports children through directCount, so the
    // view shows an expander and fetches when the folder is opened.
    return node->folder && (node->subfolders > 0 || node->directCount > 0);
}

bool FolderResultsModel::canFetchMore(const QModelIndex &parent) const
{
    const Node *node = nodeOf(parent);
    if (!node || node == m_top.get() || !node->folder || !m_types || !m_types->reader())
        return false;
    const int loaded = node->loadedFiles();
    // For example, with directCount 250 and pages of 100, the first page is available at once. The
    // pages starting at 100 and at 200 each need fetchNextPage first. Nothing more is fetched once
    // 250 rows are loaded.
    return !node->fetching && loaded < node->directCount && (loaded == 0 || node->wanted);
}

bool FolderResultsModel::fetchNextPage(const QModelIndex &folder)
{
    Node *node = nodeOf(folder);
    if (!node || node == m_top.get() || !node->folder || node->fetching)
        return false;
    // wanted is set before the check, so canFetchMore can allow a page after the first. The return
    // value says whether a page was requested.
    node->wanted = true;
    if (!canFetchMore(folder))
        return false;
    fetchMore(folder);
    return true;
}

void FolderResultsModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    Node *folder = nodeOf(parent);
    folder->fetching = true;
    folder->wanted = false;
    // Keyset paging: when files are loaded, the last child is a file row, and its id is where the
    // next page starts. -1 asks for the first page.
    const qint64 afterId = folder->loadedFiles() > 0 ? folder->children.back()->file.id : qint64(-1);
    // Every stored spelling is passed, along with the folder's key so the reply finds its node,
    // and m_token so the reply is tied to this tree.
    QMetaObject::invokeMethod(m_types->reader(), "readFolderPage", Qt::QueuedConnection,
                              Q_ARG(qint64, folder->partitionOffset), Q_ARG(QStringList, folder->storedFolders),
                              Q_ARG(qint64, afterId), Q_ARG(int, kPageSize), Q_ARG(QString, folder->key),
                              Q_ARG(quint64, m_token));
}

void FolderResultsModel::onFolderPage(const QString &key, const QList<DeletedFileMetadata> &files, quint64 token)
{
    // A reply is dropped when the tree has been rebuilt since the request, or when the folder is
    // no longer waiting for a page.
    Node *folder = token == m_token ? folderByKey(key) : nullptr;
    if (!folder || !folder->fetching)
        return;
    folder->fetching = false;
    if (!files.isEmpty()) {
        const int first = int(folder->children.size());
        // New rows go after every existing child, so they follow the subfolders and any earlier
        // pages.
        beginInsertRows(indexOf(folder), first, first + int(files.size()) - 1);
        for (const DeletedFileMetadata &file : files) {
            auto node = std::make_unique<Node>();
            node->folder = false;
            node->file = file;
            node->name = file.fileName;
            folder->add(std::move(node));
        }
        endInsertRows();
    }
    // Emitted even for an empty page.
    emit pageLoaded(indexOf(folder));
}

void FolderResultsModel::requestCheckedCounts()
{
    // Coalesced: a burst of check changes asks once, after the burst.
    if (m_countsQueued || !m_loaded)
        return;
    // The single shot runs on a later turn of the event loop, so it reads the selection as it
    // stands after every change made before then.
    m_countsQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_countsQueued = false;
        ScanResultsReader *reader = m_types ? m_types->reader() : nullptr;
        if (!reader)
            return;
        // Each request gets a new m_checkToken. onCheckedFolders accepts only the reply to the
        // latest one.
        ++m_checkToken;
        reader->setLatestCheckToken(m_checkToken);
        const ScanResultsModel::Selection selection = m_types->selection();
        QMetaObject::invokeMethod(reader, "readCheckedFolders", Qt::QueuedConnection,
                                  Q_ARG(QSet<qint64>, selection.quickIds), Q_ARG(QSet<QString>, selection.quickTypes),
                                  Q_ARG(quint64, m_checkToken));
    });
}

void FolderResultsModel::onCheckedFolders(const QList<DatabaseManager::FolderCount> &folders, quint64 token)
{
    // While a folder's files are on their way, its check shows what was
    // asked for; the counts after them tell the rest.
    if (token != m_checkToken || m_pendingFolderChecks > 0)
        return;
    // Every folder's checkedDirect is reset first. The replies are then matched by
    // "offset:spelling", so each spelling a node holds leads back to that node. A count whose
    // spelling no folder holds is ignored.
    QHash<QString, Node *> byStored;
    for (Node *folder : std::as_const(m_byKey)) {
        folder->checkedDirect = 0;
        for (const QString &stored : std::as_const(folder->storedFolders))
            byStored.insert(QStringLiteral("%1:%2").arg(folder->partitionOffset).arg(stored), folder);
    }
    for (const DatabaseManager::FolderCount &f : folders) {
        if (Node *folder = byStored.value(QStringLiteral("%1:%2").arg(f.partitionOffset).arg(f.folder)))
            folder->checkedDirect += f.count;
    }
    notifyFolderChecks();
}

// checkedTotal is rebuilt from scratch by adding each folder's checkedDirect to the folder and
// every ancestor below the top. For example, b with 5 checked under a with 0 gives both a total of
// 5.
void FolderResultsModel::notifyFolderChecks()
{
    for (Node *folder : std::as_const(m_byKey))
        folder->checkedTotal = 0;
    for (Node *folder : std::as_const(m_byKey)) {
        for (Node *up = folder; up && up != m_top.get(); up = up->parent)
            up->checkedTotal += folder->checkedDirect;
    }
    // Only subfolder rows are notified, in the check column. File rows are refreshed in
    // refreshChecks.
    const auto notify = [this](const Node *parent) {
        if (parent->subfolders > 0) {
            const QModelIndex at = indexOf(parent);
            emit dataChanged(index(0, ScanResultsModel::CheckColumn, at),
                             index(parent->subfolders - 1, ScanResultsModel::CheckColumn, at), {Qt::CheckStateRole});
        }
    };
    notify(m_top.get());
    for (const Node *folder : std::as_const(m_byKey))
        notify(folder);
}

Qt::CheckState FolderResultsModel::folderCheckState(const Node *folder) const
{
    if (folder->checkedTotal <= 0)
        return Qt::Unchecked;
    // With totalCount 7: a checkedTotal of 0 is unchecked, 5 is partly checked, and 7 or more is
    // checked.
    return folder->checkedTotal >= folder->totalCount ? Qt::Checked : Qt::PartiallyChecked;
}

void FolderResultsModel::checkFolder(Node *folder, bool checked)
{
    ScanResultsReader *reader = m_types ? m_types->reader() : nullptr;
    if (!reader)
        return;
    QStringList stored;
    // Gathers the spellings of the folder and every subfolder below it, and sets their
    // checkedDirect ahead of the reply.
    std::function<void(Node *)> below = [&](Node *node) {
        stored += node->storedFolders;
        // Shown at once; the counts of what the selection then holds follow.
        node->checkedDirect = checked ? node->directCount : 0;
        for (int row = 0; row < node->subfolders; ++row)
            below(node->children[size_t(row)].get());
    };
    below(folder);
    notifyFolderChecks();
    // While this counter is above zero, onCheckedFolders drops count replies, so the checks set
    // above stay on show.
    ++m_pendingFolderChecks;
    // Tagged with m_databaseToken, so only a database change drops the reply.
    QMetaObject::invokeMethod(reader, "readFolderIds", Qt::QueuedConnection, Q_ARG(qint64, folder->partitionOffset),
                              Q_ARG(QStringList, stored), Q_ARG(bool, checked), Q_ARG(QString, folder->key),
                              Q_ARG(quint64, m_databaseToken));
}

void FolderResultsModel::onFolderIds(const QString &, const QHash<qint64, QString> &files, bool checked, quint64 token)
{
    if (token != m_databaseToken || !m_types)
        return;
    // The counter never goes below zero.
    if (m_pendingFolderChecks > 0)
        --m_pendingFolderChecks;
    // The type model receives the id-to-extension map in one call. The checked counts are then
    // requested again.
    m_types->setQuickFilesChecked(files, checked);
    requestCheckedCounts();
}

void FolderResultsModel::refreshChecks()
{
    requestCheckedCounts();
    // Only the loaded file rows show a check box.
    for (const Node *folder : std::as_const(m_byKey)) {
        // Folders with no loaded file rows have nothing to refresh here. Their checks come from
        // the counts.
        if (folder->loadedFiles() <= 0)
            continue;
        const QModelIndex parent = indexOf(folder);
        // The file rows run from row subfolders to the last child.
        emit dataChanged(index(folder->subfolders, ScanResultsModel::CheckColumn, parent),
                         index(int(folder->children.size()) - 1, ScanResultsModel::CheckColumn, parent),
                         {Qt::CheckStateRole});
    }
}

// ---------------------------------------------------------------------------
// Data

QVariant FolderResultsModel::data(const QModelIndex &index, int role) const
{
    const Node *node = nodeOf(index);
    // The hidden top has no data of its own.
    if (!node || node == m_top.get())
        return {};
    const int column = index.column();
    if (node->folder) {
        switch (role) {
        // Folder rows answer with TypeKind and file rows with FileKind.
        case ScanResultsModel::KindRole:
            return int(ScanResultsModel::TypeKind);
        case Qt::CheckStateRole:
            // Only folders with files in or below them show a check box.
            if (column != ScanResultsModel::CheckColumn || node->totalCount <= 0)
                return {};
            return int(folderCheckState(node));
        case Qt::DisplayRole:
            // For example "Photos (7)", where 7 is totalCount.
            return column == ScanResultsModel::NameColumn
                       ? QVariant(QStringLiteral("%1 (%2)").arg(node->name, QString::number(node->totalCount)))
                       : QVariant();
        case Qt::DecorationRole:
            if (column != ScanResultsModel::NameColumn)
                return {};
            return node->deletedFolder ? m_deletedFolderIcon : m_folderIcon;
        case Qt::FontRole:
            if (!node->deletedFolder)
                return {};
            {
                QFont italic;
                italic.setItalic(true);
                return italic;
            }
        case Qt::ToolTipRole:
            if (node->orphans)
                return tr("Files whose folder entry is gone, found through their metadata entries");
            return node->deletedFolder ? node->path + QLatin1Char('\n') + tr("Deleted folder") : node->path;
        case DeletedFolderRole:
            return node->deletedFolder;
        default:
            return {};
        }
    }
    // File rows read everything from their own record; check state is the exception and comes from
    // the type model.
    const DeletedFileMetadata &file = node->file;
    switch (role) {
    case ScanResultsModel::KindRole:
        return int(ScanResultsModel::FileKind);
    case ScanResultsModel::DeepRole:
        return false;
    case ScanResultsModel::ExtensionRole:
        return file.extension;
    case ScanResultsModel::RecordIdRole:
        return file.id;
    case ScanResultsModel::QuickRecordRole:
        return QVariant::fromValue(file);
    case Qt::DisplayRole:
        switch (column) {
        case ScanResultsModel::NameColumn:
            return file.fileName;
        case ScanResultsModel::TypeColumn:
            return DatabaseManager::shownFileTypeDescription(file.extension);
        case ScanResultsModel::SizeColumn:
            return ScanResultsModel::formatFileSize(file.fileSize);
        case ScanResultsModel::CreatedColumn:
            return ScanResultsModel::formatTime(file.created);
        case ScanResultsModel::ModifiedColumn:
            return ScanResultsModel::formatTime(file.modified);
        case ScanResultsModel::AccessedColumn:
            return ScanResultsModel::formatTime(file.accessed);
        case ScanResultsModel::ConditionColumn:
            return ScanResultsModel::conditionText(file);
        default:
            return {};
        }
    case Qt::DecorationRole: {
        if (column != ScanResultsModel::NameColumn)
            return {};
        // One icon per extension, taken from the icon provider for a file name made up from the
        // extension. The cache is mutable because data() is const.
        auto it = m_iconCache.constFind(file.extension);
        if (it == m_iconCache.constEnd())
            it = m_iconCache.insert(file.extension, m_icons.icon(QFileInfo(QStringLiteral("dummy.") + file.extension)));
        return *it;
    }
    case Qt::CheckStateRole:
        if (column != ScanResultsModel::CheckColumn || !m_types)
            return {};
        // Looked up by record id and extension in the type model's selection.
        return int(m_types->isQuickFileChecked(file.id, file.extension) ? Qt::Checked : Qt::Unchecked);
    case Qt::ToolTipRole:
        return ScanResultsModel::quickFileToolTip(file);
    default:
        return {};
    }
}

bool FolderResultsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    Node *node = nodeOf(index);
    // Only check changes are accepted.
    if (role != Qt::CheckStateRole || !node || node == m_top.get() || !m_types)
        return false;
    if (node->folder) {
        if (node->totalCount <= 0)
            return false;
        // Only Qt::Checked checks the folder; any other value, partly checked included, unchecks
        // it.
        checkFolder(node, Qt::CheckState(value.toInt()) == Qt::Checked);
        return true;
    }
    m_types->setQuickFileChecked(node->file.id, node->file.extension, Qt::CheckState(value.toInt()) == Qt::Checked);
    return true;
}

Qt::ItemFlags FolderResultsModel::flags(const QModelIndex &index) const
{
    const Node *node = nodeOf(index);
    if (!node || node == m_top.get())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (node->folder && node->totalCount > 0)
        flags |= Qt::ItemIsUserCheckable;
    // A file row is checkable only while its extension is not in the selection's quickTypes.
    if (!node->folder && m_types && !m_types->selection().quickTypes.contains(node->file.extension))
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant FolderResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Column titles come from the type model, so both views label their columns the same way.
    return m_types ? m_types->headerData(section, orientation, role) : QVariant();
}

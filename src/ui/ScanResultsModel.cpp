#include "ui/ScanResultsModel.h"

#include "database/ScanResultsReader.h"

#include <QApplication>
#include <QFileInfo>
#include <QStyle>
#include <QThread>
#include <QTimer>

#include <utility>

namespace {
const QString kDateFormat = QStringLiteral("dd-MM-yyyy hh:mm:ss");
}

struct ScanResultsModel::Node {
    Kind kind = RootKind;
    Node *parent = nullptr;
    int row = 0;
    bool deep = false;
    // Type rows.
    QString extension;
    QString description;
    int count = 0;
    bool fetching = false;
    bool wanted = false; // a next page was asked for
    // File rows.
    DeletedFileMetadata quick;
    ScannedFile carved;
    QString linkedPath;
    std::vector<std::unique_ptr<Node>> children;

    Node *add(std::unique_ptr<Node> child)
    {
        child->parent = this;
        child->row = int(children.size());
        children.push_back(std::move(child));
        return children.back().get();
    }
    qint64 id() const { return deep ? carved.id : quick.id; }
};

ScanResultsModel::ScanResultsModel(QObject *parent) : QAbstractItemModel(parent), m_top(std::make_unique<Node>())
{
    registerScanRecordTypes();
    for (bool deep : {false, true}) {
        auto root = std::make_unique<Node>();
        root->kind = RootKind;
        root->deep = deep;
        m_roots[deep ? 1 : 0] = m_top->add(std::move(root));
    }
    m_folderIcon = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(kPollIntervalMs);
    connect(m_pollTimer, &QTimer::timeout, this, &ScanResultsModel::pollNow);
}

ScanResultsModel::~ScanResultsModel()
{
    if (m_readerThread) {
        // At most one statement is still running on it.
        m_readerThread->quit();
        m_readerThread->wait();
        delete m_reader;
    }
}

void ScanResultsModel::setDatabase(DatabaseManager *database)
{
    if (m_readerThread) {
        m_readerThread->quit();
        m_readerThread->wait();
        delete m_reader;
        delete m_readerThread;
        m_reader = nullptr;
        m_readerThread = nullptr;
    }
    beginResetModel();
    for (Node *root : m_roots)
        root->children.clear();
    m_selection = {};
    m_quickIdTypes.clear();
    m_deepIdTypes.clear();
    m_filteredChecks.clear();
    m_countsPending = false;
    m_scanTotal = 0;
    ++m_token;
    m_database = database;
    endResetModel();
    emit selectionChanged();
    if (!database) {
        emit databaseChanged();
        return;
    }
    m_readerThread = new QThread(this);
    m_readerThread->setObjectName(QStringLiteral("ResultsReader"));
    m_reader = new ScanResultsReader(database);
    m_reader->setLatestToken(m_token);
    m_reader->moveToThread(m_readerThread);
    connect(m_reader, &ScanResultsReader::countsRead, this, &ScanResultsModel::onCountsRead);
    connect(m_reader, &ScanResultsReader::quickPageRead, this, &ScanResultsModel::onQuickPage);
    connect(m_reader, &ScanResultsReader::deepPageRead, this, &ScanResultsModel::onDeepPage);
    connect(m_reader, &ScanResultsReader::typeIdsRead, this, &ScanResultsModel::onTypeIds);
    m_readerThread->start();
    if (!m_filter.isEmpty())
        QMetaObject::invokeMethod(m_reader, "setFilter", Qt::QueuedConnection, Q_ARG(ResultsFilter, m_filter));
    emit databaseChanged();
}

void ScanResultsModel::setFilter(const ResultsFilter &filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    // Answers to earlier requests are dropped by the token. The type rows
    // stay (an open one stays open) with their files gone; an open type's
    // first page under the new filter is asked for before the counts, which
    // take longer, and the counts then drop the types the filter empties.
    ++m_token;
    if (m_reader)
        m_reader->setLatestToken(m_token);
    m_countsPending = false;
    m_pruneTypes = true;
    m_filteredChecks.clear();
    QList<Node *> open;
    for (Node *root : m_roots) {
        for (const auto &type : root->children) {
            type->fetching = false;
            type->wanted = false;
            if (type->children.empty())
                continue;
            open.append(type.get());
            beginRemoveRows(indexOf(type.get()), 0, int(type->children.size()) - 1);
            type->children.clear();
            endRemoveRows();
        }
    }
    if (m_reader)
        QMetaObject::invokeMethod(m_reader, "setFilter", Qt::QueuedConnection, Q_ARG(ResultsFilter, m_filter));
    for (Node *type : std::as_const(open))
        fetchMore(indexOf(type));
    emit filterChanged();
    emit selectionChanged();
    pollNow();
}

void ScanResultsModel::startPolling()
{
    pollNow();
    m_pollTimer->start();
}

void ScanResultsModel::stopPolling()
{
    m_pollTimer->stop();
}

void ScanResultsModel::pollNow()
{
    // One poll at a time: a slow answer is not queued behind more requests.
    if (!m_reader || m_countsPending)
        return;
    m_countsPending = true;
    QMetaObject::invokeMethod(m_reader, "readCounts", Qt::QueuedConnection, Q_ARG(quint64, m_token));
}

void ScanResultsModel::setQuickScanFinished(bool finished)
{
    if (m_reader)
        m_reader->setQuickRecordsFinal(finished);
}

// ---------------------------------------------------------------------------
// Structure

ScanResultsModel::Node *ScanResultsModel::nodeOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return m_top.get();
    auto *parent = static_cast<Node *>(index.internalPointer());
    if (!parent || index.row() < 0 || size_t(index.row()) >= parent->children.size())
        return nullptr;
    return parent->children[size_t(index.row())].get();
}

QModelIndex ScanResultsModel::indexOf(const Node *node, int column) const
{
    if (!node || node == m_top.get())
        return {};
    return createIndex(node->row, column, node->parent);
}

QModelIndex ScanResultsModel::index(int row, int column, const QModelIndex &parent) const
{
    Node *p = nodeOf(parent);
    if (!p || row < 0 || column < 0 || column >= ColumnCount || size_t(row) >= p->children.size())
        return {};
    return createIndex(row, column, p);
}

QModelIndex ScanResultsModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    return indexOf(static_cast<Node *>(child.internalPointer()));
}

int ScanResultsModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const Node *node = nodeOf(parent);
    return node ? int(node->children.size()) : 0;
}

int ScanResultsModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

bool ScanResultsModel::hasChildren(const QModelIndex &parent) const
{
    const Node *node = nodeOf(parent);
    if (!node || (parent.isValid() && parent.column() != 0))
        return false;
    // A type keeps its arrow while none of its files is loaded yet.
    if (node->kind == TypeKind && node != m_top.get())
        return node->count > 0 || !node->children.empty();
    return !node->children.empty();
}

bool ScanResultsModel::canFetchMore(const QModelIndex &parent) const
{
    const Node *node = nodeOf(parent);
    if (!node || node == m_top.get() || node->kind != TypeKind || !m_reader)
        return false;
    const int loaded = int(node->children.size());
    return !node->fetching && loaded < node->count && (loaded == 0 || node->wanted);
}

bool ScanResultsModel::fetchNextPage(const QModelIndex &typeIndex)
{
    Node *node = nodeOf(typeIndex);
    if (!node || node == m_top.get() || node->kind != TypeKind || node->fetching)
        return false;
    node->wanted = true;
    if (!canFetchMore(typeIndex))
        return false;
    fetchMore(typeIndex);
    return true;
}

void ScanResultsModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    Node *type = nodeOf(parent);
    type->fetching = true;
    type->wanted = false;
    const QModelIndex shown = indexOf(type, NameColumn);
    emit dataChanged(shown, shown, {Qt::DisplayRole});
    const qint64 afterId = type->children.empty() ? qint64(-1) : type->children.back()->id();
    QMetaObject::invokeMethod(m_reader, "readPage", Qt::QueuedConnection, Q_ARG(bool, type->deep),
                              Q_ARG(QString, type->extension), Q_ARG(int, int(type->children.size())),
                              Q_ARG(qint64, afterId), Q_ARG(int, kPageSize), Q_ARG(quint64, m_token));
}

bool ScanResultsModel::isFetching(const QModelIndex &typeIndex) const
{
    const Node *node = nodeOf(typeIndex);
    return node && node->kind == TypeKind && node->fetching;
}

QModelIndex ScanResultsModel::rootIndex(bool deep) const
{
    return indexOf(m_roots[deep ? 1 : 0]);
}

ScanResultsModel::Node *ScanResultsModel::typeNode(bool deep, const QString &extension) const
{
    for (const auto &child : m_roots[deep ? 1 : 0]->children) {
        if (child->extension == extension)
            return child.get();
    }
    return nullptr;
}

QModelIndex ScanResultsModel::typeIndex(bool deep, const QString &extension) const
{
    return indexOf(typeNode(deep, extension));
}

// ---------------------------------------------------------------------------
// Answers of the reader

void ScanResultsModel::onCountsRead(const QList<DatabaseManager::FileTypeCount> &quick,
                                    const QList<DatabaseManager::FileTypeCount> &deep, int allFiles, quint64 token)
{
    if (sender() != m_reader || token != m_token)
        return;
    m_countsPending = false;
    m_scanTotal = allFiles;
    const bool firstUnderFilter = std::exchange(m_pruneTypes, false);
    if (firstUnderFilter) {
        // The first counts under a new filter: types it empties go.
        for (bool isDeep : {false, true}) {
            Node *root = m_roots[isDeep ? 1 : 0];
            QSet<QString> kept;
            for (const DatabaseManager::FileTypeCount &entry : isDeep ? deep : quick)
                kept.insert(entry.extension);
            for (int row = int(root->children.size()) - 1; row >= 0; --row) {
                if (kept.contains(root->children[size_t(row)]->extension))
                    continue;
                beginRemoveRows(indexOf(root), row, row);
                root->children.erase(root->children.begin() + row);
                for (size_t i = size_t(row); i < root->children.size(); ++i)
                    root->children[i]->row = int(i);
                endRemoveRows();
            }
        }
    }
    applyCounts(false, quick);
    applyCounts(true, deep);
    if (!quick.isEmpty() || !deep.isEmpty() || firstUnderFilter)
        emit countsUpdated(totalFileCount());
}

void ScanResultsModel::applyCounts(bool deep, const QList<DatabaseManager::FileTypeCount> &counts)
{
    Node *root = m_roots[deep ? 1 : 0];
    bool checkedChanged = false;
    for (const DatabaseManager::FileTypeCount &entry : counts) {
        Node *type = typeNode(deep, entry.extension);
        if (!type) {
            auto node = std::make_unique<Node>();
            node->kind = TypeKind;
            node->deep = deep;
            node->extension = entry.extension;
            node->description = entry.description;
            node->count = entry.count;
            const int row = int(root->children.size());
            beginInsertRows(indexOf(root), row, row);
            root->add(std::move(node));
            endInsertRows();
            continue;
        }
        if (type->count == entry.count)
            continue;
        type->count = entry.count;
        emit dataChanged(indexOf(type, 0), indexOf(type, ColumnCount - 1));
        checkedChanged |= (deep ? m_selection.deepTypes : m_selection.quickTypes).contains(type->extension);
    }
    // A checked type's new files are part of the selection.
    if (checkedChanged)
        emit selectionChanged();
}

void ScanResultsModel::onQuickPage(const QString &extension, int offset, const QList<DeletedFileMetadata> &files,
                                   quint64 token)
{
    Node *type = token == m_token ? typeNode(false, extension) : nullptr;
    if (!type || !type->fetching)
        return;
    const int first = int(type->children.size());
    if (offset == first && !files.isEmpty()) {
        beginInsertRows(indexOf(type), first, first + int(files.size()) - 1);
        for (const DeletedFileMetadata &file : files) {
            auto node = std::make_unique<Node>();
            node->kind = FileKind;
            node->quick = file;
            node->extension = extension;
            type->add(std::move(node));
        }
        endInsertRows();
    }
    finishPage(type, offset, int(files.size()));
}

void ScanResultsModel::onDeepPage(const QString &extension, int offset, const QList<ScannedFile> &files,
                                  const QHash<qint64, QString> &linkedPaths, quint64 token)
{
    Node *type = token == m_token ? typeNode(true, extension) : nullptr;
    if (!type || !type->fetching)
        return;
    const int first = int(type->children.size());
    if (offset == first && !files.isEmpty()) {
        beginInsertRows(indexOf(type), first, first + int(files.size()) - 1);
        for (const ScannedFile &file : files) {
            auto node = std::make_unique<Node>();
            node->kind = FileKind;
            node->deep = true;
            node->carved = file;
            node->extension = extension;
            node->linkedPath = linkedPaths.value(file.linkedQuickId);
            type->add(std::move(node));
        }
        endInsertRows();
    }
    finishPage(type, offset, int(files.size()));
}

void ScanResultsModel::finishPage(Node *type, int offset, int rows)
{
    type->fetching = false;
    // A page that came back short while the count says more: the count ran
    // ahead of what the reader's snapshot held; the next fetch asks again.
    Q_UNUSED(offset);
    Q_UNUSED(rows);
    const QModelIndex shown = indexOf(type, NameColumn);
    emit dataChanged(shown, shown, {Qt::DisplayRole});
    emit pageLoaded(indexOf(type));
}

// ---------------------------------------------------------------------------
// Data

QString ScanResultsModel::typeKey(bool deep, const QString &extension)
{
    return QStringLiteral("%1_%2").arg(deep ? QStringLiteral("deep") : QStringLiteral("quick"), extension);
}

QString ScanResultsModel::formatFileSize(quint64 size)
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

QString ScanResultsModel::displayPath(const QString &fullPath)
{
    // The walk joins folder and name with a '/' of its own, so some paths
    // carry "//"; shown, a path has single separators and starts at "/".
    const QStringList parts = fullPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

QString ScanResultsModel::quickFileToolTip(const DeletedFileMetadata &file)
{
    QStringList lines;
    lines << (file.fullPath.isEmpty() ? file.fileName : displayPath(file.fullPath));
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
    case DeletedFileMetadata::FoundBy::Journal:
        lines << tr("Found in the file system's journal: an earlier copy of its metadata");
        break;
    }
    if (file.blockSize > 0)
        lines << tr("Cluster size: %1 bytes").arg(file.blockSize);
    return lines.join(QLatin1Char('\n'));
}

QString ScanResultsModel::deepFileToolTip(const ScannedFile &file, const QString &linkedQuickPath)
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

QIcon ScanResultsModel::fileIcon(const QString &extension) const
{
    auto it = m_iconCache.constFind(extension);
    if (it != m_iconCache.constEnd())
        return *it;
    const QIcon icon = m_icons.icon(QFileInfo(QStringLiteral("dummy.") + extension));
    m_iconCache.insert(extension, icon);
    return icon;
}

Qt::CheckState ScanResultsModel::checkState(const Node *node) const
{
    if (node->kind == TypeKind) {
        if (m_filteredChecks.contains(typeKey(node->deep, node->extension)))
            return Qt::Checked;
        return (node->deep ? m_selection.deepTypes : m_selection.quickTypes).contains(node->extension) ? Qt::Checked
                                                                                                       : Qt::Unchecked;
    }
    if (node->kind != FileKind)
        return Qt::Unchecked;
    if ((node->deep ? m_selection.deepTypes : m_selection.quickTypes).contains(node->extension))
        return Qt::Checked;
    return (node->deep ? m_selection.deepIds : m_selection.quickIds).contains(node->id()) ? Qt::Checked : Qt::Unchecked;
}

QVariant ScanResultsModel::data(const QModelIndex &index, int role) const
{
    const Node *node = nodeOf(index);
    if (!node || node == m_top.get())
        return {};
    const int column = index.column();
    switch (role) {
    case KindRole:
        return int(node->kind);
    case DeepRole:
        return node->deep;
    case ExtensionRole:
        return node->kind == RootKind ? QVariant() : QVariant(node->extension);
    case TypeKeyRole:
        return node->kind == TypeKind ? QVariant(typeKey(node->deep, node->extension)) : QVariant();
    case FileCountRole:
        return node->kind == TypeKind ? QVariant(node->count) : QVariant();
    case LoadedCountRole:
        return node->kind == TypeKind ? QVariant(int(node->children.size())) : QVariant();
    case RecordIdRole:
        return node->kind == FileKind ? QVariant(node->id()) : QVariant();
    case QuickRecordRole:
        return node->kind == FileKind && !node->deep ? QVariant::fromValue(node->quick) : QVariant();
    case ScannedRecordRole:
        return node->kind == FileKind && node->deep ? QVariant::fromValue(node->carved) : QVariant();
    default:
        break;
    }

    if (node->kind == RootKind) {
        if (role == Qt::DisplayRole && column == CheckColumn)
            return node->deep ? tr("Deep Scan Results") : tr("Quick Scan Results");
        if (role == SortRole)
            return node->row;
        return {};
    }

    if (node->kind == TypeKind) {
        switch (role) {
        case Qt::DisplayRole:
            if (column == NameColumn) {
                const QString text = QStringLiteral("%1 (%2)").arg(node->description, QString::number(node->count));
                return node->fetching ? tr("%1 - loading...").arg(text) : text;
            }
            return {};
        case Qt::DecorationRole:
            return column == CheckColumn ? QVariant(m_folderIcon) : QVariant();
        case Qt::CheckStateRole:
            return column == CheckColumn ? QVariant(int(checkState(node))) : QVariant();
        case SortRole:
            if (column == SizeColumn)
                return node->count;
            return node->description.toLower();
        default:
            return {};
        }
    }

    // A file row.
    const bool deep = node->deep;
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case NameColumn:
            return deep ? node->carved.description : node->quick.fileName;
        case TypeColumn:
            return m_database ? m_database->getFileTypeDescription(node->extension)
                              : DatabaseManager().getFileTypeDescription(node->extension);
        case SizeColumn:
            return formatFileSize(deep ? node->carved.size : node->quick.fileSize);
        case CreatedColumn:
            return deep ? QString() : node->quick.created.toString(kDateFormat);
        case ModifiedColumn:
            return deep ? QString() : node->quick.modified.toString(kDateFormat);
        default:
            return {};
        }
    case Qt::DecorationRole:
        return column == NameColumn ? QVariant(fileIcon(node->extension)) : QVariant();
    case Qt::CheckStateRole:
        return column == CheckColumn ? QVariant(int(checkState(node))) : QVariant();
    case Qt::ToolTipRole:
        return deep ? deepFileToolTip(node->carved, node->linkedPath) : quickFileToolTip(node->quick);
    case SortRole:
        switch (column) {
        case SizeColumn:
            return deep ? node->carved.size : node->quick.fileSize;
        case CreatedColumn:
            return deep ? 0 : node->quick.created.isValid() ? node->quick.created.toMSecsSinceEpoch() : 0;
        case ModifiedColumn:
            return deep ? 0 : node->quick.modified.isValid() ? node->quick.modified.toMSecsSinceEpoch() : 0;
        case TypeColumn:
            return node->extension;
        default:
            return (deep ? node->carved.description : node->quick.fileName).toLower();
        }
    default:
        return {};
    }
}

Qt::ItemFlags ScanResultsModel::flags(const QModelIndex &index) const
{
    const Node *node = nodeOf(index);
    if (!node || node == m_top.get())
        return Qt::NoItemFlags;
    if (node->kind == RootKind)
        return Qt::ItemIsEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (node->kind == TypeKind || !(node->deep ? m_selection.deepTypes : m_selection.quickTypes).contains(node->extension))
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool ScanResultsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    Node *node = nodeOf(index);
    if (role != Qt::CheckStateRole || !node || node == m_top.get() || node->kind == RootKind)
        return false;
    const bool checked = Qt::CheckState(value.toInt()) == Qt::Checked;
    if (node->kind == TypeKind && !m_filter.isEmpty()) {
        checkFilteredType(node, checked);
        return true;
    }
    if (node->kind == TypeKind) {
        QSet<QString> &types = node->deep ? m_selection.deepTypes : m_selection.quickTypes;
        if (checked == types.contains(node->extension))
            return true;
        if (checked)
            types.insert(node->extension);
        else
            types.remove(node->extension);
        notifyChecks(node);
    } else {
        if ((node->deep ? m_selection.deepTypes : m_selection.quickTypes).contains(node->extension))
            return false;
        setFileChecked(node->deep, node->id(), node->extension, checked);
        const QModelIndex changed = indexOf(node, CheckColumn);
        emit dataChanged(changed, changed, {Qt::CheckStateRole});
    }
    emit selectionChanged();
    return true;
}

void ScanResultsModel::setFileChecked(bool deep, qint64 id, const QString &extension, bool checked)
{
    QSet<qint64> &ids = deep ? m_selection.deepIds : m_selection.quickIds;
    QHash<qint64, QString> &idTypes = deep ? m_deepIdTypes : m_quickIdTypes;
    if (checked) {
        ids.insert(id);
        idTypes.insert(id, extension);
    } else {
        ids.remove(id);
        idTypes.remove(id);
    }
}

bool ScanResultsModel::isQuickFileChecked(qint64 id, const QString &extension) const
{
    return m_selection.quickTypes.contains(extension) || m_selection.quickIds.contains(id);
}

void ScanResultsModel::setQuickFileChecked(qint64 id, const QString &extension, bool checked)
{
    if (m_selection.quickTypes.contains(extension) || checked == m_selection.quickIds.contains(id))
        return;
    setFileChecked(false, id, extension, checked);
    // The row of the file in the type view, when it is loaded there.
    if (const Node *type = typeNode(false, extension)) {
        for (const auto &child : type->children) {
            if (child->id() == id) {
                const QModelIndex changed = indexOf(child.get(), CheckColumn);
                emit dataChanged(changed, changed, {Qt::CheckStateRole});
                break;
            }
        }
    }
    emit selectionChanged();
}

void ScanResultsModel::checkFilteredType(Node *type, bool checked)
{
    const QString key = typeKey(type->deep, type->extension);
    if (checked) {
        if (m_filteredChecks.contains(key) || !m_reader)
            return;
        // Checked at once; the files follow when their ids are read.
        m_filteredChecks.insert(key, {});
        QMetaObject::invokeMethod(m_reader, "readTypeIds", Qt::QueuedConnection, Q_ARG(bool, type->deep),
                                  Q_ARG(QString, type->extension), Q_ARG(quint64, m_token));
    } else {
        const auto it = m_filteredChecks.constFind(key);
        if (it == m_filteredChecks.constEnd())
            return;
        for (const qint64 id : *it)
            setFileChecked(type->deep, id, type->extension, false);
        m_filteredChecks.remove(key);
    }
    notifyChecks(type);
    emit selectionChanged();
}

void ScanResultsModel::onTypeIds(bool deep, const QString &extension, const QList<qint64> &ids, quint64 token)
{
    const QString key = typeKey(deep, extension);
    auto it = m_filteredChecks.find(key);
    if (token != m_token || it == m_filteredChecks.end())
        return;
    *it = ids;
    for (const qint64 id : ids)
        setFileChecked(deep, id, extension, true);
    if (Node *type = typeNode(deep, extension))
        notifyChecks(type);
    emit selectionChanged();
}

void ScanResultsModel::notifyChecks(const Node *type)
{
    const QModelIndex typeIndex = indexOf(type, CheckColumn);
    emit dataChanged(typeIndex, typeIndex, {Qt::CheckStateRole});
    if (!type->children.empty()) {
        const QModelIndex parent = indexOf(type);
        emit dataChanged(index(0, CheckColumn, parent), index(int(type->children.size()) - 1, CheckColumn, parent),
                         {Qt::CheckStateRole});
    }
}

int ScanResultsModel::selectedFileCount() const
{
    int total = 0;
    for (bool deep : {false, true}) {
        const QSet<QString> &types = deep ? m_selection.deepTypes : m_selection.quickTypes;
        for (const auto &type : m_roots[deep ? 1 : 0]->children) {
            if (types.contains(type->extension))
                total += type->count;
        }
        const QHash<qint64, QString> &idTypes = deep ? m_deepIdTypes : m_quickIdTypes;
        for (auto it = idTypes.cbegin(); it != idTypes.cend(); ++it) {
            if (!types.contains(it.value()))
                ++total;
        }
    }
    return total;
}

void ScanResultsModel::checkAllTypes()
{
    if (!m_filter.isEmpty()) {
        for (Node *root : m_roots) {
            for (const auto &type : root->children)
                checkFilteredType(type.get(), true);
        }
        return;
    }
    for (bool deep : {false, true}) {
        QSet<QString> &types = deep ? m_selection.deepTypes : m_selection.quickTypes;
        for (const auto &type : m_roots[deep ? 1 : 0]->children) {
            types.insert(type->extension);
            notifyChecks(type.get());
        }
    }
    emit selectionChanged();
}

void ScanResultsModel::clearSelection()
{
    m_selection = {};
    m_quickIdTypes.clear();
    m_deepIdTypes.clear();
    m_filteredChecks.clear();
    for (Node *root : m_roots) {
        for (const auto &type : root->children)
            notifyChecks(type.get());
    }
    emit selectionChanged();
}

int ScanResultsModel::typeCount() const
{
    return int(m_roots[0]->children.size() + m_roots[1]->children.size());
}

QMap<QString, int> ScanResultsModel::typeCounts(bool deep) const
{
    QMap<QString, int> counts;
    for (const auto &type : m_roots[deep ? 1 : 0]->children)
        counts.insert(type->extension, type->count);
    return counts;
}

QVariant ScanResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case CheckColumn:
        return tr("✓");
    case NameColumn:
        return tr("Name");
    case TypeColumn:
        return tr("Type");
    case SizeColumn:
        return tr("Size");
    case CreatedColumn:
        return tr("Created");
    case ModifiedColumn:
        return tr("Modified");
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------

ScanResultsSortProxy::ScanResultsSortProxy(QObject *parent) : QSortFilterProxyModel(parent)
{
    setSortRole(ScanResultsModel::SortRole);
    setDynamicSortFilter(true);
}

bool ScanResultsSortProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    if (left.data(ScanResultsModel::KindRole).toInt() == ScanResultsModel::RootKind) {
        // The quick root stays first: the view reverses the answer for a
        // descending order, so the answer is reversed here for it too.
        const bool quickFirst = left.row() < right.row();
        return sortOrder() == Qt::AscendingOrder ? quickFirst : !quickFirst;
    }
    const QVariant a = left.data(ScanResultsModel::SortRole);
    const QVariant b = right.data(ScanResultsModel::SortRole);
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return QString::localeAwareCompare(a.toString(), b.toString()) < 0;
    return QVariant::compare(a, b) == QPartialOrdering::Less;
}

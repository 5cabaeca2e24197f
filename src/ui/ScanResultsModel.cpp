/*
 * Presents scan results as a tree. An invisible top node holds two roots, quick at row 0 and deep
 * at row 1. Under each root are type rows, one per extension, and under those are file rows loaded
 * page by page. All database reading happens in a ScanResultsReader on its own thread. Requests go
 * out as queued calls stamped with m_token, and answers carrying an older token, or coming from a
 * reader that was replaced, are dropped. Polled counts create and update the type rows. Expanding
 * a type or calling fetchNextPage() loads its files. The selection is kept as whole types plus
 * single record ids; under a filter, checking a type asks the reader for the ids that match.
 * ScanResultsSortProxy sorts by SortRole while keeping the quick root first.
 */
#include "ui/ScanResultsModel.h"

#include "core/FindingCondition.h"
#include "database/ScanResultsReader.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QStyle>
#include <QThread>
#include <QTimer>

#include <utility>

namespace {

// The order of the condition column: the files most worth restoring first.
int conditionRank(FindingCondition condition)
{
    // A lower rank sorts first in ascending order. Verified comes before Good or Complete, and
    // Unknown comes last.
    switch (condition) {
    case FindingCondition::Verified:
        return 0;
    case FindingCondition::Good:
    case FindingCondition::Complete:
        return 1;
    case FindingCondition::Partial:
        return 2;
    case FindingCondition::Overwritten:
        return 3;
    case FindingCondition::Damaged:
        return 4;
    case FindingCondition::Unknown:
        return 5;
    }
    // A value outside the enum ranks with Unknown.
    return 5;
}

qint64 sortTime(const QDateTime &time)
{
    // A missing time sorts as 0, so undated files come first in ascending order.
    return time.isValid() ? time.toMSecsSinceEpoch() : 0;
}

} // namespace

// Each node owns its children. row must equal the node's position in its parent's children,
// because indexes are rebuilt from it.
struct ScanResultsModel::Node {
    Kind kind = RootKind;
    Node *parent = nullptr;
    // row is kept correct by add() and by the renumbering after an erase in onCountsRead().
    int row = 0;
    bool deep = false;
    // Type rows.
    QString extension;
    int count = 0;
    // fetching is true while a page request for this type is outstanding. It blocks a second
    // request and adds "loading..." to the caption.
    bool fetching = false;
    bool wanted = false; // a next page was asked for
    // File rows.
    DeletedFileMetadata quick;
    ScannedFile carved;
    QString linkedPath;
    std::vector<std::unique_ptr<Node>> children;

    // Children are only appended here, so the new child's row is the old size of the vector.
    Node *add(std::unique_ptr<Node> child)
    {
        child->parent = this;
        child->row = int(children.size());
        children.push_back(std::move(child));
        return children.back().get();
    }
    // Quick and carved records have separate id spaces, so the id is taken from the record that
    // matches the node's side.
    qint64 id() const { return deep ? carved.id : quick.id; }
};

// m_top never appears in a view. The two roots sit at rows 0 and 1 of it, and m_roots[0] is always
// the quick root.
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

// The reader lives on its thread, so the thread is stopped and joined before the reader is
// deleted. The thread itself has this model as its QObject parent.
ScanResultsModel::~ScanResultsModel()
{
    if (m_readerThread) {
        // At most one statement is still running on it.
        m_readerThread->quit();
        m_readerThread->wait();
        delete m_reader;
    }
}

// The old reader is stopped and deleted before anything else, so it can deliver nothing more.
// Bumping the token also drops answers of it still waiting in the event queue.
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
    // A full reset empties both roots, the selection and the maps that count it. The roots
    // themselves stay, so rootIndex() remains valid.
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
    // The reader is created without a parent so it can be moved to the thread. It is deleted by
    // hand in setDatabase() and the destructor.
    m_reader = new ScanResultsReader(database);
    m_reader->setLatestToken(m_token);
    m_reader->moveToThread(m_readerThread);
    connect(m_reader, &ScanResultsReader::countsRead, this, &ScanResultsModel::onCountsRead);
    connect(m_reader, &ScanResultsReader::quickPageRead, this, &ScanResultsModel::onQuickPage);
    connect(m_reader, &ScanResultsReader::deepPageRead, this, &ScanResultsModel::onDeepPage);
    connect(m_reader, &ScanResultsReader::recordsRead, this, &ScanResultsModel::onRecordsRead);
    connect(m_reader, &ScanResultsReader::typeIdsRead, this, &ScanResultsModel::onTypeIds);
    m_readerThread->start();
    // m_filter survives a change of database. The new reader receives it through a queued call,
    // which arrives before any request made later.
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
    // The token is set on the reader directly, not queued.
    if (m_reader)
        m_reader->setLatestToken(m_token);
    // Clearing the flag lets pollNow() below send a fresh request. The pending answer will carry
    // the old token and be dropped.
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
            // Only types with loaded files need rows removed. The ones collected in open are asked
            // for their first page again.
            beginRemoveRows(indexOf(type.get()), 0, int(type->children.size()) - 1);
            type->children.clear();
            endRemoveRows();
        }
    }
    if (m_reader)
        QMetaObject::invokeMethod(m_reader, "setFilter", Qt::QueuedConnection, Q_ARG(ResultsFilter, m_filter));
    // Queued calls to the reader run in the order they were posted, so these page requests run
    // after setFilter(). They pass canFetchMore() because each type now has 0 loaded rows and a
    // count above 0.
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

// The ids of every loaded file row are sent, split into quick and carved. The reader returns their
// current records to onRecordsRead() under the same token. Nothing is sent when no file row is
// loaded.
void ScanResultsModel::refreshLoadedFiles()
{
    if (!m_reader)
        return;
    QSet<qint64> ids[2];
    for (int r = 0; r < 2; ++r) {
        for (const auto &type : m_roots[r]->children) {
            for (const auto &file : type->children)
                ids[r].insert(file->id());
        }
    }
    if (ids[0].isEmpty() && ids[1].isEmpty())
        return;
    ScanResultsReader *reader = m_reader;
    const quint64 token = m_token;
    QMetaObject::invokeMethod(
        m_reader, [reader, quick = ids[0], deep = ids[1], token] { reader->readRecords(quick, deep, token); },
        Qt::QueuedConnection);
}

void ScanResultsModel::onRecordsRead(const QList<DeletedFileMetadata> &quick, const QList<ScannedFile> &deep, quint64 token)
{
    if (token != m_token || sender() != m_reader)
        return;
    // The hashes point into the received lists, which live for the whole call.
    QHash<qint64, const DeletedFileMetadata *> quickById;
    for (const DeletedFileMetadata &file : quick)
        quickById.insert(file.id, &file);
    QHash<qint64, const ScannedFile *> deepById;
    for (const ScannedFile &file : deep)
        deepById.insert(file.id, &file);
    for (int r = 0; r < 2; ++r) {
        for (const auto &type : m_roots[r]->children) {
            bool changed = false;
            for (const auto &node : type->children) {
                // Only what the checks fill is taken over: the links and
                // the rest of a loaded row stay as they are.
                if (!node->deep) {
                    if (const DeletedFileMetadata *now = quickById.value(node->quick.id)) {
                        node->quick.overwrittenPercent = now->overwrittenPercent;
                        node->quick.verified = now->verified;
                        changed = true;
                    }
                } else if (const ScannedFile *now = deepById.value(node->carved.id)) {
                    node->carved.verified = now->verified;
                    node->carved.contentTime = now->contentTime;
                    node->carved.contentTimeSource = now->contentTimeSource;
                    node->carved.contentName = now->contentName;
                    node->carved.contentHash = now->contentHash;
                    changed = true;
                }
            }
            if (changed && !type->children.empty()) {
                const QModelIndex parent = indexOf(type.get());
                // One dataChanged per type covers all its loaded rows and columns, instead of one
                // per file.
                emit dataChanged(index(0, 0, parent), index(int(type->children.size()) - 1, ColumnCount - 1, parent));
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Structure

ScanResultsModel::Node *ScanResultsModel::nodeOf(const QModelIndex &index) const
{
    // An index's internal pointer is its parent node, and its row picks the child. An index that
    // points past the children, for example after rows were removed, yields nullptr rather than a
    // node.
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
    // The index stores the parent node, not the node itself. This lets nodeOf() and parent() work
    // without any lookup table.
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
    // The child's internal pointer is its parent node. That node's own row and its parent give the
    // parent's index.
    return indexOf(static_cast<Node *>(child.internalPointer()));
}

int ScanResultsModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children, as tree views expect.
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
    // The first page loads as soon as the view asks, when nothing is loaded yet. Further pages
    // load only after fetchNextPage() sets wanted. For example, with 100 of 250 loaded the view's
    // own requests are refused. Nothing is fetched beyond count or while a page is outstanding.
    return !node->fetching && loaded < node->count && (loaded == 0 || node->wanted);
}

bool ScanResultsModel::fetchNextPage(const QModelIndex &typeIndex)
{
    Node *node = nodeOf(typeIndex);
    if (!node || node == m_top.get() || node->kind != TypeKind || node->fetching)
        return false;
    // wanted is set before the check, so the check's own rule allows a page beyond the first.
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
    // The name cell is redrawn so the caption gains "loading...".
    const QModelIndex shown = indexOf(type, NameColumn);
    emit dataChanged(shown, shown, {Qt::DisplayRole});
    // Pages are read after the last loaded id, or from -1 when nothing is loaded. The loaded count
    // is sent as the offset, and the answer must match it to be taken.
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
    // A linear search over one root's types, matched by the exact extension string.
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
    // m_pruneTypes is read and cleared in one step. Only the first counts after setFilter() remove
    // types.
    const bool firstUnderFilter = std::exchange(m_pruneTypes, false);
    if (firstUnderFilter) {
        // The first counts under a new filter: types it empties go.
        for (bool isDeep : {false, true}) {
            Node *root = m_roots[isDeep ? 1 : 0];
            QSet<QString> kept;
            for (const DatabaseManager::FileTypeCount &entry : isDeep ? deep : quick)
                kept.insert(entry.extension);
            // Rows are walked from the end so erasing one does not shift those still to be
            // checked. The rows after each erase are renumbered to keep row equal to position.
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
    // Pruning alone can change the total, so countsUpdated() is also emitted when both lists come
    // back empty under a new filter.
    if (!quick.isEmpty() || !deep.isEmpty() || firstUnderFilter)
        emit countsUpdated(totalFileCount());
}

// A new extension is appended as a type row with its count. A known type whose count changed gets
// a redrawn row. Types missing from counts are kept here; only the first counts after a filter
// change remove them.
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
        // selectedFileCount() adds up the counts of checked types, so a checked type's new count
        // changes the selection size.
        checkedChanged |= (deep ? m_selection.deepTypes : m_selection.quickTypes).contains(type->extension);
    }
    // A checked type's new files are part of the selection.
    if (checkedChanged)
        emit selectionChanged();
}

void ScanResultsModel::onQuickPage(const QString &extension, int offset, const QList<DeletedFileMetadata> &files,
                                   quint64 token)
{
    // Stale answers and pages for a type that is not waiting are dropped. These include a type
    // removed since the request, or one reset by setFilter().
    Node *type = token == m_token ? typeNode(false, extension) : nullptr;
    if (!type || !type->fetching)
        return;
    const int first = int(type->children.size());
    // Rows are added only when the page starts right after the loaded rows. A repeated or
    // out-of-order page adds nothing but still ends the fetch.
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
            // A missing link gives an empty path, and deepFileToolTip() then falls back to the
            // record id.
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
    // For example, (true, "jpg") gives "deep_jpg". A quick and a deep type with the same extension
    // therefore get different keys.
    return QStringLiteral("%1_%2").arg(deep ? QStringLiteral("deep") : QStringLiteral("quick"), extension);
}

// Sizes are shown in 1024 steps with one decimal. 1023 gives "1023 B" and 1536 gives "1.5 KB". TB
// is the largest unit, so 5 PiB shows as "5120.0 TB".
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
    // For example, "a//b/c" becomes "/a/b/c", and an empty path becomes "/".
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
    if (file.overwrittenPercent > 0)
        lines << tr("%1 % of its clusters now belong to other files").arg(file.overwrittenPercent);
    // verified is read as 1 = decoded whole and 0 = decoding failed. Any other value adds no line.
    if (file.verified == 1)
        lines << tr("Verified: the whole file was read and decoded without error");
    else if (file.verified == 0)
        lines << tr("Damaged: decoding the file failed");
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
    if (file.contentTime.isValid())
        lines << tr("Time recorded in the file's content (%1): %2").arg(file.contentTimeSource, formatTime(file.contentTime));
    if (!file.contentName.isEmpty())
        lines << tr("Its content suggests the name: %1").arg(file.contentName);
    // A broken internal structure is reported ahead of any verification result.
    if (file.damaged)
        lines << tr("Damaged: its structure is broken inside");
    else if (file.verified == 1)
        lines << tr("Verified: the whole file was read and decoded without error");
    else if (file.verified == 0)
        lines << tr("Damaged: decoding the file failed");
    return lines.join(QLatin1Char('\n'));
}

QString ScanResultsModel::formatTime(const QDateTime &time)
{
    // An invalid time gives an empty string, so the cell stays blank.
    return time.isValid() ? QLocale().toString(time.toLocalTime(), QLocale::ShortFormat) : QString();
}

QString ScanResultsModel::conditionText(const DeletedFileMetadata &file)
{
    // Conditions without a case here, such as Unknown, leave the cell empty.
    switch (conditionOf(file)) {
    case FindingCondition::Overwritten:
        return tr("Overwritten %1 %").arg(file.overwrittenPercent);
    case FindingCondition::Verified:
        return tr("Verified");
    case FindingCondition::Damaged:
        return tr("Damaged");
    case FindingCondition::Good:
        return tr("Good");
    default:
        return {};
    }
}

QString ScanResultsModel::conditionText(const ScannedFile &file)
{
    switch (conditionOf(file)) {
    case FindingCondition::Verified:
        return tr("Verified");
    case FindingCondition::Damaged:
        return tr("Damaged");
    case FindingCondition::Partial:
        return tr("Partial");
    case FindingCondition::Complete:
        return tr("Complete");
    default:
        return {};
    }
}

QIcon ScanResultsModel::conditionIcon(int condition) const
{
    QStyle *style = QApplication::style();
    // The int is turned back into the enum. Unknown and values without a case get no icon.
    switch (FindingCondition(condition)) {
    case FindingCondition::Verified:
        return style->standardIcon(QStyle::SP_DialogApplyButton);
    case FindingCondition::Good:
    case FindingCondition::Complete:
        return style->standardIcon(QStyle::SP_DialogYesButton);
    case FindingCondition::Partial:
    case FindingCondition::Overwritten:
        return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case FindingCondition::Damaged:
        return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case FindingCondition::Unknown:
        break;
    }
    return {};
}

QIcon ScanResultsModel::fileIcon(const QString &extension) const
{
    // Icons are cached per extension. The icon provider is asked with a made-up file name that
    // only carries the extension.
    auto it = m_iconCache.constFind(extension);
    if (it != m_iconCache.constEnd())
        return *it;
    const QIcon icon = m_icons.icon(QFileInfo(QStringLiteral("dummy.") + extension));
    m_iconCache.insert(extension, icon);
    return icon;
}

Qt::CheckState ScanResultsModel::checkState(const Node *node) const
{
    // A type row is checked when it is chosen as a whole, or when it was checked under a filter.
    // The filtered case is in m_filteredChecks as soon as the user checks it, before its ids
    // arrive.
    if (node->kind == TypeKind) {
        if (m_filteredChecks.contains(typeKey(node->deep, node->extension)))
            return Qt::Checked;
        return (node->deep ? m_selection.deepTypes : m_selection.quickTypes).contains(node->extension) ? Qt::Checked
                                                                                                       : Qt::Unchecked;
    }
    if (node->kind != FileKind)
        return Qt::Unchecked;
    // A file row is checked when its whole type is, or when its own id is selected.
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
    // These roles answer for every kind of row, ahead of the kind-specific cases below.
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
                const QString text = QStringLiteral("%1 (%2)").arg(DatabaseManager::shownFileTypeDescription(node->extension),
                                                                    QString::number(node->count));
                // For example, "JPEG image (42)" becomes "JPEG image (42) - loading..." while a
                // page is outstanding.
                return node->fetching ? tr("%1 - loading...").arg(text) : text;
            }
            return {};
        case Qt::DecorationRole:
            return column == CheckColumn ? QVariant(m_folderIcon) : QVariant();
        case Qt::CheckStateRole:
            return column == CheckColumn ? QVariant(int(checkState(node))) : QVariant();
        case SortRole:
            // Type rows sort by their file count in the size column and by their description in
            // every other column.
            if (column == SizeColumn)
                return node->count;
            return DatabaseManager::shownFileTypeDescription(node->extension).toLower();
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
            return DatabaseManager::shownFileTypeDescription(node->extension);
        case SizeColumn:
            return formatFileSize(deep ? node->carved.size : node->quick.fileSize);
        case CreatedColumn:
            // A carved file has no file-system times; the time its content
            // records stands here, marked with where it was read.
            if (deep)
                return node->carved.contentTime.isValid()
                    ? QStringLiteral("%1 (%2)").arg(formatTime(node->carved.contentTime), node->carved.contentTimeSource)
                    : QString();
            return formatTime(node->quick.created);
        case ModifiedColumn:
            return deep ? QString() : formatTime(node->quick.modified);
        case AccessedColumn:
            return deep ? QString() : formatTime(node->quick.accessed);
        case ConditionColumn:
            return deep ? conditionText(node->carved) : conditionText(node->quick);
        default:
            return {};
        }
    case Qt::DecorationRole:
        if (column == ConditionColumn)
            return conditionIcon(int(deep ? conditionOf(node->carved) : conditionOf(node->quick)));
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
            return sortTime(deep ? node->carved.contentTime : node->quick.created);
        case ModifiedColumn:
            return deep ? 0 : sortTime(node->quick.modified);
        case AccessedColumn:
            return deep ? 0 : sortTime(node->quick.accessed);
        case ConditionColumn:
            // Rank first, then the overwritten share: 10 % before 90 %.
            return deep ? conditionRank(conditionOf(node->carved)) * 1000
                        : conditionRank(conditionOf(node->quick)) * 1000 + qMax(0, node->quick.overwrittenPercent);
        case TypeColumn:
            return node->extension;
        default:
            // Any other column sorts by the lower-cased name.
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
    // A file of a type checked as a whole cannot be toggled, because its state follows the type.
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
    // Under a filter, a type is never selected as a whole. Only the ids of its files that match
    // are checked, through checkFilteredType().
    if (node->kind == TypeKind && !m_filter.isEmpty()) {
        checkFilteredType(node, checked);
        return true;
    }
    if (node->kind == TypeKind) {
        QSet<QString> &types = node->deep ? m_selection.deepTypes : m_selection.quickTypes;
        // Setting the state it already has returns true without signals.
        if (checked == types.contains(node->extension))
            return true;
        if (checked)
            types.insert(node->extension);
        else
            types.remove(node->extension);
        notifyChecks(node);
    } else {
        // The file's check box follows its checked type, so the change is refused.
        if ((node->deep ? m_selection.deepTypes : m_selection.quickTypes).contains(node->extension))
            return false;
        setFileChecked(node->deep, node->id(), node->extension, checked);
        const QModelIndex changed = indexOf(node, CheckColumn);
        emit dataChanged(changed, changed, {Qt::CheckStateRole});
    }
    emit selectionChanged();
    return true;
}

// ids and idTypes are kept in step. idTypes lets selectedFileCount() skip ids whose whole type is
// already counted.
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
    // A file whose type is checked as a whole, or that already has the asked state, is left alone.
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

// This is the batch form of setQuickFileChecked(). Each touched type is redrawn once, and
// selectionChanged() is emitted once.
void ScanResultsModel::setQuickFilesChecked(const QHash<qint64, QString> &files, bool checked)
{
    QSet<QString> touched;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (m_selection.quickTypes.contains(it.value()) || checked == m_selection.quickIds.contains(it.key()))
            continue;
        setFileChecked(false, it.key(), it.value(), checked);
        touched.insert(it.value());
    }
    if (touched.isEmpty())
        return;
    for (const QString &extension : std::as_const(touched)) {
        // A type row checked under the filter no longer stands for all its
        // files once some of them are unchecked.
        if (!checked)
            m_filteredChecks.remove(typeKey(false, extension));
        if (const Node *type = typeNode(false, extension))
            notifyChecks(type);
    }
    emit selectionChanged();
}

void ScanResultsModel::checkFilteredType(Node *type, bool checked)
{
    const QString key = typeKey(type->deep, type->extension);
    if (checked) {
        // Checking an already pending or checked type, or checking with no reader, does nothing.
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
        // Only the ids recorded for this type are unchecked. If they have not arrived yet,
        // removing the key makes onTypeIds() drop the later answer.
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
    // Answers from before a filter or database change are dropped. So is an answer for a type
    // unchecked in the meantime.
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
    // The type's check cell and the check cells of all its loaded files are redrawn. Files not
    // loaded have no rows to update.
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
    // Whole types add their counts, and single ids add one each unless their type is already
    // counted. For example, a checked jpg type with 40 files plus 3 png ids gives 43.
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
    // Under a filter, each type is checked through its matching ids, and selectionChanged() comes
    // from each checkFilteredType() call.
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
    // Every record of the selection is emptied together, so no leftover id or filtered check is
    // counted later.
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
    // Counts type rows on both sides, not files.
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
    case AccessedColumn:
        return tr("Accessed");
    case ConditionColumn:
        return tr("Condition");
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------

ScanResultsSortProxy::ScanResultsSortProxy(QObject *parent) : QSortFilterProxyModel(parent)
{
    // Sorting reads SortRole. Dynamic sorting re-sorts as rows are inserted or their data changes.
    setSortRole(ScanResultsModel::SortRole);
    setDynamicSortFilter(true);
}

bool ScanResultsSortProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // Root rows are compared by their source row, whatever the sort column.
    if (left.data(ScanResultsModel::KindRole).toInt() == ScanResultsModel::RootKind) {
        // The quick root stays first: the view reverses the answer for a
        // descending order, so the answer is reversed here for it too.
        const bool quickFirst = left.row() < right.row();
        return sortOrder() == Qt::AscendingOrder ? quickFirst : !quickFirst;
    }
    const QVariant a = left.data(ScanResultsModel::SortRole);
    const QVariant b = right.data(ScanResultsModel::SortRole);
    // If either side is a string, both are compared as strings with the locale's collation.
    // Otherwise the numbers are compared as values.
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return QString::localeAwareCompare(a.toString(), b.toString()) < 0;
    return QVariant::compare(a, b) == QPartialOrdering::Less;
}

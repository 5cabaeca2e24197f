#pragma once

// The results of one scan as a tree model: two roots ("Quick Scan Results",
// "Deep Scan Results"), one row per file type under each, and the files of a
// type below it. The type rows and their counts follow the scan database
// while the scan runs (a poll every 2000 ms); a type's files arrive a page of
// 100 at a time when the view asks for more (canFetchMore/fetchMore), so a
// view that scrolls to the end of a type gets the next page. Every read runs
// in a ScanResultsReader on a worker thread; this model only inserts what it
// answers.
//
// What is checked is kept apart from the rows: the checked type rows of each
// root and the database ids of the single files checked. A type row checks
// only the files under it (the quick and the deep row of one extension are
// two choices), and the checks survive whatever the view loads or shows. The
// files of a checked type show as checked and cannot be unchecked one by one.
//
// A filter narrows the type rows, their counts and their pages (the reader
// applies it in SQL). While one is set, a type row's check box stands for the
// files the filter lets through: their ids are fetched and checked one by one,
// so a restore takes what the user saw and no more.

#include "core/ScanRecords.h"
#include "database/DatabaseManager.h"

#include <QAbstractItemModel>
#include <QFileIconProvider>
#include <QHash>
#include <QIcon>
#include <QSet>
#include <QSortFilterProxyModel>

#include <memory>
#include <vector>

class QThread;
class QTimer;
class ScanResultsReader;

class ScanResultsModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column {
        CheckColumn = 0,
        NameColumn,
        TypeColumn,
        SizeColumn,
        CreatedColumn,
        ModifiedColumn,
        AccessedColumn,
        ConditionColumn,
        ColumnCount
    };
    enum Kind { RootKind = 1, TypeKind, FileKind };
    enum Role {
        KindRole = Qt::UserRole + 100,
        DeepRole,          // bool: under the deep root
        ExtensionRole,     // type and file rows
        TypeKeyRole,       // "quick_jpg", "deep_jpg"
        RecordIdRole,      // file rows: the database id
        QuickRecordRole,   // DeletedFileMetadata
        ScannedRecordRole, // ScannedFile
        SortRole,          // what the column sorts by: numbers for sizes and dates
        FileCountRole,     // type rows: files of the type in the database
        LoadedCountRole,   // type rows: files loaded so far
    };

    // What is checked: whole types of each root and single files by id.
    struct Selection {
        QSet<QString> quickTypes, deepTypes;
        QSet<qint64> quickIds, deepIds;
        bool isEmpty() const { return quickTypes.isEmpty() && deepTypes.isEmpty() && quickIds.isEmpty() && deepIds.isEmpty(); }
    };

    static constexpr int kPageSize = 100;
    static constexpr int kPollIntervalMs = 2000;

    explicit ScanResultsModel(QObject *parent = nullptr);
    ~ScanResultsModel() override;

    // The database of the scan; the model reads it through its own reader
    // thread. Null stops the reads.
    void setDatabase(DatabaseManager *database);
    // Polls the counts now and then every 2000 ms until stopPolling().
    void startPolling();
    void stopPolling();
    // One poll now (off this thread); the counts arrive with countsUpdated().
    void pollNow();
    // The quick records are final: carved pages read from now on are linked
    // to them.
    void setQuickScanFinished(bool finished);
    // Reads the loaded files again (off this thread) and shows what the
    // checks after the scan stored for them: conditions, content times.
    void refreshLoadedFiles();
    void setFilter(const ResultsFilter &filter);
    ResultsFilter filter() const { return m_filter; }
    // The reader of the current database, for views that read beside this
    // model (the folder view); null without a database.
    ScanResultsReader *reader() const { return m_reader; }
    // The one selection, shared with the folder view: a quick file by id.
    bool isQuickFileChecked(qint64 id, const QString &extension) const;
    void setQuickFileChecked(qint64 id, const QString &extension, bool checked);
    // Many quick files at once (id → extension), with one selectionChanged():
    // what a folder's check box does. Files of a type checked as a whole
    // stay checked, as they do one by one.
    void setQuickFilesChecked(const QHash<qint64, QString> &files, bool checked);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    // A type's first page is there for the asking (a view asks when the
    // type is opened); a further page only after fetchNextPage() for it, so
    // a view that lays out its open types again and again does not read on
    // by itself.
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    // Asks for the next page of a type (the end of its rows came in sight);
    // false when there is none or one is on its way.
    bool fetchNextPage(const QModelIndex &typeIndex);

    QModelIndex rootIndex(bool deep) const;
    QModelIndex typeIndex(bool deep, const QString &extension) const;
    bool isFetching(const QModelIndex &typeIndex) const;

    Selection selection() const { return m_selection; }
    // Files the selection stands for: the counts of checked types plus the
    // single files outside them.
    int selectedFileCount() const;
    void checkAllTypes();
    void clearSelection();
    // The files the scan found, whatever the filter shows of them.
    int totalFileCount() const { return m_scanTotal; }
    int typeCount() const;
    QMap<QString, int> typeCounts(bool deep) const;

    static QString formatFileSize(quint64 size);
    static QString typeKey(bool deep, const QString &extension);
    // A record's original path as shown: single separators, from "/".
    static QString displayPath(const QString &fullPath);
    static QString quickFileToolTip(const DeletedFileMetadata &file);
    static QString deepFileToolTip(const ScannedFile &file, const QString &linkedQuickPath = QString());
    // The condition column's text for a file ("Good", "Overwritten 40 %",
    // ...); empty while the checks have not looked at it.
    static QString conditionText(const DeletedFileMetadata &file);
    static QString conditionText(const ScannedFile &file);
    // A time as the user's locale writes it; empty for an unknown time.
    static QString formatTime(const QDateTime &time);

signals:
    // After every poll that found files: the total over both roots.
    void countsUpdated(int total);
    void selectionChanged();
    // A page asked for by fetchMore() has been inserted (or found empty).
    void pageLoaded(const QModelIndex &typeIndex);
    // A new database (and reader), or a new filter: whatever was read is void.
    void databaseChanged();
    void filterChanged();

private:
    struct Node;
    Node *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOf(const Node *node, int column = 0) const;
    Node *typeNode(bool deep, const QString &extension) const;
    void onCountsRead(const QList<DatabaseManager::FileTypeCount> &quick,
                      const QList<DatabaseManager::FileTypeCount> &deep, int allFiles, quint64 token);
    void onTypeIds(bool deep, const QString &extension, const QList<qint64> &ids, quint64 token);
    void checkFilteredType(Node *type, bool checked);
    void setFileChecked(bool deep, qint64 id, const QString &extension, bool checked);
    void applyCounts(bool deep, const QList<DatabaseManager::FileTypeCount> &counts);
    void onQuickPage(const QString &extension, int offset, const QList<DeletedFileMetadata> &files, quint64 token);
    void onDeepPage(const QString &extension, int offset, const QList<ScannedFile> &files,
                    const QHash<qint64, QString> &linkedPaths, quint64 token);
    void finishPage(Node *type, int offset, int rows);
    void onRecordsRead(const QList<DeletedFileMetadata> &quick, const QList<ScannedFile> &deep, quint64 token);
    QIcon conditionIcon(int condition) const;
    Qt::CheckState checkState(const Node *node) const;
    void notifyChecks(const Node *type);
    QIcon fileIcon(const QString &extension) const;

    std::unique_ptr<Node> m_top;
    Node *m_roots[2] = {nullptr, nullptr};
    Selection m_selection;
    // The extension of each singly checked file, to count it only when its
    // type is not checked as a whole.
    QHash<qint64, QString> m_quickIdTypes, m_deepIdTypes;
    ResultsFilter m_filter;
    // Type rows checked under the current filter (by type key): the ids they
    // checked, or none yet while the ids are on their way.
    QHash<QString, QList<qint64>> m_filteredChecks;
    DatabaseManager *m_database = nullptr;
    QThread *m_readerThread = nullptr;
    ScanResultsReader *m_reader = nullptr;
    QTimer *m_pollTimer = nullptr;
    bool m_countsPending = false;
    int m_scanTotal = 0;
    bool m_pruneTypes = false; // the next counts are the first of a new filter
    // Changes with every database handed in, so late answers about another
    // database are dropped.
    quint64 m_token = 1;
    QFileIconProvider m_icons;
    mutable QHash<QString, QIcon> m_iconCache;
    QIcon m_folderIcon;
};

// Sorts the files of each type by the column's SortRole (numbers for sizes
// and dates) while the quick root stays above the deep one in either order.
class ScanResultsSortProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit ScanResultsSortProxy(QObject *parent = nullptr);

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};

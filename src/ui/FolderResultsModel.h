#pragma once

// The quick records as the folder tree they had: one row per original folder
// (the partition's root at the top, one per partition when the scan found
// several), the files of a folder below its subfolders, and the files that
// lost their folder under their own node, "Orphan files". Folders the scan
// found deleted are marked (their own icon, in italics, said in the tooltip). The folders and
// their file counts are read in one statement when the view is first shown
// or the filter changes; the files of a folder arrive a page of 100 at a time
// when the folder is opened and when the end of its rows comes in sight.
// Every read runs on the type model's reader thread, under the same filter.
//
// The check boxes of file rows are the type model's selection (by record
// id), so switching between the two views keeps what is checked. A folder's
// check box stands for every file in it and below it: checking it asks the
// reader for those files' ids (the folder may hold far more than is loaded)
// and hands them to the type model in one go; it shows checked, unchecked or
// partly checked from per-folder counts of the checked files that the reader
// works out whenever the selection changes.

#include "core/ScanRecords.h"
#include "database/DatabaseManager.h"

#include <QAbstractItemModel>
#include <QFileIconProvider>
#include <QHash>
#include <QIcon>
#include <QPointer>

#include <memory>
#include <vector>

class ScanResultsModel;

class FolderResultsModel : public QAbstractItemModel {
    Q_OBJECT
public:
    static constexpr int kPageSize = 100;
    // Folder rows: true for a folder the scan found deleted.
    static constexpr int DeletedFolderRole = Qt::UserRole + 200;

    explicit FolderResultsModel(ScanResultsModel *types, QObject *parent = nullptr);
    ~FolderResultsModel() override;

    // Reads the folders now (again); the view calls it when it is shown and
    // the scan has stored more since.
    void reload();
    bool isLoaded() const { return m_loaded; }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    // A folder's first page is there for the asking; a further one only
    // after fetchNextPage(), as in the type view.
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    bool fetchNextPage(const QModelIndex &folder);

    // The folder row of a path ("/Photos/2024") in the first partition, or
    // of the orphans' node for "Orphan files"; invalid when there is none.
    QModelIndex folderIndex(const QString &path) const;

signals:
    void foldersLoaded();
    void pageLoaded(const QModelIndex &folder);

private:
    struct Node;
    Node *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOf(const Node *node, int column = 0) const;
    void attachReader();
    void onFolders(const QList<DatabaseManager::FolderCount> &folders, quint64 token);
    void onFolderPage(const QString &key, const QList<DeletedFileMetadata> &files, quint64 token);
    void refreshChecks();
    void requestCheckedCounts();
    void onCheckedFolders(const QList<DatabaseManager::FolderCount> &folders, quint64 token);
    void onFolderIds(const QString &key, const QHash<qint64, QString> &files, bool checked, quint64 token);
    void checkFolder(Node *folder, bool checked);
    Qt::CheckState folderCheckState(const Node *folder) const;
    void notifyFolderChecks();
    Node *folderByKey(const QString &key) const;

    QPointer<ScanResultsModel> m_types;
    std::unique_ptr<Node> m_top;
    QHash<QString, Node *> m_byKey;
    quint64 m_token = 1;
    // Changes with the database only: a folder checked before a filter
    // change still checks what the user saw.
    quint64 m_databaseToken = 1;
    quint64 m_checkToken = 0;
    bool m_countsQueued = false;
    int m_pendingFolderChecks = 0;
    bool m_loaded = false;
    QFileIconProvider m_icons;
    QIcon m_folderIcon, m_deletedFolderIcon;
    mutable QHash<QString, QIcon> m_iconCache;
};

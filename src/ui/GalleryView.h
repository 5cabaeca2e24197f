#pragma once

// The photos of a scan as a grid of thumbnails: the quick records and the
// carved files of the picture types Qt can decode, listed a page at a time
// by a results reader on a thread of its own, their thumbnails made by a
// ThumbnailLoader only for the tiles the view paints. A click on a tile asks
// for that file's preview (the browser opens it, as from the list). It
// follows the list's filter: the reader counts and pages under it. The
// widget reads no file and runs no statement itself.

#include "core/ScanRecords.h"
#include "database/DatabaseManager.h"

#include <QAbstractListModel>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QListView;
class QThread;
class ScanResultsReader;
class ThumbnailLoader;

class GalleryModel : public QAbstractListModel {
    Q_OBJECT
public:
    struct Item {
        bool deep = false;
        DeletedFileMetadata quick;
        ScannedFile carved;
    };
    enum Role { KeyRole = Qt::UserRole + 1, HasThumbnailRole };
    static constexpr int kPageSize = 300;

    explicit GalleryModel(ThumbnailLoader *loader, QObject *parent = nullptr);

    // Where the findings' bytes are read from (the scanned device or image).
    void setDrivePath(const QString &drivePath) { m_drivePath = drivePath; }
    // Empties the grid and lists the given types anew: quick ones first, then
    // carved ones, in the order they were stored.
    void reset(const QStringList &quickExtensions, const QStringList &deepExtensions);
    void appendQuick(const QList<DeletedFileMetadata> &files);
    void appendDeep(const QList<ScannedFile> &files);

    const Item &item(int row) const { return m_items.at(row); }
    static QString keyOf(const Item &item);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // The picture types the gallery shows, lower case.
    static bool isPictureType(const QString &extension);

signals:
    // The next page of one source: carved when `deep`; quick pages go on
    // after the record `afterId`, carved ones from `offset`.
    void pageWanted(bool deep, const QString &extension, int offset, qint64 afterId, int limit);

private:
    void onThumbnail(const QString &key);
    struct Source {
        bool deep;
        QString extension;
        int offset = 0;
        qint64 afterId = 0;
    };
    friend class GalleryView;
    void pageArrived(int count);

    ThumbnailLoader *m_loader;
    QString m_drivePath;
    QList<Item> m_items;
    QHash<QString, int> m_rowOfKey;
    QList<Source> m_sources;
    bool m_fetching = false;
    QIcon m_placeholder;
    QIcon m_broken;
    mutable QHash<QString, QPixmap> m_tiles; // thumbnails on their square tiles
};

class GalleryView : public QWidget {
    Q_OBJECT
public:
    explicit GalleryView(QWidget *parent = nullptr);
    ~GalleryView() override;

    void setDatabaseManager(DatabaseManager *database);
    void setDrivePath(const QString &drivePath);
    // Lists the photos found so far (the counts are read first).
    void reload();
    // The list's filter: the gallery shows the photos it lets through, from
    // the next reload() on.
    void setFilter(const ResultsFilter &filter);
    ResultsFilter filter() const { return m_filter; }
    // The quick records are final, so carved copies of them can be hidden.
    void setQuickRecordsFinal(bool final);

    GalleryModel *model() const { return m_model; }
    QListView *listView() const { return m_list; }
    ThumbnailLoader *loader() const { return m_loader; }

signals:
    void quickPreviewRequested(const DeletedFileMetadata &file);
    void carvedPreviewRequested(const ScannedFile &file);

private:
    void stopReader();
    void onCounts(const QList<DatabaseManager::FileTypeCount> &quick, const QList<DatabaseManager::FileTypeCount> &deep,
                  int allFiles, quint64 token);
    void updateCountLabel();

    ThumbnailLoader *m_loader = nullptr;
    GalleryModel *m_model = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_countLabel = nullptr;
    DatabaseManager *m_database = nullptr;
    QThread *m_readerThread = nullptr;
    ScanResultsReader *m_reader = nullptr;
    quint64 m_token = 0;
    ResultsFilter m_filter;
    bool m_quickFinal = false;
    int m_expected = 0;
};

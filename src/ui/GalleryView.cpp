/*
 * Shows a paged grid of photo thumbnails from both quick and deep scan records. GalleryView runs a
 * ScanResultsReader on its own thread, reads the per-type counts, keeps only the picture types,
 * and hands them to GalleryModel as an ordered list of sources. The model asks for one page at a
 * time from the first source through pageWanted, which the view forwards to the reader, and drops
 * a source once a short page shows it has no more. A thumbnail is made only when a tile's
 * decoration is asked for. The model gives ThumbnailLoader a function that reads the file's bytes,
 * and shows a placeholder until the loader's signal repaints the row.
 */
#include "ui/GalleryView.h"

#include "database/ScanResultsReader.h"
#include "recovery/RecoveryWorker.h"
#include "recovery/TSKRecoveryWorker.h"
#include "ui/ThumbnailLoader.h"

#include <QApplication>
#include <QImageReader>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A thumbnail is made from at most this much of a file: enough for any
// camera's photo, and a cut file still shows its top.
constexpr quint64 kThumbnailReadBytes = 48ull * 1024 * 1024;

// Lower case, because isPictureType lowers the extension before comparing. A type also needs a Qt
// image reader before it counts.
const char *const kPictureTypes[] = {"jpg", "jpeg", "png", "gif", "bmp", "webp", "tif", "tiff", "heic", "heif"};

QIcon tileIcon(QStyle::StandardPixmap which)
{
    // The style's icon centred on a tile-sized transparent square, so the
    // grid does not jump when the thumbnail replaces it.
    const int size = ThumbnailLoader::kThumbnailSize;
    // A 48×48 icon is drawn in the middle of a transparent square the size of a thumbnail.
    QPixmap tile(size, size);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    const QPixmap icon = QApplication::style()->standardIcon(which).pixmap(48, 48);
    painter.drawPixmap((size - icon.width()) / 2, (size - icon.height()) / 2, icon);
    return QIcon(tile);
}

// A thumbnail centred on a tile-sized square too: a tall picture's name
// then sits on the same line as a wide one's.
QPixmap tilePixmap(const QImage &thumbnail)
{
    const int size = ThumbnailLoader::kThumbnailSize;
    QPixmap tile(size, size);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    // For example, a thumbnail 32 px shorter than the tile is drawn 16 px down from the top.
    painter.drawImage((size - thumbnail.width()) / 2, (size - thumbnail.height()) / 2, thumbnail);
    return tile;
}

QString withoutTrailingSeparator(QString path)
{
    // For example "/mnt/disk/" becomes "/mnt/disk". A lone "/" is kept, because its size is 1.
    if (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
        path.chop(1);
    return path;
}

} // namespace

GalleryModel::GalleryModel(ThumbnailLoader *loader, QObject *parent)
    : QAbstractListModel(parent), m_loader(loader)
{
    m_placeholder = tileIcon(QStyle::SP_FileIcon);
    m_broken = tileIcon(QStyle::SP_MessageBoxWarning);
    // Success and failure both lead to the same repaint. data() then asks the loader which of the
    // two happened.
    connect(m_loader, &ThumbnailLoader::thumbnailReady, this, &GalleryModel::onThumbnail);
    connect(m_loader, &ThumbnailLoader::thumbnailFailed, this, &GalleryModel::onThumbnail);
}

bool GalleryModel::isPictureType(const QString &extension)
{
    // Read once, on the first call.
    static const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    const QByteArray type = extension.toLower().toLatin1();
    // "JPG" is lowered to "jpg", found in the list, and checked among the readable formats as
    // "jpeg".
    return std::any_of(std::begin(kPictureTypes), std::end(kPictureTypes), [&](const char *t) { return type == t; })
           && readable.contains(type == "jpg" ? QByteArray("jpeg") : type);
}

QString GalleryModel::keyOf(const Item &item)
{
    // The prefix keeps deep and quick ids apart: deep id 5 is "d5" and quick id 5 is "q5". The
    // same key is used by the loader and by m_rowOfKey.
    return item.deep ? QStringLiteral("d%1").arg(item.carved.id) : QStringLiteral("q%1").arg(item.quick.id);
}

void GalleryModel::reset(const QStringList &quickExtensions, const QStringList &deepExtensions)
{
    beginResetModel();
    m_items.clear();
    m_rowOfKey.clear();
    m_tiles.clear();
    m_sources.clear();
    // Quick types come first, then deep types. Each source starts at offset 0 with afterId -1.
    for (const QString &extension : quickExtensions)
        m_sources.append({false, extension, 0, -1});
    for (const QString &extension : deepExtensions)
        m_sources.append({true, extension, 0, -1});
    m_fetching = false;
    endResetModel();
    // Called after the reset, so the loader drops queued work for rows that no longer exist.
    m_loader->dropQueued();
}

void GalleryModel::appendQuick(const QList<DeletedFileMetadata> &files)
{
    if (!files.isEmpty()) {
        beginInsertRows({}, int(m_items.size()), int(m_items.size() + files.size() - 1));
        for (const DeletedFileMetadata &file : files) {
            Item item;
            item.quick = file;
            m_rowOfKey.insert(keyOf(item), int(m_items.size()));
            m_items.append(item);
        }
        endInsertRows();
        if (!m_sources.isEmpty())
            m_sources.first().afterId = files.last().id;
    }
    // Called even for an empty page, so m_fetching is cleared and the source can be dropped.
    pageArrived(int(files.size()));
}

void GalleryModel::appendDeep(const QList<ScannedFile> &files)
{
    if (!files.isEmpty()) {
        beginInsertRows({}, int(m_items.size()), int(m_items.size() + files.size() - 1));
        for (const ScannedFile &file : files) {
            Item item;
            item.deep = true;
            item.carved = file;
            m_rowOfKey.insert(keyOf(item), int(m_items.size()));
            m_items.append(item);
        }
        endInsertRows();
    }
    pageArrived(int(files.size()));
}

void GalleryModel::pageArrived(int count)
{
    m_fetching = false;
    if (m_sources.isEmpty())
        return;
    // A page shorter than kPageSize means the source has no more. For example, pages of 100 and
    // then 37 remove the source, and the next fetch starts on the next type. An empty page removes
    // it too.
    m_sources.first().offset += count;
    if (count < kPageSize)
        m_sources.removeFirst();
}

int GalleryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

bool GalleryModel::canFetchMore(const QModelIndex &parent) const
{
    // One page at a time, and only while some source is left.
    return !parent.isValid() && !m_fetching && !m_sources.isEmpty();
}

void GalleryModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    m_fetching = true;
    const Source &next = m_sources.first();
    // The view turns this into a queued read on the reader thread.
    emit pageWanted(next.deep, next.extension, next.offset, next.afterId, kPageSize);
}

QVariant GalleryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const Item &item = m_items.at(index.row());
    const QString key = keyOf(item);
    switch (role) {
    case Qt::DisplayRole:
        return item.deep ? item.carved.description : item.quick.fileName;
    case Qt::ToolTipRole:
        return item.deep ? item.carved.description : item.quick.fullPath;
    case KeyRole:
        return key;
    case HasThumbnailRole:
        return !m_loader->thumbnail(key).isNull();
    case Qt::DecorationRole: {
        // The tile built from a thumbnail is cached by key, so it is not redrawn on every paint.
        if (const auto tile = m_tiles.constFind(key); tile != m_tiles.cend())
            return *tile;
        const QImage image = m_loader->thumbnail(key);
        if (!image.isNull())
            return *m_tiles.insert(key, tilePixmap(image));
        if (m_loader->hasFailed(key))
            return m_broken;
        // Asked for only by the tiles being painted: this is where the
        // thumbnails are made lazily.
        const QString drivePath = withoutTrailingSeparator(m_drivePath);
        // The record and drive path are captured by copy, so the read does not depend on the row
        // staying in the model.
        ThumbnailLoader::Read read;
        if (item.deep) {
            const ScannedFile file = item.carved;
            // The deep read can be stopped through the cancel flag.
            read = [file, drivePath](const std::atomic<bool> &cancel) {
                return RecoveryWorker::carveDeepScanFileToBuffer(file, drivePath, kThumbnailReadBytes, &cancel);
            };
        } else {
            const DeletedFileMetadata file = item.quick;
            // The quick read ignores the cancel flag and turns any exception into an empty buffer.
            // At most kThumbnailReadBytes are read: a 2 MB file is read whole, while a 100 MB file
            // is cut at 48 MB.
            read = [file, drivePath](const std::atomic<bool> &) {
                TSKRecoveryWorker reader;
                try {
                    return reader.recoverFileToBuffer(file, drivePath, qMin<quint64>(file.fileSize, kThumbnailReadBytes));
                } catch (...) {
                    return QByteArray();
                }
            };
        }
        // The placeholder is shown until the loader's signal reaches onThumbnail.
        m_loader->request(key, read);
        return m_placeholder;
    }
    default:
        return {};
    }
}

void GalleryModel::onThumbnail(const QString &key)
{
    const auto row = m_rowOfKey.constFind(key);
    // Keys from before a reset are no longer in m_rowOfKey and are ignored.
    if (row == m_rowOfKey.cend())
        return;
    const QModelIndex changed = index(*row);
    emit dataChanged(changed, changed, {Qt::DecorationRole});
}

// ---------------------------------------------------------------------------

GalleryView::GalleryView(QWidget *parent) : QWidget(parent)
{
    registerScanRecordTypes();
    m_loader = new ThumbnailLoader(this);
    m_model = new GalleryModel(m_loader, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_countLabel = new QLabel(this);
    m_countLabel->setObjectName(QStringLiteral("galleryCountLabel"));
    m_countLabel->setStyleSheet(QStringLiteral("QLabel { color: #555; padding: 2px 5px; }"));
    layout->addWidget(m_countLabel);

    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("galleryList"));
    m_list->setViewMode(QListView::IconMode);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setMovement(QListView::Static);
    m_list->setUniformItemSizes(true);
    m_list->setWordWrap(false);
    m_list->setTextElideMode(Qt::ElideMiddle);
    m_list->setSpacing(6);
    const int size = ThumbnailLoader::kThumbnailSize;
    m_list->setIconSize(QSize(size, size));
    // Leaves room around the icon and a line for the name below it.
    m_list->setGridSize(QSize(size + 24, size + 36));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setModel(m_model);
    layout->addWidget(m_list, 1);

    // Each click sends a preview request of the item's kind.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (!index.isValid())
            return;
        const GalleryModel::Item &item = m_model->item(index.row());
        if (item.deep)
            emit carvedPreviewRequested(item.carved);
        else
            emit quickPreviewRequested(item.quick);
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &GalleryView::updateCountLabel);
    connect(m_model, &QAbstractItemModel::modelReset, this, &GalleryView::updateCountLabel);
    connect(m_model, &GalleryModel::pageWanted, this,
            [this](bool deep, const QString &extension, int offset, qint64 afterId, int limit) {
                // Without a reader the request is dropped. m_token ties the reply to the current
                // reload.
                if (m_reader)
                    QMetaObject::invokeMethod(m_reader, "readPage", Qt::QueuedConnection, Q_ARG(bool, deep),
                                              Q_ARG(QString, extension), Q_ARG(int, offset), Q_ARG(qint64, afterId),
                                              Q_ARG(int, limit), Q_ARG(quint64, m_token));
            });
    updateCountLabel();
}

GalleryView::~GalleryView()
{
    stopReader();
}

void GalleryView::stopReader()
{
    if (!m_readerThread)
        return;
    // The thread is stopped and waited for before the reader is deleted, so none of the reader's
    // slots is still running.
    m_readerThread->quit();
    m_readerThread->wait();
    delete m_reader;
    delete m_readerThread;
    m_reader = nullptr;
    m_readerThread = nullptr;
}

void GalleryView::setDatabaseManager(DatabaseManager *database)
{
    stopReader();
    m_database = database;
    ++m_token;
    m_model->reset({}, {});
    m_expected = 0;
    if (!database)
        return;
    m_readerThread = new QThread(this);
    m_readerThread->setObjectName(QStringLiteral("GalleryReader"));
    // Created without a parent, so moveToThread can move it. stopReader deletes it.
    m_reader = new ScanResultsReader(database);
    m_reader->moveToThread(m_readerThread);
    connect(m_reader, &ScanResultsReader::countsRead, this, &GalleryView::onCounts);
    connect(m_reader, &ScanResultsReader::quickPageRead, this,
            [this](const QString &, int, const QList<DeletedFileMetadata> &files, quint64 token) {
                if (token == m_token)
                    m_model->appendQuick(files);
            });
    connect(m_reader, &ScanResultsReader::deepPageRead, this,
            [this](const QString &, int, const QList<ScannedFile> &files, const QHash<qint64, QString> &, quint64 token) {
                if (token == m_token)
                    m_model->appendDeep(files);
            });
    // Called directly rather than queued. The current final flag and filter are passed to each new
    // reader.
    m_reader->setQuickRecordsFinal(m_quickFinal);
    m_readerThread->start();
    if (!m_filter.isEmpty())
        QMetaObject::invokeMethod(m_reader, "setFilter", Qt::QueuedConnection, Q_ARG(ResultsFilter, m_filter));
}

void GalleryView::setFilter(const ResultsFilter &filter)
{
    // An unchanged filter is ignored. A changed one does not reload by itself.
    if (filter == m_filter)
        return;
    m_filter = filter;
    // Queued like the reads, so every read after it sees it.
    if (m_reader)
        QMetaObject::invokeMethod(m_reader, "setFilter", Qt::QueuedConnection, Q_ARG(ResultsFilter, m_filter));
}

void GalleryView::setQuickRecordsFinal(bool final)
{
    m_quickFinal = final;
    if (m_reader)
        m_reader->setQuickRecordsFinal(final);
}

void GalleryView::setDrivePath(const QString &drivePath)
{
    m_model->setDrivePath(drivePath);
}

void GalleryView::reload()
{
    if (!m_reader)
        return;
    ++m_token;
    // readCounts runs on the reader's thread. The token bumped here makes replies to earlier reads
    // stale.
    QMetaObject::invokeMethod(m_reader, [reader = m_reader, token = m_token] { reader->readCounts(token); },
                              Qt::QueuedConnection);
}

void GalleryView::onCounts(const QList<DatabaseManager::FileTypeCount> &quick,
                           const QList<DatabaseManager::FileTypeCount> &deep, int, quint64 token)
{
    if (token != m_token)
        return;
    QStringList quickTypes;
    QStringList deepTypes;
    m_expected = 0;
    for (const auto &count : quick) {
        // Only picture types with records count. For example, quick jpg 10, quick png 0 and deep
        // jpg 3 give the sources [quick jpg, deep jpg] and an expected total of 13.
        if (count.count > 0 && GalleryModel::isPictureType(count.extension)) {
            quickTypes << count.extension;
            m_expected += count.count;
        }
    }
    for (const auto &count : deep) {
        if (count.count > 0 && GalleryModel::isPictureType(count.extension)) {
            deepTypes << count.extension;
            m_expected += count.count;
        }
    }
    m_model->reset(quickTypes, deepTypes);
    // The first page; the view asks for more as it is scrolled to its end.
    m_model->fetchMore({});
    updateCountLabel();
}

void GalleryView::updateCountLabel()
{
    // The number shown comes from the counts, not from the rows loaded so far.
    if (m_expected == 0)
        m_countLabel->setText(m_filter.isEmpty() ? tr("No photos found yet") : tr("No photos match the filter"));
    else
        m_countLabel->setText(tr("%n photo(s) — click one to preview it", nullptr, m_expected));
}

/*
 * Shows an archive's entry list in the preview dialog. preview() puts up a notice and runs
 * ArchiveListing::read on the thread pool through a QFutureWatcher. When the watcher finishes,
 * show() replaces the notice with a heading, or with an error, and inserts a two-column tree below
 * the label. Every outcome sets m_listed and emits listed(), so waiters are released even when the
 * archive cannot be read.
 */
#include "preview/ArchivePreviewHandler.h"

#include "preview/PreviewStyles.h"

#include <QFutureWatcher>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {
// The extensions are matched in lower case. The format is decided later from the bytes, not from
// the extension.
const QStringList kExtensions = {"zip", "tar", "7z", "jar", "apk", "epub"};
}

bool ArchivePreviewHandler::canHandle(const QString &extension) const
{
    return kExtensions.contains(extension.toLower());
}

void ArchivePreviewHandler::preview(const QByteArray &data, QVBoxLayout *layout, QLabel *label, const QString &)
{
    if (data.isEmpty()) {
        previewstyle::showMessage(label, tr("No archive data available for preview"), previewstyle::kGreyMessage);
        return;
    }
    previewstyle::showMessage(label, tr("Reading the list of entries…"), previewstyle::kGreyMessage);
    // The watcher is a child of the handler, and the connection uses the handler as its context,
    // so the slot cannot run once the handler is gone. deleteLater frees the watcher after the
    // slot returns.
    auto *watcher = new QFutureWatcher<ArchiveListing>(this);
    connect(watcher, &QFutureWatcher<ArchiveListing>::finished, this, [this, watcher, layout, label] {
        watcher->deleteLater();
        show(watcher->result(), layout, label);
    });
    // The byte array is captured by value, so the task keeps its own reference to the data while
    // it runs.
    watcher->setFuture(QtConcurrent::run([data] { return ArchiveListing::read(data); }));
}

void ArchivePreviewHandler::show(const ArchiveListing &listing, QVBoxLayout *layout, QLabel *label)
{
    m_listed = true;
    // A 7-Zip archive is the only format allowed to have no entries here, since its list is never
    // read.
    if (listing.format.isEmpty() || (listing.entries.isEmpty() && listing.format != QLatin1String("7-Zip"))) {
        previewstyle::showMessage(label, tr("The list of entries could not be read: the archive is damaged or cut."),
                                  previewstyle::kRedError);
        emit listed();
        return;
    }
    if (listing.entries.isEmpty()) {
        previewstyle::showMessage(label, tr("%1 archive: its list of entries is packed and is not shown here.").arg(listing.format),
                                  previewstyle::kGreyMessage);
        emit listed();
        return;
    }
    // %n picks the plural form from the entry count.
    QString heading = tr("%1 archive: %n entries", nullptr, int(listing.entries.size())).arg(listing.format);
    if (listing.truncated)
        heading += QLatin1Char(' ') + tr("(the list ends early: the archive is cut or damaged)");
    previewstyle::showMessage(label, heading, previewstyle::kGreenNotice);
    // The label is limited to its own height, so the stretch set on the tree below takes the free
    // space.
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    label->setMinimumSize(0, 0);

    m_list = new QTreeWidget;
    m_list->setObjectName(QStringLiteral("archiveEntries"));
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({tr("Name"), tr("Size")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    const QIcon folderIcon = m_list->style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon fileIcon = m_list->style()->standardIcon(QStyle::SP_FileIcon);
    const QLocale locale;
    QList<QTreeWidgetItem *> items;
    items.reserve(listing.entries.size());
    for (const ArchiveListing::Entry &entry : listing.entries) {
        // Folders and entries of unknown size (-1) get an empty size cell.
        auto *item = new QTreeWidgetItem({entry.name, entry.size >= 0 ? locale.formattedDataSize(entry.size) : QString()});
        item->setIcon(0, entry.folder ? folderIcon : fileIcon);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        items << item;
    }
    m_list->addTopLevelItems(items);
    layout->setStretchFactor(label, 0);
    // The tree goes just below the label. The layout reparents it, so the dialog owns it from then
    // on.
    layout->insertWidget(layout->indexOf(label) + 1, m_list, 1);
    emit listed();
}

#pragma once

// Lists the entries of ZIP and TAR archives (and names a 7-Zip one) in the
// preview: a line with the format and the count, then the names and sizes.
// The walk over the headers runs on the thread pool; the dialog shows a
// short notice until the list is in. Nothing is unpacked.

#include "preview/ArchiveListing.h"
#include "preview/PreviewHandler.h"

#include <QObject>

class QTreeWidget;

class ArchivePreviewHandler : public QObject, public PreviewHandler {
    Q_OBJECT
public:
    bool canHandle(const QString &extension) const override;
    void preview(const QByteArray &data, QVBoxLayout *layout, QLabel *label, const QString &extension) override;

    // Set once the list is shown; the tests wait for it.
    bool isListed() const { return m_listed; }
    QTreeWidget *entryList() const { return m_list; }

signals:
    void listed();

private:
    void show(const ArchiveListing &listing, QVBoxLayout *layout, QLabel *label);

    QTreeWidget *m_list = nullptr;
    bool m_listed = false;
};

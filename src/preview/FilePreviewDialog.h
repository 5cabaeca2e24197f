#pragma once

// The modal window that shows one found file's content. The caller fetches
// the bytes, creates the dialog for the file's record and hands the bytes over
// with setFileData(); the first registered handler that takes the record's
// extension builds the view, and the generic handler takes the rest.

#include "core/ScanRecords.h"

#include <QByteArray>
#include <QDialog>
#include <QList>

class PreviewHandler;
class QLabel;
class QVBoxLayout;

class FilePreviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit FilePreviewDialog(const DeletedFileMetadata &metadata, QWidget *parent = nullptr);
    ~FilePreviewDialog() override;

    void setFileData(const QByteArray &data);

    // The handler that built the view; null before setFileData().
    PreviewHandler *activeHandler() const { return m_activeHandler; }

private:
    void initializeHandlers();

    QVBoxLayout *m_layout = nullptr;
    QLabel *m_label = nullptr;
    QByteArray m_fileData;
    DeletedFileMetadata m_metadata;
    QList<PreviewHandler *> m_handlers;
    PreviewHandler *m_genericHandler = nullptr;
    PreviewHandler *m_activeHandler = nullptr;
};

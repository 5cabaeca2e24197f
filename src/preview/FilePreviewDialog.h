#pragma once

// The modal window that shows one found file's content. The caller fetches
// the bytes, creates the dialog for the file's record and hands the bytes over
// with setFileData(); the first registered handler that takes the record's
// extension builds the view, and the generic handler takes the rest. A strip
// above the view says what is known of the file: its size, its times, where
// it was and its condition.

#include "core/ScanRecords.h"

#include <QByteArray>
#include <QDateTime>
#include <QDialog>
#include <QList>

// What the info strip shows; empty fields and invalid times are left out.
struct PreviewFileInfo {
    quint64 size = 0;
    QString path;
    QDateTime created;
    QDateTime modified;
    QDateTime accessed;
    // The time the file's own content records (EXIF, PDF, ...) and where
    // it comes from, for carved files that have no file-system times.
    QDateTime contentTime;
    QString contentTimeSource;
    QString condition;

    static PreviewFileInfo of(const DeletedFileMetadata &file);
    static PreviewFileInfo of(const ScannedFile &file);
};

class PreviewHandler;
class QLabel;
class QVBoxLayout;

class FilePreviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit FilePreviewDialog(const DeletedFileMetadata &metadata, QWidget *parent = nullptr);
    ~FilePreviewDialog() override;

    void setFileData(const QByteArray &data);
    // Replaces the strip's facts (the constructor fills them from the record).
    void setFileInfo(const PreviewFileInfo &info);
    static QString infoText(const PreviewFileInfo &info);

    // The handler that built the view; null before setFileData().
    PreviewHandler *activeHandler() const { return m_activeHandler; }

private:
    void initializeHandlers();

    QVBoxLayout *m_layout = nullptr;
    QLabel *m_label = nullptr;
    QLabel *m_infoStrip = nullptr;
    QByteArray m_fileData;
    DeletedFileMetadata m_metadata;
    QList<PreviewHandler *> m_handlers;
    PreviewHandler *m_genericHandler = nullptr;
    PreviewHandler *m_activeHandler = nullptr;
};

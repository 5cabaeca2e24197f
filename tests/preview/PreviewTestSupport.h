#pragma once

// Shared pieces of the preview tests: a dialog for a named file, its central
// label, and the sample files of the carving fixture.

#include "core/ScanRecords.h"
#include "preview/FilePreviewDialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTextEdit>

#include <memory>

namespace previewtest {

inline QString samplesDir()
{
    return QStringLiteral(DR_BINARY_DIR "/fixtures/samples");
}

inline QByteArray readSample(const QString &name)
{
    QFile file(QDir(samplesDir()).filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline std::unique_ptr<FilePreviewDialog> showFile(const QString &fileName, const QByteArray &data)
{
    DeletedFileMetadata metadata;
    metadata.fileName = fileName;
    metadata.extension = QFileInfo(fileName).suffix();
    metadata.fileSize = quint64(data.size());
    metadata.isValid = true;
    auto dialog = std::make_unique<FilePreviewDialog>(metadata);
    dialog->setFileData(data);
    return dialog;
}

inline QLabel *centralLabel(const FilePreviewDialog &dialog)
{
    return dialog.findChild<QLabel *>(QStringLiteral("previewLabel"));
}

inline QTextEdit *editor(const FilePreviewDialog &dialog)
{
    return dialog.findChild<QTextEdit *>();
}

} // namespace previewtest

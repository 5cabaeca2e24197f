/*
 * Builds the preview dialog: an info strip on top, the preview label, and whichever handler fits
 * the file. The constructor creates every handler and fills the strip from the deleted-file
 * record. setFileData() then chooses the handler by the record's extension and lets it draw into
 * the shared layout and label. The dialog owns the handlers and deletes them on destruction.
 */
#include "preview/FilePreviewDialog.h"

#include "preview/ArchivePreviewHandler.h"
#include "preview/GenericPreviewHandler.h"
#include "preview/ImagePreviewHandler.h"
#include "preview/OfficePreviewHandlers.h"
#include "preview/PdfPreviewHandler.h"
#include "preview/TextPreviewHandler.h"
#include "preview/VideoPreviewHandler.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace {

// Times are turned to local time and printed in the locale's short form.
QString shownTime(const QDateTime &time)
{
    return QLocale().toString(time.toLocalTime(), QLocale::ShortFormat);
}

} // namespace

// A file-system record gives its size, path and three times; it has no condition.
PreviewFileInfo PreviewFileInfo::of(const DeletedFileMetadata &file)
{
    PreviewFileInfo info;
    info.size = file.fileSize;
    info.path = file.fullPath;
    info.created = file.created;
    info.modified = file.modified;
    info.accessed = file.accessed;
    return info;
}

// The conditions are ranked: Damaged wins over Partial, and only an intact file with its end found
// is Complete. The path is replaced by the place on disk, e.g. "found at sector 2048".
PreviewFileInfo PreviewFileInfo::of(const ScannedFile &file)
{
    PreviewFileInfo info;
    info.size = file.size;
    if (file.damaged)
        info.condition = QCoreApplication::translate("FilePreviewDialog", "Damaged");
    else if (!file.endFound)
        info.condition = QCoreApplication::translate("FilePreviewDialog", "Partial");
    else
        info.condition = QCoreApplication::translate("FilePreviewDialog", "Complete");
    info.path = QCoreApplication::translate("FilePreviewDialog", "found at sector %1").arg(file.sectorNumber);
    return info;
}

FilePreviewDialog::FilePreviewDialog(const DeletedFileMetadata &metadata, QWidget *parent)
    : QDialog(parent)
    , m_layout(new QVBoxLayout(this))
    , m_label(new QLabel)
    , m_metadata(metadata)
{
    setWindowTitle(QStringLiteral("File Preview - ") + m_metadata.fileName);
    setMinimumSize(800, 600);
    resize(900, 650);

    m_label->setObjectName(QStringLiteral("previewLabel"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The label's minimum size leaves room for the strip inside the 800 by 600 minimum of the
    // dialog.
    m_label->setMinimumSize(700, 500);

    m_infoStrip = new QLabel;
    m_infoStrip->setObjectName(QStringLiteral("fileInfoStrip"));
    m_infoStrip->setWordWrap(true);
    m_infoStrip->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_infoStrip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_infoStrip->setStyleSheet(QStringLiteral("QLabel { background-color: #eef3f8; border: 1px solid #d0dae4; "
                                              "border-radius: 4px; padding: 6px 10px; color: #2c3e50; }"));

    m_layout->setContentsMargins(10, 10, 10, 10);
    m_layout->addWidget(m_infoStrip);
    m_layout->addWidget(m_label, 1);
    // The stretch after the label absorbs spare height when a handler lets the label shrink.
    m_layout->addStretch();

    initializeHandlers();
    // The handlers are ready before the strip is filled, so setFileData() can run right after
    // construction.
    setFileInfo(PreviewFileInfo::of(metadata));
}

// The facts share one line, separated by middle dots; the path, when known, goes on a second line.
// The size is always shown, even when it is zero.
QString FilePreviewDialog::infoText(const PreviewFileInfo &info)
{
    QStringList facts;
    facts << tr("Size: %1").arg(QLocale().formattedDataSize(qint64(info.size)));
    if (info.created.isValid())
        facts << tr("Created: %1").arg(shownTime(info.created));
    if (info.modified.isValid())
        facts << tr("Modified: %1").arg(shownTime(info.modified));
    if (info.accessed.isValid())
        facts << tr("Accessed: %1").arg(shownTime(info.accessed));
    if (info.contentTime.isValid())
        facts << tr("Content time: %1 (from %2)").arg(shownTime(info.contentTime), info.contentTimeSource);
    if (!info.condition.isEmpty())
        facts << tr("Condition: %1").arg(info.condition);
    QString text = facts.join(QStringLiteral("  ·  "));
    if (!info.path.isEmpty())
        text += QLatin1Char('\n') + tr("Path: %1").arg(info.path);
    return text;
}

void FilePreviewDialog::setFileInfo(const PreviewFileInfo &info)
{
    m_infoStrip->setText(infoText(info));
}

FilePreviewDialog::~FilePreviewDialog()
{
    // Each handler, and the generic fallback, is owned and freed here.
    qDeleteAll(m_handlers);
    delete m_genericHandler;
}

void FilePreviewDialog::initializeHandlers()
{
    // The order counts: setFileData takes the first handler that accepts the extension.
    m_handlers = {new ImagePreviewHandler, new VideoPreviewHandler, new AudioPreviewHandler, new PdfPreviewHandler,
                  new TextPreviewHandler,  new DocPreviewHandler,   new PptPreviewHandler,   new ArchivePreviewHandler};
    m_genericHandler = new GenericPreviewHandler;
}

void FilePreviewDialog::setFileData(const QByteArray &data)
{
    // The dialog keeps its own reference to the bytes, the same array the handler is given.
    m_fileData = data;
    const QString extension = m_metadata.extension.toLower();
    // The generic handler is the fallback when no handler in the list accepts the extension.
    m_activeHandler = m_genericHandler;
    for (PreviewHandler *handler : std::as_const(m_handlers)) {
        if (handler->canHandle(extension)) {
            m_activeHandler = handler;
            break;
        }
    }
    m_activeHandler->preview(m_fileData, m_layout, m_label, extension);
}

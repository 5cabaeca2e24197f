#include "preview/FilePreviewDialog.h"

#include "preview/GenericPreviewHandler.h"
#include "preview/ImagePreviewHandler.h"
#include "preview/OfficePreviewHandlers.h"
#include "preview/PdfPreviewHandler.h"
#include "preview/TextPreviewHandler.h"
#include "preview/VideoPreviewHandler.h"

#include <QLabel>
#include <QVBoxLayout>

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
    m_label->setMinimumSize(700, 500);

    m_layout->setContentsMargins(10, 10, 10, 10);
    m_layout->addWidget(m_label, 1);
    m_layout->addStretch();

    initializeHandlers();
}

FilePreviewDialog::~FilePreviewDialog()
{
    qDeleteAll(m_handlers);
    delete m_genericHandler;
}

void FilePreviewDialog::initializeHandlers()
{
    m_handlers = {new ImagePreviewHandler, new VideoPreviewHandler, new PdfPreviewHandler,
                  new TextPreviewHandler,  new DocPreviewHandler,   new PptPreviewHandler};
    m_genericHandler = new GenericPreviewHandler;
}

void FilePreviewDialog::setFileData(const QByteArray &data)
{
    m_fileData = data;
    const QString extension = m_metadata.extension.toLower();
    m_activeHandler = m_genericHandler;
    for (PreviewHandler *handler : std::as_const(m_handlers)) {
        if (handler->canHandle(extension)) {
            m_activeHandler = handler;
            break;
        }
    }
    m_activeHandler->preview(m_fileData, m_layout, m_label, extension);
}

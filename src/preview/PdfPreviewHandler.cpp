#include "preview/PdfPreviewHandler.h"

#include "preview/PreviewStyles.h"

#include <QBuffer>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPdfDocument>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {
constexpr double kMaxPageBytes = 256.0 * 1024 * 1024;
}

PdfPreviewHandler::~PdfPreviewHandler()
{
    delete m_document;
    delete m_buffer;
}

bool PdfPreviewHandler::canHandle(const QString &extension) const
{
    return extension.toLower() == QLatin1String("pdf");
}

void PdfPreviewHandler::preview(const QByteArray &data, QVBoxLayout *layout, QLabel *label, const QString &)
{
    using namespace previewstyle;
    if (data.isEmpty()) {
        showMessage(label, QStringLiteral("No PDF data available for preview"), kGreyMessage);
        return;
    }
    m_previewLabel = label;
    delete m_document;
    delete m_buffer;
    m_buffer = new QBuffer;
    m_buffer->setData(data);
    m_buffer->open(QIODevice::ReadOnly);
    m_document = new QPdfDocument;
    m_document->load(m_buffer);
    if (m_document->status() != QPdfDocument::Status::Ready) {
        showMessage(label, QStringLiteral("Failed to load PDF document."), kRedError);
        return;
    }

    m_currentPage = 0;
    m_pageCount = m_document->pageCount();
    m_zoom = 1.0;
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QString::fromLatin1(kPictureFrame));

    // The label keeps its place in the dialog; only a scroll area now holds it.
    if (!m_scrollArea && layout->indexOf(label) >= 0) {
        m_scrollArea = new QScrollArea;
        m_scrollArea->setWidgetResizable(true);
        m_scrollArea->setFrameShape(QFrame::NoFrame);
        m_scrollArea->setAlignment(Qt::AlignCenter);
        delete layout->replaceWidget(label, m_scrollArea);
        m_scrollArea->setWidget(label);
        layout->setStretchFactor(m_scrollArea, 1);
        // Inside the scroll area the label is as large as its page needs, so a
        // zoomed page gets scroll bars instead of being cut; the area keeps
        // the label's place and size in the dialog.
        m_scrollArea->setMinimumSize(label->minimumSize());
        label->setMinimumSize(0, 0);
    }

    setupPdfControls(layout);
    renderCurrentPdfPage(label);
}

void PdfPreviewHandler::setupPdfControls(QVBoxLayout *layout)
{
    if (m_controls) {
        layout->removeWidget(m_controls);
        delete m_controls;
    }
    m_controls = new QWidget;
    auto *bar = new QHBoxLayout(m_controls);
    bar->setContentsMargins(10, 5, 10, 5);

    m_previousButton = new QPushButton(QStringLiteral("\u25C0"));
    m_pageLabel = new QLabel(QStringLiteral("Page 1 of 1"));
    m_pageSpinBox = new QSpinBox;
    m_pageSpinBox->setRange(1, m_pageCount);
    m_pageSpinBox->setValue(1);
    m_pageSpinBox->setMinimumWidth(80);
    m_nextButton = new QPushButton(QStringLiteral("\u25B6"));
    m_zoomBox = new QComboBox;
    m_zoomBox->addItems({"25%", "50%", "75%", "100%", "125%", "150%", "200%"});
    m_zoomBox->setCurrentText(QStringLiteral("100%"));

    const QString buttonStyle = QStringLiteral(
        "QPushButton { background-color: #3498db; color: white; border: none; border-radius: 4px; }"
        "QPushButton:hover { background-color: #2980b9; }QPushButton:disabled { background-color: #bdc3c7; }");
    for (QPushButton *button : {m_previousButton, m_nextButton}) {
        button->setFixedSize(32, 32);
        button->setStyleSheet(buttonStyle);
    }

    bar->addWidget(m_previousButton);
    bar->addWidget(m_pageLabel);
    bar->addWidget(m_pageSpinBox);
    bar->addWidget(m_nextButton);
    bar->addStretch();
    bar->addWidget(new QLabel(QStringLiteral("Zoom:")));
    bar->addWidget(m_zoomBox);

    QWidget *pageView = m_scrollArea ? static_cast<QWidget *>(m_scrollArea) : m_previewLabel;
    const int at = layout->indexOf(pageView);
    layout->insertWidget(at >= 0 ? at + 1 : -1, m_controls);

    connect(m_previousButton, &QPushButton::clicked, this, [this] {
        if (m_currentPage > 0)
            m_pageSpinBox->setValue(m_currentPage);
    });
    connect(m_nextButton, &QPushButton::clicked, this, [this] {
        if (m_currentPage < m_pageCount - 1)
            m_pageSpinBox->setValue(m_currentPage + 2);
    });
    connect(m_pageSpinBox, &QSpinBox::valueChanged, this, &PdfPreviewHandler::onPdfPageChanged);
    connect(m_zoomBox, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        const qsizetype percent = text.indexOf(QLatin1Char('%'));
        const double zoom = (percent >= 0 ? text.left(percent) : text).toInt() / 100.0;
        if (zoom != m_zoom) {
            m_zoom = zoom;
            renderCurrentPdfPage(m_previewLabel);
        }
    });
}

void PdfPreviewHandler::onPdfPageChanged(int page)
{
    if (page == m_currentPage + 1 || page <= 0 || page > m_pageCount)
        return;
    m_currentPage = page - 1;
    renderCurrentPdfPage(m_previewLabel);
}

void PdfPreviewHandler::renderCurrentPdfPage(QLabel *label)
{
    if (!label || !m_document)
        return;
    const QSizeF points = m_document->pagePointSize(m_currentPage) * m_zoom;
    QSize target(int(std::lround(points.width())), int(std::lround(points.height())));
    if (target.width() < 1 || target.height() < 1)
        target = QSize(800, 1000);
    // A crafted page size must not allocate without bound: a page that would
    // take more than the image readers' limit is drawn smaller, to that limit.
    const double bytes = 4.0 * target.width() * target.height();
    if (bytes > kMaxPageBytes) {
        const double scale = std::sqrt(kMaxPageBytes / bytes);
        target = QSize(int(target.width() * scale), int(target.height() * scale)).expandedTo(QSize(1, 1));
    }

    const QImage image = m_document->render(m_currentPage, target);
    if (image.isNull())
        previewstyle::showMessage(label, QStringLiteral("Failed to render PDF page."), previewstyle::kRedError);
    else
        label->setPixmap(QPixmap::fromImage(image));

    if (m_pageLabel)
        m_pageLabel->setText(QStringLiteral("Page %1 of %2").arg(m_currentPage + 1).arg(m_pageCount));
    if (m_pageSpinBox) {
        m_pageSpinBox->setRange(1, m_pageCount);
        m_pageSpinBox->setValue(m_currentPage + 1);
    }
    if (m_previousButton)
        m_previousButton->setEnabled(m_currentPage > 0);
    if (m_nextButton)
        m_nextButton->setEnabled(m_currentPage < m_pageCount - 1);
}

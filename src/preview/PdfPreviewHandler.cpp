/*
 * Shows a PDF one page at a time through a PdfPageRenderer, whose finished signal drives every
 * change to the label. preview() resets the page state, replaces the renderer and asks for page 0.
 * The first page result, good or failed, marks the document loaded, moves the label into a scroll
 * area and builds the page and zoom controls. After that the controls change m_currentPage or
 * m_zoom and call renderCurrentPdfPage, and updateControls keeps the text, spin box and buttons in
 * step.
 */
#include "preview/PdfPreviewHandler.h"

#include "preview/PreviewStyles.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

PdfPreviewHandler::~PdfPreviewHandler() = default;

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
    // All state is reset because preview() may run again for another file. The label and layout
    // are kept for the results, which arrive later.
    m_previewLabel = label;
    m_layout = layout;
    m_loaded = false;
    m_currentPage = 0;
    m_pageCount = 0;
    m_zoom = 1.0;
    // Deleting the old renderer ends any helper it still runs and drops its connection, so a late
    // result cannot reach onRendered for the new file.
    delete m_renderer;
    m_renderer = new PdfPageRenderer(this);
    connect(m_renderer, &PdfPageRenderer::finished, this, &PdfPreviewHandler::onRendered);
    if (!m_renderer->setDocument(data)) {
        showMessage(label, QStringLiteral("Failed to load PDF document."), kRedError);
        return;
    }
    showMessage(label, tr("Loading PDF..."), kGreyMessage);
    m_renderer->render(m_currentPage, m_zoom);
}

void PdfPreviewHandler::onRendered(PdfPageRenderer::Outcome outcome, int pageCount, const QImage &image, const QString &detail)
{
    using namespace previewstyle;
    using Outcome = PdfPageRenderer::Outcome;
    QLabel *label = m_previewLabel;
    if (!label)
        return;
    switch (outcome) {
    case Outcome::LoadFailed:
        // LoadFailed before any page means the document never opened. After loading, the same
        // outcome is reported as a page that failed to render.
        if (!m_loaded) {
            showMessage(label, QStringLiteral("Failed to load PDF document."), kRedError);
            return;
        }
        showMessage(label, QStringLiteral("Failed to render PDF page."), kRedError);
        return;
    case Outcome::TimedOut:
        label->setWordWrap(true);
        // The limit is shown in seconds, so 10000 ms reads as 10.
        showMessage(label,
                    tr("Preview Error\n\nThe PDF could not be shown within %1 seconds and was given up. "
                       "It may be damaged or made to stall a viewer; restore it and open it with care.")
                        .arg(PdfPageRenderer::timeLimitMs() / 1000.0),
                    kRedError);
        return;
    case Outcome::HelperFailed:
        label->setWordWrap(true);
        showMessage(label, tr("Preview Error\n\n%1").arg(detail), kRedError);
        return;
    case Outcome::RenderFailed:
    case Outcome::Rendered:
        break;
    }
    // Only the first result after preview() sets the page count and builds the scroll area and
    // controls. RenderFailed counts as that first result, so a document that opens but fails its
    // first page still gets controls for trying another page.
    if (!m_loaded) {
        m_loaded = true;
        m_pageCount = pageCount;
        showFirstPage();
    }
    if (outcome == Outcome::RenderFailed) {
        showMessage(label, QStringLiteral("Failed to render PDF page."), kRedError);
        return;
    }
    label->setStyleSheet(QString::fromLatin1(kPictureFrame));
    label->setPixmap(QPixmap::fromImage(image));
}

void PdfPreviewHandler::showFirstPage()
{
    QLabel *label = m_previewLabel;
    QVBoxLayout *layout = m_layout;
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QString::fromLatin1(previewstyle::kPictureFrame));

    // The label keeps its place in the dialog; only a scroll area now holds it.
    if (!m_scrollArea && layout->indexOf(label) >= 0) {
        m_scrollArea = new QScrollArea;
        m_scrollArea->setWidgetResizable(true);
        m_scrollArea->setFrameShape(QFrame::NoFrame);
        m_scrollArea->setAlignment(Qt::AlignCenter);
        // replaceWidget returns the layout item that held the label, and that item is deleted. The
        // label itself is then moved into the scroll area.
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
    updateControls();
}

void PdfPreviewHandler::setupPdfControls(QVBoxLayout *layout)
{
    // The old bar is removed first, so loading again does not add a second bar.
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
    // With a page count of 0 the maximum is below the minimum, which leaves 1 as the spin box's
    // only value.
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
    // The bar goes directly below the page view. If the view is not in the layout, -1 appends the
    // bar at the end.
    layout->insertWidget(at >= 0 ? at + 1 : -1, m_controls);

    // m_currentPage counts from 0 and the spin box from 1, so setting m_currentPage selects the
    // previous page. On page 4 (m_currentPage 3) it sets 3, and onPdfPageChanged moves to index 2.
    connect(m_previousButton, &QPushButton::clicked, this, [this] {
        if (m_currentPage > 0)
            m_pageSpinBox->setValue(m_currentPage);
    });
    // In the same way, m_currentPage + 2 is the next page's number as the spin box counts it.
    connect(m_nextButton, &QPushButton::clicked, this, [this] {
        if (m_currentPage < m_pageCount - 1)
            m_pageSpinBox->setValue(m_currentPage + 2);
    });
    connect(m_pageSpinBox, &QSpinBox::valueChanged, this, &PdfPreviewHandler::onPdfPageChanged);
    connect(m_zoomBox, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        const qsizetype percent = text.indexOf(QLatin1Char('%'));
        // Takes the number before the percent sign, so "150%" gives 150 and a zoom of 1.5. The
        // page is rendered again only when that value differs from the current zoom.
        const double zoom = (percent >= 0 ? text.left(percent) : text).toInt() / 100.0;
        if (zoom != m_zoom) {
            m_zoom = zoom;
            renderCurrentPdfPage(m_previewLabel);
        }
    });
}

void PdfPreviewHandler::onPdfPageChanged(int page)
{
    // The value of the current page is ignored, which keeps the setValue in updateControls from
    // starting a second render. Values outside 1..m_pageCount are ignored too.
    if (page == m_currentPage + 1 || page <= 0 || page > m_pageCount)
        return;
    m_currentPage = page - 1;
    renderCurrentPdfPage(m_previewLabel);
}

void PdfPreviewHandler::renderCurrentPdfPage(QLabel *label)
{
    // Nothing is rendered until the first result has marked the document loaded.
    if (!label || !m_renderer || !m_loaded)
        return;
    m_renderer->render(m_currentPage, m_zoom);
    // The controls update at once, before the page arrives, so they already show the page that was
    // requested.
    updateControls();
}

void PdfPreviewHandler::updateControls()
{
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

#pragma once

// Shows PDF files one page at a time, rendered at 72 dots per inch times the
// zoom, with a bar to step through pages and pick a zoom. Pages are drawn by
// a helper process (see PdfPageRenderer) with a time limit, so a file that
// makes the PDF module loop or grow without end leaves the window
// responsive and ends in a message. The page is drawn into the dialog's
// label, which the handler moves into a scroll area so a page larger than
// the dialog can still be seen whole.

#include "preview/PdfPageRenderer.h"
#include "preview/PreviewHandler.h"

#include <QObject>

class QComboBox;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QWidget;

class PdfPreviewHandler : public QObject, public PreviewHandler {
    Q_OBJECT
public:
    PdfPreviewHandler() = default;
    ~PdfPreviewHandler() override;

    bool canHandle(const QString &extension) const override;
    void preview(const QByteArray &data, QVBoxLayout *layout, QLabel *label, const QString &extension) override;

    void setupPdfControls(QVBoxLayout *layout);
    // Starts drawing the current page; the label shows it when it is done.
    void renderCurrentPdfPage(QLabel *label);
    void onPdfPageChanged(int page);

private:
    void onRendered(PdfPageRenderer::Outcome outcome, int pageCount, const QImage &image, const QString &detail);
    void showFirstPage();
    void updateControls();

    PdfPageRenderer *m_renderer = nullptr;
    QVBoxLayout *m_layout = nullptr;
    bool m_loaded = false;
    int m_currentPage = 0;
    int m_pageCount = 0;
    double m_zoom = 1.0;
    QWidget *m_controls = nullptr;
    QSpinBox *m_pageSpinBox = nullptr;
    QComboBox *m_zoomBox = nullptr;
    QLabel *m_pageLabel = nullptr;
    QPushButton *m_previousButton = nullptr;
    QPushButton *m_nextButton = nullptr;
    QLabel *m_previewLabel = nullptr;
    QScrollArea *m_scrollArea = nullptr;
};

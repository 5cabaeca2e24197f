#pragma once

// Shows PDF files one page at a time, rendered by the PDF module at 72 dots
// per inch times the zoom, with a bar to step through pages and pick a zoom.
// The page is drawn into the dialog's label, which the handler moves into a
// scroll area so a page larger than the dialog can still be seen whole.

#include "preview/PreviewHandler.h"

#include <QObject>

class QBuffer;
class QComboBox;
class QPdfDocument;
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
    void renderCurrentPdfPage(QLabel *label);
    void onPdfPageChanged(int page);

private:
    QPdfDocument *m_document = nullptr;
    QBuffer *m_buffer = nullptr;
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

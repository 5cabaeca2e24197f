/*
 * Turns docx and pptx bytes into a read-only text view, and answers legacy .doc and .ppt with a
 * centred notice. Each preview() checks for empty data first, then for the legacy extension, then
 * runs the officetext chain (pick the XML, collect the runs, build the rendering). It hands the
 * result to showInEditor, which puts an editor in the layout in place of the label.
 */
#include "preview/OfficePreviewHandlers.h"

#include "preview/OfficeText.h"
#include "preview/PreviewStyles.h"

#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

void showNotice(QLabel *label, const QString &text)
{
    previewstyle::showMessage(label, text, previewstyle::kGreenNotice);
    label->setAlignment(Qt::AlignCenter);
}

// The label is hidden rather than removed, and the editor is added with stretch 1 so it takes the
// spare height. Adding it to the layout reparents the editor, which gives it an owner. The
// plain-text branch carries the no-runs explanation, so its line breaks show without markup.
void showInEditor(const officetext::Rendering &rendering, const char *style, QVBoxLayout *layout, QLabel *label)
{
    label->hide();
    auto *editor = new QTextEdit;
    editor->setReadOnly(true);
    editor->setStyleSheet(QString::fromLatin1(style));
    editor->setMinimumSize(800, 600);
    if (rendering.isHtml)
        editor->setHtml(rendering.text);
    else
        editor->setPlainText(rendering.text);
    layout->addWidget(editor, 1);
}

} // namespace

bool DocPreviewHandler::canHandle(const QString &extension) const
{
    const QString ext = extension.toLower();
    return ext == QLatin1String("doc") || ext == QLatin1String("docx");
}

void DocPreviewHandler::preview(const QByteArray &data, QVBoxLayout *layout, QLabel *label, const QString &extension)
{
    if (data.isEmpty()) {
        previewstyle::showMessage(label, QStringLiteral("No document data available for preview"), previewstyle::kGreyMessage);
        return;
    }
    // The extension is lowercased, so "DOC" is refused too. Any other extension that reaches this
    // point is treated as docx.
    if (extension.toLower() == QLatin1String("doc")) {
        showNotice(label, QStringLiteral("DOC (legacy Word) preview is not supported.\n\nPlease restore and open in Microsoft Word."));
        return;
    }
    showInEditor(officetext::wordPreview(officetext::wordRuns(officetext::wordXml(data))),
                 "QTextEdit { background: white; border: 1px solid #ddd; font-family: 'Segoe UI', Arial, sans-serif; "
                 "font-size: 15px; padding: 32px; }",
                 layout, label);
}

bool PptPreviewHandler::canHandle(const QString &extension) const
{
    const QString ext = extension.toLower();
    return ext == QLatin1String("ppt") || ext == QLatin1String("pptx");
}

void PptPreviewHandler::preview(const QByteArray &data, QVBoxLayout *layout, QLabel *label, const QString &extension)
{
    if (data.isEmpty()) {
        previewstyle::showMessage(label, QStringLiteral("No presentation data available for preview"),
                                  previewstyle::kGreyMessage);
        return;
    }
    if (extension.toLower() == QLatin1String("ppt")) {
        showNotice(label, QStringLiteral("PPT (legacy PowerPoint) preview is not supported.\n\nPlease restore and open in PowerPoint."));
        return;
    }
    showInEditor(officetext::slidePreview(officetext::slideRuns(officetext::slidesXml(data))),
                 "QTextEdit { background: white; border: 1px solid #ddd; font-family: 'Segoe UI', Arial, sans-serif; "
                 "font-size: 14px; padding: 20px; }",
                 layout, label);
}

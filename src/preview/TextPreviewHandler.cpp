/*
 * Decides by extension whether a file is text and shows its bytes in a read-only editor that fills
 * the dialog. decodeText turns the bytes into at most kMaxCharacters characters plus a truncation
 * note, and preview falls back to a message only when there are no bytes at all.
 */
#include "preview/TextPreviewHandler.h"

#include "preview/PreviewStyles.h"

#include <QLabel>
#include <QStringDecoder>
#include <QStringList>
#include <QTextEdit>
#include <QVBoxLayout>

bool TextPreviewHandler::canHandle(const QString &extension) const
{
    static const QStringList extensions = {"txt", "log", "ini", "cfg", "xml", "json", "html", "css"};
    return extensions.contains(extension.toLower());
}

QString TextPreviewHandler::decodeText(const QByteArray &data)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(data);
    // One invalid UTF-8 sequence anywhere switches the whole file to Latin-1, which maps every
    // byte and cannot fail.
    if (utf8.hasError())
        text = QString::fromLatin1(data);
    if (text.size() > kMaxCharacters)
        text = text.left(kMaxCharacters) + QStringLiteral("\n\n... (truncated for preview)");
    return text;
}

void TextPreviewHandler::preview(const QByteArray &data, QVBoxLayout *layout, QLabel *label, const QString &)
{
    if (data.isEmpty()) {
        previewstyle::showMessage(label, QStringLiteral("No text data available for preview"), previewstyle::kGreyMessage);
        return;
    }
    label->hide();
    auto *editor = new QTextEdit;
    editor->setReadOnly(true);
    editor->setStyleSheet(QStringLiteral(
        "QTextEdit { background-color: white; border: 1px solid #ddd; font-family: 'Consolas', monospace; font-size: 12px; }"));
    editor->setPlainText(decodeText(data));
    layout->addWidget(editor, 1);
}

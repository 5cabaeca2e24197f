#pragma once

// Shows plain-text files in a read-only editor: UTF-8 when the bytes are valid
// UTF-8, otherwise Latin-1 for the whole file, cut at 10,000 characters.

#include "preview/PreviewHandler.h"

class TextPreviewHandler : public PreviewHandler {
public:
    static constexpr int kMaxCharacters = 10000;

    bool canHandle(const QString &extension) const override;
    void preview(const QByteArray &data, QVBoxLayout *layout, QLabel *label, const QString &extension) override;

    static QString decodeText(const QByteArray &data);
};

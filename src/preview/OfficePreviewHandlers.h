#pragma once

// Word-processor and presentation files: the legacy binary formats get a
// notice, the XML formats a read-only editor with their text runs (see
// OfficeText for where the text comes from and its bounds).

#include "preview/PreviewHandler.h"

class DocPreviewHandler : public PreviewHandler {
public:
    bool canHandle(const QString &extension) const override;
    void preview(const QByteArray &data, QVBoxLayout *layout, QLabel *label, const QString &extension) override;
};

class PptPreviewHandler : public PreviewHandler {
public:
    bool canHandle(const QString &extension) const override;
    void preview(const QByteArray &data, QVBoxLayout *layout, QLabel *label, const QString &extension) override;
};

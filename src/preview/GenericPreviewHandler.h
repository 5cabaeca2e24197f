#pragma once

// The fallback for every extension no other handler takes: says that there is
// no preview and names the type and the size.

#include "preview/PreviewHandler.h"

class GenericPreviewHandler : public PreviewHandler {
public:
    bool canHandle(const QString &) const override { return true; }
    void preview(const QByteArray &data, QVBoxLayout *layout, QLabel *label, const QString &extension) override;
};

#include "preview/GenericPreviewHandler.h"

#include <QLabel>

void GenericPreviewHandler::preview(const QByteArray &data, QVBoxLayout *, QLabel *label, const QString &extension)
{
    label->setAlignment(Qt::AlignCenter);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Style sheets read eight hex digits as #AARRGGBB: the opaque black meant
    // here is written with six.
    label->setStyleSheet(QStringLiteral("QLabel { background-color: #f5f5f5; border: 1px solid #ddd; padding: 40px; "
                                        "color: #000000; font-size: 16px; }"));
    label->setText(QStringLiteral("Preview not available for this file type.\n\nExtension: ") + extension.toUpper()
                   + QStringLiteral("\nSize: ") + QString::number(data.size()) + QStringLiteral(" bytes"));
}

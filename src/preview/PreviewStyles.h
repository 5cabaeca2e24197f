#pragma once

// The fixed style sheets of the preview messages, shared by the handlers so a
// message looks the same whichever handler shows it.

#include <QLabel>
#include <QString>

namespace previewstyle {

inline constexpr char kGreyMessage[] =
    "QLabel { background-color: white; border: 1px solid #ddd; padding: 20px; color: #7f8c8d; font-size: 12px; }";
inline constexpr char kGreenNotice[] =
    "QLabel { background-color: white; border: 1px solid #ddd; padding: 20px; color: #16a085; font-size: 14px; }";
inline constexpr char kRedError[] =
    "QLabel { background-color: #fff5f5; border: 1px solid #e74c3c; padding: 20px; color: #e74c3c; font-size: 14px; }";
inline constexpr char kPictureFrame[] = "QLabel { background-color: white; border: 1px solid #ddd; padding: 20px; }";

// Shows `text` in the label with `style`; the label is made visible again in
// case an earlier view hid it.
inline void showMessage(QLabel *label, const QString &text, const char *style)
{
    label->setText(text);
    label->setStyleSheet(QString::fromLatin1(style));
    label->show();
}

} // namespace previewstyle

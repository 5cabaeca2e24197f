#pragma once

// One way of showing a file's bytes in the preview dialog. The dialog asks its
// handlers in registration order whether they take a file's extension and lets
// the first that does build the view; a generic handler takes the rest.
//
// Rules for a handler:
// - canHandle() gets the extension already lower-cased and answers from a
//   fixed list; it must not look at the bytes.
// - preview() either puts a message into the dialog's label or hides the label
//   and adds its own widgets to the dialog's layout (they become the dialog's
//   children). It never throws and never lets a failure escape: bytes it
//   cannot show end in one of its fixed messages in the label.
// - The bytes are untrusted (a deleted file's remains): every decode is
//   bounded in the memory it may take.
// - A handler lives as long as its dialog; whatever it keeps besides widgets
//   (documents, players, temporary files) it frees in its destructor.

#include <QByteArray>
#include <QString>

class QLabel;
class QVBoxLayout;

class PreviewHandler {
public:
    virtual ~PreviewHandler() = default;
    virtual bool canHandle(const QString &extension) const = 0;
    virtual void preview(const QByteArray &data, QVBoxLayout *layout, QLabel *label, const QString &extension) = 0;
};

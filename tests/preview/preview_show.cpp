// Opens one file in the preview dialog and keeps it open, so a screenshot
// can be taken of what a person would see.
//
//   preview_show FILE [--page N] [--zoom TEXT] [--close-after SECONDS]
//
// --page and --zoom work the PDF bar's controls the way a click would;
// --close-after closes the dialog as a person would, so the handlers clean up
// (a killed process would leave the video's temporary file behind).

#include "core/ScanRecords.h"
#include "preview/FilePreviewDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QSpinBox>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument("file", "the file to preview");
    parser.addOption({"page", "page to show", "number"});
    parser.addOption({"zoom", "zoom to pick", "text"});
    parser.addOption({"close-after", "close the dialog after this many seconds", "seconds"});
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(1);

    QFile file(parser.positionalArguments().first());
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical("cannot read %s", qPrintable(file.fileName()));
        return 2;
    }
    const QFileInfo info(file.fileName());
    DeletedFileMetadata metadata;
    metadata.fileName = info.fileName();
    metadata.extension = info.suffix();
    metadata.fileSize = quint64(info.size());
    metadata.fullPath = info.absoluteFilePath();
    metadata.created = info.birthTime();
    metadata.modified = info.lastModified();
    metadata.accessed = info.lastRead();
    metadata.isValid = true;

    FilePreviewDialog dialog(metadata);
    dialog.setFileData(file.readAll());
    // A PDF's bar appears once its first page is drawn (by a helper process).
    auto *controls = new QTimer(&dialog);
    QObject::connect(controls, &QTimer::timeout, &dialog, [&dialog, &parser, controls] {
        auto *spin = dialog.findChild<QSpinBox *>();
        auto *zoom = dialog.findChild<QComboBox *>();
        if (!spin || !zoom)
            return;
        controls->stop();
        if (parser.isSet("page"))
            spin->setValue(parser.value("page").toInt());
        if (parser.isSet("zoom"))
            zoom->setCurrentText(parser.value("zoom"));
    });
    if (parser.isSet("page") || parser.isSet("zoom"))
        controls->start(50);
    if (parser.isSet("close-after"))
        QTimer::singleShot(int(parser.value("close-after").toDouble() * 1000), &dialog, &QDialog::accept);
    dialog.move(0, 0);
    dialog.exec();
    return 0;
}

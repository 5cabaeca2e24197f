// Start-up: logging and the crash handler first, then the application object,
// the rights check, the translation, the style sheet and the main window.

#include "core/ElevationHelper.h"
#include "core/Logger.h"
#include "core/ScanRecords.h"
#include "core/ScanStateFolder.h"
#include "core/Translations.h"
#include "drives/DriveManager.h"
#include "platform/Platform.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>

namespace {

// No folder in memory for the scan database: the user picks a folder on
// another drive, or the program ends; it never writes to a disk unasked.
std::unique_ptr<ScanStateFolder> askForStateFolder(QString reason)
{
    auto text = [](const char *source) { return QCoreApplication::translate("ScanStateQuestion", source); };
    for (;;) {
        QMessageBox box(QMessageBox::Warning, text("No Folder in Memory"),
                        text("The scan database cannot be kept in memory:\n%1\n\nIt can be written to a folder on a disk "
                             "instead. Writing to the drive you want to scan may overwrite the files you want back, so "
                             "choose a folder on another drive.")
                            .arg(reason));
        QPushButton *choose = box.addButton(text("Choose Folder..."), QMessageBox::AcceptRole);
        box.addButton(text("Quit"), QMessageBox::RejectRole);
        box.exec();
        if (box.clickedButton() != choose)
            return nullptr;
        const QString folder = QFileDialog::getExistingDirectory(nullptr, text("Folder for the Scan Database"), QDir::homePath());
        if (folder.isEmpty())
            continue;
        if (auto state = ScanStateFolder::createOnDisk(folder, platform::currentUserId(), ScanStateFolder::Kind::Window, &reason))
            return state;
    }
}

} // namespace

int qMain(int argc, char **argv)
{
    platform::installCrashHandler();
    qInstallMessageHandler(customMessageHandler);
    qInfo() << "[Main] Starting dataRecovery";

    QApplication app(argc, argv);
    registerScanRecordTypes();

    if (!ElevationHelper::isRunningAsAdmin()) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Administrator Required"),
                        QStringLiteral("This application needs to run as administrator to scan system drives and "
                                       "partitions. It will now restart with elevated privileges."),
                        QMessageBox::Ok);
        box.exec();
        ElevationHelper::relaunchAsAdmin();
        return 0;
    }

    // Disk image files named on the command line are listed as drives too.
    DriveManager::setImageFiles(app.arguments().mid(1));

    static QTranslator translator;
    if (!loadFirstTranslation(translator, QLocale::system().uiLanguages(), translationFolders()).isEmpty())
        QCoreApplication::installTranslator(&translator);

    QFile styleFile(QStringLiteral(":/resources/styles.qss"));
    if (styleFile.open(QIODevice::ReadOnly | QIODevice::Text))
        app.setStyleSheet(QString::fromUtf8(styleFile.readAll()));

    // Made before the window and removed after it, with the database in it.
    QString stateError;
    std::unique_ptr<ScanStateFolder> stateFolder =
        ScanStateFolder::create(currentScanStateRoots(), ScanStateFolder::Kind::Window, &stateError);
    if (!stateFolder)
        stateFolder = askForStateFolder(stateError);
    if (!stateFolder)
        return 1;
    qInfo() << "[Main] Scan database folder:" << stateFolder->path();

    // Shown in front of other windows; once the event loop runs it is raised
    // again and takes the focus.
    MainWindow window(stateFolder->path());
    // Room for three drive tiles side by side; at the minimum width the third
    // column would need a horizontal scroll.
    window.resize(1400, 900);
    window.show();
    window.raise();
    window.activateWindow();
    QTimer::singleShot(200, &window, [&window] {
        window.raise();
        window.activateWindow();
    });

    return app.exec();
}

int main(int argc, char **argv)
{
    return qMain(argc, argv);
}

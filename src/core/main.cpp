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
#include <QFile>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>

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
    const bool translated = !loadFirstTranslation(translator, QLocale::system().uiLanguages(), translationFolders()).isEmpty();
    if (translated)
        QCoreApplication::installTranslator(&translator);

    QFile styleFile(QStringLiteral(":/resources/styles.qss"));
    if (styleFile.open(QIODevice::ReadOnly | QIODevice::Text))
        app.setStyleSheet(QString::fromUtf8(styleFile.readAll()));

    const QString scanStateFolder = prepareScanStateFolder(currentScanStateRoots());
    qInfo() << "[Main] Scan database folder:" << scanStateFolder;

    // Shown in front of other windows; once the event loop runs it is raised
    // again and takes the focus.
    MainWindow window(scanStateFolder);
    if (translated)
        window.setStartupTranslator(&translator);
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

// Start-up: the options that only print (--help, --version) before anything
// else, so they work without a display; then logging and the crash handler,
// the application object, the translations, the style sheet and the main
// window. The program starts with the user's own rights; a drive that needs
// more asks for them when it is picked.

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
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

constexpr char kHelp[] =
    "Usage: dataRecovery [IMAGE...]\n"
    "Finds deleted files on drives, partitions and disk images and restores them.\n"
    "\n"
    "The window lists the machine's drives; disk image files named here are\n"
    "listed as drives too. Drives you cannot read ask for administrator rights\n"
    "when you pick them. dataRecovery-cli does the same without a window.\n"
    "\n"
    "Options:\n"
    "  -h, --help     Show this help and exit.\n"
    "  -v, --version  Show the version and exit.\n";

// The options that print and end the program, looked for before any Qt
// object exists (a QApplication without a display aborts). Returns true when
// one was found; *exitCode is then what the program ends with.
bool handlePrintingOptions(int argc, char **argv, int *exitCode)
{
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--") == 0)
            break;
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(kHelp, stdout);
            *exitCode = EXIT_SUCCESS;
            return true;
        }
        if (std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-v") == 0) {
            std::printf("dataRecovery %s\n", DR_VERSION);
            *exitCode = EXIT_SUCCESS;
            return true;
        }
    }
    return false;
}

bool hasDisplay()
{
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char *value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

struct StartOptions {
    QStringList imageFiles;
    bool notifyStarted = false;
};

// Everything after the program name is an image file, except the hidden
// option of an elevated relaunch and the "--" that ends the options.
StartOptions startOptions(const QStringList &arguments)
{
    StartOptions options;
    bool afterSeparator = false;
    for (const QString &argument : arguments.mid(1)) {
        if (!afterSeparator && argument == QLatin1String("--"))
            afterSeparator = true;
        else if (!afterSeparator && argument == QLatin1String(ElevatedRelaunch::kNotifyStartedOption))
            options.notifyStarted = true;
        else
            options.imageFiles << argument;
    }
    return options;
}

} // namespace

int qMain(int argc, char **argv)
{
    int exitCode = 0;
    if (handlePrintingOptions(argc, argv, &exitCode))
        return exitCode;
    if (!hasDisplay()) {
        std::fputs("dataRecovery: no display to open the window on (DISPLAY is not set).\n"
                   "dataRecovery-cli scans and restores without a window; see dataRecovery-cli --help.\n",
                   stderr);
        return EXIT_FAILURE;
    }

    platform::holdLocalTimeZone();
    platform::installCrashHandler();
    // Both programs log into one folder, the one the README names; the name
    // is set before the first message, which decides the log's folder (Qt
    // would take it from the executable's path, which it cannot always read).
    QCoreApplication::setApplicationName(QStringLiteral("dataRecovery"));
    qInstallMessageHandler(customMessageHandler);
    qInfo() << "[Main] Starting dataRecovery" << DR_VERSION;

    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(DR_VERSION));
    registerScanRecordTypes();

    const StartOptions options = startOptions(app.arguments());
    if (!ElevationHelper::isRunningAsAdmin())
        qInfo() << "[Main] Running without the rights to read every drive; a drive that needs them asks when picked";

    // Disk image files named on the command line are listed as drives too.
    DriveManager::setImageFiles(options.imageFiles);

    static QTranslator translator;
    const QString language = loadFirstTranslation(translator, QLocale::system().uiLanguages(), translationFolders());
    const bool translated = !language.isEmpty();
    if (translated) {
        QCoreApplication::installTranslator(&translator);
        installQtTranslation(language);
    }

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
    if (translated)
        window.setStartupTranslator(&translator);
    // Room for three drive tiles side by side; at the minimum width the third
    // column would need a horizontal scroll.
    window.resize(1400, 900);
    window.show();
    window.raise();
    window.activateWindow();
    qInfo() << "[Main] Window shown; image files listed as drives:" << DriveManager::imageFiles();
    QTimer::singleShot(200, &window, [&window] {
        window.raise();
        window.activateWindow();
    });
    if (options.notifyStarted)
        QTimer::singleShot(0, &window, &ElevatedRelaunch::announceStarted);

    return app.exec();
}

int main(int argc, char **argv)
{
    return qMain(argc, argv);
}

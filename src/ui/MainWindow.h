#pragma once

// The hub of the desktop program. It owns, for the whole run, the scan
// database, the quick scan worker and its thread, both recovery workers with
// the recovery manager, and the title bar; it builds the frameless window with
// its sidebar and pages, shows and refreshes the drive tiles, switches the
// interface language and shuts everything down in a fixed order, so that the
// scan database never outlives the program.

#include "database/DatabaseManager.h"
#include "drives/DriveInfo.h"
#include "recovery/RestoreLayout.h"
#include "ui/ScanWindow.h"

#include <QList>
#include <QMainWindow>
#include <QFutureWatcher>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTranslator>

class CustomTitleBar;
class FileExplorerWidget;
class DriveCardWidget;
class DeepScanner;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QThread;
class QTimer;
class QuickScanWorker;
class RecoveryManager;
class RecoveryWorker;
class TSKRecoveryWorker;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // `scanStateFolder` is where the scan database lives (see ScanStateFolder.h).
    explicit MainWindow(const QString &scanStateFolder, QWidget *parent = nullptr);
    ~MainWindow() override;

    void updateWindowTitle(const QString &text);
    QString databasePath() const { return databaseManager.databasePath(); }

public slots:
    void onLanguageChanged(const QString &locale);
    void onDriveSelected(const QString &drivePath);
    void onScanDriveClicked();
    void onQuickScanFinished(const QList<DeletedFileMetadata> &quickScanFiles);
    void onDeepScanProgressUpdated(qint64 sector, const QString &msg);
    void onStopScanRequested();
    void onScanWindowClosed();

public:
    // For tests and screenshots: the window of the running or last scan.
    ScanWindow *currentScanWindow() const { return scanWindow; }

signals:
    // A tile was clicked; the scan of that drive starts from here.
    void driveSelected(const QString &drivePath);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // False (and the question asked) when the picked drive cannot be read
    // with this user's rights.
    bool canScanOrAskForRights(const QString &drivePath);
    void setupUi();
    QWidget *createSidebar();
    QWidget *createDrivesPage();
    QWidget *createComingSoonPage(const QString &text);
    QWidget *createHelpPage();
    QPushButton *createLocationButton(const QString &iconPath, const QString &caption);
    void retranslateUi();
    void stopScanThreads(unsigned long waitMs);
    // Stops the quick scan and waits at most `waitMs` for its thread.
    void stopQuickScan(unsigned long waitMs);
    // Shows the scan window's results as finished; false when no scan
    // window is open.
    bool showScanFinished();

    void createScanWindow();
    FileExplorerWidget *scanBrowser() const;
    void startDeepScan();
    // Stops the deep scan, ends its thread (waiting at most `waitMs`) and
    // releases the thread and the scanner.
    void releaseDeepScan(unsigned long waitMs);
    void onDeepScanCompleted();
    void onFilesSelectedForRecovery(const QList<DeletedFileMetadata> &quickFiles, const QList<ScannedFile> &deepFiles,
                                    const RestoreLayout::Folders &folders, const QString &drivePath);
    DriveCardWidget *cardForDrive(const QString &drivePath) const;

    void populateDriveCards();
    void onDriveScanFinished();
    void setupDriveMonitor();
    void refreshDriveCards();
    void clearDriveGrid();
    // Lays out one tile per drive, 3 per row; returns how many are external.
    int layoutDriveCards(const QList<DriveInfo> &drives, bool limitSizes);
    void updateExternalDrivesLabel(int externalCount);

    DatabaseManager databaseManager;
    QuickScanWorker *quickScanWorker = nullptr;
    QThread *quickScanThread = nullptr;
    DeepScanner *deepScanner = nullptr;
    QPointer<QThread> deepScanThread;
    RecoveryWorker *recoveryWorker = nullptr;
    RecoveryManager *recoveryManager = nullptr;
    TSKRecoveryWorker *tskRecoveryWorker = nullptr;
    QPointer<ScanWindow> scanWindow;
    // Set when a quick scan starts and taken by the first end it reports, so
    // each quick scan starts exactly one deep scan; a stop clears it.
    bool deepScanPending = false;
    CustomTitleBar *titleBar = nullptr;
    QTranslator translator;
    // Drives whose elevation was refused or failed: their tiles say so.
    QSet<QString> drivesNeedingAdministrator;
    QString selectedDrivePath;

    QList<DriveCardWidget *> driveCards;
    DriveCardWidget *selectedDriveCard = nullptr;
    QSet<QString> knownDrivePaths;
    QFutureWatcher<QList<DriveInfo>> *driveScanWatcher = nullptr;
    QGridLayout *driveGridLayout = nullptr;
    QScrollArea *driveScrollArea = nullptr;
    QLabel *externalDrivesLabel = nullptr;
    QTimer *driveRefreshTimer = nullptr;
    QStackedWidget *pageStack = nullptr;

    QList<QPushButton *> sidebarButtons;
    QPushButton *pcRecoveryButton = nullptr;
    QPushButton *sdCardRecoveryButton = nullptr;
    QPushButton *nasRecoveryButton = nullptr;
    QPushButton *phoneRecoveryButton = nullptr;
    QPushButton *crashedPcRecoveryButton = nullptr;
    QPushButton *helpButton = nullptr;
    QPushButton *recycleBinButton = nullptr;
    QPushButton *desktopButton = nullptr;
    QPushButton *selectFolderButton = nullptr;

    // Labels whose texts the language switch sets again.
    QLabel *dataRecoverySectionLabel = nullptr;
    QLabel *advancedSectionLabel = nullptr;
    QLabel *assistanceSectionLabel = nullptr;
    QLabel *selectDriveLabel = nullptr;
    QLabel *drivesDetectedLabel = nullptr;
    QLabel *comingSoonLabel = nullptr;
    QLabel *helpTitleLabel = nullptr;
    QLabel *guidelinesTitleLabel = nullptr;
    QLabel *guidelinesLabel = nullptr;
    QLabel *moreHelpTitleLabel = nullptr;
    QLabel *moreHelpLabel = nullptr;
    QLabel *contactLabel = nullptr;
    QPushButton *contactButton = nullptr;
};

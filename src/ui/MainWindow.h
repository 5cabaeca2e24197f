#pragma once

// The hub of the desktop program. It builds the frameless window with its
// sidebar and pages, shows and refreshes the drive tiles, switches the
// interface language, and turns a click on a tile into a scan: a ScanSession
// (with a database of its own, in a fresh folder inside the program's private
// state folder) and the scan window that shows it. A session whose window
// closed while it ran stops and goes by itself; the program's end stops and
// removes whatever is left, so no scan database outlives the program.

#include "core/ScanRecords.h"
#include "scan/ScanSession.h"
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
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimer;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // `scanStateFolder` is where the scan database lives (see ScanStateFolder.h).
    explicit MainWindow(const QString &scanStateFolder, QWidget *parent = nullptr);
    ~MainWindow() override;

    void updateWindowTitle(const QString &text);
    // The database of the current scan, empty before the first.
    QString databasePath() const { return m_session ? m_session->databasePath() : QString(); }
    ScanSession *currentScanSession() const { return m_session; }
    // The translator main() installed for the system language; the first
    // language switch removes it.
    void setStartupTranslator(QTranslator *translator) { m_startupTranslator = translator; }

public slots:
    void onLanguageChanged(const QString &locale);
    void onDriveSelected(const QString &drivePath);
    void onScanDriveClicked();
    void onDeepScanProgressUpdated(qint64 sector, qint64 totalSectors, const QString &msg);
    void onStopScanRequested();
    void onScanWindowClosed();

public:
    // For tests and screenshots: the window of the running or last scan.
    ScanWindow *currentScanWindow() const { return scanWindow; }
    // Shows the saved scan in `file` in a scan window, or with `resume`
    // continues it there; false (and a message box) when it cannot.
    bool openSavedScanFile(const QString &file, bool resume);
    // Writes the current scan to `file` off the GUI thread; the scan window's
    // status bar (or a message box on failure) tells the outcome.
    void saveScanToFile(const QString &file);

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
    // Lets the current session go: it stops and deletes itself once it has.
    void releaseSession();
    // The program ends: the scan window and every session go now, and with
    // them their databases.
    void shutdownScans();
    QString newSessionFolder() const;

    void createScanWindow();
    // The window's part of a running scan: stage ends and progress.
    void connectSession(ScanSession *session);
    void onOpenScanRequested(bool resume);
    void onSaveScanRequested();
    FileExplorerWidget *scanBrowser() const;
    DriveCardWidget *cardForDrive(const QString &drivePath) const;

    void populateDriveCards();
    void onDriveScanFinished();
    void onDriveRefreshFinished();
    void setupDriveMonitor();
    void refreshDriveCards();
    void clearDriveGrid();
    // Lays out one tile per drive, 3 per row; returns how many are external.
    int layoutDriveCards(const QList<DriveInfo> &drives, bool limitSizes);
    void updateExternalDrivesLabel(int externalCount);

    QString m_stateFolder;
    QPointer<ScanSession> m_session;
    QPointer<ScanWindow> scanWindow;
    CustomTitleBar *titleBar = nullptr;
    QTranslator translator;
    // Drives whose elevation was refused or failed: their tiles say so.
    QSet<QString> drivesNeedingAdministrator;
    QTranslator *m_startupTranslator = nullptr;
    QString selectedDrivePath;

    QList<DriveCardWidget *> driveCards;
    DriveCardWidget *selectedDriveCard = nullptr;
    QSet<QString> knownDrivePaths;
    QFutureWatcher<QList<DriveInfo>> *driveScanWatcher = nullptr;
    QFutureWatcher<QList<DriveInfo>> *driveRefreshWatcher = nullptr;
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

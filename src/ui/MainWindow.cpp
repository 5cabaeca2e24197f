#include "ui/MainWindow.h"

#include "core/ElevationHelper.h"
#include "core/MakerEndpoints.h"
#include "core/Translations.h"
#include "deepscan/DeepScanner.h"
#include "drives/DevicePathUtils.h"
#include "drives/DriveManager.h"
#include "quickscan/QuickScanWorker.h"
#include "recovery/RecoveryWorker.h"
#include "recovery/TSKRecoveryWorker.h"
#include "platform/Platform.h"
#include "ui/CustomTitleBar.h"
#include "ui/DesktopOpener.h"
#include "ui/DriveCardWidget.h"
#include "ui/FileExplorerWidget.h"
#include "ui/ScanWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStatusBar>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const char kSidebarStyle[] =
    "QWidget { background-color: #ffffff; }"
    "QPushButton { background-color: transparent; border: none; text-align: left; padding: 12px 20px; font-size: 14px; color: #333; }"
    "QPushButton:hover { background-color: #e8f4fd; }"
    "QPushButton:checked { background-color: #000000; color: #ffffff; border-left: 3px solid #000000; font-weight: 600; }";
const char kFirstSectionStyle[] = "color: #666; font-size: 12px; font-weight: 600; padding: 10px 20px 5px 20px;";
const char kSectionStyle[] = "color: #666; font-size: 12px; font-weight: 600; padding: 20px 20px 5px 20px;";
const char kSubtitleStyle[] = "font-size: 13px; color: #666; margin-top: 10px;";
const char kLocationButtonStyle[] =
    "QPushButton {    background-color: #FFFFFF;    border: 1px solid #E0E0E0;    border-radius: 10px;    padding: 12px; }"
    "QPushButton:hover {    background-color: #F5FAFF;    border: 2px solid #000000; }"
    "QPushButton:pressed {    background-color: #E8F1FF;    border: 2px solid #000000; }";
const char kContactButtonStyle[] =
    "QPushButton {    background-color: #000000;    color: white;    border: none;    border-radius: 6px;    padding: 8px 20px;    font-size: 14px;    font-weight: 600; }"
    "QPushButton:hover {    background-color: #333333; }";
const char kHelpSectionStyle[] = "font-size: 18px; font-weight: 600; color: #333;";

// How long each scan thread may take to stop when the window closes.
constexpr unsigned long kCloseWaitMs = 3000;
// How often the drive list is compared with the tiles shown.
constexpr int kDriveRefreshMs = 3000;
constexpr int kColumns = 3;

QSet<QString> pathsOf(const QList<DriveInfo> &drives)
{
    QSet<QString> paths;
    for (const DriveInfo &drive : drives)
        paths.insert(drive.path);
    return paths;
}

} // namespace

MainWindow::MainWindow(const QString &scanStateFolder, QWidget *parent) : QMainWindow(parent)
{
    recoveryWorker = new RecoveryWorker;
    quickScanWorker = new QuickScanWorker;
    quickScanThread = new QThread(this);
    driveRefreshTimer = new QTimer(this);

    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
    setAttribute(Qt::WA_TranslucentBackground);

    titleBar = new CustomTitleBar(this);
    connect(titleBar, &CustomTitleBar::languageChanged, this, &MainWindow::onLanguageChanged);
    connect(titleBar, &CustomTitleBar::minimizeRequested, this, &QWidget::showMinimized);
    connect(titleBar, &CustomTitleBar::maximizeRequested, this, [this] {
        if (isMaximized())
            showNormal();
        else
            showMaximized();
    });
    connect(titleBar, &CustomTitleBar::closeRequested, titleBar, &CustomTitleBar::onCloseClicked);

    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(tr("MainWindow"));

    setupUi();

    if (scanStateFolder.isEmpty())
        qWarning() << "[MainWindow] No private folder for the scan database; scans cannot be stored";
    else if (!databaseManager.openDatabase(scanStateFolder))
        qWarning() << "[MainWindow] Could not open the scan database in" << scanStateFolder;
    connect(qApp, &QCoreApplication::aboutToQuit, &databaseManager, &DatabaseManager::cleanShutdown);

    recoveryManager = new RecoveryManager(this);
    recoveryManager->setWorker(recoveryWorker);
    connect(qApp, &QCoreApplication::aboutToQuit, recoveryWorker, &RecoveryWorker::stop);

    tskRecoveryWorker = new TSKRecoveryWorker(this);

    quickScanWorker->setDatabaseManager(&databaseManager);
    quickScanWorker->moveToThread(quickScanThread);
    connect(quickScanThread, &QThread::started, quickScanWorker, &QuickScanWorker::startQuickScan);
    connect(quickScanWorker, &QuickScanWorker::quickScanFinished, quickScanThread, &QThread::quit);
    connect(quickScanWorker, &QuickScanWorker::quickScanFinished, this, &MainWindow::onQuickScanFinished,
            Qt::QueuedConnection);
    connect(quickScanThread, &QThread::finished, this, [this] {
        if (FileExplorerWidget *browser = scanBrowser())
            browser->finishScanDisplay();
    });

    driveScanWatcher = new QFutureWatcher<QList<DriveInfo>>(this);
    connect(driveScanWatcher, &QFutureWatcher<QList<DriveInfo>>::finished, this, &MainWindow::onDriveScanFinished);
    populateDriveCards();
    setupDriveMonitor();

    titleBar->updateTitle(QString());
    setMinimumSize(1200, 800);
    setMaximumSize(1600, 900);

    static bool firstCheck = true;
    if (firstCheck) {
        firstCheck = false;
        QTimer::singleShot(1000, titleBar, &CustomTitleBar::checkVersionOnStartup);
    }
}

MainWindow::~MainWindow()
{
    stopScanThreads(ULONG_MAX);
    if (scanWindow) {
        // The program is ending: no question, no teardown through the slots.
        disconnect(scanWindow, nullptr, this, nullptr);
        scanWindow->scanRunning = false;
        scanWindow->close();
        scanWindow->deleteLater();
    }
    delete quickScanWorker;
    quickScanWorker = nullptr;
    delete deepScanner;
    deepScanner = nullptr;
    // The carved-file worker lives on the recovery thread: it is stopped, and
    // the manager ends that thread, which deletes the worker there. Deleting
    // it from here while its thread may still run it would race.
    recoveryWorker->stop();
    delete recoveryManager;
    recoveryManager = nullptr;
    recoveryWorker = nullptr;
    databaseManager.cleanShutdown();
}

void MainWindow::stopQuickScan(unsigned long waitMs)
{
    if (quickScanThread->isRunning()) {
        quickScanWorker->stop();
        quickScanThread->quit();
        quickScanThread->wait(waitMs);
    }
}

bool MainWindow::showScanFinished()
{
    FileExplorerWidget *browser = scanBrowser();
    if (!browser)
        return false;
    browser->finishScanDisplay();
    scanWindow->onScanCompleted();
    scanWindow->scanRunning = false;
    scanWindow->stopScanButton->setEnabled(false);
    return true;
}

void MainWindow::stopScanThreads(unsigned long waitMs)
{
    stopQuickScan(waitMs);
    if (deepScanThread && deepScanThread->isRunning()) {
        deepScanner->stop();
        deepScanThread->quit();
        // A thread that did not end in time stays; it is released only once
        // it has finished.
        if (deepScanThread->wait(waitMs))
            deepScanThread->deleteLater();
    } else if (deepScanner) {
        deepScanner->stop();
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    stopScanThreads(kCloseWaitMs);
    recoveryWorker->stop();
    databaseManager.cleanShutdown();
    event->accept();
}

void MainWindow::setupUi()
{
    auto *central = new QWidget(this);
    auto *centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    centralLayout->addWidget(titleBar);

    // The frame's rules are scoped to the widget itself: without a selector
    // they would reach every label and tile inside and paint grey boxes and
    // black edges on them.
    auto *content = new QWidget(central);
    content->setObjectName(QStringLiteral("contentWidget"));
    content->setAttribute(Qt::WA_StyledBackground);
    content->setStyleSheet(QStringLiteral(
        "QWidget#contentWidget { background-color:#f5f5f5;border-left:2px solid #000000ff;border-right:2px solid "
        "#000000ff;border-bottom:2px solid #000000ff;border-bottom-left-radius:12px;border-bottom-right-radius:12px; }"));
    auto *contentLayout = new QHBoxLayout(content);
    contentLayout->setContentsMargins(2, 2, 2, 2);
    contentLayout->setSpacing(0);
    contentLayout->addWidget(createSidebar());

    pageStack = new QStackedWidget(content);
    pageStack->setObjectName(QStringLiteral("pageStack"));
    pageStack->setStyleSheet(QStringLiteral("QStackedWidget#pageStack { background-color: #f5f5f5; }"));
    pageStack->addWidget(createDrivesPage());
    pageStack->addWidget(createComingSoonPage(QStringLiteral("SD Card Recovery – Coming Soon!")));
    pageStack->addWidget(createComingSoonPage(QStringLiteral("NAS Recovery – Coming Soon!")));
    pageStack->addWidget(createComingSoonPage(QStringLiteral("Phone Recovery – Coming Soon!")));
    pageStack->addWidget(createComingSoonPage(QStringLiteral("Crashed PC Recovery – Coming Soon!")));
    pageStack->addWidget(createHelpPage());
    pageStack->setCurrentIndex(0);
    contentLayout->addWidget(pageStack, 1);

    centralLayout->addWidget(content);
    setCentralWidget(central);
    // Below the rounded content, the status bar closes the frame in the title
    // bar's colours; the window has no system frame to resize by.
    auto *bar = new QStatusBar(this);
    bar->setSizeGripEnabled(false);
    bar->setStyleSheet(QStringLiteral(
        "QStatusBar { background-color: #181818; color: #ffffff; font-size: 13px; padding-left: 12px; border-bottom-left-radius: 12px; "
        "border-bottom-right-radius: 12px; } QStatusBar::item { border: none; }"));
    setStatusBar(bar);
    retranslateUi();
}

QWidget *MainWindow::createSidebar()
{
    auto *sidebar = new QWidget;
    sidebar->setFixedWidth(260);
    sidebar->setStyleSheet(QLatin1String(kSidebarStyle));
    auto *layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(0, 20, 0, 20);
    layout->setSpacing(0);

    auto section = [sidebar, layout](const char *style) {
        auto *label = new QLabel(sidebar);
        label->setStyleSheet(QLatin1String(style));
        layout->addWidget(label);
        return label;
    };
    auto button = [this, sidebar, layout](const char *icon) {
        auto *b = new QPushButton(sidebar);
        b->setIcon(QIcon(QLatin1String(icon)));
        b->setCheckable(true);
        layout->addWidget(b);
        const int page = int(sidebarButtons.size());
        sidebarButtons.append(b);
        connect(b, &QPushButton::clicked, this, [this, b, page] {
            for (QPushButton *other : std::as_const(sidebarButtons))
                other->setChecked(false);
            b->setChecked(true);
            pageStack->setCurrentIndex(page);
        });
        return b;
    };

    dataRecoverySectionLabel = section(kFirstSectionStyle);
    pcRecoveryButton = button(":/icons/pc.png");
    sdCardRecoveryButton = button(":/icons/sdcard.png");
    nasRecoveryButton = button(":/icons/nas.png");
    phoneRecoveryButton = button(":/icons/phone-icon.png");
    advancedSectionLabel = section(kSectionStyle);
    crashedPcRecoveryButton = button(":/icons/crashed.png");
    assistanceSectionLabel = section(kSectionStyle);
    helpButton = button(":/icons/help.png");
    layout->addStretch();

    pcRecoveryButton->setObjectName(QStringLiteral("pcRecoveryButton"));
    sdCardRecoveryButton->setObjectName(QStringLiteral("sdCardRecoveryButton"));
    nasRecoveryButton->setObjectName(QStringLiteral("nasRecoveryButton"));
    phoneRecoveryButton->setObjectName(QStringLiteral("phoneRecoveryButton"));
    crashedPcRecoveryButton->setObjectName(QStringLiteral("crashedPcRecoveryButton"));
    helpButton->setObjectName(QStringLiteral("helpButton"));
    pcRecoveryButton->setChecked(true);
    return sidebar;
}

QWidget *MainWindow::createDrivesPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(40, 30, 40, 30);
    layout->setSpacing(15);

    auto *header = new QHBoxLayout;
    selectDriveLabel = new QLabel(page);
    selectDriveLabel->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 600; color: #333;"));
    header->addWidget(selectDriveLabel);
    auto *spacerLabel = new QLabel(page);
    spacerLabel->setFixedSize(20, 20);
    header->addWidget(spacerLabel);
    header->addStretch();
    layout->addLayout(header);
    layout->addSpacing(10);

    drivesDetectedLabel = new QLabel(page);
    drivesDetectedLabel->setStyleSheet(QLatin1String(kSubtitleStyle));
    layout->addWidget(drivesDetectedLabel);

    driveScrollArea = new QScrollArea(page);
    driveScrollArea->setWidgetResizable(true);
    driveScrollArea->setFrameShape(QFrame::NoFrame);
    driveScrollArea->setStyleSheet(QStringLiteral("QScrollArea { background-color: transparent; border: none; }"));
    driveScrollArea->setMinimumHeight(180);
    auto *gridHolder = new QWidget;
    driveGridLayout = new QGridLayout(gridHolder);
    driveGridLayout->setSpacing(15);
    driveGridLayout->setContentsMargins(0, 5, 0, 10);
    driveGridLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    driveScrollArea->setWidget(gridHolder);
    // The page's grey shows through behind the tiles.
    driveScrollArea->viewport()->setAutoFillBackground(false);
    gridHolder->setAutoFillBackground(false);
    layout->addWidget(driveScrollArea, 1);

    externalDrivesLabel = new QLabel(QStringLiteral("External drives (0)"), page);
    externalDrivesLabel->setStyleSheet(QLatin1String(kSubtitleStyle));
    externalDrivesLabel->hide();
    layout->addWidget(externalDrivesLabel);
    layout->addSpacing(10);

    comingSoonLabel = new QLabel(page);
    comingSoonLabel->setStyleSheet(QLatin1String(kSubtitleStyle));
    layout->addWidget(comingSoonLabel);

    auto *locations = new QHBoxLayout;
    locations->setSpacing(15);
    recycleBinButton = createLocationButton(QStringLiteral(":/icons/recycle.png"), QString());
    desktopButton = createLocationButton(QStringLiteral(":/icons/desktop.png"), QString());
    selectFolderButton = createLocationButton(QStringLiteral(":/icons/folder.png"), QString());
    recycleBinButton->setObjectName(QStringLiteral("recycleBinButton"));
    desktopButton->setObjectName(QStringLiteral("desktopButton"));
    selectFolderButton->setObjectName(QStringLiteral("selectFolderButton"));
    locations->addWidget(recycleBinButton);
    locations->addWidget(desktopButton);
    locations->addWidget(selectFolderButton);
    locations->addStretch();
    layout->addLayout(locations);
    layout->addSpacing(20);
    return page;
}

QPushButton *MainWindow::createLocationButton(const QString &iconPath, const QString &caption)
{
    auto *button = new QPushButton;
    button->setMinimumSize(160, 120);
    button->setMaximumWidth(180);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QLatin1String(kLocationButtonStyle));

    auto *layout = new QVBoxLayout(button);
    layout->setAlignment(Qt::AlignCenter);
    layout->setSpacing(8);
    layout->setContentsMargins(10, 10, 10, 10);

    QPixmap icon(iconPath);
    if (icon.isNull())
        icon.load(QStringLiteral(":/icons/default_drive.png"));
    auto *iconLabel = new QLabel(button);
    iconLabel->setPixmap(icon.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    iconLabel->setAlignment(Qt::AlignCenter);
    // The page's grey would otherwise show through as a box on the white button.
    iconLabel->setStyleSheet(QStringLiteral("background-color: transparent;"));
    layout->addWidget(iconLabel);

    auto *textLabel = new QLabel(caption, button);
    textLabel->setObjectName(QStringLiteral("btnTextLabel"));
    textLabel->setAlignment(Qt::AlignCenter);
    textLabel->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 500; color: #1b1f23; background-color: transparent;"));
    layout->addWidget(textLabel);
    return button;
}

QWidget *MainWindow::createComingSoonPage(const QString &text)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *label = new QLabel(text, page);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 600; color: #777;"));
    layout->addWidget(label);
    return page;
}

QWidget *MainWindow::createHelpPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(50, 40, 50, 40);
    layout->setSpacing(20);

    helpTitleLabel = new QLabel(page);
    helpTitleLabel->setStyleSheet(QStringLiteral("font-size: 28px; font-weight: 700; color: #1a1a1a; margin-bottom: 10px;"));
    // A margin in the style sheet gives the label a frame, and a framed label
    // indents its text by default; the heading stays flush with the rest.
    helpTitleLabel->setIndent(0);
    layout->addWidget(helpTitleLabel);

    guidelinesTitleLabel = new QLabel(page);
    guidelinesTitleLabel->setStyleSheet(QLatin1String(kHelpSectionStyle));
    layout->addWidget(guidelinesTitleLabel);

    guidelinesLabel = new QLabel(page);
    guidelinesLabel->setTextFormat(Qt::RichText);
    guidelinesLabel->setWordWrap(true);
    guidelinesLabel->setStyleSheet(QStringLiteral("font-size: 14px; color: #555; line-height: 1.6; padding-left: 10px;"));
    layout->addWidget(guidelinesLabel);
    layout->addSpacing(20);

    moreHelpTitleLabel = new QLabel(page);
    moreHelpTitleLabel->setStyleSheet(QLatin1String(kHelpSectionStyle));
    layout->addWidget(moreHelpTitleLabel);

    moreHelpLabel = new QLabel(page);
    moreHelpLabel->setWordWrap(true);
    moreHelpLabel->setStyleSheet(QStringLiteral("font-size: 14px; color: #555;"));
    layout->addWidget(moreHelpLabel);

    auto *contactRow = new QHBoxLayout;
    contactRow->setSpacing(15);
    contactLabel = new QLabel(page);
    contactLabel->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600; color: #007bff;"));
    contactRow->addWidget(contactLabel);
    contactButton = new QPushButton(page);
    contactButton->setCursor(Qt::PointingHandCursor);
    contactButton->setStyleSheet(QLatin1String(kContactButtonStyle));
    connect(contactButton, &QPushButton::clicked, this,
            [this] { DesktopOpener::open(QUrl(QString::fromLatin1(maker::kContactPageUrl)), this); });
    contactRow->addWidget(contactButton);
    contactRow->addStretch();
    layout->addLayout(contactRow);
    layout->addStretch();
    return page;
}

// Every text of the window that follows the language; the four "Coming Soon!"
// pages and the drive-count label are left as they are.
void MainWindow::retranslateUi()
{
    {
        dataRecoverySectionLabel->setText(tr("Data Recovery"));
        advancedSectionLabel->setText(tr("Advanced Recovery"));
        assistanceSectionLabel->setText(tr("Technical Assistance"));
        pcRecoveryButton->setText(tr("  PC Recovery"));
        sdCardRecoveryButton->setText(tr("  SD Card Recovery"));
        nasRecoveryButton->setText(tr("  NAS Recovery"));
        phoneRecoveryButton->setText(tr("  Phone Recovery"));
        crashedPcRecoveryButton->setText(tr("  Crashed PC Recovery"));
        helpButton->setText(tr("  Help"));
    }
    {
        selectDriveLabel->setText(tr("Select a Drive to start recovering"));
        drivesDetectedLabel->setText(tr("Drives Detected"));
        comingSoonLabel->setText(tr("Coming Soon!"));
        const std::pair<QPushButton *, QString> captions[] = {
            {recycleBinButton, tr("Recycle Bin")},
            {desktopButton, tr("Desktop")},
            {selectFolderButton, tr("Select Folder")},
        };
        for (const auto &[button, caption] : captions) {
            if (auto *label = button->findChild<QLabel *>(QStringLiteral("btnTextLabel")))
                label->setText(caption);
        }
    }
    {
        helpTitleLabel->setText(tr("Help & Support"));
        guidelinesTitleLabel->setText(tr("Data Recovery Guidelines"));
        // Qt's style sheets know no line-height; the rich text carries it.
        guidelinesLabel->setText(QStringLiteral("<div style=\"line-height: 160%;\">%1</div>").arg(tr(
            "• <b>Stop using the drive:</b> To prevent overwriting deleted data, stop writing any new files to the "
            "affected drive immediately.<br>• <b>Scan First:</b> Use the Quick Scan for recently deleted files and "
            "Deep Scan for formatted or corrupted drives.<br>• <b>Preview Files:</b> If some files does not preview "
            "it means that its corrupted or some internal error recover it might work on the system when "
            "recovered.<br>• <b>Save to a different drive:</b> Never recover files back to the same drive you are "
            "scanning from.")));
        moreHelpTitleLabel->setText(tr("Need more help?"));
        moreHelpLabel->setText(
            tr("If you encounter any issues or have questions, feel free to reach out to our support team."));
        contactLabel->setText(tr("Email:  ") + QString::fromLatin1(maker::kSalesEmail));
        contactButton->setText(tr("Visit Contact Us Page"));
    }
}

void MainWindow::onLanguageChanged(const QString &locale)
{
    // The new file is loaded before the installed one is let go, so a missing
    // file leaves the current language in place for every text set later too.
    QTranslator candidate;
    if (!loadTranslation(candidate, locale, translationFolders())) {
        qWarning() << "[MainWindow] Failed to load translation for locale:" << locale;
        return;
    }
    QCoreApplication::removeTranslator(&translator);
    if (!translator.load(candidate.filePath())) {
        qWarning() << "[MainWindow] Failed to load translation for locale:" << locale;
        return;
    }
    QCoreApplication::installTranslator(&translator);
    installQtTranslation(locale);

    setWindowTitle(tr("MainWindow"));
    retranslateUi();
    titleBar->retranslateUi();
    for (DriveCardWidget *card : std::as_const(driveCards))
        card->retranslateUi();
    updateWindowTitle(selectedDrivePath);
}

void MainWindow::populateDriveCards()
{
    if (driveScanWatcher->isRunning())
        return;
    // The first listing probes every device; the window shows meanwhile.
    driveScanWatcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), &DriveManager::getDrives));
}

void MainWindow::onDriveScanFinished()
{
    const QList<DriveInfo> drives = driveScanWatcher->result();
    clearDriveGrid();
    if (drives.isEmpty()) {
        externalDrivesLabel->hide();
        return;
    }
    updateExternalDrivesLabel(layoutDriveCards(drives, true));
}

void MainWindow::setupDriveMonitor()
{
    knownDrivePaths = pathsOf(DriveManager::getDrives());
    connect(driveRefreshTimer, &QTimer::timeout, this, &MainWindow::refreshDriveCards);
    driveRefreshTimer->start(kDriveRefreshMs);
}

void MainWindow::refreshDriveCards()
{
    // Only a change in the set of paths rebuilds the tiles, so an unchanged
    // system costs one listing and no widget work.
    const QList<DriveInfo> drives = DriveManager::getDrives();
    const QSet<QString> paths = pathsOf(drives);
    if (paths == knownDrivePaths)
        return;
    knownDrivePaths = paths;
    const QString keptSelection = selectedDrivePath;
    clearDriveGrid();

    if (drives.isEmpty()) {
        externalDrivesLabel->hide();
    } else {
        const int external = layoutDriveCards(drives, false);
        for (DriveCardWidget *card : std::as_const(driveCards)) {
            if (card->getDrivePath() == keptSelection) {
                card->setSelected(true);
                selectedDriveCard = card;
            }
        }
        updateExternalDrivesLabel(external);
    }
    statusBar()->showMessage(tr("Drive list updated."), 2000);
}

void MainWindow::clearDriveGrid()
{
    driveCards.clear();
    selectedDriveCard = nullptr;
    while (QLayoutItem *item = driveGridLayout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

int MainWindow::layoutDriveCards(const QList<DriveInfo> &drives, bool limitSizes)
{
    int external = 0;
    for (int i = 0; i < drives.size(); ++i) {
        auto *card = new DriveCardWidget(drives[i]);
        // A new tile starts with its texts in English; give it the language
        // the window shows now.
        card->retranslateUi();
        if (limitSizes) {
            card->setMinimumSize(280, 150);
            card->setMaximumSize(350, 160);
        }
        driveGridLayout->addWidget(card, i / kColumns, i % kColumns);
        driveCards.append(card);
        connect(card, &DriveCardWidget::driveClicked, this, &MainWindow::onDriveSelected);
        if (drivesNeedingAdministrator.contains(drives[i].path))
            card->setNeedsAdministrator(true);
        if (drives[i].category == QLatin1String("External"))
            ++external;
    }
    return external;
}

void MainWindow::updateExternalDrivesLabel(int externalCount)
{
    if (externalCount < 1) {
        externalDrivesLabel->hide();
        return;
    }
    externalDrivesLabel->setText(tr("External drives (%1)").arg(externalCount));
    externalDrivesLabel->show();
}

DriveCardWidget *MainWindow::cardForDrive(const QString &drivePath) const
{
    const QString raw = DevicePathUtils::toDevicePath(drivePath);
    if (raw.isEmpty())
        return nullptr;
    for (DriveCardWidget *card : std::as_const(driveCards)) {
        if (card->getDrivePath() == raw)
            return card;
    }
    return nullptr;
}

void MainWindow::onDriveSelected(const QString &drivePath)
{
    DriveCardWidget *card = cardForDrive(drivePath);
    if (selectedDriveCard && selectedDriveCard != card)
        selectedDriveCard->setSelected(false);
    selectedDriveCard = card;
    if (card)
        card->setSelected(true);
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    selectedDrivePath = drivePath;
    updateWindowTitle(drivePath);
    qInfo() << "[MainWindow] Drive selected:" << drivePath;
    emit driveSelected(drivePath);
    if (!canScanOrAskForRights(drivePath))
        return;
    onScanDriveClicked();
}

bool MainWindow::canScanOrAskForRights(const QString &drivePath)
{
    const QString rawPath = DevicePathUtils::toDevicePath(drivePath);
    if (rawPath.isEmpty() || platform::canOpenForReading(rawPath))
        return true;
    qInfo() << "[MainWindow] Cannot read" << rawPath << "with this user's rights";
    const auto answer = QMessageBox::question(
        this, tr("Administrator Rights Needed"),
        tr("Your user account cannot read %1. Scanning it needs administrator rights.\n\n"
           "Start the program again as administrator? Image files and drives you can read need no such rights.")
            .arg(drivePath),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    const auto markTile = [this, drivePath] {
        drivesNeedingAdministrator.insert(drivePath);
        if (DriveCardWidget *card = cardForDrive(drivePath))
            card->setNeedsAdministrator(true);
    };
    if (answer != QMessageBox::Yes) {
        markTile();
        return false;
    }
    auto *relaunch = new ElevatedRelaunch(this);
    // The elevated copy has its own window now; this one steps aside and
    // ends with it.
    connect(relaunch, &ElevatedRelaunch::started, this, &QWidget::hide);
    connect(relaunch, &ElevatedRelaunch::ended, qApp, &QCoreApplication::quit);
    connect(relaunch, &ElevatedRelaunch::failed, this, [this, relaunch, markTile, drivePath](bool refused) {
        relaunch->deleteLater();
        markTile();
        QMessageBox::warning(this, tr("Administrator Rights Needed"),
                             (refused ? tr("Administrator rights were not granted.")
                                      : tr("The program could not be started with administrator rights (no password "
                                           "prompt could be shown)."))
                                 + QLatin1Char(' ')
                                 + tr("%1 cannot be read; everything else works as before.").arg(drivePath));
    });
    relaunch->start(DriveManager::imageFiles());
    return false;
}

FileExplorerWidget *MainWindow::scanBrowser() const
{
    return scanWindow ? scanWindow->getFileExplorerWidget() : nullptr;
}

void MainWindow::onScanDriveClicked()
{
    if (selectedDrivePath.isEmpty()) {
        QMessageBox::warning(this, tr("No Drive Selected"), tr("Please select a drive to scan."), QMessageBox::Ok);
        return;
    }
    databaseManager.resetDatabase();
    createScanWindow();

    const QString rawPath = DevicePathUtils::toDevicePath(selectedDrivePath);
    if (rawPath.isEmpty()) {
        QMessageBox::critical(this, tr("Error"), tr("Unable to resolve raw device path"), QMessageBox::Ok);
        return;
    }
    // A quick scan stopped a moment ago may still be winding down; the
    // worker takes the next drive only once its thread has ended.
    stopQuickScan(kCloseWaitMs);
    quickScanWorker->setDrivePath(rawPath);
    deepScanPending = true;
    quickScanThread->start();
    scanWindow->scanRunning = true;
    scanWindow->stopScanButton->setEnabled(true);
}

void MainWindow::createScanWindow()
{
    if (scanWindow)
        delete scanWindow.data();
    scanWindow = new ScanWindow(this);
    scanWindow->setWindowFlag(Qt::Window);
    updateWindowTitle(selectedDrivePath);
    scanWindow->setDrivePath(selectedDrivePath);
    scanWindow->resize(1000, 700);
    scanWindow->setWindowModality(Qt::ApplicationModal);

    FileExplorerWidget *browser = scanWindow->getFileExplorerWidget();
    browser->setCurrentDrivePath(selectedDrivePath);
    browser->setDatabaseManager(&databaseManager);

    connect(scanWindow, &ScanWindow::windowClosed, this, &MainWindow::onScanWindowClosed);
    connect(scanWindow, &ScanWindow::scanStopRequested, this, &MainWindow::onStopScanRequested);
    // What the scans could not read is shown when the scan ends.
    connect(quickScanWorker, &QuickScanWorker::readErrorsFound, scanWindow, &ScanWindow::addUnreadAreas, Qt::QueuedConnection);
    connect(quickScanWorker, &QuickScanWorker::sourceFailed, scanWindow, &ScanWindow::showSourceFailure, Qt::QueuedConnection);
    connect(browser, &FileExplorerWidget::pauseScanRequested, scanWindow, &ScanWindow::onPauseResumeClicked);
    connect(browser, &FileExplorerWidget::resumeScanRequested, scanWindow, &ScanWindow::onPauseResumeClicked);
    connect(browser, &FileExplorerWidget::stopScanRequested, scanWindow, &ScanWindow::onStopScanClicked);

    scanWindow->show();
    browser->startScanDisplay();
    connect(browser, &FileExplorerWidget::filesSelectedForRecovery, this, &MainWindow::onFilesSelectedForRecovery);
    scanWindow->setPauseResumeButtonVisible(false);
    scanWindow->deepScanActive = false;
}

void MainWindow::onQuickScanFinished(const QList<DeletedFileMetadata> &quickScanFiles)
{
    Q_UNUSED(quickScanFiles);
    // Only the first end of a started quick scan hands over, and a stopped
    // one never does.
    if (!deepScanPending || !scanWindow)
        return;
    deepScanPending = false;
    if (showScanFinished()) {
    }
    scanWindow->scanRunning = true;
    scanWindow->stopScanButton->setEnabled(true);
    scanWindow->setStopScanButtonRed();
    startDeepScan();
}

void MainWindow::releaseDeepScan(unsigned long waitMs)
{
    QThread *thread = deepScanThread;
    DeepScanner *scanner = deepScanner;
    deepScanThread = nullptr;
    deepScanner = nullptr;
    if (scanner)
        scanner->stop();
    if (thread && thread->isRunning()) {
        thread->quit();
        if (!thread->wait(waitMs)) {
            // Still running: both go once the thread has ended, never before.
            if (scanner)
                connect(thread, &QThread::finished, scanner, &QObject::deleteLater);
            connect(thread, &QThread::finished, thread, &QObject::deleteLater);
            return;
        }
    }
    // The thread has ended, so nothing else touches the scanner any more.
    delete scanner;
    if (thread)
        thread->deleteLater();
}

void MainWindow::startDeepScan()
{
    if (!scanWindow)
        return;
    if (FileExplorerWidget *browser = scanBrowser())
        browser->show();
    releaseDeepScan(ULONG_MAX);
    deepScanner = new DeepScanner;
    deepScanThread = new QThread(this);
    deepScanner->moveToThread(deepScanThread);
    deepScanner->setDatabaseManager(&databaseManager);
    const DriveCardWidget *card = cardForDrive(selectedDrivePath);
    const QString driveType = card ? card->getDriveType() : QStringLiteral("HDD");
    deepScanner->setDriveType(driveType);
    qInfo() << "[MainWindow] Deep scan of" << selectedDrivePath << "as" << driveType;

    connect(scanWindow, &ScanWindow::pauseRequested, deepScanner, &DeepScanner::pause);
    connect(scanWindow, &ScanWindow::resumeRequested, deepScanner, &DeepScanner::resume);
    scanWindow->setPauseResumeButtonVisible(true);
    scanWindow->deepScanActive = true;

    DeepScanner *scanner = deepScanner;
    const QString path = selectedDrivePath;
    connect(deepScanThread, &QThread::started, scanner, [scanner, path] {
        QMetaObject::invokeMethod(scanner, "startScanWithDrivePath", Qt::QueuedConnection, Q_ARG(QString, path));
    });
    connect(scanner, &DeepScanner::scanCompleted, this, &MainWindow::onDeepScanCompleted, Qt::QueuedConnection);
    connect(scanner, &DeepScanner::progressUpdated, this, &MainWindow::onDeepScanProgressUpdated, Qt::QueuedConnection);
    connect(scanner, &DeepScanner::readErrorsFound, scanWindow, &ScanWindow::addUnreadAreas, Qt::QueuedConnection);
    connect(scanner, &DeepScanner::sourceFailed, scanWindow, &ScanWindow::showSourceFailure, Qt::QueuedConnection);
    deepScanThread->start();
}

void MainWindow::onDeepScanProgressUpdated(qint64 sector, const QString &msg)
{
    // Reports still queued from a scanner that was stopped are not shown.
    if (!deepScanner || (sender() && sender() != deepScanner))
        return;
    qint64 total = deepScanner ? deepScanner->totalSectors() : -1;
    // The browser counts in int; a larger device is shown in coarser steps.
    while (total > std::numeric_limits<int>::max()) {
        total /= 2;
        sector /= 2;
    }
    if (FileExplorerWidget *browser = scanBrowser())
        browser->updateDeepScanProgress(int(sector), msg, int(total));
}

void MainWindow::onDeepScanCompleted()
{
    // A completion from a scanner that was already stopped and released is
    // no longer this scan's.
    if (!deepScanner || sender() != deepScanner)
        return;
    releaseDeepScan(ULONG_MAX);
    if (showScanFinished()) {
        scanWindow->setPauseResumeButtonVisible(false);
        scanWindow->deepScanActive = false;
    }
}

void MainWindow::onStopScanRequested()
{
    deepScanPending = false;
    stopQuickScan(kCloseWaitMs);
    releaseDeepScan(kCloseWaitMs);
    recoveryWorker->stop();
    if (showScanFinished()) {
    }
    if (scanWindow) {
        scanWindow->setPauseResumeButtonVisible(false);
        scanWindow->deepScanActive = false;
    }
}

void MainWindow::onScanWindowClosed()
{
    deepScanPending = false;
    stopQuickScan(kCloseWaitMs);
    releaseDeepScan(kCloseWaitMs);
    if (selectedDriveCard)
        selectedDriveCard->setSelected(false);
    selectedDriveCard = nullptr;
    if (scanWindow)
        scanWindow->deleteLater();
    scanWindow = nullptr;
}

void MainWindow::onFilesSelectedForRecovery(const QList<DeletedFileMetadata> &quickFiles,
                                            const QList<ScannedFile> &deepFiles, const RestoreLayout::Folders &folders,
                                            const QString &drivePath)
{
    FileExplorerWidget *browser = scanBrowser();
    if (!browser)
        return;
    if (!quickFiles.isEmpty()) {
        connect(tskRecoveryWorker, &TSKRecoveryWorker::recoveryFinished, browser,
                &FileExplorerWidget::onQuickScanRecoveryCompleted, Qt::UniqueConnection);
        connect(tskRecoveryWorker, &TSKRecoveryWorker::recoveryProgress, browser,
                &FileExplorerWidget::updateQuickScanRecoveryProgress, Qt::UniqueConnection);
        connect(tskRecoveryWorker, &TSKRecoveryWorker::fileRecovered, browser,
                &FileExplorerWidget::onQuickFileRecovered, Qt::UniqueConnection);
        tskRecoveryWorker->setParameters(quickFiles, folders.quick, drivePath);
        QMetaObject::invokeMethod(tskRecoveryWorker, &TSKRecoveryWorker::startRecovery, Qt::QueuedConnection);
    }
    if (!deepFiles.isEmpty()) {
        recoveryWorker->setDrivePath(drivePath);
        recoveryWorker->setDeepScanSaveLocation(folders.deep);
        connect(recoveryWorker, &RecoveryWorker::recoveryFailed, browser, &FileExplorerWidget::onDeepFileFailed,
                Qt::UniqueConnection);
        connect(recoveryWorker, &RecoveryWorker::recoveryFinished, browser,
                &FileExplorerWidget::onDeepScanRecoveryCompleted, Qt::UniqueConnection);
        QMetaObject::invokeMethod(recoveryWorker, "recoverFilesFromMetadata", Qt::QueuedConnection,
                                  Q_ARG(QList<ScannedFile>, deepFiles));
    }
}

void MainWindow::updateWindowTitle(const QString &text)
{
    if (titleBar)
        titleBar->updateTitle(text);
}

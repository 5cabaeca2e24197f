/*
 * Runs the application's main window and the scans started from it. A sidebar of checkable buttons
 * switches the pages of a stack, and the first page holds the drive tiles. Drives are listed on
 * the global thread pool through two future watchers: once at start-up, then every few seconds by
 * a timer, and the tiles are rebuilt only when the set of drive paths changes. Picking a tile
 * checks read rights and may offer an elevated relaunch; otherwise it makes a fresh ScanWindow and
 * a ScanSession in a private folder. Saved scans are opened, resumed or written through the same
 * session, with the writing done on the pool. A session is let go by stopping it and letting it
 * delete itself when finished, while shutdownScans deletes the scan window and every session still
 * parented here.
 */
#include "ui/MainWindow.h"

#include "core/ElevationHelper.h"
#include "core/MakerEndpoints.h"
#include "core/Translations.h"
#include "drives/DevicePathUtils.h"
#include "drives/DriveManager.h"
#include "platform/Platform.h"
#include "recovery/RestoreLayout.h"
#include "ui/CustomTitleBar.h"
#include "ui/DesktopOpener.h"
#include "ui/DriveCardWidget.h"
#include "ui/FileExplorerWidget.h"
#include "ui/ScanWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QDate>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The checked state, not the hover, marks the current page: the buttons are checkable, and the
// click handler made in createSidebar leaves only the clicked one checked, which this rule paints
// black.
const char kSidebarStyle[] =
    "QWidget { background-color: #ffffff; }"
    "QPushButton { background-color: transparent; border: none; text-align: left; padding: 12px 20px; font-size: 14px; color: #333; }"
    "QPushButton:hover { background-color: #e8f4fd; }"
    "QPushButton:checked { background-color: #000000; color: #ffffff; border-left: 3px solid #000000; font-weight: 600; }";
// The first heading sits at the top of the sidebar and gets 10px of top padding, while the later
// headings in kSectionStyle get 20px above them.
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
// Tiles per row: layoutDriveCards places drive i at row i / 3 and column i % 3, so the fifth drive
// (i = 4) lands at row 1, column 1.
constexpr int kColumns = 3;

// Reduces a listing to its set of paths, so the refresh compares drives by path alone. A change of
// order, or of any field other than the path, leaves the set equal and the tiles untouched, and a
// repeated path counts once.
QSet<QString> pathsOf(const QList<DriveInfo> &drives)
{
    QSet<QString> paths;
    for (const DriveInfo &drive : drives)
        paths.insert(drive.path);
    return paths;
}

} // namespace

// The order of the steps matters. The title bar exists before setupUi puts it into the layout, and
// both watchers exist before populateDriveCards starts the first listing. The refresh timer is
// only connected here; onDriveScanFinished starts it once the first listing is in.
MainWindow::MainWindow(const QString &scanStateFolder, QWidget *parent) : QMainWindow(parent)
{
    m_stateFolder = scanStateFolder;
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
    // Both menu entries share one handler, and the flag chooses between opening a saved scan for
    // browsing and resuming it.
    connect(titleBar, &CustomTitleBar::openScanRequested, this, [this] { onOpenScanRequested(false); });
    connect(titleBar, &CustomTitleBar::resumeSavedScanRequested, this, [this] { onOpenScanRequested(true); });

    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(tr("MainWindow"));

    setupUi();

    // With no state folder the window still starts: newSessionFolder then returns an empty string,
    // and each ScanSession is handed that empty folder.
    if (scanStateFolder.isEmpty())
        qWarning() << "[MainWindow] No private folder for the scan database; scans cannot be stored";
    // shutdownScans runs from here, from closeEvent and from the destructor; later runs find
    // m_session already null and the deleted sessions no longer among the children.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::shutdownScans);

    driveScanWatcher = new QFutureWatcher<QList<DriveInfo>>(this);
    connect(driveScanWatcher, &QFutureWatcher<QList<DriveInfo>>::finished, this, &MainWindow::onDriveScanFinished);
    driveRefreshWatcher = new QFutureWatcher<QList<DriveInfo>>(this);
    connect(driveRefreshWatcher, &QFutureWatcher<QList<DriveInfo>>::finished, this, &MainWindow::onDriveRefreshFinished);
    populateDriveCards();
    setupDriveMonitor();

    titleBar->updateTitle(QString());
    setMinimumSize(1200, 800);
    setMaximumSize(1600, 900);

    // A function-level static, so only the first MainWindow made in the process schedules the
    // version check. It runs one second after construction, and because the timer is tied to
    // titleBar the call is dropped if the title bar is destroyed first.
    static bool firstCheck = true;
    if (firstCheck) {
        firstCheck = false;
        QTimer::singleShot(1000, titleBar, &CustomTitleBar::checkVersionOnStartup);
    }
}

MainWindow::~MainWindow()
{
    shutdownScans();
}

void MainWindow::shutdownScans()
{
    // The signals are cut before close() so that windowClosed does not reach onScanWindowClosed,
    // which would release the session and schedule the window's deletion a second time; clearing
    // scanRunning keeps the close from asking.
    if (scanWindow) {
        // The program is ending: no question, no teardown through the slots.
        disconnect(scanWindow, nullptr, this, nullptr);
        scanWindow->getFileExplorerWidget()->setScanSession(nullptr);
        scanWindow->scanRunning = false;
        scanWindow->close();
        delete scanWindow.data();
    }
    // Every session, also those still stopping after their window closed:
    // their destructors end their threads and remove their databases.
    m_session = nullptr;
    // Sessions are made with this window as parent, and one let go by releaseSession stays a child
    // until it deletes itself. Only direct children are searched, and m_session is cleared first
    // so it never points at a deleted session.
    qDeleteAll(findChildren<ScanSession *>(Qt::FindDirectChildrenOnly));
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    shutdownScans();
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
        "QWidget#contentWidget { background-color:#f5f5f5;border-left:2px solid #000000;border-right:2px solid "
        "#000000;border-bottom:2px solid #000000;border-bottom-left-radius:12px;border-bottom-right-radius:12px; }"));
    auto *contentLayout = new QHBoxLayout(content);
    contentLayout->setContentsMargins(2, 2, 2, 2);
    contentLayout->setSpacing(0);
    contentLayout->addWidget(createSidebar());

    pageStack = new QStackedWidget(content);
    pageStack->setObjectName(QStringLiteral("pageStack"));
    pageStack->setStyleSheet(QStringLiteral("QStackedWidget#pageStack { background-color: #f5f5f5; }"));
    // The pages go in the same order as createSidebar makes its buttons (PC, SD card, NAS, phone,
    // crashed PC, help), because each button shows the page whose index equals its place in
    // sidebarButtons. A page or button added to one list needs its match at the same place in the
    // other.
    pageStack->addWidget(createDrivesPage());
    pageStack->addWidget(createComingSoonPage(QStringLiteral("SD Card Recovery – Coming Soon!")));
    pageStack->addWidget(createComingSoonPage(QStringLiteral("NAS Recovery – Coming Soon!")));
    pageStack->addWidget(createComingSoonPage(QStringLiteral("Phone Recovery – Coming Soon!")));
    pageStack->addWidget(createComingSoonPage(QStringLiteral("Crashed PC Recovery – Coming Soon!")));
    pageStack->addWidget(createHelpPage());
    // Index 0 is the drives page, matching the PC button that createSidebar leaves checked.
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
    // Called last because it writes into the labels and buttons made by createSidebar,
    // createDrivesPage and createHelpPage. Texts are set there rather than at creation, so a
    // language change can repeat the same step.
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

    // Adds a section heading to the sidebar in order of the calls, with its text left empty for
    // retranslateUi.
    auto section = [sidebar, layout](const char *style) {
        auto *label = new QLabel(sidebar);
        label->setStyleSheet(QLatin1String(style));
        layout->addWidget(label);
        return label;
    };
    // Adds a checkable page button and takes its page from the list size before the append, so the
    // first button opens page 0 and the second page 1. The handler unchecks every button and
    // checks the clicked one, which also re-checks a button the click had just toggled off.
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
    // The stretch keeps the buttons packed at the top when the sidebar is taller than its
    // contents.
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

    // The tiles go in a grid inside a resizable scroll area, so more drives than fit scroll
    // instead of growing the page. The area keeps at least 180px and takes the page's spare height
    // (stretch 1).
    driveScrollArea = new QScrollArea(page);
    driveScrollArea->setWidgetResizable(true);
    driveScrollArea->setFrameShape(QFrame::NoFrame);
    driveScrollArea->setStyleSheet(QStringLiteral("QScrollArea { background-color: transparent; border: none; }"));
    driveScrollArea->setMinimumHeight(180);
    auto *gridHolder = new QWidget;
    driveGridLayout = new QGridLayout(gridHolder);
    driveGridLayout->setSpacing(15);
    driveGridLayout->setContentsMargins(0, 5, 0, 10);
    // Left and top alignment keeps a short row of tiles in the corner instead of spreading it over
    // the width.
    driveGridLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    driveScrollArea->setWidget(gridHolder);
    // The page's grey shows through behind the tiles.
    driveScrollArea->viewport()->setAutoFillBackground(false);
    gridHolder->setAutoFillBackground(false);
    layout->addWidget(driveScrollArea, 1);

    // Stays hidden until updateExternalDrivesLabel sees at least one external drive, and this
    // starting text is replaced there by the translated count.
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
    // Captions start empty; retranslateUi fills them in through the label named btnTextLabel
    // inside each button.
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

// Builds a tile-like button whose icon and caption are child labels in a layout of the button
// itself, not the button's own icon and text. The caption label is named btnTextLabel so that
// retranslateUi can find it later.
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

    // A path that loads nothing falls back to the default drive icon; either way the picture is
    // scaled to fit 64×64, keeping its proportions.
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

// The text is shown as given, without tr, so these pages keep their wording after a language
// change.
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

// Only the widgets are made here; every text, the rich-text guidelines included, comes from
// retranslateUi.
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
    // Rich text is forced because the guidelines carry <b>, <br> and a styled <div>.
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
        // The sidebar texts; the two leading spaces keep a gap between each button's icon and its
        // text.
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
        // Location captions live in child labels, not in the buttons' own text, so each one is
        // found by its object name; a button without such a label is passed over.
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
        // The address is appended after translation and stays the same in every language.
        contactLabel->setText(tr("Email:  ") + QString::fromLatin1(maker::kSalesEmail));
        contactButton->setText(tr("Visit Contact Us Page"));
    }
}

// Loading into a throwaway translator first means a bad locale returns before anything is removed.
// The start-up translator is removed once and forgotten, so later changes only swap the member
// translator. After the swap every visible text is set again, the drive tiles included, and the
// title is restored for the selected drive.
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
    if (m_startupTranslator) {
        QCoreApplication::removeTranslator(m_startupTranslator);
        m_startupTranslator = nullptr;
    }
    // The member translator is reloaded from the file the candidate found, because the candidate
    // is a local that is destroyed when this method returns and could not stay installed.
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

// A listing already in progress is not started twice; its finished signal will fill the grid.
void MainWindow::populateDriveCards()
{
    if (driveScanWatcher->isRunning())
        return;
    // The first listing probes every device; the window shows meanwhile.
    driveScanWatcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), &DriveManager::getDrives));
}

// The first grid is laid out with size limits on the tiles, which the refresh leaves off. An empty
// result hides the external count and shows no tiles.
void MainWindow::onDriveScanFinished()
{
    const QList<DriveInfo> drives = driveScanWatcher->result();
    // The one listing of the start-up is also what the refresh compares
    // with; the refresh starts only now.
    knownDrivePaths = pathsOf(drives);
    clearDriveGrid();
    if (drives.isEmpty())
        externalDrivesLabel->hide();
    else
        updateExternalDrivesLabel(layoutDriveCards(drives, true));
    // The timer starts only after the first listing, and refreshDriveCards skips its turn while
    // either watcher is still running.
    if (!driveRefreshTimer->isActive())
        driveRefreshTimer->start(kDriveRefreshMs);
}

void MainWindow::setupDriveMonitor()
{
    connect(driveRefreshTimer, &QTimer::timeout, this, &MainWindow::refreshDriveCards);
}

void MainWindow::refreshDriveCards()
{
    // Listing probes devices, which can be slow: it runs on the pool.
    if (driveRefreshWatcher->isRunning() || driveScanWatcher->isRunning())
        return;
    driveRefreshWatcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), &DriveManager::getDrives));
}

// Example: tiles for {A, B} and a listing of B, A compare equal and nothing happens, while a
// listing of A, B, C rebuilds all three tiles. The selected path is copied before clearDriveGrid
// drops the selected tile, and the new tile with exactly that path is selected again;
// selectedDrivePath itself is not cleared here.
void MainWindow::onDriveRefreshFinished()
{
    // Only a change in the set of paths rebuilds the tiles, so an unchanged
    // system costs one listing and no widget work.
    const QList<DriveInfo> drives = driveRefreshWatcher->result();
    const QSet<QString> paths = pathsOf(drives);
    if (paths == knownDrivePaths)
        return;
    knownDrivePaths = paths;
    const QString keptSelection = selectedDrivePath;
    clearDriveGrid();

    if (drives.isEmpty()) {
        externalDrivesLabel->hide();
    } else {
        // The rebuilt tiles get no size limits (limitSizes is false), unlike the start-up grid.
        const int external = layoutDriveCards(drives, false);
        for (DriveCardWidget *card : std::as_const(driveCards)) {
            if (card->getDrivePath() == keptSelection) {
                card->setSelected(true);
                selectedDriveCard = card;
            }
        }
        updateExternalDrivesLabel(external);
    }
    // Shown for two seconds, and only after the set of drives changed.
    statusBar()->showMessage(tr("Drive list updated."), 2000);
}

// driveCards and selectedDriveCard are emptied first so no pointer outlives its tile. Items are
// taken from the front until none is left; each widget is deleted later through the event loop,
// while the layout item itself is deleted at once.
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

// Returns how many drives have the category "External". For example, four drives with one external
// fill (0,0), (0,1), (0,2) and (1,0), and the call returns 1. Every tile is wired to
// onDriveSelected.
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
        // drivesNeedingAdministrator outlives the grid, so a mark set by canScanOrAskForRights
        // comes back on every rebuild for a tile with the same path.
        if (drivesNeedingAdministrator.contains(drives[i].path))
            card->setNeedsAdministrator(true);
        if (drives[i].category == QLatin1String("External"))
            ++external;
    }
    return external;
}

// A count below one hides the label, so "(0)" is never shown; otherwise the translated text
// carries the count, for example "External drives (2)".
void MainWindow::updateExternalDrivesLabel(int externalCount)
{
    if (externalCount < 1) {
        externalDrivesLabel->hide();
        return;
    }
    externalDrivesLabel->setText(tr("External drives (%1)").arg(externalCount));
    externalDrivesLabel->show();
}

// Tiles are looked up by device path: the path asked for is converted first and compared with each
// tile's path, and the first match wins. A path that cannot be converted finds no tile.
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

// The old tile is deselected only when it is a different one, so a second click on the selected
// tile keeps it selected. driveSelected is emitted before the rights check, so listeners hear of
// the choice even when no scan follows.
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

// Returns true when the scan may start in this process: either the path has no device form
// (onScanDriveClicked then reports that) or this user can open it for reading. Otherwise the user
// is asked. No marks the tile and returns false. Yes starts an elevated copy of the program and
// also returns false, so this process never scans a drive it cannot read.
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
    // Records the path before marking its tile, so the mark also returns after the grid is
    // rebuilt; the lambda holds its own copy of the path.
    const auto markTile = [this, drivePath] {
        drivesNeedingAdministrator.insert(drivePath);
        if (DriveCardWidget *card = cardForDrive(drivePath))
            card->setNeedsAdministrator(true);
    };
    if (answer != QMessageBox::Yes) {
        markTile();
        return false;
    }
    // Parented to the window so it lives until it reports back. On failure it is deleted later
    // from inside its own signal, and the message tells a refusal apart from a prompt that could
    // not be shown.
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

// Returns the new folder's path, or an empty string when the state folder is unset or cannot be
// made, or when the folder itself cannot be created. QTemporaryDir fills in the XXXXXX, and
// auto-removal is switched off so the folder outlives the QTemporaryDir object.
QString MainWindow::newSessionFolder() const
{
    // A folder of its own per scan, made with a name nobody can guess or
    // take first, so a session still stopping never meets the next one's
    // database.
    if (m_stateFolder.isEmpty() || !QDir().mkpath(m_stateFolder))
        return QString();
    QTemporaryDir folder(QDir(m_stateFolder).filePath(QStringLiteral("scan-XXXXXX")));
    if (!folder.isValid())
        return QString();
    folder.setAutoRemove(false);
    return folder.path();
}

// m_session is cleared before the stop, so the handlers in connectSession, which act only while
// m_session equals their session, ignore whatever it still signals. The browser is detached, then
// the session is stopped and told to delete itself when finished. With no session, the call does
// nothing.
void MainWindow::releaseSession()
{
    ScanSession *session = m_session;
    m_session = nullptr;
    if (!session)
        return;
    if (scanWindow && scanWindow->getFileExplorerWidget())
        scanWindow->getFileExplorerWidget()->setScanSession(nullptr);
    session->stop();
    session->deleteWhenFinished();
}

// createScanWindow releases any earlier session and replaces its window before the new session
// exists. The session is attached to both windows and connected before start, so signals sent
// during start already reach them. When no tile matches the drive, the drive type is taken as
// "HDD".
void MainWindow::onScanDriveClicked()
{
    if (selectedDrivePath.isEmpty()) {
        QMessageBox::warning(this, tr("No Drive Selected"), tr("Please select a drive to scan."), QMessageBox::Ok);
        return;
    }
    createScanWindow();
    FileExplorerWidget *browser = scanBrowser();

    const DriveCardWidget *card = cardForDrive(selectedDrivePath);
    const QString driveType = card ? card->getDriveType() : QStringLiteral("HDD");
    auto *session = new ScanSession(newSessionFolder(), this);
    m_session = session;
    scanWindow->setScanSession(session);
    browser->setScanSession(session);
    connectSession(session);

    QString error;
    if (!session->start(selectedDrivePath, driveType, &error)) {
        // Nothing runs: the window says so instead of showing a scan.
        scanWindow->showStartFailure(error);
        releaseSession();
        // A path with no device form gets the short resolution message; any other failure shows
        // the session's own error text.
        const bool unresolved = DevicePathUtils::toDevicePath(selectedDrivePath).isEmpty();
        QMessageBox::critical(this, tr("Error"),
                              unresolved ? tr("Unable to resolve raw device path")
                                         : tr("The scan could not be started: %1").arg(error),
                              QMessageBox::Ok);
        return;
    }
    browser->startScanDisplay();
}

// The two finish handlers check that a browser exists and that their session is still the current
// one, so a released session that finishes later leaves the next scan's display alone. Deep
// progress comes here for scaling, while byte and quick progress go straight to the scan window,
// and only when one exists.
void MainWindow::connectSession(ScanSession *session)
{
    connect(session, &ScanSession::quickScanFinished, this, [this, session] {
        if (FileExplorerWidget *shown = scanBrowser(); shown && m_session == session)
            shown->finishScanDisplay();
    });
    connect(session, &ScanSession::deepScanProgress, this, &MainWindow::onDeepScanProgressUpdated);
    if (scanWindow) {
        connect(session, &ScanSession::deepScanBytes, scanWindow, &ScanWindow::updateDeepScanBytes);
        connect(session, &ScanSession::quickScanProgress, scanWindow, &ScanWindow::updateQuickScanProgress);
    }
    connect(session, &ScanSession::finished, this, [this, session] {
        if (FileExplorerWidget *shown = scanBrowser(); shown && m_session == session)
            shown->finishScanDisplay();
    });
}

// An open scan window is never reused: its session is released and the window deleted at once
// before the new one is made. The new window is a separate, application-modal top-level window
// aimed at the selected drive. The browser's pause, resume and stop requests go through the scan
// window's click handlers, and the scan window's requests come back here.
void MainWindow::createScanWindow()
{
    if (scanWindow) {
        releaseSession();
        delete scanWindow.data();
    }
    scanWindow = new ScanWindow(this);
    scanWindow->setWindowFlag(Qt::Window);
    updateWindowTitle(selectedDrivePath);
    scanWindow->setDrivePath(selectedDrivePath);
    scanWindow->resize(1000, 700);
    scanWindow->setWindowModality(Qt::ApplicationModal);

    FileExplorerWidget *browser = scanWindow->getFileExplorerWidget();
    browser->setCurrentDrivePath(selectedDrivePath);

    connect(scanWindow, &ScanWindow::windowClosed, this, &MainWindow::onScanWindowClosed);
    connect(scanWindow, &ScanWindow::scanStopRequested, this, &MainWindow::onStopScanRequested);
    connect(scanWindow, &ScanWindow::saveScanRequested, this, &MainWindow::onSaveScanRequested);
    connect(scanWindow, &ScanWindow::pauseRequested, this, [this] {
        if (m_session)
            m_session->pause();
    });
    connect(scanWindow, &ScanWindow::resumeRequested, this, [this] {
        if (m_session)
            m_session->resume();
    });
    connect(browser, &FileExplorerWidget::pauseScanRequested, scanWindow, &ScanWindow::onPauseResumeClicked);
    connect(browser, &FileExplorerWidget::resumeScanRequested, scanWindow, &ScanWindow::onPauseResumeClicked);
    connect(browser, &FileExplorerWidget::stopScanRequested, scanWindow, &ScanWindow::onStopScanClicked);

    scanWindow->show();
    scanWindow->setPauseResumeButtonVisible(false);
    scanWindow->deepScanActive = false;
}

// Example: a total of 5,000,000,000 sectors is halved twice, to 1,250,000,000, the first value
// within int range. The sector count is halved the same number of times, so the ratio holds while
// both fit in int.
void MainWindow::onDeepScanProgressUpdated(qint64 sector, qint64 totalSectors, const QString &msg)
{
    qint64 total = totalSectors;
    // The browser counts in int; a larger device is shown in coarser steps.
    while (total > std::numeric_limits<int>::max()) {
        total /= 2;
        sector /= 2;
    }
    if (FileExplorerWidget *browser = scanBrowser())
        browser->updateDeepScanProgress(int(sector), msg, int(total));
}

void MainWindow::onStopScanRequested()
{
    // The session stops its stages without waiting here; the windows follow
    // its state. A restore that runs is not the scan's and goes on.
    if (m_session)
        m_session->stop();
}

// Reached from the scan window's own windowClosed signal, so the window is deleted later rather
// than while it is still emitting. The session is let go first, and the selected tile is
// deselected.
void MainWindow::onScanWindowClosed()
{
    releaseSession();
    if (selectedDriveCard)
        selectedDriveCard->setSelected(false);
    selectedDriveCard = nullptr;
    if (scanWindow)
        scanWindow->deleteLater();
    scanWindow = nullptr;
}

void MainWindow::updateWindowTitle(const QString &text)
{
    if (titleBar)
        titleBar->updateTitle(text);
}

// Saved scans: "Open Scan…" and "Resume scan…" in the menu, "Save Scan…" in
// the scan window.

void MainWindow::onOpenScanRequested(bool resume)
{
    // An empty name means the dialog was cancelled, and nothing happens.
    const QString file = QFileDialog::getOpenFileName(this, resume ? tr("Resume a Saved Scan") : tr("Open a Saved Scan"), QString(),
                                                      tr("Saved scans (*.drscan);;All files (*)"));
    if (!file.isEmpty())
        openSavedScanFile(file, resume);
}

// Returns false, and restores the earlier selectedDrivePath, when the file cannot be opened or
// resumed. On success the window, title and browser move to the drive the session reports. A
// resumed scan leaves its display running for the session's finish signals, while an opened one is
// finished at once and only checks where its source drive is now.
bool MainWindow::openSavedScanFile(const QString &file, bool resume)
{
    const QString saved = selectedDrivePath;
    createScanWindow();
    auto *session = new ScanSession(newSessionFolder(), this);
    m_session = session;
    connectSession(session);
    QString error;
    if (!(resume ? session->continueSaved(file, &error) : session->openSaved(file, &error))) {
        scanWindow->showStartFailure(error);
        releaseSession();
        selectedDrivePath = saved;
        QMessageBox::critical(this, resume ? tr("Cannot Resume Scan") : tr("Cannot Open Scan"), error, QMessageBox::Ok);
        return false;
    }
    const SavedScan::SourceMatch &source = session->sourceMatch();
    const QString drive = session->drivePath();
    updateWindowTitle(drive);
    scanWindow->setDrivePath(drive);
    FileExplorerWidget *browser = scanBrowser();
    browser->setCurrentDrivePath(drive);
    scanWindow->setScanSession(session);
    browser->setScanSession(session);
    browser->startScanDisplay();
    if (resume)
        return true;
    browser->finishScanDisplay();
    // A source that is missing, or that now holds other data, disables preview and restore in the
    // browser, with the saved path and size in the message. A source found under another path only
    // gets a status note.
    if (source.status != SavedScan::SourceMatch::Found) {
        const QString why = tr("Preview and restore need the drive this scan was made on: %1 (%2 bytes).")
                                .arg(session->savedInfo().source.path)
                                .arg(session->savedInfo().source.size);
        browser->setSourceUnavailable(source.status == SavedScan::SourceMatch::Different
                                          ? tr("The drive at this place now holds other data.") + QLatin1Char(' ') + why
                                          : tr("The drive is not connected.") + QLatin1Char(' ') + why);
        scanWindow->statusBar()->showMessage(tr("Source not found: the results can be browsed, but not previewed or restored"));
    } else if (drive != session->savedInfo().source.path) {
        scanWindow->statusBar()->showMessage(tr("The scan's drive %1 is now %2").arg(session->savedInfo().source.path, drive));
    }
    return true;
}

// The suggested name lies in the home folder and carries today's date in ISO form. A name typed
// without a suffix gets .drscan, so "results" becomes "results.drscan", while a name with any
// suffix is kept as typed.
void MainWindow::onSaveScanRequested()
{
    if (!m_session || !scanWindow)
        return;
    QString file = QFileDialog::getSaveFileName(
        scanWindow, tr("Save Scan"), QDir::home().filePath(QStringLiteral("scan-%1.drscan").arg(QDate::currentDate().toString(Qt::ISODate))),
        tr("Saved scans (*.drscan)"));
    if (file.isEmpty())
        return;
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".drscan");
    saveScanToFile(file);
}

// The save info is prepared on this thread, and only copies of it and of the database path go to
// the pool. The worker opens its own DatabaseManager on that file and returns an error text, empty
// on success. The watcher deletes itself when done, and the QPointer drops the report when the
// scan window has closed in the meantime.
void MainWindow::saveScanToFile(const QString &file)
{
    if (!m_session || !scanWindow)
        return;
    // Writing onto the scanned drive could overwrite what the scan looks for.
    const QString conflict = RestoreLayout::sameDriveConflict(m_session->devicePath(), QFileInfo(file).absolutePath());
    if (!conflict.isEmpty()) {
        QMessageBox::warning(scanWindow, tr("Save Scan"), RestoreLayout::sameDriveMessage(conflict));
        return;
    }
    const SavedScanInfo info = m_session->prepareSave();
    const QString database = m_session->databasePath();
    QPointer<ScanWindow> window = scanWindow;
    auto *watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [watcher, window, file] {
        const QString error = watcher->result();
        watcher->deleteLater();
        if (!window)
            return;
        if (error.isEmpty())
            window->statusBar()->showMessage(tr("Scan saved to %1").arg(file));
        else
            QMessageBox::warning(window, tr("Save Scan"), error);
    });
    watcher->setFuture(QtConcurrent::run([database, file, saved = info] {
        SavedScanInfo info = saved;
        // A source without a valid identity is identified again from its path, and the stored path
        // is put back afterwards, so the saved file names the path as the session had it.
        if (!info.source.isValid()) {
            const QString path = info.source.path;
            info.source = SourceIdentity::of(path);
            info.source.path = path;
        }
        DatabaseManager reader;
        QString error;
        if (!reader.attachDatabase(database))
            return QStringLiteral("The scan database cannot be read");
        SavedScan::save(reader, file, info, &error);
        return error;
    }));
}

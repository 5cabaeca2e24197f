/*
 * Builds the title row's buttons and menus and answers them. The window buttons and the menu's
 * open and resume entries only emit signals, the language entries emit the chosen locale, and the
 * help and about links go out through DesktopOpener. The update check runs from the menu or at
 * start-up: it sends a GET to the update service and, after a short delay, hands the reply to
 * evaluateReply(), which reads the JSON, compares versions with isNewerVersion() and offers the
 * download. The start-up setting is read from and written to QSettings on each use and is not
 * cached in the widget.
 */
#include "ui/CustomTitleBar.h"

#include "core/MakerEndpoints.h"
#include "ui/DesktopOpener.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

namespace {

// Shown by their own names in every language.
struct Language {
    const char *name;
    const char *locale;
};
// Each entry's native name becomes the menu text, and its locale is what languageChanged()
// carries.
constexpr Language kLanguages[] = {
    {"English", "en_US"},
    {"Español", "es_ES"},
    {"Français", "fr_FR"},
    {"Deutsch", "de_DE"},
};

// A service that never answers must not leave the "Checking for updates..."
// box up for good.
constexpr int kUpdateTimeoutMs = 15000;

// QSettings key for the start-up check, read by both the menu entry and checkVersionOnStartup().
constexpr char kStartupCheckKey[] = "updates/checkAtStartup";

// Only an encrypted, verified channel may tell the program what to fetch and
// what to open.
bool isHttps(const QUrl &url)
{
    // A URL with no scheme or no host also fails here, so an empty download address is never
    // opened.
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

} // namespace

// The update address starts from the built-in constant; tests replace it with
// setUpdateServiceUrlForTesting() before any check.
CustomTitleBar::CustomTitleBar(QWidget *parent)
    : QWidget(parent), m_updateServiceUrl(QString::fromLatin1(maker::kUpdateServiceUrl))
{
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(50);
    networkManager = new QNetworkAccessManager(this);
    setupUI();
    setupMenu();
}

void CustomTitleBar::setupUI()
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 2, 8, 2);
    layout->setSpacing(8);

    auto *iconLabel = new QLabel(this);
    iconLabel->setFixedSize(24, 24);
    iconLabel->setPixmap(QPixmap(QStringLiteral(":/icons/app-icon-4.bmp"))
                             .scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    layout->addWidget(iconLabel);

    titleLabel = new QLabel(this);
    layout->addWidget(titleLabel);
    layout->addStretch();

    // Each button gets an object name so style sheets can select it. Buttons are added in call
    // order after the stretch, so all four sit at the right edge.
    auto makeButton = [this, layout](const QString &text, const char *name) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(QLatin1String(name));
        button->setCursor(Qt::PointingHandCursor);
        layout->addWidget(button);
        return button;
    };
    menuButton = makeButton(QStringLiteral("≡"), "menuButton");
    menuButton->setFixedSize(40, 40);
    minimizeButton = makeButton(QStringLiteral("\u2212"), "minimizeButton");
    maximizeButton = makeButton(QStringLiteral("□"), "maximizeButton");
    closeButton = makeButton(QStringLiteral("×"), "closeButton");

    // The close button only emits closeRequested(); onCloseClicked() is a separate public call
    // that closes the window directly.
    connect(menuButton, &QPushButton::clicked, this, &CustomTitleBar::onMenuClicked);
    connect(minimizeButton, &QPushButton::clicked, this, &CustomTitleBar::minimizeRequested);
    connect(maximizeButton, &QPushButton::clicked, this, &CustomTitleBar::maximizeRequested);
    connect(closeButton, &QPushButton::clicked, this, &CustomTitleBar::closeRequested);
}

void CustomTitleBar::setupMenu()
{
    mainMenu = new QMenu(this);
    languageMenu = new QMenu(this);
    helpMenu = new QMenu(this);
    helpMenu->setStyleSheet(QString());

    // The native name is stored as a property so retranslateUi() can reset each entry to it; the
    // locale is captured by value for the lambda.
    for (const Language &language : kLanguages) {
        QAction *action = languageMenu->addAction(QString::fromUtf8(language.name));
        action->setProperty("languageName", QString::fromUtf8(language.name));
        const QString locale = QString::fromLatin1(language.locale);
        connect(action, &QAction::triggered, this, [this, locale] { emit languageChanged(locale); });
        languageActions.append(action);
    }

    openScanAction = mainMenu->addAction(QString());
    resumeScanAction = mainMenu->addAction(QString());
    connect(openScanAction, &QAction::triggered, this, &CustomTitleBar::openScanRequested);
    connect(resumeScanAction, &QAction::triggered, this, &CustomTitleBar::resumeSavedScanRequested);
    mainMenu->addSeparator();
    languageAction = mainMenu->addMenu(languageMenu);
    helpAction = mainMenu->addMenu(helpMenu);
    mainMenu->addSeparator();
    aboutAction = mainMenu->addAction(QString());
    checkUpdatesAction = mainMenu->addAction(QString());
    startupCheckAction = mainMenu->addAction(QString());
    startupCheckAction->setCheckable(true);
    // The saved state is set before the toggled connection exists, so setting it here does not
    // write it back to QSettings.
    startupCheckAction->setChecked(startupCheckEnabled());
    connect(aboutAction, &QAction::triggered, this, &CustomTitleBar::onAboutClicked);
    connect(checkUpdatesAction, &QAction::triggered, this, &CustomTitleBar::onCheckUpdatesClicked);
    connect(startupCheckAction, &QAction::toggled, this, &CustomTitleBar::setStartupCheckEnabled);

    videoTutorialAction = helpMenu->addAction(QString());
    contactSupportAction = helpMenu->addAction(QString());
    helpMenu->addSeparator();
    documentationAction = helpMenu->addAction(QString());
    connect(videoTutorialAction, &QAction::triggered, this,
            [this] { DesktopOpener::open(QUrl(QString::fromLatin1(maker::kContactPageUrl)), this); });
    connect(contactSupportAction, &QAction::triggered, this, [this] {
        DesktopOpener::open(QUrl(QStringLiteral("mailto:") + QString::fromLatin1(maker::kSupportEmail)), this);
    });
    connect(documentationAction, &QAction::triggered, this,
            [this] { DesktopOpener::open(QUrl(QString::fromLatin1(maker::kAboutPageUrl)), this); });

    // The menus carry texts from the start; only the window-button tooltips
    // wait for the first language switch.
    setMenuTexts();
}

void CustomTitleBar::setMenuTexts()
{
    // tr() uses whatever translator is installed when this runs, so calling it after a language
    // switch gives the new texts.
    openScanAction->setText(tr("📂 Open Scan…"));
    resumeScanAction->setText(tr("⏯ Resume scan…"));
    languageAction->setText(tr("🌐 Language"));
    helpAction->setText(tr("❓ Help"));
    aboutAction->setText(tr("ℹ️ About"));
    checkUpdatesAction->setText(tr("🔄 Check for Updates"));
    startupCheckAction->setText(tr("Check for updates at start-up"));
    videoTutorialAction->setText(tr("📹 Video Tutorial"));
    contactSupportAction->setText(tr("📧 Contact Technical Support"));
    documentationAction->setText(tr("📖 Documentation"));
}

// Rebuilds the title from the stored suffix rather than from the label's current text, which still
// holds the old language's wording.
void CustomTitleBar::retranslateUi()
{
    minimizeButton->setToolTip(tr("Minimize"));
    maximizeButton->setToolTip(tr("Maximize"));
    closeButton->setToolTip(tr("Close"));
    updateTitle(titleSuffix);
    setMenuTexts();
    for (QAction *action : std::as_const(languageActions))
        action->setText(action->property("languageName").toString());
}

// The suffix is kept so retranslateUi() can rebuild the title; an empty suffix leaves the plain
// program title.
void CustomTitleBar::updateTitle(const QString &suffix)
{
    titleSuffix = suffix;
    QString title = tr("Corvantis Tools - Data Recovery");
    if (!suffix.isEmpty())
        title += QStringLiteral(" - ") + suffix;
    titleLabel->setText(title);
}

void CustomTitleBar::onMenuClicked()
{
    // Below the button, right edges aligned.
    const QPoint p = menuButton->mapToGlobal(QPoint(0, 0));
    // Example: a button at global (1000, 5), 40 wide and 40 high, with a menu hint 200 wide, opens
    // the menu at (840, 45), its right edge level with the button's.
    mainMenu->exec(QPoint(p.x() + menuButton->width() - mainMenu->sizeHint().width(), p.y() + menuButton->height()));
}

void CustomTitleBar::onAboutClicked()
{
    QMessageBox box(this);
    box.setWindowTitle(tr("About Corvantis Tools"));
    box.setTextFormat(Qt::RichText);
    box.setTextInteractionFlags(Qt::TextBrowserInteraction);
    box.setStandardButtons(QMessageBox::Ok);
    const QString site = QString::fromLatin1(maker::kWebSiteUrl);
    box.setText(QStringLiteral("<b>Corvantis Data Recovery Tool</b><br>%1<br>%2<br><br>%3 <a href=\"%4\">%4</a>")
                    .arg(tr("Version %1").arg(m_currentVersion), tr("Professional data recovery software"),
                         tr("Visit:"), site));
    // The link goes through the desktop user, never the browser of an
    // elevated process.
    if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
        // With external links off, a click only emits linkActivated, which hands the URL to
        // DesktopOpener. If Qt's internal label name is not found, this rerouting is skipped.
        label->setOpenExternalLinks(false);
        connect(label, &QLabel::linkActivated, this, [this](const QString &link) { DesktopOpener::open(QUrl(link), this); });
    }
    box.exec();
}

void CustomTitleBar::onCloseClicked()
{
    // Closing opens no web page.
    window()->close();
}

bool CustomTitleBar::startupCheckEnabled()
{
    // A missing key reads as true, so the check is on until the user turns it off.
    return QSettings(QStringLiteral("dataRecovery"), QStringLiteral("dataRecovery"))
        .value(QLatin1String(kStartupCheckKey), true)
        .toBool();
}

void CustomTitleBar::setStartupCheckEnabled(bool enabled)
{
    QSettings(QStringLiteral("dataRecovery"), QStringLiteral("dataRecovery")).setValue(QLatin1String(kStartupCheckKey), enabled);
}

void CustomTitleBar::checkVersionOnStartup()
{
    if (!startupCheckEnabled()) {
        qInfo() << "[CustomTitleBar] The update check at start-up is turned off";
        return;
    }
    performVersionCheck(false);
}

void CustomTitleBar::onCheckUpdatesClicked()
{
    performVersionCheck(true);
}

// In interactive mode a modal checking box is shown without blocking, and processEvents() lets it
// paint before the request goes out. Every path ends in finish(), which closes the box if it still
// exists (the QPointer turns null once it is deleted). finish() then schedules evaluateReply() 100
// ms later with this widget as context, so the call is dropped if the title bar is gone by then.
void CustomTitleBar::performVersionCheck(bool interactive)
{
    QPointer<QMessageBox> checkingBox;
    if (interactive) {
        checkingBox = new QMessageBox(this);
        checkingBox->setWindowTitle(tr("Updates"));
        checkingBox->setText(tr("Checking for updates..."));
        checkingBox->setStandardButtons(QMessageBox::NoButton);
        checkingBox->setModal(true);
        checkingBox->show();
        QCoreApplication::processEvents();
    }

    auto finish = [this, checkingBox, interactive](QNetworkReply *reply) {
        if (checkingBox) {
            checkingBox->close();
            checkingBox->deleteLater();
        }
        QTimer::singleShot(100, this, [this, reply, interactive] { evaluateReply(reply, interactive); });
    };

    // A refused address reaches evaluateReply() with a null reply, which it treats as a failed
    // check.
    if (!isHttps(m_updateServiceUrl)) {
        qWarning() << "[CustomTitleBar] Update service address is not https, not contacted:" << m_updateServiceUrl.toString();
        finish(nullptr);
        return;
    }

    QNetworkRequest request(m_updateServiceUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // A transfer that sends nothing for this long is aborted and finishes with an error, which
    // takes the same failure path.
    request.setTransferTimeout(kUpdateTimeoutMs);
    // Qt's default already refuses a redirect from https to http; say so here.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = networkManager->get(request);
    connect(reply, &QNetworkReply::finished, this, [reply, finish] { finish(reply); });
}

// A null reply or any network error counts as failure: a background check fails silently, while an
// interactive one shows a warning.
void CustomTitleBar::evaluateReply(QNetworkReply *reply, bool interactive)
{
    // Read everything, then let the reply go: the boxes below run their own
    // event loops.
    const bool failed = !reply || reply->error() != QNetworkReply::NoError;
    QByteArray body;
    if (reply) {
        if (failed)
            qWarning() << "[CustomTitleBar] Update check failed:" << reply->errorString();
        else
            body = reply->readAll();
        reply->deleteLater();
    }

    if (failed) {
        if (interactive)
            QMessageBox::warning(this, tr("Updates"), tr("Could not check for updates.\nPlease try again later."));
        return;
    }

    // A body that is not a JSON object gives an empty object, so all three strings are empty. An
    // empty latest version pads to 0.0.0 and is never newer, so a background check says nothing
    // and an interactive one reports the current version as the latest.
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    const QString latestVersion = object.value(QLatin1String("latest_version")).toString();
    const QString changelog = object.value(QLatin1String("changelog")).toString();
    const QString downloadUrl = object.value(QLatin1String("download_url")).toString();

    if (isNewerVersion(latestVersion, m_currentVersion)) {
        // The service's texts are shown as plain text: no markup of theirs
        // is drawn and no link of theirs can be followed.
        QMessageBox box(QMessageBox::Information, tr("Update Available"),
                        tr("New version available: %1\n\nCurrent version: %2\n\n%3\n\n"
                           "Would you like to download it now?")
                            .arg(latestVersion, m_currentVersion, changelog),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setTextFormat(Qt::PlainText);
        box.setDefaultButton(QMessageBox::Yes);
        if (box.exec() == QMessageBox::Yes) {
            // The download address is checked only after the user says Yes; an address that is not
            // https is logged and dropped without a message to the user.
            const QUrl url(downloadUrl);
            if (isHttps(url))
                DesktopOpener::open(url, this);
            else
                qWarning() << "[CustomTitleBar] Download address is not https, not opened:" << downloadUrl;
        }
    } else if (interactive) {
        QMessageBox::information(this, tr("Updates"), tr("You are using the latest version (%1).").arg(m_currentVersion));
    }
}

bool CustomTitleBar::isNewerVersion(const QString &latest, const QString &current)
{
    auto parts = [](const QString &version) {
        QStringList list = version.split(QLatin1Char('.'), Qt::KeepEmptyParts);
        while (list.size() < 3)
            list << QStringLiteral("0");
        return list;
    };
    const QStringList latestParts = parts(latest);
    const QStringList currentParts = parts(current);
    for (int i = 0; i < 3; ++i) {
        // toInt() gives 0 for a part that is no number.
        const int l = latestParts[i].toInt();
        const int c = currentParts[i].toInt();
        if (l != c)
            return l > c;
    }
    return false;
}

void CustomTitleBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    dragging = true;
    // The offset of the cursor from the window's frame corner; keeping it fixed while moving makes
    // the window follow the cursor without jumping.
    dragPosition = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
    event->accept();
}

void CustomTitleBar::mouseMoveEvent(QMouseEvent *event)
{
    // Both checks must pass: the left button must be held during the move, and a left press must
    // have set dragging.
    if ((event->buttons() & Qt::LeftButton) && dragging) {
        window()->move(event->globalPosition().toPoint() - dragPosition);
        event->accept();
    }
}

void CustomTitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A double-click emits the same signal as the maximize button.
    emit maximizeRequested();
    event->accept();
}

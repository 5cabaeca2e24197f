#pragma once

// The title row of the frameless main window. It gives the user what a system
// frame would (dragging, minimize, maximize/restore, close) plus the menu with
// the language choice, help links, the about box and the update check, which
// also runs once at start-up. It never acts on the window itself except to
// move and close it: the rest is asked for by signals.

#include <QList>
#include <QPoint>
#include <QString>
#include <QUrl>
#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;

class CustomTitleBar : public QWidget {
    Q_OBJECT
public:
    explicit CustomTitleBar(QWidget *parent = nullptr);

    void updateTitle(const QString &suffix);
    void retranslateUi();
    void checkVersionOnStartup();
    void performVersionCheck(bool interactive);
    void onCloseClicked();

    // True when `latest` is newer than `current` in its first three dotted
    // parts; missing parts count as 0, and so does a part that is no number.
    static bool isNewerVersion(const QString &latest, const QString &current);

    QString currentVersion() const { return m_currentVersion; }

    // The setting "Check for updates at start-up" (a checkable menu entry,
    // remembered with QSettings; on unless the settings say otherwise, which
    // the system-wide settings file of a package may).
    static bool startupCheckEnabled();
    static void setStartupCheckEnabled(bool enabled);

    // Tests point the check at their own local service.
    void setUpdateServiceUrlForTesting(const QUrl &url) { m_updateServiceUrl = url; }

public slots:
    void onMenuClicked();
    void onAboutClicked();
    void onCheckUpdatesClicked();

signals:
    // The menu's "Open Scan…" and "Resume scan…": a saved scan file to browse or continue.
    void openScanRequested();
    void resumeSavedScanRequested();
    void minimizeRequested();
    void maximizeRequested();
    void closeRequested();
    void languageChanged(const QString &locale);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    // The texts of the menu entries in the current language.
    void setMenuTexts();
    void setupUI();
    void setupMenu();
    void evaluateReply(QNetworkReply *reply, bool interactive);

    QNetworkAccessManager *networkManager = nullptr;
    QLabel *titleLabel = nullptr;
    QPushButton *menuButton = nullptr;
    QPushButton *minimizeButton = nullptr;
    QPushButton *maximizeButton = nullptr;
    QPushButton *closeButton = nullptr;
    QMenu *mainMenu = nullptr;
    QMenu *languageMenu = nullptr;
    QMenu *helpMenu = nullptr;
    QAction *languageAction = nullptr;
    QAction *helpAction = nullptr;
    QAction *aboutAction = nullptr;
    QAction *openScanAction = nullptr;
    QAction *resumeScanAction = nullptr;
    QAction *checkUpdatesAction = nullptr;
    QAction *startupCheckAction = nullptr;
    QAction *videoTutorialAction = nullptr;
    QAction *contactSupportAction = nullptr;
    QAction *documentationAction = nullptr;
    QList<QAction *> languageActions;

    bool dragging = false;
    QPoint dragPosition;
    QString titleSuffix;
    const QString m_currentVersion = QStringLiteral(DR_VERSION);
    QUrl m_updateServiceUrl;
};

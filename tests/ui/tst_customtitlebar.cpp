// The title bar: its update check against a local HTTPS service, the version
// rule, the menu and its entries, dragging.

#include "UiTestHelpers.h"

#include "core/MakerEndpoints.h"
#include "ui/CustomTitleBar.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QStandardPaths>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QLabel>
#include <QTest>
#include <QTranslator>
#include <QVBoxLayout>

namespace {

// A one-route HTTPS service on 127.0.0.1 that answers every GET with `body`
// and keeps the last request it read.
class TinyHttpsServer : public QObject {
    Q_OBJECT
public:
    // Port 0 is asked for, so any free local port is used, and url() reads it back. Peer
    // verification is off because clients send no certificate.
    TinyHttpsServer(const QSslCertificate &cert, const QSslKey &key)
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(cert);
        config.setPrivateKey(key);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(config);
        connect(&m_server, &QSslServer::pendingConnectionAvailable, this, &TinyHttpsServer::accept);
        m_server.listen(QHostAddress::LocalHost);
    }
    // The host is localhost, which the certificate's name and subjectAltName cover.
    QUrl url() const { return QUrl(QStringLiteral("https://localhost:%1/latest.json").arg(m_server.serverPort())); }
    // The reply body, set by the test before any request arrives.
    QByteArray body;
    // The header bytes of the most recent request; it stays empty until one has been read.
    QByteArray lastRequest;

private slots:
    void accept()
    {
        // Every pending connection is drained, and each one gets its own buffer.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            auto *buffer = new QByteArray;
            // The buffer lives exactly as long as its connection; both go on disconnect.
            connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
                delete buffer;
                socket->deleteLater();
            });
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                // Waits only for the blank line that ends the headers, since a GET carries no
                // body.
                if (!buffer->contains("\r\n\r\n"))
                    return;
                lastRequest = *buffer;
                // Content-Length and Connection: close let the client read exactly the body; the
                // server then hangs up.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                              + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
        }
    }

private:
    QSslServer m_server;
};

// Both members are null when generation fails.
struct Credentials {
    QSslCertificate cert;
    QSslKey key;
};

Credentials makeSelfSigned(const QString &folder, const QString &name)
{
    const QString keyPath = folder + QLatin1Char('/') + name + QStringLiteral(".key");
    const QString certPath = folder + QLatin1Char('/') + name + QStringLiteral(".pem");
    const int rc = QProcess::execute(QStringLiteral("openssl"),
                                     {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                      QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                                      keyPath, QStringLiteral("-out"), certPath, QStringLiteral("-days"), QStringLiteral("2"),
                                      QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                                      QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1")});
    if (rc != 0)
        return {};
    QFile keyFile(keyPath), certFile(certPath);
    if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly))
        return {};
    return {QSslCertificate(&certFile), QSslKey(&keyFile, QSsl::Rsa)};
}

} // namespace

class TestCustomTitleBar : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    Credentials m_trusted;
    Credentials m_untrusted;

    // Runs one check and waits until its reply is gone and every box it
    // showed was answered; `boxExpected` says whether one will come.
    void runCheck(CustomTitleBar &bar, bool interactive, bool boxExpected, BoxAnswerer &answerer)
    {
        // The bar's own network manager. Replies it creates are its children, which is how later
        // code finds them.
        auto *manager = bar.findChild<QNetworkAccessManager *>();
        QVERIFY(manager);
        bool replyGone = false;
        bool replyMade = false;
        // The lambda holds references to locals, so the connection is cut at the end. A later
        // check must not write into a finished call's stack.
        auto connection = connect(manager, &QNetworkAccessManager::finished, this, [&](QNetworkReply *reply) {
            replyMade = true;
            connect(reply, &QObject::destroyed, this, [&] { replyGone = true; });
        });
        bar.performVersionCheck(interactive);
        // The bound only keeps a broken check from hanging the suite.
        if (boxExpected)
            QTRY_VERIFY_WITH_TIMEOUT(!answerer.seen.isEmpty(), 60000);
        // A reply that finished must also have been deleted. If no request went out, nothing is
        // waited for here.
        QTRY_VERIFY_WITH_TIMEOUT(!replyMade || replyGone, 60000);
        if (!boxExpected) {
            QTRY_VERIFY_WITH_TIMEOUT(replyGone, 60000);
            // The evaluation runs 100 ms after the reply finished and releases
            // the reply; anything it showed would be up by now.
            QTest::qWait(200);
        }
        disconnect(connection);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The settings of this run stay out of the user's own.
        QStandardPaths::setTestModeEnabled(true);
        // Without TLS neither service can run, so the whole suite is skipped.
        if (!QSslSocket::supportsSsl())
            QSKIP("no TLS backend");
        m_trusted = makeSelfSigned(m_dir.path(), QStringLiteral("trusted"));
        m_untrusted = makeSelfSigned(m_dir.path(), QStringLiteral("untrusted"));
        QVERIFY(!m_trusted.cert.isNull() && !m_trusted.key.isNull());
        QVERIFY(!m_untrusted.cert.isNull());
        // Only the first throw-away certificate is trusted by this process.
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        // Only the first certificate joins the default CA list. A handshake with the second one
        // therefore fails verification.
        config.addCaCertificate(m_trusted.cert);
        QSslConfiguration::setDefaultConfiguration(config);
    }

    void versionComparison_data()
    {
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("newer");
        // The rows fix the rule. Three dot-separated parts are compared as numbers from the left,
        // and the first difference decides. Empty or non-numeric parts count as 0, and a fourth
        // part is not looked at. For example, 17.10.0 beats 17.9.0 because 10 > 9, although "1"
        // sorts before "9" as text.
        QTest::newRow("patch level up") << "17.0.1" << "17.0.0" << true;
        QTest::newRow("two parts, equal") << "17.0" << "17.0.0" << false;
        QTest::newRow("older") << "16.9.9" << "17.0.0" << false;
        QTest::newRow("fourth part ignored") << "17.0.0.5" << "17.0.0" << false;
        QTest::newRow("major beats a word") << "18.beta" << "17.0.0" << true;
        QTest::newRow("numbers, not text") << "17.10.0" << "17.9.0" << true;
        QTest::newRow("empty reads as 0.0.0") << "" << "17.0.0" << false;
        QTest::newRow("word reads as 0") << "latest" << "17.0.0" << false;
        QTest::newRow("empty part kept as 0") << "17..1" << "17.0.0" << true;
        QTest::newRow("first difference decides") << "17.1.0" << "17.0.9" << true;
    }
    void versionComparison()
    {
        QFETCH(QString, latest);
        QFETCH(QString, current);
        QFETCH(bool, newer);
        QCOMPARE(CustomTitleBar::isNewerVersion(latest, current), newer);
    }

    void updateCheck_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("service");   // "trusted", "untrusted", "unreachable", "plain http"
        QTest::addColumn<bool>("interactive");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("boxTitle");  // empty: no box at all
        QTest::addColumn<QString>("boxText");   // a part of the text
        QTest::addColumn<QString>("opened");    // the one URL handed to the desktop, or empty

        // A newer version with an https download; only accepted rows expect this address to be
        // opened.
        const QByteArray newer = R"({"latest_version":"17.1.0","changelog":"Faster deep scans","download_url":"https://downloads.example.test/dr-17.1.0.exe"})";
        const QByteArray newerHttp = R"({"latest_version":"17.1.0","changelog":"x","download_url":"http://downloads.example.test/dr.exe"})";
        // A newer version whose download address uses the file scheme; no row expects it to be
        // opened.
        const QByteArray newerFile = R"({"latest_version":"18","changelog":"x","download_url":"file:///etc/passwd"})";
        // String literal concatenation puts the build's own DR_VERSION into the JSON, so this
        // payload always matches the current version.
        const QByteArray same = "{\"latest_version\":\"" DR_VERSION "\",\"changelog\":\"\",\"download_url\":\"https://downloads.example.test/x\"}";
        const QString latestText = QStringLiteral("You are using the latest version (" DR_VERSION ").");
        const QString failText = QStringLiteral("Could not check for updates.\nPlease try again later.");
        // Buttons are stored as ints because the answer column is int; they are cast back when the
        // answerer is built.
        const int yes = QMessageBox::Yes, no = QMessageBox::No, ok = QMessageBox::Ok;

        QTest::newRow("newer, from the menu, accepted") << newer << "trusted" << true << yes << "Update Available"
                                                         << "New version available: 17.1.0" << "https://downloads.example.test/dr-17.1.0.exe";
        QTest::newRow("newer, at start-up, offered unasked") << newer << "trusted" << false << yes << "Update Available"
                                                              << "Faster deep scans" << "https://downloads.example.test/dr-17.1.0.exe";
        QTest::newRow("newer, declined") << newer << "trusted" << true << no << "Update Available" << "Current version: " DR_VERSION << "";
        QTest::newRow("http download address never opened") << newerHttp << "trusted" << true << yes << "Update Available" << "17.1.0" << "";
        QTest::newRow("file download address never opened") << newerFile << "trusted" << false << yes << "Update Available" << "18" << "";
        // Markup and a link in the changelog; the expected box text contains them as raw
        // characters.
        const QByteArray newerLinks = R"({"latest_version":"18","changelog":"<b>bold</b> <a href='file:///etc/passwd'>notes</a>","download_url":"https://downloads.example.test/x"})";
        QTest::newRow("changelog markup shown as it is, no link") << newerLinks << "trusted" << true << no << "Update Available"
                                                                   << "<a href='file:///etc/passwd'>notes</a>" << "";
        QTest::newRow("same version, from the menu") << same << "trusted" << true << ok << "Updates" << latestText << "";
        // The start-up check stays silent when nothing is newer, so no box is expected.
        QTest::newRow("same version, at start-up") << same << "trusted" << false << ok << "" << "" << "";
        QTest::newRow("not JSON, from the menu") << QByteArray("<html>") << "trusted" << true << ok << "Updates" << latestText << "";
        QTest::newRow("unreachable, from the menu") << newer << "unreachable" << true << ok << "Updates" << failText << "";
        QTest::newRow("unreachable, at start-up") << newer << "unreachable" << false << ok << "" << "" << "";
        // The answer Yes cannot matter here: a failed handshake gives the failure box.
        QTest::newRow("certificate not trusted") << newer << "untrusted" << true << yes << "Updates" << failText << "";
        // The same port addressed over http. The service is expected never to receive a request,
        // which is checked at the end.
        QTest::newRow("plain http service refused") << newer << "plain http" << true << yes << "Updates" << failText << "";
    }
    void updateCheck()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, service);
        QFETCH(bool, interactive);
        QFETCH(int, answer);
        QFETCH(QString, boxTitle);
        QFETCH(QString, boxText);
        QFETCH(QString, opened);

        // Both services run in every row, and only the URL decides which one is asked.
        TinyHttpsServer trusted(m_trusted.cert, m_trusted.key);
        TinyHttpsServer untrusted(m_untrusted.cert, m_untrusted.key);
        trusted.body = untrusted.body = body;

        QUrl url = trusted.url();
        if (service == QLatin1String("untrusted")) {
            url = untrusted.url();
        } else if (service == QLatin1String("unreachable")) {
            // closed is destroyed at the end of this block. Nothing listens on its port
            // afterwards, so connecting there is refused.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            url.setPort(closed.serverPort());
        } else if (service == QLatin1String("plain http")) {
            url.setScheme(QStringLiteral("http"));
        }

        UrlRecorder urls;
        CustomTitleBar bar;
        bar.setUpdateServiceUrlForTesting(url);
        // The progress box text is passed as the second argument, so it is not among the boxes
        // counted below.
        BoxAnswerer answerer(QMessageBox::StandardButton(answer), {QStringLiteral("Checking for updates...")});
        runCheck(bar, interactive, !boxTitle.isEmpty(), answerer);

        if (boxTitle.isEmpty()) {
            QVERIFY(answerer.seen.isEmpty());
        } else {
            // Exactly one answered box: the result of the check.
            QCOMPARE(answerer.seen.size(), 1);
            QCOMPARE(answerer.seen.first().title, boxTitle);
            QVERIFY2(answerer.seen.first().text.contains(boxText), qPrintable(answerer.seen.first().text));
            // Nothing the service sends is drawn as markup or followed as a link.
            if (boxTitle == QLatin1String("Update Available"))
                QCOMPARE(answerer.seen.first().format, Qt::PlainText);
        }
        // An empty opened column means no URL at all went to the desktop.
        QCOMPARE(urls.opened, opened.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(opened)});

        if (service == QLatin1String("trusted")) {
            // The header name is lowered before searching because header case may vary.
            QVERIFY(trusted.lastRequest.startsWith("GET /latest.json "));
            QVERIFY2(trusted.lastRequest.toLower().contains("content-type: application/json"), trusted.lastRequest.constData());
        }
        if (service == QLatin1String("plain http"))
            QVERIFY(trusted.lastRequest.isEmpty());
    }

    void languageEntriesEmitTheirLocale_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("locale");
        QTest::newRow("English") << "English" << "en_US";
        QTest::newRow("Spanish") << "Español" << "es_ES";
        QTest::newRow("French") << "Français" << "fr_FR";
        QTest::newRow("German") << "Deutsch" << "de_DE";
    }
    void languageEntriesEmitTheirLocale()
    {
        QFETCH(QString, name);
        QFETCH(QString, locale);
        CustomTitleBar bar;
        QSignalSpy spy(&bar, &CustomTitleBar::languageChanged);
        QAction *entry = nullptr;
        for (QAction *action : bar.findChildren<QAction *>()) {
            // Entries are found by their languageName property rather than by their text.
            if (action->property("languageName").toString() == name)
                entry = action;
        }
        QVERIFY(entry);
        QCOMPARE(entry->text(), name);
        entry->trigger();
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().first().toString(), locale);
    }

    void retranslationKeepsTheSuffix()
    {
        CustomTitleBar bar;
        bar.updateTitle(QStringLiteral("/dev/sdb1"));
        QTranslator german;
        // The German .qm file must have been built into translations beside the test binary, or
        // this load fails.
        QVERIFY(german.load(QCoreApplication::applicationDirPath() + QStringLiteral("/translations/dataRecovery_de_DE.qm")));
        QCoreApplication::installTranslator(&german);
        bar.retranslateUi();
        // The translator is removed right after retranslation, so later tests run in English while
        // this bar keeps its German texts.
        QCoreApplication::removeTranslator(&german);
        QStringList labels;
        for (QLabel *label : bar.findChildren<QLabel *>())
            labels << label->text();
        // The translated title must still end in the device path set before retranslation.
        QVERIFY2(labels.contains(QStringLiteral("Corvantis Tools - Datenrettung - /dev/sdb1")), qPrintable(labels.join('|')));
        QCOMPARE(bar.findChild<QPushButton *>(QStringLiteral("minimizeButton"))->toolTip(), QStringLiteral("Minimieren"));
    }

    void helpEntriesOpenTheMakersPages_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QUrl>("url");
        // Entry texts are matched exactly, emoji included; the expected addresses come from the
        // maker constants.
        QTest::newRow("video tutorial") << "📹 Video Tutorial" << QUrl(QString::fromLatin1(maker::kContactPageUrl));
        QTest::newRow("support mail") << "📧 Contact Technical Support"
                                      << QUrl(QStringLiteral("mailto:") + QString::fromLatin1(maker::kSupportEmail));
        QTest::newRow("documentation") << "📖 Documentation" << QUrl(QString::fromLatin1(maker::kAboutPageUrl));
    }
    void helpEntriesOpenTheMakersPages()
    {
        QFETCH(QString, entry);
        QFETCH(QUrl, url);
        UrlRecorder urls;
        CustomTitleBar bar;
        QAction *action = nullptr;
        for (QAction *a : bar.findChildren<QAction *>()) {
            if (a->text() == entry)
                action = a;
        }
        QVERIFY(action);
        action->trigger();
        QCOMPARE(urls.opened, QList<QUrl>{url});
    }

    void aboutBox()
    {
        UrlRecorder urls;
        CustomTitleBar bar;
        BoxAnswerer answerer(QMessageBox::Ok);
        // Showing the box must open no URL; its text only contains the web site address.
        bar.onAboutClicked();
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().title, QStringLiteral("About Corvantis Tools"));
        QVERIFY(answerer.seen.first().text.contains(QLatin1String("Corvantis Data Recovery Tool")));
        QVERIFY(answerer.seen.first().text.contains(QLatin1String("Version " DR_VERSION)));
        QVERIFY(answerer.seen.first().text.contains(QLatin1String(maker::kWebSiteUrl)));
        QVERIFY(urls.opened.isEmpty());
    }

    void closeOpensNoPageAndClosesTheWindow()
    {
        UrlRecorder urls;
        QWidget window;
        // The bar is a child of the window, so closing through it hides the window that holds it.
        auto *bar = new CustomTitleBar(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bar->onCloseClicked();
        QVERIFY(urls.opened.isEmpty());
        QVERIFY(!window.isVisible());
    }

    // The check at start-up asks the service only when the setting is on;
    // the menu's check asks whatever the setting says.
    void startupCheckFollowsTheSetting_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("fromMenu");
        QTest::addColumn<bool>("asked");
        QTest::newRow("on, at start-up") << true << false << true;
        QTest::newRow("off, at start-up") << false << false << false;
        QTest::newRow("off, from the menu") << false << true << true;
    }
    void startupCheckFollowsTheSetting()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, fromMenu);
        QFETCH(bool, asked);
        TinyHttpsServer service(m_trusted.cert, m_trusted.key);
        service.body = "{\"latest_version\":\"" DR_VERSION "\"}";
        // The setting is static and kept across bars. With test mode on, it is written outside the
        // user's settings, and it is reset to on at the end for the following tests.
        CustomTitleBar::setStartupCheckEnabled(enabled);
        CustomTitleBar bar;
        bar.setUpdateServiceUrlForTesting(service.url());
        BoxAnswerer answerer(QMessageBox::Ok, {QStringLiteral("Checking for updates...")});

        // A request, when made, starts at once: its reply exists on return.
        if (fromMenu)
            bar.onCheckUpdatesClicked();
        else
            bar.checkVersionOnStartup();
        auto *manager = bar.findChild<QNetworkAccessManager *>();
        // A request in flight shows as a reply that is a child of the manager.
        QNetworkReply *reply = manager->findChild<QNetworkReply *>();
        QCOMPARE(reply != nullptr, asked);
        if (asked) {
            // The bound only keeps a broken check from hanging the suite.
            QTRY_VERIFY_WITH_TIMEOUT(!service.lastRequest.isEmpty(), 60000);
            // The check is over once its reply has been deleted.
            QTRY_VERIFY_WITH_TIMEOUT(!manager->findChild<QNetworkReply *>(), 60000);
        } else {
            // Had a request left, the local service would have it by now.
            QTest::qWait(500);
            QVERIFY(service.lastRequest.isEmpty());
        }
        CustomTitleBar::setStartupCheckEnabled(true);
    }

    // The menu entry shows the setting and changes it for the next start.
    void startupCheckMenuEntry()
    {
        // Starts from on, whatever an earlier test left behind.
        CustomTitleBar::setStartupCheckEnabled(true);
        QAction *entry = nullptr;
        {
            CustomTitleBar bar;
            for (QAction *action : bar.findChildren<QAction *>()) {
                if (action->text() == QLatin1String("Check for updates at start-up"))
                    entry = action;
            }
            QVERIFY(entry);
            QVERIFY(entry->isCheckable());
            QVERIFY(entry->isChecked());
            // Triggering a checkable action flips its checked state; the static getter must then
            // read off.
            entry->trigger();
            QVERIFY(!CustomTitleBar::startupCheckEnabled());
        }
        // A new bar reads the setting when it is built, so its entry must come up unchecked.
        CustomTitleBar next;
        // The flag starts true, so a missing entry fails the check below as well.
        bool checked = true;
        for (QAction *action : next.findChildren<QAction *>()) {
            if (action->text() == QLatin1String("Check for updates at start-up"))
                checked = action->isChecked();
        }
        QVERIFY(!checked);
        CustomTitleBar::setStartupCheckEnabled(true);
    }

    void menuOpensRightAlignedUnderTheButton()
    {
        QWidget window;
        window.resize(900, 300);
        auto *layout = new QVBoxLayout(&window);
        auto *bar = new CustomTitleBar(&window);
        layout->addWidget(bar);
        layout->addStretch();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *button = bar->findChild<QPushButton *>(QStringLiteral("menuButton"));
        QVERIFY(button);

        QRect menuGeometry;
        QStringList entries;
        // The timer fires inside the menu's own event loop. It records the popup's geometry and
        // entries, then closes it, so onMenuClicked can return.
        QTimer::singleShot(50, this, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            menuGeometry = menu->geometry();
            for (QAction *a : menu->actions())
                entries << a->text();
            menu->close();
        });
        bar->onMenuClicked();
        QVERIFY(menuGeometry.isValid());
        const QRect buttonGlobal(button->mapToGlobal(QPoint(0, 0)), button->size());
        // QRect::bottom() is the last row of the button, so bottom() + 1 is the first row below
        // it.
        QCOMPARE(menuGeometry.right(), buttonGlobal.right());
        QCOMPARE(menuGeometry.top(), buttonGlobal.bottom() + 1);
        // The empty strings are separators.
        QCOMPARE(entries, (QStringList{"📂 Open Scan…", "⏯ Resume scan…", "", "🌐 Language", "❓ Help", "", "ℹ️ About", "🔄 Check for Updates",
                                       "Check for updates at start-up"}));
    }

    void draggingMovesOnlyWithTheLeftButton_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("moves");
        QTest::newRow("left") << int(Qt::LeftButton) << true;
        QTest::newRow("right") << int(Qt::RightButton) << false;
    }
    void draggingMovesOnlyWithTheLeftButton()
    {
        QFETCH(int, button);
        QFETCH(bool, moves);
        QWidget window;
        // With no frame, the window can move only through the bar.
        window.setWindowFlags(Qt::FramelessWindowHint);
        auto *bar = new CustomTitleBar(&window);
        bar->setGeometry(0, 0, 600, 50);
        window.resize(600, 300);
        window.move(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint start = window.frameGeometry().topLeft();

        const auto b = Qt::MouseButton(button);
        const QPointF local(200, 20);
        const QPointF global = bar->mapToGlobal(local);
        // The press and the move are sent straight to the bar. The move reports the held button in
        // buttons and none as its own.
        QMouseEvent press(QEvent::MouseButtonPress, local, global, b, b, Qt::NoModifier);
        QApplication::sendEvent(bar, &press);
        QMouseEvent move(QEvent::MouseMove, local + QPointF(40, 30), global + QPointF(40, 30), Qt::NoButton, b, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);

        // A left drag moves the window by exactly the pointer's offset of (40, 30); a right drag
        // leaves it in place.
        QCOMPARE(window.frameGeometry().topLeft(), moves ? start + QPoint(40, 30) : start);
    }
};

QTEST_MAIN(TestCustomTitleBar)
#include "tst_customtitlebar.moc"

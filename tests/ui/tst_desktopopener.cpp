// Opening pages and folders: as the user through the desktop, as the desktop
// user when the program runs elevated, and the address to copy where nothing
// opens it.

#include "UiTestHelpers.h"

#include "ui/DesktopOpener.h"

#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <utility>
#include <unistd.h>

namespace {

// Looks for the address dialog while a modal loop runs, keeps what it shows,
// presses Copy and closes it.
struct AddressDialogWatcher {
    QString shown;
    QString copied;
    QTimer timer;
    AddressDialogWatcher()
    {
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != QLatin1String("addressDialog"))
                return;
            shown = dialog->findChild<QLineEdit *>(QStringLiteral("addressField"))->text();
            QGuiApplication::clipboard()->clear();
            dialog->findChild<QPushButton *>(QStringLiteral("copyAddressButton"))->click();
            copied = QGuiApplication::clipboard()->text();
            dialog->reject();
        });
        timer.start(20);
    }
};

} // namespace

class TestDesktopOpener : public QObject {
    Q_OBJECT
private slots:
    // A folder where no program opens folders (the offscreen desktop has
    // none): its path is shown and the Copy button copies it.
    void folderWithoutAProgramShowsItsPath()
    {
        QTemporaryDir folder;
        AddressDialogWatcher watcher;
        DesktopOpener::open(QUrl::fromLocalFile(folder.path()), nullptr);
        QCOMPARE(watcher.shown, folder.path());
        QCOMPARE(watcher.copied, folder.path());
    }

    void openedByTheDesktopWhenItCan()
    {
        UrlRecorder urls;
        AddressDialogWatcher watcher;
        const QUrl page(QStringLiteral("https://example.test/help"));
        DesktopOpener::open(page, nullptr);
        QCOMPARE(urls.opened, QList<QUrl>{page});
        QVERIFY(watcher.shown.isEmpty());
    }

    // Running as root behind pkexec: the root process opens nothing itself;
    // runuser starts xdg-open as the desktop user with that user's display.
    // Stand-ins for runuser and xdg-open record what they were given.
    void elevatedOpensAsTheDesktopUser_data()
    {
        QTest::addColumn<int>("runuserExit");
        QTest::addColumn<bool>("addressShown");
        QTest::newRow("opened") << 0 << false;
        QTest::newRow("nothing opened it") << 3 << true;
    }
    void elevatedOpensAsTheDesktopUser()
    {
        QFETCH(int, runuserExit);
        QFETCH(bool, addressShown);
        if (::geteuid() != 0)
            QSKIP("the elevated case needs root");
        struct passwd *nobody = ::getpwnam("nobody");
        if (!nobody)
            QSKIP("no user 'nobody'");

        QTemporaryDir bin;
        const QString record = bin.filePath(QStringLiteral("args"));
        for (const auto &[name, body] : {std::pair{QStringLiteral("runuser"),
                                                   QStringLiteral("printf '%s\\n' \"$@\" > '%1.tmp'\nmv '%1.tmp' '%1'\nexit %2")
                                                       .arg(record)
                                                       .arg(runuserExit)},
                                         std::pair{QStringLiteral("xdg-open"), QStringLiteral("exit 0")}}) {
            QFile script(bin.filePath(name));
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\n" + body.toUtf8() + "\n");
            script.close();
            QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + oldPath);
        qputenv("PKEXEC_UID", QByteArray::number(nobody->pw_uid));
        qputenv("DISPLAY", ":42");

        UrlRecorder urls;
        AddressDialogWatcher watcher;
        const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/srv/restored/DataRecovery_x"));
        DesktopOpener::open(folder, nullptr);
        // The bound only keeps a broken stand-in from hanging the suite.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 60000);
        if (addressShown)
            QTRY_COMPARE_WITH_TIMEOUT(watcher.shown, folder.toLocalFile(), 60000);
        else
            QTest::qWait(300);

        qputenv("PATH", oldPath);
        qunsetenv("PKEXEC_UID");
        qunsetenv("DISPLAY");

        QVERIFY(urls.opened.isEmpty());
        QFile out(record);
        QVERIFY(out.open(QIODevice::ReadOnly));
        const QStringList arguments = QString::fromLocal8Bit(out.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(arguments.mid(0, 4), (QStringList{"-u", QString::fromLocal8Bit(nobody->pw_name), "--", "env"}));
        QVERIFY2(arguments.contains(QStringLiteral("DISPLAY=:42")), qPrintable(arguments.join(' ')));
        QCOMPARE(arguments.mid(arguments.size() - 2), (QStringList{"xdg-open", folder.toString()}));
        if (!addressShown)
            QVERIFY(watcher.shown.isEmpty());
    }
};

QTEST_MAIN(TestDesktopOpener)
#include "tst_desktopopener.moc"

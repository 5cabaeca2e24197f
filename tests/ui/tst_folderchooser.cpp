// The restore's folder dialog: where it starts, what it remembers, a folder
// made by typing its name; Qt's own German texts in its buttons.

#include "core/Translations.h"
#include "ui/FolderChooser.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <pwd.h>
#include <unistd.h>

namespace {

// Answers the folder dialog once it is up: types `name` (when given) and
// presses its accept button; keeps the folder it started in.
struct DialogDriver {
    QString startedIn;
    QString acceptText;
    QTimer timer;
    explicit DialogDriver(const QString &name)
    {
        QObject::connect(&timer, &QTimer::timeout, &timer, [this, name] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || !startedIn.isEmpty())
                return;
            startedIn = dialog->directory().absolutePath();
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (!name.isEmpty())
                edit->setText(name);
            QPushButton *accept = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Open);
            acceptText = accept->text();
            if (accept->isEnabled())
                accept->click();
            else
                dialog->reject();
        });
        timer.start(20);
    }
};

void clearSettings()
{
    QSettings(QStringLiteral("dataRecovery"), QStringLiteral("dataRecovery")).clear();
}

} // namespace

class TestFolderChooser : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The settings of this run stay out of the user's own.
        QStandardPaths::setTestModeEnabled(true);
    }
    void init() { clearSettings(); }

    void startFolder_data()
    {
        QTest::addColumn<QString>("remembered");   // "existing", "removed", or empty
        QTest::addColumn<bool>("startsInHome");
        QTest::newRow("first time: home") << "" << true;
        QTest::newRow("last folder chosen") << "existing" << false;
        QTest::newRow("last folder gone: home") << "removed" << true;
    }
    void startFolder()
    {
        QFETCH(QString, remembered);
        QFETCH(bool, startsInHome);
        QTemporaryDir last;
        if (!remembered.isEmpty())
            FolderChooser::rememberFolder(last.path());
        if (remembered == QLatin1String("removed"))
            last.remove();
        QCOMPARE(FolderChooser::startFolder(), startsInHome ? QDir::homePath() : last.path());
    }

    // Elevated behind pkexec: the desktop user's home, not root's.
    void elevatedStartsInTheDesktopUsersHome()
    {
        if (::geteuid() != 0)
            QSKIP("the elevated case needs root");
        // Any account other than root whose home folder exists.
        const struct passwd *user = nullptr;
        ::setpwent();
        while (const struct passwd *entry = ::getpwent()) {
            if (entry->pw_uid != 0 && QFileInfo(QString::fromLocal8Bit(entry->pw_dir)).isDir()
                && QString::fromLocal8Bit(entry->pw_dir) != QDir::homePath() && QString::fromLocal8Bit(entry->pw_dir) != QLatin1String("/")) {
                user = entry;
                break;
            }
        }
        if (!user) {
            ::endpwent();
            QSKIP("no account with a home folder of its own");
        }
        const QString home = QString::fromLocal8Bit(user->pw_dir);
        qputenv("PKEXEC_UID", QByteArray::number(user->pw_uid));
        ::endpwent();
        const QString start = FolderChooser::startFolder();
        qunsetenv("PKEXEC_UID");
        QCOMPARE(start, home);
    }

    // Choosing a folder that exists, and one typed that does not exist yet
    // (made, then chosen); either is remembered for the next time.
    void chooseAndRemember_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("folder shown") << "";
        QTest::newRow("new folder typed") << "Recovered photos";
    }
    void chooseAndRemember()
    {
        QFETCH(QString, typed);
        QTemporaryDir base;
        FolderChooser::rememberFolder(base.path());
        DialogDriver driver(typed);
        const QString chosen = FolderChooser::chooseRestoreFolder(nullptr, QStringLiteral("Choose"));
        QCOMPARE(driver.startedIn, base.path());
        const QString expected = typed.isEmpty() ? base.path() : base.filePath(typed);
        QCOMPARE(chosen, expected);
        QVERIFY(QFileInfo(expected).isDir());
        QCOMPARE(FolderChooser::startFolder(), expected);
    }

    void cancelledChoosesNothing()
    {
        QTemporaryDir base;
        FolderChooser::rememberFolder(base.path());
        QTimer::singleShot(200, [] {
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        QVERIFY(FolderChooser::chooseRestoreFolder(nullptr, QStringLiteral("Choose")).isEmpty());
    }

    // Qt's own texts follow the program's language: German Yes and No.
    void qtOwnTextsInGerman()
    {
        QVERIFY2(installQtTranslation(QStringLiteral("de_DE")),
                 "qtbase_de.qm is missing from Qt's translations folder (package qt6-translations-l10n)");
        QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"), QMessageBox::Yes | QMessageBox::No);
        const QString yes = box.button(QMessageBox::Yes)->text();
        const QString no = box.button(QMessageBox::No)->text();
        installQtTranslation(QStringLiteral("en_US"));
        QMessageBox english(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"), QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(yes, QStringLiteral("&Ja"));
        QCOMPARE(no, QStringLiteral("&Nein"));
        QCOMPARE(english.button(QMessageBox::Yes)->text(), QStringLiteral("&Yes"));
    }
};

QTEST_MAIN(TestFolderChooser)
#include "tst_folderchooser.moc"

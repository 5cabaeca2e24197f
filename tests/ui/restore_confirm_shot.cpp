// Not a test: runs a restore of a few findings (one of them 5 GiB) from the
// results browser into TARGET and takes a screenshot of the screen when the
// first question is on it: the confirmation with the target's checks, or the
// box that says the selection does not fit (run it under Xvfb).
//   restore_confirm_shot OUT.png TARGET [LANGUAGE]

#include "database/DatabaseManager.h"
#include "ui/FileExplorerWidget.h"
#include "ui/ScanResultsModel.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        qCritical("usage: restore_confirm_shot OUT.png TARGET [LANGUAGE]");
        return 1;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString target = QString::fromLocal8Bit(argv[2]);
    QTranslator translator;
    // The translation is looked up as dataRecovery_ plus the third argument in the translations
    // folder beside the program; if it does not load, the windows stay English.
    if (argc > 3 && translator.load(QStringLiteral("dataRecovery_%1").arg(QString::fromLocal8Bit(argv[3])),
                                    QCoreApplication::applicationDirPath() + QStringLiteral("/translations")))
        app.installTranslator(&translator);

    // The database lives in a temporary folder that is removed when main returns; db is declared
    // after dir, so it is destroyed first.
    QTemporaryDir dir;
    DatabaseManager db;
    if (!db.openDatabase(dir.path()))
        return 1;
    QList<DeletedFileMetadata> quick;
    // The two videos come to about 9.4 GiB (5 GiB plus 4500 MiB), and the photos add 5 MiB.
    const struct {
        const char *path;
        quint64 size;
    } files[] = {{"/DCIM/100CANON/IMG_0001.JPG", 3 * 1024 * 1024}, {"/DCIM/100CANON/IMG_0002.JPG", 2 * 1024 * 1024},
                 {"/Videos/Wedding.mov", 5ULL * 1024 * 1024 * 1024}, {"/Videos/Birthday.mov", 4500ULL * 1024 * 1024}};
    for (const auto &f : files) {
        DeletedFileMetadata m;
        m.fullPath = QString::fromLatin1(f.path);
        // The last '/' section gives the name, and its last '.' section gives the extension, so
        // "/Videos/Wedding.mov" becomes "Wedding.mov" and "mov".
        m.fileName = m.fullPath.section(QLatin1Char('/'), -1);
        m.extension = m.fileName.section(QLatin1Char('.'), -1).toLower();
        m.fileSize = f.size;
        m.isValid = true;
        quick << m;
    }
    db.insertDeletedFiles(quick);

    FileExplorerWidget browser;
    browser.resize(1000, 600);
    browser.setDatabaseManager(&db);
    browser.startScanDisplay();
    browser.move(20, 20);
    browser.show();

    QTimer poll;
    bool shot = false;
    // Every 50 ms, a file dialog gets TARGET typed in and is accepted through the queue, after
    // this slot returns; the first visible message box triggers one screenshot, and shot keeps
    // later ticks from taking another.
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                edit->setText(target);
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        } else if (auto *box = qobject_cast<QMessageBox *>(modal); box && box->isVisible() && !shot) {
            shot = true;
            // The 600 ms wait lets the box paint before import grabs the whole screen; the box is
            // then rejected and the program quits 300 ms later.
            QTimer::singleShot(600, &app, [&, box] {
                QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), out});
                box->reject();
                QTimer::singleShot(300, &app, &QApplication::quit);
            });
        }
    });
    poll.start(50);
    // After 1.5 s the jpg and mov type rows are checked, so all four findings are selected before
    // the restore starts.
    QTimer::singleShot(1500, &app, [&] {
        ScanResultsModel *model = browser.model();
        for (const QString &type : {QStringLiteral("jpg"), QStringLiteral("mov")})
            model->setData(model->typeIndex(false, type), Qt::Checked, Qt::CheckStateRole);
        browser.onRestoreSelectedClicked();
    });
    // This quits after a minute if no box ever appears.
    QTimer::singleShot(60000, &app, &QApplication::quit);
    return app.exec();
}

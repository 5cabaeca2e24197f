// Not a test: shows the report of a restore with failures, details open,
// and takes a screenshot of the screen (run it under Xvfb).
//   restore_report_shot OUT.png [LANGUAGE]

#include "ui/RestoreReportDialog.h"

#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <QTranslator>

// Builds a report of fourteen items by hand: nine restored photos, three failures and two skips.
// It shows the dialog with its details open, saves a grab of the whole root window after 800 ms,
// and then quits.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // With no arguments the shot goes to restore-report.png in the working directory.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("restore-report.png");
    QTranslator translator;
    // The translator is installed only when a language is given and its dataRecovery_ file loads
    // from the translations folder beside the program. In every other case the dialog stays in its
    // source language.
    if (argc > 2 && translator.load(QStringLiteral("dataRecovery_%1").arg(QString::fromLocal8Bit(argv[2])),
                                    QCoreApplication::applicationDirPath() + QStringLiteral("/translations")))
        app.installTranslator(&translator);

    RestoreReport report;
    report.recoveryFolder = QStringLiteral("/media/backup/DataRecovery_2026-12-15_02-41-07");
    // The reason defaults to empty, which is what the restored items use.
    auto add = [&report](bool quick, const QString &name, const QString &location, RestoreOutcome outcome, const QString &reason = {}) {
        RestoreItem item;
        item.fromQuick = quick;
        item.name = name;
        item.location = location;
        item.outcome = outcome;
        item.reason = reason;
        report.items << item;
    };
    // i runs from 1 to 9, so the names go IMG_001.JPG to IMG_009.JPG.
    for (int i = 1; i <= 9; ++i)
        add(true, QStringLiteral("IMG_00%1.JPG").arg(i), QStringLiteral("/DCIM/IMG_00%1.JPG").arg(i), RestoreOutcome::Restored);
    add(true, QStringLiteral("Holiday.mp4"), QStringLiteral("/Videos/Holiday.mp4"), RestoreOutcome::Failed,
        QStringLiteral("Cannot write output file: No space left on device"));
    add(true, QStringLiteral("Report.docx"), QStringLiteral("/Documents/Report.docx"), RestoreOutcome::Failed,
        QStringLiteral("The file's clusters now belong to /Documents/new.txt"));
    // The only item not from the quick list: a carved find, so its location is a sector instead of
    // a path.
    add(false, QStringLiteral("JPG_004.jpg"), QStringLiteral("sector 81920"), RestoreOutcome::Failed,
        QStringLiteral("Read error at byte 41943040 of the device: Input/output error"));
    add(true, QStringLiteral("empty.txt"), QStringLiteral("/empty.txt"), RestoreOutcome::Skipped,
        QStringLiteral("The file system records a size of 0 bytes for it: nothing to restore"));
    add(true, QStringLiteral("Wedding.mov"), QStringLiteral("/Videos/Wedding.mov"), RestoreOutcome::Skipped,
        QStringLiteral("Larger than the target's file system can hold (4294967295 bytes at most on vfat)"));
    // last() is Wedding.mov at this point, the only item given a size: 5 × 1024³ = 5368709120
    // bytes, beyond the limit its reason quotes.
    report.items.last().bytes = 5LL * 1024 * 1024 * 1024;
    report.csvPath = report.recoveryFolder + QStringLiteral("/report.csv");
    report.dfxmlPath = report.recoveryFolder + QStringLiteral("/report.dfxml");

    RestoreReportDialog dialog(report);
    dialog.show();
    dialog.setDetailsVisible(true);
    dialog.move(60, 60);
    // The delay lets the window map and paint under Xvfb before the grab; quit() then ends exec()
    // so main returns.
    QTimer::singleShot(800, &app, [&] {
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), out});
        app.quit();
    });
    return app.exec();
}

// Quick-scan time on an NTFS image with many deleted files, against The
// Sleuth Kit's own "fls -rd" on the same image in the same run.
//
// usage: quickscan_bench FOLDER [COUNT]
// FOLDER/ntfs_many.img is made when missing (COUNT deleted files, default
// 12000). Rows: fls -rd; the extractor alone, with the block walk reading
// addresses only and reading every block's content; the whole quick scan
// worker storing into a scan database. Each figure is the best of three.

#include "database/DatabaseManager.h"
#include "quickscan/QuickScanWorker.h"
#include "quickscan/TSKMetadataExtractor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

double bestOf3(const std::function<void()> &run)
{
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        best = qMin(best, t.nsecsElapsed() / 1e9);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    if (argc < 2) {
        std::fprintf(stderr, "usage: quickscan_bench FOLDER [COUNT]\n");
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString count = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("12000");
    const QString image = folder + QStringLiteral("/ntfs_many.img");
    if (QProcess::execute(QStringLiteral(DR_SOURCE_DIR "/tests/fixtures/make_ntfs_many.sh"), {folder, count}) != 0 || !QFile::exists(image)) {
        std::fprintf(stderr, "cannot make %s (needs root, FUSE and ntfs-3g)\n", qPrintable(image));
        return 1;
    }

    int flsFiles = 0;
    const double fls = bestOf3([&] {
        QProcess p;
        p.start(QStringLiteral("fls"), {QStringLiteral("-rd"), image});
        p.waitForFinished(-1);
        flsFiles = int(p.readAllStandardOutput().count('\n'));
    });

    int found[2] = {0, 0};
    double extract[2];
    for (int read = 0; read < 2; ++read) {
        extract[read] = bestOf3([&] {
            TSKMetadataExtractor extractor(image);
            extractor.setReadBlockContents(read == 1);
            QObject::connect(&extractor, &TSKMetadataExtractor::extractionFinished, [&](int n) { found[read] = n; });
            extractor.extractFilesAsync();
        });
    }

    int stored = 0;
    const double worker = bestOf3([&] {
        QTemporaryDir dir;
        DatabaseManager db;
        db.openDatabase(dir.path());
        QuickScanWorker w;
        w.setDatabaseManager(&db);
        w.setDrivePath(image);
        QObject::connect(&w, &QuickScanWorker::quickScanFinished, [&](const QList<DeletedFileMetadata> &files) { stored = int(files.size()); });
        w.startQuickScan();
    });

    std::printf("image: %s\n", qPrintable(image));
    std::printf("%-44s %8s %8s %8s\n", "run", "seconds", "ratio", "entries");
    std::printf("%-44s %8.3f %8.2f %8d\n", "fls -rd (baseline; lines, folders included)", fls, 1.0, flsFiles);
    std::printf("%-44s %8.3f %8.2f %8d\n", "extractor, block addresses only", extract[0], extract[0] / fls, found[0]);
    std::printf("%-44s %8.3f %8.2f %8d\n", "extractor, reading every block", extract[1], extract[1] / fls, found[1]);
    std::printf("%-44s %8.3f %8.2f %8d\n", "quick scan worker with scan database", worker, worker / fls, stored);
    return 0;
}

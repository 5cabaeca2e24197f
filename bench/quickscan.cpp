// Quick-scan time on an NTFS image with many deleted files, against The
// Sleuth Kit's own "fls -rd" on the same image in the same run.
//
// usage: quickscan_bench FOLDER [COUNT] [--instructions]
//        quickscan_bench --dump IMAGE   (every record, one per line, in the
//                                        order found: to diff two builds)
//        quickscan_bench --image IMAGE  (the rows below for that image alone)
//        add --old PATH to any of these: another build of dataRecovery-cli
//        (main's, say) runs in the same pairs, for its ratio beside this one's
// First the start-up of the two programs alone (--version, -V).
// FOLDER/ntfs_many.img is made when missing (COUNT deleted files, default
// 15000), FOLDER/fat32_many.img, a FAT32 volume from which as many files
// were deleted, FOLDER/fat32_deleted_folders.img, the same with the folders
// deleted too, FOLDER/exfat_deleted_folders.img, an exFAT volume whose
// folders holding as many files were deleted (written without a mount by
// tests/fixtures/make_exfat_folders.py), and FOLDER/ext4_many.img, an ext4
// volume likewise, whose
// files the quick scan finds through the journal (left out where it cannot
// be made: it needs a loop mount). Rows per image: fls -rd; the extractor alone without the
// orphan search, then with it (its cost is the difference), with the block
// walk reading addresses only and reading every block's content; storing
// the records alone (with the quick-scan indexes kept up row by row as the
// window does, left out as a counting run of the command line does, and
// built after the inserts as a run that reads the rows back does); the whole
// quick scan worker storing into a scan database. Each figure is the best of
// three. The scan databases live where the program keeps its own while it
// scans, on a RAM-backed file system (/dev/shm) when there is one. Then the
// whole program against fls -rd, process for process: the scan alone and
// with the checks that follow it; with --instructions also the instructions
// each process ran, counted by valgrind's callgrind (slow, but the same on
// a busy machine).

#include "database/DatabaseManager.h"
#include "quickscan/QuickScanWorker.h"
#include "quickscan/TSKMetadataExtractor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sys/resource.h>

namespace {

QString databaseFolder()
{
    return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/quickscan_bench_XXXXXX") : QString();
}

double bestOf1(const std::function<void()> &run)
{
    QElapsedTimer t;
    t.start();
    run();
    return t.nsecsElapsed() / 1e9;
}

double childCpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs a program to its end; returns the processor time it used.
double runProcess(const QString &program, const QStringList &args)
{
    const double before = childCpuSeconds();
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, args);
    p.waitForFinished(-1);
    return childCpuSeconds() - before;
}

bool g_countInstructions = false;
// Another build of the command line (--old PATH), run in the same pairs: its
// ratio to fls beside this build's, from the same minutes of the machine.
QString g_oldCli;

// The instructions a whole process runs, every thread, counted by
// callgrind: the same on a busy machine and an idle one. -1 without valgrind.
qint64 instructionsOf(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("valgrind"), QStringList{QStringLiteral("--tool=callgrind"), QStringLiteral("--callgrind-out-file=/dev/null"), program} + args);
    if (!p.waitForFinished(-1))
        return -1;
    const QByteArray log = p.readAllStandardError();
    const qsizetype at = log.lastIndexOf("Collected :");
    if (at < 0)
        return -1;
    const qsizetype end = log.indexOf('\n', at);
    return log.mid(at + 11, end - at - 11).trimmed().toLongLong();
}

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

// FAT32 with `count` deleted files in a few folders, made with mtools; with
// `deleteFolders` the folders go too (mdeltree), so every folder but its
// first cluster is lost to libtsk's walk.
bool makeFat32Many(const QString &image, int count, bool deleteFolders = false)
{
    const QString stamp = image + QStringLiteral(".stamp");
    const QByteArray version = "fat32-many 1 count=" + QByteArray::number(count) + (deleteFolders ? " folders" : "");
    QFile s(stamp);
    if (QFile::exists(image) && s.open(QIODevice::ReadOnly) && s.readAll() == version)
        return true;
    s.close();
    QTemporaryDir src;
    for (int i = 0; i < count; ++i) {
        const QString folder = src.path() + QStringLiteral("/many/d%1").arg(i % 8);
        QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("/file-%1.txt").arg(i, 5, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(QByteArray(40 + (i * 7919) % 6000, char('a' + i % 26)));
    }
    QFile::remove(image);
    const int mib = count * 8 / 1024 + 64;
    if (QProcess::execute(QStringLiteral("mkfs.fat"), {QStringLiteral("-C"), QStringLiteral("-F"), QStringLiteral("32"), image,
                                                       QString::number(mib * 1024)}) != 0
        || QProcess::execute(QStringLiteral("mcopy"), {QStringLiteral("-s"), QStringLiteral("-i"), image, src.path() + QStringLiteral("/many"), QStringLiteral("::")}) != 0)
        return false;
    if (deleteFolders) {
        if (QProcess::execute(QStringLiteral("mdeltree"), {QStringLiteral("-i"), image, QStringLiteral("::/many")}) != 0)
            return false;
    }
    for (int d = 0; d < 8 && !deleteFolders; ++d) {
        if (QProcess::execute(QStringLiteral("mdel"), {QStringLiteral("-i"), image, QStringLiteral("::/many/d%1/*").arg(d)}) != 0)
            return false;
    }
    if (!s.open(QIODevice::WriteOnly))
        return false;
    s.write(version);
    return true;
}

void benchImage(const QString &image)
{
    int flsFiles = 0;
    const double fls = bestOf3([&] {
        QProcess p;
        p.start(QStringLiteral("fls"), {QStringLiteral("-rd"), image});
        p.waitForFinished(-1);
        flsFiles = int(p.readAllStandardOutput().count('\n'));
    });

    struct Row {
        const char *name;
        bool orphans;
        bool read;
        bool fatFolders = true;
        double seconds = 0;
        int found = 0;
    };
    Row rows[] = {
        {"extractor, no orphan search", false, false},
        {"extractor, with orphan search", true, false},
        {"extractor, orphans, reading every block", true, true},
        {"extractor, orphans, folders not read raw", true, false, false},
    };
    for (Row &row : rows) {
        row.seconds = bestOf3([&] {
            TSKMetadataExtractor extractor(image);
            extractor.setReadBlockContents(row.read);
            extractor.setSearchOrphans(row.orphans);
            extractor.setReadFatFolders(row.fatFolders);
            QObject::connect(&extractor, &TSKMetadataExtractor::extractionFinished, [&](int n) { row.found = n; });
            extractor.extractFilesAsync();
        });
    }

    // Storing the same records alone, in the worker's batches.
    QList<DeletedFileMetadata> records;
    {
        TSKMetadataExtractor extractor(image);
        QObject::connect(&extractor, &TSKMetadataExtractor::fileFound, [&](const DeletedFileMetadata &f) { records << f; });
        extractor.extractFilesAsync();
    }
    // As the window stores them (the indexes kept up row by row), and as the
    // command line does: the indexes left out, built afterwards only by a
    // run that reads the rows back.
    const auto store = [&](bool deferIndexes, bool buildAfter) {
        return bestOf3([&] {
            QTemporaryDir dir(databaseFolder());
            DatabaseManager db;
            db.setDeferQuickScanIndexes(deferIndexes);
            db.openDatabase(dir.path());
            for (qsizetype i = 0; i < records.size(); i += 256)
                db.insertDeletedFiles(records.mid(i, 256));
            if (buildAfter)
                db.buildDeferredIndexes();
        });
    };
    const double storing = store(false, false);
    const double storingUnindexed = store(true, false);
    const double storingIndexedAfter = store(true, true);

    int stored = 0;
    const double worker = bestOf3([&] {
        QTemporaryDir dir(databaseFolder());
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
    for (const Row &row : rows)
        std::printf("%-44s %8.3f %8.2f %8d\n", row.name, row.seconds, row.seconds / fls, row.found);
    std::printf("%-44s %8.3f %8.2f %8d\n", "storing the records alone", storing, storing / fls, int(records.size()));
    std::printf("%-44s %8.3f %8.2f %8d\n", "  the same, indexes left out", storingUnindexed, storingUnindexed / fls, int(records.size()));
    std::printf("%-44s %8.3f %8.2f %8d\n", "  the same, indexes built afterwards", storingIndexedAfter, storingIndexedAfter / fls,
                int(records.size()));
    std::printf("%-44s %8.3f %8.2f %8d\n", "quick scan worker with scan database", worker, worker / fls, stored);
    std::printf("orphan search: %.3f s, %.0f%% of the walk without it\n", rows[1].seconds - rows[0].seconds,
                100.0 * (rows[1].seconds - rows[0].seconds) / rows[0].seconds);
    std::printf("FAT/exFAT folders read raw (names, deleted folders' later clusters): %.3f s, %.0f%% of the walk without it\n",
                rows[1].seconds - rows[3].seconds, 100.0 * (rows[1].seconds - rows[3].seconds) / rows[3].seconds);
    const auto orphans = std::count_if(records.cbegin(), records.cend(), [](const DeletedFileMetadata &f) {
        return f.fullPath.startsWith(QLatin1String("$OrphanFiles")) || f.fullPath.startsWith(QLatin1String("/$OrphanFiles"));
    });
    std::printf("records under a folder: %lld, without one (orphans): %lld\n", static_cast<long long>(records.size() - orphans),
                static_cast<long long>(orphans));

    // The whole program against fls, process for process, in alternating
    // pairs: the median of the pairs' ratios, of the wall-clock time and of
    // the processor time (user and system) the process used, which a busy
    // machine disturbs less. Once the scan alone (what fls does: the names
    // and their metadata), once with the checks of every finding's content
    // that follow it by default.
    struct ProcessRow {
        const char *name;
        QStringList extra;
    };
    const ProcessRow processRows[] = {
        {"dataRecovery-cli --mode quick --no-checks", {QStringLiteral("--no-checks")}},
        {"dataRecovery-cli --mode quick (with checks)", {}},
    };
    constexpr int kPairs = 7;
    for (const ProcessRow &row : processRows) {
        const QStringList cliArgs = QStringList{QStringLiteral("--mode"), QStringLiteral("quick"), QStringLiteral("-q")} + row.extra + QStringList{image};
        QList<double> ratios, cpuRatios, oldRatios, oldCpuRatios;
        double cliBest = 1e9;
        for (int pair = 0; pair < kPairs; ++pair) {
            double flsCpu = 0, cliCpu = 0, oldCpu = 0;
            const double base = bestOf1([&] { flsCpu = runProcess(QStringLiteral("fls"), {QStringLiteral("-rd"), image}); });
            const double cli = bestOf1([&] { cliCpu = runProcess(QStringLiteral(DR_CLI), cliArgs); });
            cliBest = qMin(cliBest, cli);
            ratios << cli / base;
            cpuRatios << cliCpu / flsCpu;
            if (!g_oldCli.isEmpty()) {
                const double old = bestOf1([&] { oldCpu = runProcess(g_oldCli, cliArgs); });
                oldRatios << old / base;
                oldCpuRatios << oldCpu / flsCpu;
            }
        }
        const auto median = [](QList<double> &values) {
            std::sort(values.begin(), values.end());
            return values.at(values.size() / 2);
        };
        median(ratios);
        median(cpuRatios);
        std::printf("%-44s %8.3f %8.2f   (median of %d pairs with fls; ratios %.2f to %.2f)\n", row.name, cliBest, ratios.at(kPairs / 2),
                    kPairs, ratios.first(), ratios.last());
        std::printf("%-44s %8s %8.2f   (ratios %.2f to %.2f)\n", "  the same, processor time", "", cpuRatios.at(kPairs / 2),
                    cpuRatios.first(), cpuRatios.last());
        if (!g_oldCli.isEmpty())
            std::printf("%-44s %8s %8.2f   (processor time %.2f; the same runs, alternating with fls and this build)\n",
                        "  --old build against fls", "", median(oldRatios), median(oldCpuRatios));
        if (g_countInstructions) {
            const qint64 flsInstructions = instructionsOf(QStringLiteral("fls"), {QStringLiteral("-rd"), image});
            const qint64 cliInstructions = instructionsOf(QStringLiteral(DR_CLI), cliArgs);
            std::printf("%-44s %8s %8.2f   (%.3f G against %.3f G for fls, every thread)\n", "  the same, instructions", "",
                        flsInstructions > 0 ? double(cliInstructions) / double(flsInstructions) : 0.0, cliInstructions / 1e9,
                        flsInstructions / 1e9);
            if (!g_oldCli.isEmpty()) {
                const qint64 oldInstructions = instructionsOf(g_oldCli, cliArgs);
                std::printf("%-44s %8s %8.2f   (%.3f G)\n", "  --old build, instructions", "",
                            flsInstructions > 0 ? double(oldInstructions) / double(flsInstructions) : 0.0, oldInstructions / 1e9);
            }
        }
    }
    std::printf("\n");
}

// What a process costs before it does any work: the command line's
// --version against fls -V, in alternating pairs as above.
void benchStartUp()
{
    constexpr int kPairs = 15;
    QList<double> ratios, cpuRatios;
    double cliBest = 1e9, flsBest = 1e9;
    for (int pair = 0; pair < kPairs; ++pair) {
        double flsCpu = 0, cliCpu = 0;
        const double base = bestOf1([&] { flsCpu = runProcess(QStringLiteral("fls"), {QStringLiteral("-V")}); });
        const double cli = bestOf1([&] { cliCpu = runProcess(QStringLiteral(DR_CLI), {QStringLiteral("--version")}); });
        cliBest = qMin(cliBest, cli);
        flsBest = qMin(flsBest, base);
        ratios << cli / base;
        cpuRatios << cliCpu / qMax(flsCpu, 1e-6);
    }
    std::sort(ratios.begin(), ratios.end());
    std::sort(cpuRatios.begin(), cpuRatios.end());
    std::printf("start-up: dataRecovery-cli --version %.3f s (best), fls -V %.3f s; median of %d pairs %.2f (ratios %.2f to %.2f), "
                "processor time %.2f\n",
                cliBest, flsBest, kPairs, ratios.at(kPairs / 2), ratios.first(), ratios.last(), cpuRatios.at(kPairs / 2));
    if (g_countInstructions) {
        const qint64 flsInstructions = instructionsOf(QStringLiteral("fls"), {QStringLiteral("-V")});
        const qint64 cliInstructions = instructionsOf(QStringLiteral(DR_CLI), {QStringLiteral("--version")});
        std::printf("start-up instructions: %.1f M against %.1f M for fls, %.2f\n", cliInstructions / 1e6, flsInstructions / 1e6,
                    flsInstructions > 0 ? double(cliInstructions) / double(flsInstructions) : 0.0);
    }
    std::printf("\n");
}

} // namespace

// Every field the quick scan fills in, runs included.
int dump(const QString &image)
{
    TSKMetadataExtractor extractor(image);
    QObject::connect(&extractor, &TSKMetadataExtractor::fileFound, [](const DeletedFileMetadata &f) {
        QByteArray runs;
        for (const FileRun &r : f.runlist)
            runs += QByteArray::number(r.startCluster) + '+' + QByteArray::number(r.lengthClusters) + ' ';
        std::printf("%s\t%s\t%llu\t%d\t%llu\t%lld\t%s\t%u\t%d\t%s\n", qPrintable(f.fullPath), qPrintable(f.extension),
                    static_cast<unsigned long long>(f.fileSize), int(f.foundBy), static_cast<unsigned long long>(f.mftEntryId),
                    static_cast<long long>(f.partitionOffset), qPrintable(f.fileSystemType), f.blockSize, int(f.readThroughMetadata),
                    runs.constData());
    });
    extractor.extractFilesAsync();
    return 0;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    if (argc == 3 && std::strcmp(argv[1], "--dump") == 0)
        return dump(QString::fromLocal8Bit(argv[2]));
    QStringList args = app.arguments().mid(1);
    g_countInstructions = args.removeAll(QStringLiteral("--instructions")) > 0;
    if (const qsizetype at = args.indexOf(QStringLiteral("--old")); at >= 0 && at + 1 < args.size()) {
        g_oldCli = args.at(at + 1);
        args.remove(at, 2);
    }
    if (args.size() == 2 && args.at(0) == QLatin1String("--image")) {
        benchStartUp();
        benchImage(args.at(1));
        return 0;
    }
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: quickscan_bench FOLDER [COUNT] [--instructions] [--old PATH]\n");
        return 1;
    }
    const QString folder = args.at(0);
    const QString count = args.size() > 1 ? args.at(1) : QStringLiteral("15000");
    const QString image = folder + QStringLiteral("/ntfs_many.img");
    if (QProcess::execute(QStringLiteral(DR_SOURCE_DIR "/tests/fixtures/make_ntfs_many.sh"), {folder, count}) != 0 || !QFile::exists(image)) {
        std::fprintf(stderr, "cannot make %s (needs root, FUSE and ntfs-3g)\n", qPrintable(image));
        return 1;
    }
    const QString fat = folder + QStringLiteral("/fat32_many.img");
    if (!makeFat32Many(fat, count.toInt())) {
        std::fprintf(stderr, "cannot make %s (needs mkfs.fat and mtools)\n", qPrintable(fat));
        return 1;
    }
    const QString fatFolders = folder + QStringLiteral("/fat32_deleted_folders.img");
    if (!makeFat32Many(fatFolders, count.toInt(), true)) {
        std::fprintf(stderr, "cannot make %s (needs mkfs.fat and mtools)\n", qPrintable(fatFolders));
        return 1;
    }
    benchStartUp();
    benchImage(image);
    benchImage(fat);
    benchImage(fatFolders);
    const QString exfatFolders = folder + QStringLiteral("/exfat_deleted_folders.img");
    if (QProcess::execute(QStringLiteral("python3"), {QStringLiteral(DR_SOURCE_DIR "/tests/fixtures/make_exfat_folders.py"),
                                                      QStringLiteral("--many"), count, exfatFolders}) == 0)
        benchImage(exfatFolders);
    else
        std::fprintf(stderr, "no exFAT row: %s cannot be made here (needs exfatprogs)\n", qPrintable(exfatFolders));
    const QString ext4 = folder + QStringLiteral("/ext4_many.img");
    if (QProcess::execute(QStringLiteral(DR_SOURCE_DIR "/tests/fixtures/make_ext4_many.sh"), {folder, count}) == 0 && QFile::exists(ext4))
        benchImage(ext4);
    else
        std::fprintf(stderr, "no ext4 row: %s cannot be made here (needs root and a loop mount)\n", qPrintable(ext4));
    return 0;
}

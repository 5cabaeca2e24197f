// Deep-scan throughput against plain sequential reads of the same image.
//
// usage: deepscan_bench IMAGE [SAMPLES_DIR]
// When IMAGE does not exist it is made (2 GiB of random bytes with the sample
// files laid in a few hundred times). Each run reads the image once first so
// the page cache is warm; the baseline is one thread reading it with pread in
// 1 MiB pieces. Every figure is the best of a few runs. Prints seconds, GiB/s, the ratio to the baseline, the files
// found, and the process's peak resident memory.

#include "database/DatabaseManager.h"
#include "deepscan/DeepScanner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

double readAll(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return 0;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    QElapsedTimer t;
    t.start();
    qint64 offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer.data(), size_t(buffer.size()), offset);
        if (n <= 0)
            break;
        offset += n;
    }
    ::close(fd);
    return t.nsecsElapsed() / 1e9;
}

struct ScanResult {
    double seconds = 0;
    int files = 0;
};

ScanResult deepScan(const QString &image, const QString &driveType, int threads)
{
    QTemporaryDir dir;
    DatabaseManager db;
    db.openDatabase(dir.path());
    QThread thread;
    auto *scanner = new DeepScanner;
    scanner->setDatabaseManager(&db);
    scanner->setDriveType(driveType);
    scanner->setThreadCountOverride(threads);
    scanner->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, scanner, &QObject::deleteLater);
    QEventLoop loop;
    QObject::connect(scanner, &DeepScanner::scanCompleted, &loop, &QEventLoop::quit);
    thread.start();
    QElapsedTimer t;
    t.start();
    QMetaObject::invokeMethod(scanner, "startScanWithDrivePath", Qt::QueuedConnection, Q_ARG(QString, image));
    loop.exec();
    ScanResult r;
    r.seconds = t.nsecsElapsed() / 1e9;
    thread.quit();
    thread.wait();
    r.files = int(db.getAllScannedFiles().size());
    return r;
}

long peakMiB()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    if (argc < 2) {
        std::fprintf(stderr, "usage: deepscan_bench IMAGE [SAMPLES_DIR]\n");
        return 1;
    }
    const QString image = QString::fromLocal8Bit(argv[1]);
    if (!QFile::exists(image)) {
        const QString samples = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
        std::printf("making %s ...\n", qPrintable(image));
        std::fflush(stdout);
        const int rc = QProcess::execute(QStringLiteral("python3"),
                                         {QStringLiteral(DR_SOURCE_DIR "/tests/fixtures/make_carving_image.py"), samples, image,
                                          QStringLiteral("--size"), QStringLiteral("2048"), QStringLiteral("--repeat"),
                                          QStringLiteral("12"), QStringLiteral("--max-gap"), QStringLiteral("4096")});
        if (rc != 0)
            return 1;
    }
    const double gib = double(QFileInfo(image).size()) / double(1 << 30);

    readAll(image); // warm the page cache
    double baseline = readAll(image);
    for (int repeat = 0; repeat < 4; ++repeat)
        baseline = qMin(baseline, readAll(image));
    std::printf("image: %.2f GiB, %d cores\n", gib, QThread::idealThreadCount());
    std::printf("%-34s %8s %8s %8s %7s %8s\n", "run", "seconds", "GiB/s", "ratio", "files", "peakMiB");
    std::printf("%-34s %8.2f %8.2f %8.2f %7s %8ld\n", "pread, 1 MiB, 1 thread (baseline)", baseline, gib / baseline, 1.0, "-", peakMiB());

    struct Run {
        const char *label;
        QString type;
        int threads;
    };
    const int ideal = QThread::idealThreadCount();
    QList<Run> runs{{"deep scan, SSD setting", QStringLiteral("SSD"), 0}, {"deep scan, HDD setting", QStringLiteral("HDD"), 0}};
    for (int t : {1, 2, 4, ideal, 2 * ideal})
        runs.append({nullptr, QStringLiteral("SSD"), t});
    for (const Run &run : runs) {
        readAll(image);
        // Best of three: a run this short is easily disturbed.
        ScanResult r = deepScan(image, run.type, run.threads);
        for (int repeat = 0; repeat < 2; ++repeat) {
            const ScanResult again = deepScan(image, run.type, run.threads);
            if (again.seconds < r.seconds)
                r = again;
        }
        const QString label = run.label ? QString::fromLatin1(run.label) : QStringLiteral("deep scan, SSD tasks, %1 threads").arg(run.threads);
        std::printf("%-34s %8.2f %8.2f %8.2f %7d %8ld\n", qPrintable(label), r.seconds, gib / r.seconds, baseline / r.seconds,
                    r.files, peakMiB());
        std::fflush(stdout);
    }
    return 0;
}

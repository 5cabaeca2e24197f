// Time of one drive enumeration, DriveManager::getDrives(), on this machine
// with 8 loop devices attached (each a small image with two FAT partitions),
// against the 16 ms of one frame at 60 Hz: the main window repeats the
// enumeration on the GUI thread every 3000 ms.
//
// usage: drives_bench [RUNS]   (as root, for the loop devices)
// Rows: the first call (empty caches), then the median and the worst of RUNS
// calls with warm caches, and as the baseline the median of calls that each
// start with emptied caches; each also as a share of a frame and of the
// 3000 ms period.

#include "drives/DriveManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace {

int run(const QString &program, const QStringList &args, QByteArray *out = nullptr, const QByteArray &input = {})
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted())
        return -1;
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    if (out)
        *out = p.readAllStandardOutput().trimmed();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void row(const char *what, double ms)
{
    std::printf("%-34s %9.3f ms   %6.2f%% of a 16 ms frame   %7.4f%% of 3000 ms\n", what, ms, ms / 16.0 * 100.0,
                ms / 3000.0 * 100.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 200;

    QTemporaryDir dir;
    QStringList loops;
    if (::geteuid() == 0) {
        for (int i = 0; i < 8; ++i) {
            const QString image = dir.filePath(QStringLiteral("disk%1.img").arg(i));
            QFile f(image);
            if (!f.open(QIODevice::WriteOnly) || !f.resize(24 * 1024 * 1024))
                return 1;
            f.close();
            run(QStringLiteral("sfdisk"), {QStringLiteral("-q"), image}, nullptr,
                "label: dos\nstart=2048, size=16384, type=6\nstart=20480, type=c\n");
            run(QStringLiteral("mkfs.fat"), {QStringLiteral("-F"), QStringLiteral("16"), QStringLiteral("-s"),
                                             QStringLiteral("1"), QStringLiteral("--offset=2048"), image, QStringLiteral("8192")});
            run(QStringLiteral("mkfs.fat"), {QStringLiteral("-F"), QStringLiteral("32"), QStringLiteral("--offset=20480"),
                                             image, QStringLiteral("14336")});
            QByteArray device;
            if (run(QStringLiteral("losetup"), {QStringLiteral("-fP"), QStringLiteral("-r"), QStringLiteral("--show"), image},
                    &device) != 0 || device.isEmpty())
                break;
            loops << QString::fromLocal8Bit(device);
            run(QStringLiteral("partx"), {QStringLiteral("-a"), loops.last()});
        }
        QThread::msleep(300); // let the partition nodes appear
    }
    std::printf("loop devices attached: %lld%s\n", qlonglong(loops.size()),
                loops.size() < 8 ? " (not root or no loop devices: figures are for the machine as it is)" : "");

    QElapsedTimer t;
    t.start();
    const QList<DriveInfo> first = DriveManager::getDrives();
    const double firstMs = t.nsecsElapsed() / 1e6;

    QList<double> times;
    int changed = 0;
    for (int i = 0; i < runs; ++i) {
        t.restart();
        const QList<DriveInfo> drives = DriveManager::getDrives();
        times << t.nsecsElapsed() / 1e6;
        if (drives.size() != first.size())
            ++changed;
    }
    std::sort(times.begin(), times.end());

    // Baseline: every call starts from empty caches, so each device's first
    // sectors are read again (an unmounted device drops its page cache when
    // it is closed, so these reads reach the disk).
    QList<double> cold;
    for (int i = 0; i < qMin(runs, 50); ++i) {
        DriveManager::clearCaches();
        t.restart();
        DriveManager::getDrives();
        cold << t.nsecsElapsed() / 1e6;
    }
    std::sort(cold.begin(), cold.end());

    std::printf("entries listed: %lld", qlonglong(first.size()));
    if (changed)
        std::printf(" (other programs attached or detached devices during %d of the calls)", changed);
    std::printf("\n");
    row("first call (empty caches)", firstMs);
    row(qPrintable(QStringLiteral("median of %1 calls").arg(runs)), times.at(times.size() / 2));
    row(qPrintable(QStringLiteral("worst of %1 calls").arg(runs)), times.last());
    row(qPrintable(QStringLiteral("median of %1, caches emptied").arg(cold.size())), cold.at(cold.size() / 2));
    std::printf("warm / emptied caches: %.2f\n", times.at(times.size() / 2) / cold.at(cold.size() / 2));

    for (const QString &loop : loops)
        run(QStringLiteral("losetup"), {QStringLiteral("-d"), loop});
    return 0;
}

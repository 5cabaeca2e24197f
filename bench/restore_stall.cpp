// The longest stall of the thread that starts a restore job (a window's GUI
// thread) while the job runs, against the longest stall of the same event
// loop when idle, measured in the same run. A 1 ms timer runs in the event
// loop; a stall is the longest gap between two of its ticks.
//
// usage: restore_stall FOLDER [TARGET]
// FOLDER/many.img (FAT32: 5,000 deleted files the quick scan finds, 5,000
// live JPEG files only the deep scan finds) and FOLDER/one_gib.img (FAT32
// with one deleted 1 GiB file) are made when missing. The restores go into
// a new folder in TARGET (default: FOLDER), removed afterwards.

#include "database/DatabaseManager.h"
#include "deepscan/DeepScanner.h"
#include "quickscan/QuickScanWorker.h"
#include "recovery/RestoreJob.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

bool shell(const QString &script)
{
    return QProcess::execute(QStringLiteral("bash"), {QStringLiteral("-euo"), QStringLiteral("pipefail"), QStringLiteral("-c"), script}) == 0;
}

bool makeMany(const QString &image)
{
    if (QFile::exists(image + QStringLiteral(".stamp")))
        return true;
    return shell(QStringLiteral(R"(
IMG='%1'; SRC=$(mktemp -d); export MTOOLS_SKIP_CHECK=1
rm -f "$IMG"; truncate -s 320M "$IMG"; mkfs.fat -F 32 -s 4 "$IMG" >/dev/null
convert -size 160x120 gradient:navy-orange -quality 90 "$SRC/p.jpg"
python3 - "$SRC" <<'PY'
import os, sys
src = sys.argv[1]
photo = open(os.path.join(src, 'p.jpg'), 'rb').read()
for d in range(50):
    for kind in ('Q', 'C'):
        os.makedirs(os.path.join(src, 'tree', '%s%02d' % (kind, d)))
    for f in range(100):
        open(os.path.join(src, 'tree', 'Q%02d' % d, 'file%02d.bin' % f), 'wb').write(os.urandom(1024 + f * 37))
        open(os.path.join(src, 'tree', 'C%02d' % d, 'photo%02d.jpg' % f), 'wb').write(photo)
PY
mcopy -s -i "$IMG" "$SRC/tree"/* ::/
for d in $(seq -w 0 49); do mdel -i "$IMG" "::/Q$d/*"; done
rm -rf "$SRC"; touch "$IMG.stamp")").arg(image));
}

bool makeOneGib(const QString &image)
{
    if (QFile::exists(image + QStringLiteral(".stamp")))
        return true;
    return shell(QStringLiteral(R"(
IMG='%1'; SRC=$(mktemp -d); export MTOOLS_SKIP_CHECK=1
rm -f "$IMG"; truncate -s 1100M "$IMG"; mkfs.fat -F 32 -s 16 "$IMG" >/dev/null
{ yes 'one long deleted file, restored in one piece' || true; } | head -c 1073741824 >"$SRC/big.bin"
mcopy -i "$IMG" "$SRC/big.bin" ::/big.bin
mdel -i "$IMG" ::/big.bin
rm -rf "$SRC"; touch "$IMG.stamp")").arg(image));
}

// Fills `db` with what the quick (and, when asked, deep) scan finds.
void scan(DatabaseManager &db, const QString &image, bool deep)
{
    QThread thread;
    auto *quick = new QuickScanWorker;
    quick->setDatabaseManager(&db);
    quick->setDrivePath(image);
    quick->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, quick, &QObject::deleteLater);
    QEventLoop loop;
    QObject::connect(quick, &QuickScanWorker::quickScanFinished, &loop, &QEventLoop::quit);
    thread.start();
    QMetaObject::invokeMethod(quick, &QuickScanWorker::startQuickScan, Qt::QueuedConnection);
    loop.exec();
    thread.quit();
    thread.wait();
    if (!deep)
        return;
    QThread deepThread;
    auto *scanner = new DeepScanner;
    scanner->setDatabaseManager(&db);
    scanner->setDriveType(QStringLiteral("SSD"));
    scanner->moveToThread(&deepThread);
    QObject::connect(&deepThread, &QThread::finished, scanner, &QObject::deleteLater);
    QObject::connect(scanner, &DeepScanner::scanCompleted, &loop, &QEventLoop::quit);
    deepThread.start();
    QMetaObject::invokeMethod(scanner, "startScanWithDrivePath", Qt::QueuedConnection, Q_ARG(QString, image));
    loop.exec();
    deepThread.quit();
    deepThread.wait();
}

struct Stall {
    double longestMs = 0;
    double seconds = 0;
};

// Runs the event loop while `begin` starts work that calls `done` when it
// ends (or for `idleMs` when no work is given), measuring the timer's gaps.
Stall measure(const std::function<void(const std::function<void()> &)> &begin, int idleMs = 0)
{
    QEventLoop loop;
    QElapsedTimer clock, total;
    qint64 last = 0;
    Stall stall;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        stall.longestMs = qMax(stall.longestMs, (now - last) / 1e6);
        last = now;
    });
    clock.start();
    total.start();
    tick.start();
    if (begin)
        QTimer::singleShot(0, &loop, [&] { begin([&loop] { loop.quit(); }); });
    else
        QTimer::singleShot(idleMs, &loop, &QEventLoop::quit);
    loop.exec();
    stall.seconds = total.nsecsElapsed() / 1e9;
    return stall;
}

struct Outcome {
    int restored = 0, items = 0;
};

Stall restore(const QString &databasePath, const QString &image, const QString &target, const RestoreSelection &selection, Outcome *outcome)
{
    RestoreJob::Options options{databasePath, image, target};
    RestoreJob job(options, selection);
    int progressCalls = 0;
    // What a window does with each report of progress: a little text work.
    QString label;
    QObject::connect(&job, &RestoreJob::progress, &job, [&](int done, int total, const QString &name) {
        label = QStringLiteral("%1 of %2: %3").arg(done).arg(total).arg(name);
        ++progressCalls;
    });
    return measure([&](const std::function<void()> &done) {
        QObject::connect(&job, &RestoreJob::resolved, &job, [&job] { job.start(); });
        QObject::connect(&job, &RestoreJob::finished, &job, [done, outcome](const RestoreReport &r) {
            outcome->restored = r.count(RestoreOutcome::Restored);
            outcome->items = int(r.items.size());
            done();
        });
        job.resolve();
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: restore_stall FOLDER [TARGET]\n");
        return 1;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(folder);
    const QString targetBase = argc > 2 ? QString::fromLocal8Bit(argv[2]) : folder;
    const QString many = folder + QStringLiteral("/many.img");
    const QString oneGib = folder + QStringLiteral("/one_gib.img");
    if (!makeMany(many) || !makeOneGib(oneGib)) {
        std::fprintf(stderr, "cannot make the images in %s\n", qPrintable(folder));
        return 1;
    }

    const Stall idle = measure({}, 3000);
    std::fflush(stdout);
    std::printf("idle event loop:              longest stall %7.2f ms over %.1f s\n", idle.longestMs, idle.seconds);

    struct Case {
        const char *label;
        QString image;
        bool deep;
        RestoreSelection selection;
    } cases[] = {
        {"10,000 files (quick + carved)", many, true, {{}, {}, {QStringLiteral("bin")}, {QStringLiteral("jpg")}}},
        {"one 1 GiB quick file", oneGib, false, {{}, {}, {QStringLiteral("bin")}, {}}},
    };
    for (const Case &c : cases) {
        QTemporaryDir dbDir(QStringLiteral("/dev/shm/restore_stall_XXXXXX"));
        DatabaseManager db;
        db.openDatabase(dbDir.path());
        scan(db, c.image, c.deep);
        QStringList found;
        for (const auto &t : db.getDeletedFileTypeCounts())
            found << QStringLiteral("quick %1 %2").arg(t.extension).arg(t.count);
        for (const auto &t : db.getScannedFileTypeCounts())
            found << QStringLiteral("carved %1 %2").arg(t.extension).arg(t.count);
        std::printf("%s: found %s\n", c.label, qPrintable(found.join(QStringLiteral(", "))));
        QTemporaryDir target(targetBase + QStringLiteral("/restore_stall_XXXXXX"));
        Outcome outcome;
        const Stall s = restore(db.databasePath(), c.image, target.path(), c.selection, &outcome);
        std::printf("restore of %-30s longest stall %7.2f ms over %.1f s (%d of %d restored); %.1f x idle; goal < 100 ms: %s\n", c.label,
                    s.longestMs, s.seconds, outcome.restored, outcome.items, s.longestMs / qMax(idle.longestMs, 0.001),
                    s.longestMs < 100 ? "met" : "NOT met");
        db.cleanShutdown();
    }
    return 0;
}

// The scan database as a million findings arrive: 8 threads store deep-scan
// rows in batches of 256 (as the deep scan's tasks do) while a poller asks for
// the per-type counts every 250 ms (the front end's progress line) and a
// reader asks for the first page of the largest type every 2000 ms (the
// results browser). At 10 k, 100 k and 1 M rows it prints the insert rate,
// the poll's and the page read's median and maximum, and the peak resident
// memory. Around each of those sizes the writers slow to a trickle for a
// window (the table grows by at most a tenth), so the poll and the page are
// measured at that size with writes still going on.
//
// Baselines in the same run: the written grouping count statement and the
// page statements forced past their indexes (NOT INDEXED), timed on the same
// database after each window (they read the whole table, and the window's
// samples are not to share the machine with them); and one commit per row
// from 8 threads for the first 10 k rows.
//
// usage: db_scale [FOLDER]   (default: the RAM-backed folder the programs use)

#include "database/DatabaseManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMutex>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <ctime>
#include <sys/resource.h>

namespace {

constexpr qint64 kTotal = 1000000;
constexpr int kThreads = 8;
constexpr int kBatch = 256;
constexpr int kPollMs = 250;
constexpr int kPageMs = 2000;
constexpr int kWindowMs = 10000;
const qint64 kSizes[] = {10000, 100000, 1000000};

long peakMiB()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Mostly one type, as a card full of photos gives, with a few others in
// mixed case.
QString extensionFor(qint64 row)
{
    static const char *const rare[] = {"png", "pdf", "JPG", "mp4", "Png", "zip", "gif", "docx"};
    return row % 20 == 0 ? QLatin1String(rare[(row / 20) % 8]) : QStringLiteral("jpg");
}

QList<ScannedFile> batchFrom(qint64 first, int count)
{
    QList<ScannedFile> files;
    files.reserve(count);
    for (qint64 row = first; row < first + count; ++row) {
        ScannedFile f;
        f.extension = extensionFor(row);
        f.description = QStringLiteral("%1_%2").arg(f.extension.toUpper()).arg(row, 3, 10, QLatin1Char('0'));
        f.sectorNumber = quint64(row) * 2;
        f.size = 1024;
        f.sectorSize = 512;
        files.append(f);
    }
    return files;
}

struct Sample {
    qint64 rows;
    double ms;
};

class Samples {
public:
    void add(qint64 rows, double ms)
    {
        QMutexLocker lock(&m_mutex);
        m_samples.append({rows, ms});
    }
    // Median and maximum of the samples taken while the table held [from, to] rows.
    QString between(qint64 from, qint64 to) const
    {
        QMutexLocker lock(&m_mutex);
        QList<double> ms;
        for (const Sample &s : m_samples)
            if (s.rows >= from && s.rows <= to)
                ms.append(s.ms);
        if (ms.isEmpty())
            return QStringLiteral("%1").arg(QStringLiteral("-"), 22);
        std::sort(ms.begin(), ms.end());
        return QStringLiteral("%1 %2 (%3)").arg(ms.at(ms.size() / 2), 8, 'f', 3).arg(ms.last(), 8, 'f', 3).arg(ms.size(), 3);
    }

private:
    mutable QMutex m_mutex;
    QList<Sample> m_samples;
};

double timeMs(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e6;
}

double threadCpuMs()
{
    timespec ts {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Wall time into `wall`, the calling thread's processor time into `cpu`: on a
// busy machine the wall time also holds the waits for a free core.
void measure(Samples &wall, Samples &cpu, qint64 rows, const std::function<void()> &work)
{
    const double cpuBefore = threadCpuMs();
    wall.add(rows, timeMs(work));
    cpu.add(rows, threadCpuMs() - cpuBefore);
}

// Best of three, so the first run's cache misses do not count.
double statementMs(DatabaseManager &db, const QString &statement, int *rows = nullptr)
{
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        QSqlQuery q(db.currentConnection());
        q.setForwardOnly(true);
        int n = 0;
        const double ms = timeMs([&] {
            q.exec(statement);
            while (q.next())
                ++n;
        });
        if (rows)
            *rows = n;
        best = run == 0 ? ms : qMin(best, ms);
    }
    return best;
}

double perRowBaseline(const QString &folder)
{
    DatabaseManager db;
    db.openDatabase(folder + QStringLiteral("/baseline"));
    std::atomic<qint64> next{0};
    QList<QThread *> threads;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kThreads; ++i) {
        threads << QThread::create([&] {
            for (qint64 row = next.fetch_add(1); row < kSizes[0]; row = next.fetch_add(1))
                db.insertScannedFile(batchFrom(row, 1).first());
        });
        threads.last()->start();
    }
    for (QThread *thread : threads) {
        thread->wait();
        delete thread;
    }
    return kSizes[0] / (t.nsecsElapsed() / 1e9);
}

QString defaultFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime;
    return QStringLiteral("/dev/shm");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QTemporaryDir dir((argc > 1 ? QString::fromLocal8Bit(argv[1]) : defaultFolder()) + QStringLiteral("/db_scale-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder: %s\n", qPrintable(dir.errorString()));
        return 1;
    }
    std::printf("database in %s; %d writer threads, batches of %d rows\n", qPrintable(dir.path()), kThreads, kBatch);

    const double perRow = perRowBaseline(dir.path());
    std::printf("baseline: one commit per row, 8 threads, first 10k rows: %.0f rows/s\n\n", perRow);
    std::fflush(stdout);

    DatabaseManager db;
    db.openDatabase(dir.path());

    // Writers claim batches in row order. Outside a window they run flat out;
    // inside one they share a small budget of batches spread over the window.
    std::atomic<qint64> claimed{0};
    std::atomic<qint64> stored{0};
    std::atomic<int> checkpoint{0}; // index into kSizes of the next size to stop at
    std::atomic<bool> inWindow{false};
    std::atomic<bool> done{false};
    std::atomic<bool> measuring{true};
    QMutex windowMutex;
    QElapsedTimer windowClock;
    qint64 windowBudget = 0, windowUsed = 0;
    Samples polls, pages, writes, pollCpu, pageCpu;
    QElapsedTimer clock;
    QMutex progressMutex;
    QList<QPair<qint64, double>> progress; // rows stored, seconds since the start
    QList<qint64> windowEndRows(3, 0);
    QList<long> peakAt(3, 0);

    auto writer = [&] {
        for (;;) {
            if (inWindow.load()) {
                QMutexLocker lock(&windowMutex);
                if (windowUsed >= windowBudget) {
                    lock.unlock();
                    if (done.load())
                        return;
                    QThread::msleep(5);
                    continue;
                }
                // The n-th batch of the window waits for its share of the time.
                const qint64 due = (windowUsed * kWindowMs) / windowBudget;
                if (windowClock.elapsed() < due) {
                    lock.unlock();
                    QThread::msleep(2);
                    continue;
                }
                ++windowUsed;
            } else if (done.load()) {
                return;
            }
            const qint64 first = claimed.fetch_add(kBatch);
            const int cp = checkpoint.load();
            if (!inWindow.load() && cp < 3 && first >= kSizes[cp]) {
                // Overshot the size: give the rows back and wait for the window.
                claimed.fetch_sub(kBatch);
                QThread::msleep(1);
                continue;
            }
            const QList<ScannedFile> batch = batchFrom(first, kBatch);
            const double ms = timeMs([&] { db.insertScannedFiles(batch); });
            const qint64 rows = stored.fetch_add(kBatch) + kBatch;
            writes.add(rows, ms);
            QMutexLocker lock(&progressMutex);
            progress.append({rows, clock.nsecsElapsed() / 1e9});
        }
    };
    auto poller = [&] {
        while (!done.load()) {
            const qint64 rows = measuring.load() ? stored.load() : -1;
            measure(polls, pollCpu, rows, [&] { db.getScannedFileTypeCounts(); });
            QThread::msleep(kPollMs);
        }
    };
    auto reader = [&] {
        while (!done.load()) {
            const qint64 rows = measuring.load() ? stored.load() : -1;
            measure(pages, pageCpu, rows, [&] { db.getScannedFilesByTypeBatch(QStringLiteral("jpg"), 0, 100); });
            for (int i = 0; i < kPageMs / 50 && !done.load(); ++i)
                QThread::msleep(50);
        }
    };

    QList<QThread *> threads;
    clock.start();
    for (int i = 0; i < kThreads; ++i)
        threads << QThread::create(writer);
    threads << QThread::create(poller) << QThread::create(reader);
    for (QThread *t : threads)
        t->start();

    QList<QString> baselines;
    for (int cp = 0; cp < 3; ++cp) {
        while (stored.load() < kSizes[cp])
            QThread::msleep(1);
        {
            QMutexLocker lock(&windowMutex);
            windowBudget = qMax<qint64>(1, kSizes[cp] / 10 / kBatch);
            windowUsed = 0;
            windowClock.start();
        }
        inWindow.store(true);
        measuring.store(true);
        checkpoint.store(cp + 1);
        QThread::msleep(kWindowMs);
        windowEndRows[cp] = stored.load();
        // The statements below read the whole table; the samples of the
        // window are not to wait behind them.
        measuring.store(false);
        // The written statements on the same rows, once per size.
        int n = 0;
        const double groupMs = statementMs(db,
                                           QStringLiteral("SELECT extension, COUNT(*) as count FROM scanned_files WHERE extension IS "
                                                          "NOT NULL AND extension != '' GROUP BY LOWER(extension)"));
        const double rareMs = statementMs(db, QStringLiteral("SELECT id, description, extension, sectorNumber, sectorSize, size FROM "
                                                             "scanned_files WHERE LOWER(extension) = LOWER('docx') LIMIT 100 OFFSET 0"),
                                          &n);
        const double rareScanMs = statementMs(db, QStringLiteral("SELECT id, description, extension, sectorNumber, sectorSize, size "
                                                                 "FROM scanned_files NOT INDEXED WHERE LOWER(extension) = LOWER('docx') "
                                                                 "LIMIT 100 OFFSET 0"));
        double deepMs = 0, deepScanMs = 0;
        int deepRows = 0;
        if (cp == 2) {
            deepMs = timeMs([&] { deepRows = int(db.getScannedFilesByTypeBatch(QStringLiteral("jpg"), 500000, 100).size()); });
            deepMs = qMin(deepMs, timeMs([&] { db.getScannedFilesByTypeBatch(QStringLiteral("jpg"), 500000, 100); }));
            deepScanMs = statementMs(db, QStringLiteral("SELECT id, description, extension, sectorNumber, sectorSize, size FROM "
                                                        "scanned_files NOT INDEXED WHERE LOWER(extension) = LOWER('jpg') LIMIT 100 "
                                                        "OFFSET 500000"));
        }
        QString line = QStringLiteral("  at %1 rows: written count statement %2 ms; first page of a rare type (%3 rows) %4 ms, "
                                      "without its index %5 ms")
                           .arg(kSizes[cp])
                           .arg(groupMs, 0, 'f', 2)
                           .arg(n)
                           .arg(rareMs, 0, 'f', 3)
                           .arg(rareScanMs, 0, 'f', 2);
        if (cp == 2)
            line += QStringLiteral("; page of the largest type at offset 500,000 (%1 rows) %2 ms, without its index %3 ms")
                        .arg(deepRows)
                        .arg(deepMs, 0, 'f', 1)
                        .arg(deepScanMs, 0, 'f', 1);
        baselines << line;
        peakAt[cp] = peakMiB();
        if (cp == 2)
            done.store(true);
        inWindow.store(false);
    }
    done.store(true);
    for (QThread *t : threads) {
        t->wait();
        delete t;
    }

    // The insert rate near each size: over the last tenth of the rows before
    // it (the first 10 k whole), all stored flat out.
    std::sort(progress.begin(), progress.end());
    auto reached = [&progress](qint64 rows) {
        for (const auto &p : std::as_const(progress))
            if (p.first >= rows)
                return p;
        return progress.last();
    };
    QList<double> rates;
    for (int cp = 0; cp < 3; ++cp) {
        const auto from = cp == 0 ? QPair<qint64, double>(0, 0.0) : reached(kSizes[cp] - kSizes[cp] / 10);
        const auto to = reached(kSizes[cp]);
        rates << (to.first - from.first) / (to.second - from.second);
    }

    std::printf("%-9s %14s %26s %26s %26s %8s\n", "rows", "inserts/s", "poll ms median max (n)", "page ms median max (n)",
                "batch write ms med max (n)", "peakMiB");
    for (int cp = 0; cp < 3; ++cp) {
        const qint64 from = kSizes[cp], to = windowEndRows[cp];
        std::printf("%-9lld %14.0f %26s %26s %26s %8ld\n", static_cast<long long>(kSizes[cp]), rates[cp],
                    qPrintable(polls.between(from, to)), qPrintable(pages.between(from, to)), qPrintable(writes.between(from, to)),
                    peakAt[cp]);
    }
    std::printf("\nprocessor time of the calling thread, ms median max (n):\n%-9s %26s %26s\n", "rows", "poll", "page");
    for (int cp = 0; cp < 3; ++cp)
        std::printf("%-9lld %26s %26s\n", static_cast<long long>(kSizes[cp]), qPrintable(pollCpu.between(kSizes[cp], windowEndRows[cp])),
                    qPrintable(pageCpu.between(kSizes[cp], windowEndRows[cp])));
    std::printf("\ninsert rate at 1M / at 10k: %.2f; batched / one commit per row at 10k: %.2f\n", rates[2] / rates[0], rates[0] / perRow);
    std::printf("the written statements on the same database:\n");
    for (const QString &line : baselines)
        std::printf("%s\n", qPrintable(line));
    return 0;
}

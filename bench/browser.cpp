// The results browser on a scan database of a million deep-scan findings:
// the real FileExplorerWidget (offscreen) reads through its model's reader
// thread. Timed several times each:
//  - poll: one count poll, from the request to the type rows updated;
//  - page: the first page of 100 rows of the photos, from the request to the
//    rows in the model;
//  - filter: a filter set in the filter bar (a name pattern, a size floor and
//    a condition, then another), from the change to the first page of the
//    photos under it (the filtered counts bring the type row back first);
//  - counts: from the same change to the type rows' counts under the filter
//    (they follow the first page: the reader answers the open type first);
//  - GUI: the longest time the GUI thread was busy at once from a filter
//    change to its first page, seen by a 1 ms timer (the reads themselves run
//    on the reader's thread).
// Then, while a writer thread keeps storing findings as the deep scan does and
// the browser polls and pages, the same timer measures the longest stall.
// Baseline in the same run: the same at 10,000 rows.
//
// Beside the findings the database holds 50,000 quick-scan records, each at
// the place of a finding of its size, so pages are linked against them and
// the filter that hides carved copies has copies to hide.
//
// usage: browser [FOLDER]   (default: the RAM-backed folder the programs use)

#include "database/DatabaseManager.h"
#include "ui/FileExplorerWidget.h"
#include "ui/ResultsFilterBar.h"
#include "ui/ScanResultsModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

constexpr int kBatch = 10000;
constexpr int kRuns = 9;
constexpr int kStallWindowMs = 4000;
constexpr int kWriterBatch = 256;
constexpr int kQuickRecords = 50000;
constexpr quint64 kSectorsPerFinding = 64;
constexpr int kWaitMs = 60000;

// Most findings are photos; a few other types beside them.
QString extensionFor(qint64 row)
{
    static const char *const rare[] = {"png", "pdf", "zip", "mp4"};
    return row % 10 == 0 ? QLatin1String(rare[(row / 10) % 4]) : QStringLiteral("jpg");
}

QList<ScannedFile> findings(qint64 first, int count)
{
    QList<ScannedFile> files;
    files.reserve(count);
    for (qint64 row = first; row < first + count; ++row) {
        ScannedFile f;
        f.extension = extensionFor(row);
        f.description = QStringLiteral("file_%1.%2").arg(row).arg(f.extension);
        f.sectorNumber = quint64(row) * kSectorsPerFinding;
        f.size = 4096 * (1 + row % 13);
        f.sectorSize = 512;
        f.endFound = row % 7 != 0;
        files.append(f);
    }
    return files;
}

// Quick records spread over the findings, each at the first byte of a photo
// finding and of its size.
QList<DeletedFileMetadata> quickRecords(qint64 findingsStored)
{
    QList<DeletedFileMetadata> files;
    const qint64 step = std::max<qint64>(1, findingsStored / kQuickRecords);
    for (qint64 i = 0; i < kQuickRecords; ++i) {
        DeletedFileMetadata f;
        const qint64 row = i * step + 1; // a photo: rows ending in 0 are the other types
        f.extension = extensionFor(row);
        f.fileName = QStringLiteral("photo_%1.%2").arg(i).arg(f.extension);
        f.fullPath = QStringLiteral("/DCIM/%1/").arg(i % 50) + f.fileName;
        f.fileSize = 4096 * (1 + row % 13);
        f.blockSize = 4096;
        f.partitionOffset = 0;
        f.runlist = {FileRun{quint64(row) * kSectorsPerFinding * 512 / 4096, 1}};
        files.append(f);
    }
    return files;
}

struct Figures {
    double median = 0;
    double max = 0;
};

Figures figures(QList<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return {samples.at(samples.size() / 2), samples.last()};
}

// The longest time between two ticks of a 1 ms timer while `work` runs to
// its end: how long the GUI thread was busy at once.
struct GuiWatch {
    QTimer tick;
    QElapsedTimer gap;
    qint64 longest = 0;
    GuiWatch()
    {
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [this] {
            longest = std::max(longest, gap.nsecsElapsed());
            gap.restart();
        });
    }
    void start()
    {
        longest = 0;
        gap.restart();
        tick.start(1);
    }
    double stopMs()
    {
        tick.stop();
        longest = std::max(longest, gap.nsecsElapsed());
        return longest / 1e6;
    }
};

// Waits in the event loop until `done` holds; the elapsed milliseconds.
double until(const std::function<bool()> &done, int limitMs = kWaitMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return t.nsecsElapsed() / 1e6;
}

struct Result {
    Figures poll, page, filter, filterGui, counts;
    int filteredPhotos[2] = {0, 0};
    double stallMs = 0;
    int pagesDuringStall = 0;
    int pollsDuringStall = 0;
};

Result measure(const QString &folder, qint64 rows)
{
    DatabaseManager db;
    db.openDatabase(folder);
    for (qint64 first = 0; first < rows; first += kBatch)
        db.insertScannedFiles(findings(first, int(std::min<qint64>(kBatch, rows - first))));
    db.insertDeletedFiles(quickRecords(rows));

    FileExplorerWidget browser;
    browser.setDatabaseManager(&db);
    browser.resize(1100, 700);
    browser.show();
    browser.startScanDisplay();
    browser.finishScanDisplay(); // the quick records are final: links and copies
    ScanResultsModel *model = browser.model();
    const auto photos = [model] { return model->typeIndex(true, QStringLiteral("jpg")); };
    until([&] { return photos().isValid(); });

    Result result;
    QList<double> polls;
    for (int i = 0; i < kRuns; ++i) {
        // A poll still out is let finish first: one poll at a time.
        QCoreApplication::processEvents();
        until([&] { return false; }, 50);
        bool counted = false;
        const QMetaObject::Connection c = QObject::connect(model, &ScanResultsModel::countsUpdated, [&] { counted = true; });
        QElapsedTimer t;
        t.start();
        model->pollNow();
        until([&] { return counted; });
        QObject::disconnect(c);
        polls.append(t.nsecsElapsed() / 1e6);
    }
    result.poll = figures(polls);

    // A fresh filter brings fresh type rows, so each first page is read anew.
    QList<double> pages, filtered, gui;
    ResultsFilter narrow, other;
    narrow.name = QStringLiteral("file_1*");
    narrow.hideUnderKiB = 16;
    narrow.conditions = ResultsFilter::Complete;
    other.name = QStringLiteral("2");
    other.hideLinkedCopies = true;
    other.hideDuplicates = true;
    GuiWatch watch;
    // The photos' first page is asked for as soon as its row is back, as an
    // open type row does in the view.
    int countRounds = 0;
    QObject::connect(model, &ScanResultsModel::countsUpdated, model, [&] {
        ++countRounds;
        if (photos().isValid() && model->canFetchMore(photos()))
            model->fetchMore(photos());
    });
    QList<double> counted;
    const auto firstPage = [&](const ResultsFilter &f, QList<double> &times, QList<double> *busy) {
        const int before = countRounds;
        watch.start();
        QElapsedTimer t;
        t.start();
        browser.filterBar()->setFilter(f);
        until([&] { return photos().isValid() && model->rowCount(photos()) > 0; });
        times.append(t.nsecsElapsed() / 1e6);
        const double gui = watch.stopMs();
        // Each round ends with its counts, so the next does not queue behind them.
        until([&] { return countRounds > before; });
        if (busy) {
            busy->append(gui);
            counted.append(t.nsecsElapsed() / 1e6);
        }
    };
    for (int i = 0; i < kRuns; ++i) {
        const ResultsFilter &f = i % 2 ? other : narrow;
        firstPage(f, filtered, &gui);
        result.filteredPhotos[i % 2] = photos().data(ScanResultsModel::FileCountRole).toInt();
        firstPage(ResultsFilter(), pages, nullptr);
    }
    result.counts = figures(counted);
    result.page = figures(pages);
    result.filter = figures(filtered);
    result.filterGui = figures(gui);
    browser.filterBar()->setFilter(ResultsFilter());
    until([&] { return photos().isValid(); });

    // The stall window: a writer stores findings in the deep scan's batch
    // size, the browser polls every 100 ms and reads the photos' next page
    // every 500 ms, and a 1 ms timer notes the longest gap between its ticks.
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        qint64 next = rows;
        while (writing.load()) {
            db.insertScannedFiles(findings(next, kWriterBatch));
            next += kWriterBatch;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        browser.pollDatabaseForTypeCounts();
        ++result.pollsDuringStall;
    });
    QTimer page;
    QObject::connect(&page, &QTimer::timeout, [&] {
        if (photos().isValid() && model->fetchNextPage(photos()))
            ++result.pagesDuringStall;
    });
    watch.start();
    poll.start(100);
    page.start(500);
    QEventLoop loop;
    QTimer::singleShot(kStallWindowMs, &loop, &QEventLoop::quit);
    loop.exec();
    result.stallMs = watch.stopMs();
    writing = false;
    writer.join();
    return result;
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : defaultFolder();

    std::printf("results browser, %d runs each; ms from request to rows in the model; GUI = longest time the GUI "
                "thread was busy at once\n",
                kRuns);
    std::printf("%8s %9s %9s %9s %9s %11s %11s %10s %10s %11s %11s %10s\n", "rows", "poll med", "poll max", "page med",
                "page max", "filter med", "filter max", "GUI med", "GUI max", "counts med", "counts max", "stall max");
    QList<Result> results;
    for (qint64 rows : {qint64(10000), qint64(1000000)}) {
        QTemporaryDir dir(base + QStringLiteral("/browser-XXXXXX"));
        const Result r = measure(dir.path(), rows);
        results.append(r);
        std::printf("%8lld %9.2f %9.2f %9.2f %9.2f %11.2f %11.2f %10.2f %10.2f %11.2f %11.2f %10.2f   (photos under the "
                    "filters: %d, %d; %d polls, %d pages in the %d ms window)\n",
                    static_cast<long long>(rows), r.poll.median, r.poll.max, r.page.median, r.page.max, r.filter.median,
                    r.filter.max, r.filterGui.median, r.filterGui.max, r.counts.median, r.counts.max, r.stallMs,
                    r.filteredPhotos[0], r.filteredPhotos[1],
                    r.pollsDuringStall, r.pagesDuringStall, kStallWindowMs);
    }
    std::printf("1M / 10k: poll median x%.2f, page median x%.2f, filtered first page median x%.2f\n",
                results[1].poll.median / results[0].poll.median, results[1].page.median / results[0].page.median,
                results[1].filter.median / results[0].filter.median);
    return results[1].stallMs > 100 ? 1 : 0;
}

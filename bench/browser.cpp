// The results browser on a scan database of a million deep-scan findings:
// the real FileExplorerWidget (offscreen) polls the database and pages through
// the largest type on the GUI thread. Timed several times each: one poll (the
// per-type counts and the type rows they refresh) and the first page of 100
// rows of an expanded type. Then, while a writer thread keeps storing findings
// as the deep scan does and the browser polls and pages, a 1 ms timer measures
// the longest gap of the event loop: the longest time the GUI thread was
// blocked at once. Baseline in the same run: the same at 10,000 rows.
//
// Beside the findings the database holds 50,000 quick-scan records, each at
// the place of a finding of its size, so every page is linked against them
// as the browser does to name a carved file's quick-scan twin.
//
// usage: browser [FOLDER]   (default: the RAM-backed folder the programs use)

#include "database/DatabaseManager.h"
#include "ui/FileExplorerWidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace {

constexpr int kBatch = 10000;
constexpr int kRuns = 9;
constexpr int kStallWindowMs = 4000;
constexpr int kWriterBatch = 256;
constexpr int kQuickRecords = 50000;
constexpr quint64 kSectorsPerFinding = 64;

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
        f.size = 4096;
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
        f.fullPath = QStringLiteral("/DCIM/") + f.fileName;
        f.fileSize = 4096;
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

QTreeWidgetItem *typeRow(QTreeWidget *tree, int root, const QString &startsWith)
{
    QTreeWidgetItem *parent = tree->topLevelItem(root);
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->text(1).startsWith(startsWith))
            return parent->child(i);
    return nullptr;
}

struct Result {
    Figures poll;
    Figures page;
    double stallMs = 0;
    int pagesDuringStall = 0;
    int pollsDuringStall = 0;
    int linkedOnPage = 0;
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
    browser.resize(1000, 700);
    browser.show();
    browser.startScanDisplay();
    auto *tree = browser.findChild<QTreeWidget *>(QStringLiteral("fileTree"));

    Result result;
    QList<double> polls;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        browser.pollDatabaseForTypeCounts();
        polls.append(t.nsecsElapsed() / 1e6);
    }
    result.poll = figures(polls);

    // Expanding another type first drops the loaded rows, so each expansion
    // of the photos reads its first page again.
    QTreeWidgetItem *photos = typeRow(tree, 1, QStringLiteral("JPEG"));
    QTreeWidgetItem *other = typeRow(tree, 1, QStringLiteral("PNG"));
    if (!photos || !other) {
        std::fprintf(stderr, "type rows missing\n");
        return result;
    }
    // The first expansion starts reading the quick records in the
    // background; the timed pages are linked against them.
    photos->setExpanded(true);
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    int linked = 0;
    for (int i = 0; i < photos->childCount(); ++i)
        linked += photos->child(i)->toolTip(1).contains(QStringLiteral("quick scan"));
    result.linkedOnPage = linked;
    QList<double> pages;
    for (int i = 0; i < kRuns; ++i) {
        other->setExpanded(true);
        photos->setExpanded(false);
        QElapsedTimer t;
        t.start();
        photos->setExpanded(true);
        QCoreApplication::processEvents();
        pages.append(t.nsecsElapsed() / 1e6);
        other->setExpanded(false);
    }
    result.page = figures(pages);

    // The stall window: a writer stores findings in the deep scan's batch
    // size, the browser polls every 100 ms and switches the expanded type
    // every 500 ms, and a 1 ms timer notes the longest gap between its ticks.
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        DatabaseManager *shared = &db;
        qint64 next = rows;
        while (writing.load()) {
            shared->insertScannedFiles(findings(next, kWriterBatch));
            next += kWriterBatch;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    QElapsedTimer gap;
    gap.start();
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, gap.nsecsElapsed());
        gap.restart();
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        browser.pollDatabaseForTypeCounts();
        ++result.pollsDuringStall;
    });
    QTimer page;
    bool onPhotos = false;
    QObject::connect(&page, &QTimer::timeout, [&] {
        onPhotos = !onPhotos;
        (onPhotos ? other : photos)->setExpanded(false);
        (onPhotos ? photos : other)->setExpanded(true);
        ++result.pagesDuringStall;
    });
    tick.start(1);
    poll.start(100);
    page.start(500);
    QEventLoop loop;
    QTimer::singleShot(kStallWindowMs, &loop, &QEventLoop::quit);
    gap.restart();
    loop.exec();
    writing = false;
    writer.join();
    result.stallMs = longest / 1e6;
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

    std::printf("results browser, %d runs each; times in ms on the GUI thread\n", kRuns);
    std::printf("%10s %12s %12s %12s %12s %14s\n", "rows", "poll med", "poll max", "page med", "page max",
                "stall max");
    QList<Result> results;
    for (qint64 rows : {qint64(10000), qint64(1000000)}) {
        QTemporaryDir dir(base + QStringLiteral("/browser-XXXXXX"));
        const Result r = measure(dir.path(), rows);
        results.append(r);
        std::printf("%10lld %12.2f %12.2f %12.2f %12.2f %14.2f   (%d polls, %d page loads in the %d ms window; "
                    "%d of the first page's rows linked)\n",
                    static_cast<long long>(rows), r.poll.median, r.poll.max, r.page.median, r.page.max, r.stallMs,
                    r.pollsDuringStall, r.pagesDuringStall, kStallWindowMs, r.linkedOnPage);
    }
    std::printf("1M / 10k: poll median x%.2f, page median x%.2f\n", results[1].poll.median / results[0].poll.median,
                results[1].page.median / results[0].page.median);
    return results[1].stallMs > 100 ? 1 : 0;
}

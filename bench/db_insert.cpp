// Inserts per second into a fresh scan database: deep-scan records and
// quick-scan records (three runs each), from 1 and from 8 threads. The
// baseline is SQLite's C API on one connection with the same settings, one
// prepared statement reused and one commit per row, measured in the same run.

#include "database/DatabaseManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>
#include <sqlite3.h>

namespace {

// Every case stores this many rows, split evenly over the threads: with 8 threads each stores
// 2,500.
constexpr int kRows = 20000;

double baselineRowsPerSecond(const QString &dir)
{
    sqlite3 *db = nullptr;
    const QByteArray path = (dir + QStringLiteral("/baseline.db")).toUtf8();
    // The baseline gets its own file, baseline.db, in the same temporary folder, so it shares no
    // tables with the manager's database.
    sqlite3_open(path.constData(), &db);
    // WAL with synchronous=NORMAL, temporary data in memory and a page cache of 8 MiB (a negative
    // cache_size counts KiB); the index on extension makes each insert update an index too.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY; PRAGMA cache_size=-8192;"
                     "CREATE TABLE scanned_files (id INTEGER PRIMARY KEY AUTOINCREMENT,description TEXT,sectorNumber INTEGER,"
                     "extension TEXT,size INTEGER,sectorSize INTEGER);"
                     "CREATE INDEX idx ON scanned_files(extension);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    // Prepared once and reused for every row; with no BEGIN around the loop each sqlite3_step runs
    // in autocommit mode, so every row is its own commit.
    sqlite3_prepare_v2(db, "INSERT INTO scanned_files (description, sectorNumber, extension, size, sectorSize) VALUES (?, ?, ?, ?, ?)",
                       -1, &stmt, nullptr);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kRows; ++i) {
        const QByteArray name = QByteArray("JPG_") + QByteArray::number(i);
        // SQLITE_TRANSIENT makes SQLite copy the text because name is gone after this iteration;
        // the literal "jpg" lives for the whole program, so SQLITE_STATIC needs no copy.
        sqlite3_bind_text(stmt, 1, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(stmt, 2, i * 8);
        sqlite3_bind_text(stmt, 3, "jpg", -1, SQLITE_STATIC);
        sqlite3_bind_int64(stmt, 4, 4096);
        sqlite3_bind_int64(stmt, 5, 512);
        sqlite3_step(stmt);
        // Resetting lets the same statement run again; the bindings stay until the next iteration
        // rebinds them.
        sqlite3_reset(stmt);
    }
    // Taken before finalize and close so only the inserts are timed: 20,000 rows in 0.5 s give
    // 40,000 rows/s.
    const double rate = kRows / (t.nsecsElapsed() / 1e9);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rate;
}

// All threads share one DatabaseManager; thread w stores indices w*perThread up to
// (w+1)*perThread-1, so no two threads store the same index.
double managerRowsPerSecond(const QString &dir, int threads, const std::function<void(DatabaseManager &, int)> &insert)
{
    DatabaseManager db;
    db.openDatabase(dir);
    const int perThread = kRows / threads;
    QList<QThread *> workers;
    QElapsedTimer t;
    t.start();
    for (int w = 0; w < threads; ++w) {
        // db and insert are captured by reference; both outlive the threads because each thread is
        // waited on before the function returns.
        workers << QThread::create([&db, &insert, w, perThread] {
            for (int i = 0; i < perThread; ++i)
                insert(db, w * perThread + i);
        });
        workers.last()->start();
    }
    for (QThread *w : workers) {
        w->wait();
        delete w;
    }
    // The time includes creating and starting the threads as well as the inserts.
    return perThread * threads / (t.nsecsElapsed() / 1e9);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const double baseline = baselineRowsPerSecond(dir.path());
    std::printf("baseline (sqlite3 C API, 1 connection, 1 commit per row): %.0f rows/s\n", baseline);

    auto scanned = [](DatabaseManager &db, int i) {
        ScannedFile f;
        f.description = QStringLiteral("JPG_%1").arg(i);
        f.extension = QStringLiteral("jpg");
        f.sectorNumber = quint64(i) * 8;
        f.size = 4096;
        f.sectorSize = 512;
        db.insertScannedFile(f);
    };
    auto deleted = [](DatabaseManager &db, int i) {
        DeletedFileMetadata f;
        f.fileName = QStringLiteral("file_%1.jpg").arg(i);
        f.extension = QStringLiteral("jpg");
        f.fullPath = QStringLiteral("/photos/") + f.fileName;
        f.fileSize = 300000;
        f.fileSystemType = QStringLiteral("ntfs");
        f.isValid = true;
        f.mftEntryId = quint64(i) + 64;
        // Three extents per record, their starts 100 apart from one record to the next: for i = 2
        // they begin at 1200, 1230 and 1270.
        f.runlist = {{quint64(i) * 100 + 1000, 20}, {quint64(i) * 100 + 1030, 30}, {quint64(i) * 100 + 1070, 24}};
        db.insertDeletedFile(f);
    };

    std::printf("%-34s %8s %12s %10s\n", "case", "threads", "rows/s", "ratio");
    for (int threads : {1, 8}) {
        const double s = managerRowsPerSecond(dir.path(), threads, scanned);
        std::printf("%-34s %8d %12.0f %10.2f\n", "insertScannedFile", threads, s, s / baseline);
        const double d = managerRowsPerSecond(dir.path(), threads, deleted);
        std::printf("%-34s %8d %12.0f %10.2f\n", "insertDeletedFile (3 runs)", threads, d, d / baseline);
        // The quick scan stores its records in batches.
        const double b = managerRowsPerSecond(dir.path(), threads, [](DatabaseManager &db, int i) {
            // Each worker thread keeps its own pending list; 2,500 rows per thread, or 20,000 on
            // one thread, are multiples of 250, so every list is empty when its thread ends.
            thread_local QList<DeletedFileMetadata> batch;
            DeletedFileMetadata f;
            f.fileName = QStringLiteral("file_%1.jpg").arg(i);
            f.extension = QStringLiteral("jpg");
            f.fileSize = 300000;
            f.runlist = {{quint64(i) * 100 + 1000, 20}, {quint64(i) * 100 + 1030, 30}, {quint64(i) * 100 + 1070, 24}};
            batch.append(f);
            if (batch.size() == 250) {
                db.insertDeletedFiles(batch);
                batch.clear();
            }
        });
        std::printf("%-34s %8d %12.0f %10.2f\n", "insertDeletedFiles, 250 per commit", threads, b, b / baseline);
    }
    return 0;
}

// A deep scan of an image where every file is a small complete picture, back
// to back (1024 bytes each, the smallest the carver records), so the scan
// finds one file per two sectors: 250,000 and 1,000,000 findings. Each scan
// runs in a child process of its own, with the scan database in the RAM-backed
// folder the programs use, and reports its seconds, the findings stored and
// its peak resident memory; the parent prints the time ratio, which is 0.25
// when the scan's cost is linear in its findings.
//
// usage: dense_scan [IMAGE_FOLDER [DRIVE_TYPE...]]   (default /tmp, SSD and HDD)

#include "database/DatabaseManager.h"
#include "deepscan/DeepScanner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <sys/resource.h>

namespace {

QByteArray tinyJpeg()
{
    QByteArray jpeg = QByteArray::fromHex("FFD8FFC0000B080001000101011100FFDA000801010000003F00");
    jpeg.append(QByteArray(1024 - jpeg.size() - 2, '\x55'));
    jpeg.append(QByteArray::fromHex("FFD9"));
    return jpeg;
}

bool makeImage(const QString &path, qint64 pictures)
{
    if (QFileInfo(path).size() == pictures * 1024)
        return true;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk;
    for (int i = 0; i < 1000; ++i)
        chunk.append(tinyJpeg());
    for (qint64 written = 0; written < pictures; written += 1000) {
        if (f.write(chunk) != chunk.size())
            return false;
    }
    return true;
}

QString ramFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QDir(runtime).exists() ? runtime : QStringLiteral("/dev/shm");
}

// One scan in this process: "seconds findings peakMiB" on stdout.
int scanOnce(const QString &image, const QString &driveType)
{
    QTemporaryDir dir(ramFolder() + QStringLiteral("/dense_scan-XXXXXX"));
    DatabaseManager db;
    db.openDatabase(dir.path());
    QThread thread;
    auto *scanner = new DeepScanner;
    scanner->setDatabaseManager(&db);
    scanner->setDriveType(driveType);
    scanner->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, scanner, &QObject::deleteLater);
    QEventLoop loop;
    QObject::connect(scanner, &DeepScanner::scanCompleted, &loop, &QEventLoop::quit);
    thread.start();
    QElapsedTimer t;
    t.start();
    QMetaObject::invokeMethod(scanner, "startScanWithDrivePath", Qt::QueuedConnection, Q_ARG(QString, image));
    loop.exec();
    const double seconds = t.nsecsElapsed() / 1e9;
    thread.quit();
    thread.wait();
    qint64 found = 0;
    for (const auto &c : db.getScannedFileTypeCounts())
        found += c.count;
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%.2f %lld %ld\n", seconds, static_cast<long long>(found), usage.ru_maxrss / 1024);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args.first() == QLatin1String("--one"))
        return scanOnce(args.at(1), args.at(2));

    const QString folder = args.value(0, QStringLiteral("/tmp"));
    QStringList types = args.mid(1);
    if (types.isEmpty())
        types = {QStringLiteral("SSD"), QStringLiteral("HDD")};
    const qint64 sizes[] = {250000, 1000000};
    QStringList images;
    for (qint64 n : sizes) {
        images << QStringLiteral("%1/dense-%2.img").arg(folder).arg(n);
        if (!makeImage(images.last(), n)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(images.last()));
            return 1;
        }
    }
    std::printf("%-6s %10s %10s %10s %8s\n", "drive", "findings", "stored", "seconds", "peakMiB");
    for (const QString &type : types) {
        double seconds[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--one"), images.at(i), type});
            child.waitForFinished(-1);
            const QStringList figures = QString::fromLatin1(child.readAllStandardOutput()).split(QLatin1Char(' '));
            if (figures.size() != 3) {
                std::fprintf(stderr, "the scan of %s failed\n", qPrintable(images.at(i)));
                return 1;
            }
            seconds[i] = figures.at(0).toDouble();
            std::printf("%-6s %10lld %10s %10s %8s\n", qPrintable(type), static_cast<long long>(sizes[i]), qPrintable(figures.at(1)),
                        qPrintable(figures.at(0)), qPrintable(figures.at(2).trimmed()));
            std::fflush(stdout);
        }
        std::printf("%-6s time 250k / 1M: %.3f (linear: 0.250)\n", qPrintable(type), seconds[0] / seconds[1]);
    }
    return 0;
}

// A deep scan of an image where every file is a small complete picture, back
// to back (1024 bytes each, the smallest the carver records), so the scan
// finds one file per two sectors: 250,000 and 1,000,000 findings. Each scan
// runs in a child process of its own, with the scan database in the RAM-backed
// folder the programs use, and reports its seconds, the findings stored and
// its peak resident memory; the parent prints the time ratio, which is 0.25
// when the scan's cost is linear in its findings.
//
// usage: dense_scan [IMAGE_FOLDER [DRIVE_TYPE...]]   (default /tmp, SSD and HDD)
//
// dense_scan --false-headers SAMPLES_DIR IMAGE_FOLDER [options] [PROGRAM...]
// makes, for each sample (tone.wav, message.eml, bundle.tar by default), images
// where every sector is the sample's first sector, a false header of its
// type, at 8, 32 and 128 MiB, and times deep scans of them with the SSD
// setting: whole processes of each PROGRAM (a dataRecovery-cli; one built
// from an older tree serves as the baseline) doing `--mode deep -q
// --no-checks`, or without PROGRAM a scan in a child process of this
// program, which also counts the bytes the scan reads. Each round runs every
// scan next to an eight-thread pread of the same image in 1 MiB pieces;
// printed are the medians of the seconds per GiB and of the ratios to that
// pread, per size, and the growth from the smallest size to the largest
// (1 when the scan's time is linear in the image's size).
// Options: --samples a.wav,b.eml  --sizes 8,32,128 (MiB)  --rounds N (3)
//          --checks (the programs run the checks after the scan too)

#include "ParallelRead.h"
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

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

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

// Bytes this process has read through read calls so far (/proc/self/io).
qint64 bytesReadSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return 0;
}

// One scan in this process: "seconds findings peakMiB readRatio" on stdout
// (the bytes read while it ran, by any read call, over the image's size).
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
    const qint64 readBefore = bytesReadSoFar();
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
    std::printf("%.3f %lld %ld %.2f\n", seconds, static_cast<long long>(found), usage.ru_maxrss / 1024,
                double(bytesReadSoFar() - readBefore) / double(QFileInfo(image).size()));
    return 0;
}

// Eight threads reading the image: the machine's read rate for it.
double preadAll(const QString &path)
{
    return preadInPieces(path, 8);
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The sample's first sector, padded with zeros, over and over.
bool makeFalseHeaders(const QString &path, const QByteArray &sector, qint64 mib)
{
    if (QFileInfo(path).size() == mib << 20)
        return true;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray chunk = sector.repeated((1 << 20) / sector.size());
    for (qint64 k = 0; k < mib; ++k) {
        if (f.write(chunk) != chunk.size())
            return false;
    }
    return true;
}

int falseHeaders(const QStringList &args)
{
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: dense_scan --false-headers SAMPLES_DIR IMAGE_FOLDER [--samples a,b] [--sizes 8,32,128] "
                             "[--rounds N] [--checks] [PROGRAM...]\n");
        return 1;
    }
    const QString samples = args.at(0);
    const QString folder = args.at(1);
    QStringList names{QStringLiteral("tone.wav"), QStringLiteral("message.eml"), QStringLiteral("bundle.tar")};
    QList<qint64> sizes{8, 32, 128};
    int rounds = 3;
    bool checks = false;
    QStringList programs;
    for (qsizetype i = 2; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--samples") && i + 1 < args.size()) {
            names = args.at(++i).split(QLatin1Char(','), Qt::SkipEmptyParts);
        } else if (a == QLatin1String("--sizes") && i + 1 < args.size()) {
            sizes.clear();
            for (const QString &m : args.at(++i).split(QLatin1Char(','), Qt::SkipEmptyParts))
                sizes << qMax<qint64>(1, m.toLongLong());
        } else if (a == QLatin1String("--rounds") && i + 1 < args.size()) {
            rounds = qMax(1, args.at(++i).toInt());
        } else if (a == QLatin1String("--checks")) {
            checks = true;
        } else {
            programs << a;
        }
    }
    const bool inProcess = programs.isEmpty();
    if (inProcess)
        programs << QStringLiteral("(this build, in a child process)");

    std::printf("every sector a false header of one type, SSD setting, medians of %d rounds\n", rounds);
    std::printf("%-12s %-40s", "sample", "program");
    for (const qint64 mib : sizes)
        std::printf(" %7lldM s/GiB  ratio", static_cast<long long>(mib));
    std::printf(" %7s%s\n", "growth", inProcess ? "   read/size  findings" : "");
    for (const QString &name : std::as_const(names)) {
        QFile sample(samples + QLatin1Char('/') + name);
        if (!sample.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(sample.fileName()));
            return 1;
        }
        QByteArray sector = sample.read(512);
        sector.append(QByteArray(512 - sector.size(), '\0'));
        // Per program and size: seconds per GiB and ratios over the rounds.
        QList<QList<QList<double>>> perGiB(programs.size(), QList<QList<double>>(sizes.size()));
        QList<QList<QList<double>>> ratios = perGiB;
        QString read, found;
        for (qsizetype s = 0; s < sizes.size(); ++s) {
            const QString image = QStringLiteral("%1/false_headers.%2.%3M.img").arg(folder, name).arg(sizes[s]);
            if (!makeFalseHeaders(image, sector, sizes[s])) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(image));
                return 1;
            }
            preadAll(image); // the page cache warm
            for (int round = 0; round < rounds; ++round) {
                for (qsizetype p = 0; p < programs.size(); ++p) {
                    const double baseline = preadAll(image);
                    QProcess child;
                    QElapsedTimer t;
                    t.start();
                    if (inProcess) {
                        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--one"), image, QStringLiteral("SSD")});
                    } else {
                        child.setStandardOutputFile(QProcess::nullDevice());
                        QStringList arguments{QStringLiteral("--mode"), QStringLiteral("deep"), QStringLiteral("--drive-type"),
                                              QStringLiteral("SSD"), QStringLiteral("-q")};
                        if (!checks)
                            arguments << QStringLiteral("--no-checks");
                        child.start(programs[p], arguments << image);
                    }
                    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
                        std::fprintf(stderr, "the scan of %s by %s failed\n", qPrintable(image), qPrintable(programs[p]));
                        return 1;
                    }
                    const double seconds = t.nsecsElapsed() / 1e9;
                    perGiB[p][s] << seconds * 1024.0 / double(sizes[s]);
                    ratios[p][s] << seconds / baseline;
                    if (inProcess && s + 1 == sizes.size()) {
                        const QStringList figures = QString::fromLatin1(child.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
                        read = figures.value(3);
                        found = figures.value(1);
                    }
                }
            }
            QFile::remove(image);
        }
        for (qsizetype p = 0; p < programs.size(); ++p) {
            std::printf("%-12s %-40s", qPrintable(name), qPrintable(programs[p].right(40)));
            for (qsizetype s = 0; s < sizes.size(); ++s)
                std::printf(" %14.2f %6.1f", median(perGiB[p][s]), median(ratios[p][s]));
            std::printf(" %7.2f", median(perGiB[p].last()) / median(perGiB[p].first()));
            if (inProcess)
                std::printf("   %9s %9s", qPrintable(read), qPrintable(found));
            std::printf("\n");
            std::fflush(stdout);
        }
    }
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
    if (!args.isEmpty() && args.first() == QLatin1String("--false-headers"))
        return falseHeaders(args.mid(1));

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
            if (figures.size() != 4) {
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

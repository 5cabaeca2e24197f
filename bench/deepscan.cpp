// Deep-scan throughput against plain sequential reads of the same image.
//
// usage: deepscan_bench [--no-sweep] IMAGE [SAMPLES_DIR]
//        deepscan_bench --processes ROUNDS IMAGE PROGRAM [PROGRAM...]
// (--no-sweep leaves out the runs at fixed thread counts)
// When IMAGE does not exist it is made (2 GiB of random bytes with the sample
// files laid in a few hundred times). Each run reads the image once first so
// the page cache is warm; the baseline is eight threads reading it with pread
// in 1 MiB pieces (each thread every eighth piece), measured in the same run,
// paired with each scan. Every figure is the best of a few runs. Prints
// seconds, GiB/s, the ratio of the scan's time to the baseline's, the bytes
// the scan read divided by the image's size, the files found, and the
// process's peak resident memory. One thread's pread is shown for scale.
//
// Then the adversarial images, made next to IMAGE at two sizes each, to show
// that the scan's time and reads grow linearly with the size: every sector
// starts a JPEG whose comment segments chain on to the end; every sector a
// whole 512-byte JPEG (too small to keep); a 1.5 KiB JPEG every third sector;
// every sector a PDF header with an object and no end; and, with SAMPLES_DIR,
// every sector the first sector of a real sample of each carved type in turn
// (a false header), at 8 and 32 MiB. Their ratio is to the eight-thread pread
// of the same image.
//
// deepscan_bench --processes ROUNDS IMAGE PROGRAM [PROGRAM...] times whole
// runs of each PROGRAM (a dataRecovery-cli, e.g. one built from an older
// tree as the baseline) doing `--mode deep -q IMAGE`, with the SSD and then
// the HDD setting, ROUNDS times in turn with the eight-thread pread; prints
// the median seconds of each and the median of its ratios to the pread of
// the same round, and each program's median against the first's.
//
// DEEPSCAN_BENCH_TYPES=FIRST[..LAST] runs only the per-type images, for the
// samples whose file names lie in that range (inclusive; LAST left out: to
// the end), e.g. DEEPSCAN_BENCH_TYPES=bundle.tar..bundle.tar. IMAGE then only
// names where those images are made.

#include "ParallelRead.h"
#include "database/DatabaseManager.h"
#include "deepscan/DeepScanner.h"
#include "platform/RawDevice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

double readAll(const QString &path, int threads = 1)
{
    if (threads > 1)
        return preadInPieces(path, threads);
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

// Counts the bytes the scan reads from the image.
class CountingDevice : public RawDevice {
public:
    explicit CountingDevice(std::unique_ptr<RawDevice> device) : m_device(std::move(device)) {}
    qint64 readAt(qint64 offset, char *buffer, qint64 length, QString *error) const override
    {
        const qint64 n = m_device->readAt(offset, buffer, length, error);
        if (n > 0)
            bytesRead.fetch_add(n, std::memory_order_relaxed);
        return n;
    }
    qint64 size() const override { return m_device->size(); }
    int sectorSize() const override { return m_device->sectorSize(); }
    QString path() const override { return m_device->path(); }

    static inline std::atomic<qint64> bytesRead{0};

private:
    std::unique_ptr<RawDevice> m_device;
};

struct ScanResult {
    double seconds = 0;
    int files = 0;
    double readRatio = 0; // bytes read / image size
};

ScanResult deepScan(const QString &image, const QString &driveType, int threads)
{
    CountingDevice::bytesRead.store(0);
    QTemporaryDir dir;
    DatabaseManager db;
    db.openDatabase(dir.path());
    QThread thread;
    auto *scanner = new DeepScanner;
    scanner->setDatabaseManager(&db);
    scanner->setDriveType(driveType);
    scanner->setThreadCountOverride(threads);
    scanner->setDeviceOpener([](const QString &path, QString *error) -> std::unique_ptr<RawDevice> {
        std::unique_ptr<RawDevice> device = RawDevice::open(path, error);
        if (!device)
            return nullptr;
        return std::make_unique<CountingDevice>(std::move(device));
    });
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
    r.readRatio = double(CountingDevice::bytesRead.load()) / double(QFileInfo(image).size());
    return r;
}

struct Paired {
    ScanResult scan;
    double baseline = 0; // eight-thread pread, best of the runs paired with the scan
};

Paired bestOfThree(const QString &image, const QString &driveType, int threads)
{
    readAll(image);
    // Best of three, each scan next to a baseline run: a run this short is
    // easily disturbed by the machine's other work.
    Paired p;
    p.baseline = readAll(image, 8);
    p.scan = deepScan(image, driveType, threads);
    for (int repeat = 0; repeat < 2; ++repeat) {
        p.baseline = qMin(p.baseline, readAll(image, 8));
        const ScanResult again = deepScan(image, driveType, threads);
        if (again.seconds < p.scan.seconds)
            p.scan = again;
    }
    return p;
}

QByteArray jpegOf(int size)
{
    QByteArray j = QByteArray::fromHex("FFD8FFDB004300") + QByteArray(64, '\x01') + QByteArray::fromHex("FFC0000B080010001001011100")
        + QByteArray::fromHex("FFDA000801010000003F00");
    j += QByteArray(size - j.size() - 2, '\x11');
    return j + QByteArray::fromHex("FFD9");
}

// Writes `unit` over and over into `path` up to `mib` MiB, unless it exists.
bool makeRepeated(const QString &path, const QByteArray &unit, qint64 mib)
{
    if (QFileInfo(path).size() == mib << 20)
        return true;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray chunk = unit.repeated((4 << 20) / unit.size() + 1);
    for (qint64 left = mib << 20; left > 0;) {
        const qint64 n = qMin<qint64>(left, chunk.size() / unit.size() * unit.size());
        if (f.write(chunk.constData(), n) != n)
            return false;
        left -= n;
    }
    return true;
}

// The first sector of every sample in `samples` in turn: an image of these
// starts a false header of each carved type in every sector.
QByteArray falseHeaderUnit(const QString &samples)
{
    QByteArray unit;
    if (samples.isEmpty())
        return unit;
    const QStringList names{QStringLiteral("photo.jpg"),       QStringLiteral("picture.png"),     QStringLiteral("animation.gif"),
                            QStringLiteral("bitmap_rgb24.bmp"), QStringLiteral("clip.mov"),        QStringLiteral("clip_faststart.mp4"),
                            QStringLiteral("song_id3v23.mp3"),  QStringLiteral("tone.aac"),        QStringLiteral("tone.wav"),
                            QStringLiteral("commented.zip"),    QStringLiteral("report.docx"),     QStringLiteral("plain.pdf"),
                            QStringLiteral("notes_ascii.txt")};
    for (const QString &name : names) {
        QFile f(samples + QLatin1Char('/') + name);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QByteArray sector = f.read(512);
        sector.append(QByteArray(512 - sector.size(), '\0'));
        unit += sector;
    }
    return unit;
}

// One sample of each extension in `samples` (the first by name), for the
// images where every sector starts a false header of one type.
QList<QPair<QString, QByteArray>> firstSectorsByType(const QString &samples)
{
    QList<QPair<QString, QByteArray>> units;
    if (samples.isEmpty())
        return units;
    QSet<QString> seen;
    const QFileInfoList files = QDir(samples).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &info : files) {
        const QString extension = info.suffix().toLower();
        if (extension.isEmpty() || seen.contains(extension) || info.size() < 512)
            continue;
        QFile f(info.filePath());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        seen.insert(extension);
        units.append({info.fileName(), f.read(512)});
    }
    return units;
}

// Every sector the first sector of one sample: one image per type, at two
// sizes, for the samples named from `from` to `to` (empty: no bound).
bool runPerType(const QString &image, const QString &samples, const QString &from, const QString &to)
{
    // Every sector the first sector of one sample: one image per type, at two
    // sizes. A walk that looks as far for each false header as for a real
    // file costs more per byte on the larger image; "growth" is the larger
    // image's seconds per GiB over the smaller's (1 when linear).
    const QList<QPair<QString, QByteArray>> perType = firstSectorsByType(samples);
    if (!perType.isEmpty())
        std::printf("\nevery sector a false header of one type, SSD setting\n  %-28s %8s %8s %8s %8s %8s %7s\n", "sample",
                    "s/GiB 8M", "s/GiB 32M", "growth", "ratio32M", "read/size", "files");
    for (const auto &[name, unit] : perType) {
        if ((!from.isEmpty() && name < from) || (!to.isEmpty() && name > to))
            continue;
        double perGiB[2] = {0, 0};
        Paired last;
        const qint64 sizes[2] = {8, 32};
        for (int k = 0; k < 2; ++k) {
            const QString path = image + QStringLiteral(".every_sector_%1.%2M.img").arg(name).arg(sizes[k]);
            if (!makeRepeated(path, unit, sizes[k]))
                return false;
            last = bestOfThree(path, QStringLiteral("SSD"), 0);
            perGiB[k] = last.scan.seconds * 1024.0 / double(sizes[k]);
            QFile::remove(path);
        }
        std::printf("  %-28s %8.3f %8.3f %8.2f %8.2f %8.2f %7d\n", qPrintable(name), perGiB[0], perGiB[1], perGiB[1] / perGiB[0],
                    last.scan.seconds / last.baseline, last.scan.readRatio, last.scan.files);
        std::fflush(stdout);
    }
    return true;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Whole processes of each program against the pread of the same round.
int runProcesses(int rounds, const QString &image, const QStringList &programs)
{
    const double gib = double(QFileInfo(image).size()) / double(1 << 30);
    readAll(image); // warm the page cache
    std::printf("image: %.2f GiB, %d rounds, whole processes (--mode deep -q)\n", gib, rounds);
    std::printf("%-8s %-44s %8s %8s %8s\n", "setting", "program", "median s", "ratio", "vs first");
    for (const QString &setting : {QStringLiteral("SSD"), QStringLiteral("HDD")}) {
        QList<double> baseline;
        QList<QList<double>> seconds(programs.size()), ratios(programs.size());
        for (int round = 0; round < rounds; ++round) {
            const double b = readAll(image, 8);
            baseline.append(b);
            for (qsizetype k = 0; k < programs.size(); ++k) {
                QProcess p;
                p.setStandardOutputFile(QProcess::nullDevice());
                p.setStandardErrorFile(QProcess::nullDevice());
                QElapsedTimer t;
                t.start();
                p.start(programs[k], {QStringLiteral("--mode"), QStringLiteral("deep"), QStringLiteral("--drive-type"), setting,
                                      QStringLiteral("-q"), image});
                if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
                    std::fprintf(stderr, "%s failed\n", qPrintable(programs[k]));
                    return 1;
                }
                const double s = t.nsecsElapsed() / 1e9;
                seconds[k].append(s);
                ratios[k].append(s / b);
            }
        }
        if (setting == QLatin1String("SSD"))
            std::printf("%-8s %-44s %8.3f %8.2f %8s\n", "-", "pread, 1 MiB, 8 threads (baseline)", median(baseline), 1.0, "-");
        for (qsizetype k = 0; k < programs.size(); ++k)
            std::printf("%-8s %-44s %8.3f %8.2f %8.2f\n", qPrintable(setting), qPrintable(programs[k].right(44)), median(seconds[k]),
                        median(ratios[k]), median(seconds[k]) / median(seconds[0]));
        std::fflush(stdout);
    }
    return 0;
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
    if (argc > 4 && std::strcmp(argv[1], "--processes") == 0) {
        QStringList programs;
        for (int k = 4; k < argc; ++k)
            programs << QString::fromLocal8Bit(argv[k]);
        return runProcesses(qMax(1, std::atoi(argv[2])), QString::fromLocal8Bit(argv[3]), programs);
    }
    const bool sweep = !(argc > 1 && std::strcmp(argv[1], "--no-sweep") == 0);
    const int first = sweep ? 1 : 2; // IMAGE's index
    if (argc < first + 1) {
        std::fprintf(stderr, "usage: deepscan_bench [--no-sweep] IMAGE [SAMPLES_DIR]\n"
                             "       deepscan_bench --processes ROUNDS IMAGE PROGRAM [PROGRAM...]\n");
        return 1;
    }
    const QString image = QString::fromLocal8Bit(argv[first]);
    const QString samplesDir = argc > first + 1 ? QString::fromLocal8Bit(argv[first + 1]) : QString();
    const QStringList typeRange = QString::fromLocal8Bit(qgetenv("DEEPSCAN_BENCH_TYPES")).split(QStringLiteral(".."));
    const bool typesOnly = !typeRange.constFirst().isEmpty();
    if (typesOnly) {
        return runPerType(image, samplesDir, typeRange.constFirst(), typeRange.size() > 1 ? typeRange.at(1) : QString()) ? 0 : 1;
    }
    if (!QFile::exists(image)) {
        const QString &samples = samplesDir;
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
    double single = readAll(image);
    double baseline = readAll(image, 8);
    for (int repeat = 0; repeat < 4; ++repeat) {
        single = qMin(single, readAll(image));
        baseline = qMin(baseline, readAll(image, 8));
    }
    std::printf("image: %.2f GiB, %d cores\n", gib, QThread::idealThreadCount());
    std::printf("%-34s %8s %8s %8s %8s %7s %8s\n", "run", "seconds", "GiB/s", "ratio", "read/size", "files", "peakMiB");
    std::printf("%-34s %8.3f %8.2f %8.2f %8.2f %7s %8ld\n", "pread, 1 MiB, 8 threads (baseline)", baseline, gib / baseline, 1.0, 1.0, "-",
                peakMiB());
    std::printf("%-34s %8.3f %8.2f %8.2f %8.2f %7s %8ld\n", "pread, 1 MiB, 1 thread", single, gib / single, single / baseline, 1.0, "-",
                peakMiB());

    struct Run {
        const char *label;
        QString type;
        int threads;
    };
    const int ideal = QThread::idealThreadCount();
    QList<Run> runs{{"deep scan, SSD setting", QStringLiteral("SSD"), 0}, {"deep scan, HDD setting", QStringLiteral("HDD"), 0}};
    for (int t : {1, 2, 4, ideal, 2 * ideal})
        if (sweep)
            runs.append({nullptr, QStringLiteral("SSD"), t});
    for (const Run &run : runs) {
        const Paired p = bestOfThree(image, run.type, run.threads);
        const ScanResult &r = p.scan;
        const QString label = run.label ? QString::fromLatin1(run.label) : QStringLiteral("deep scan, SSD tasks, %1 threads").arg(run.threads);
        std::printf("%-34s %8.3f %8.2f %8.2f %8.2f %7d %8ld\n", qPrintable(label), r.seconds, gib / r.seconds, r.seconds / p.baseline,
                    r.readRatio, r.files, peakMiB());
        std::fflush(stdout);
    }

    QByteArray chain = QByteArray::fromHex("FFD8FFFE01FE");
    chain += QByteArray(512 - chain.size(), 'c');
    QByteArray pdf = "%PDF-1.4\n1 0 obj\n<< >>\nendobj\n";
    pdf += QByteArray(512 - pdf.size(), ' ');
    QList<QPair<const char *, QByteArray>> adversaries{
        {"chaining JPEG comments", chain}, {"512-byte JPEGs", jpegOf(512)}, {"1.5 KiB JPEGs", jpegOf(1536)}, {"PDF headers", pdf}};
    const QByteArray falseHeaders = falseHeaderUnit(argc > first + 1 ? QString::fromLocal8Bit(argv[first + 1]) : QString());
    if (!falseHeaders.isEmpty())
        adversaries.append({"false headers of every type", falseHeaders});
    std::printf("\nadversarial images, SSD setting      %8s %8s %8s %8s %8s %7s\n", "MiB", "seconds", "s/GiB", "ratio", "read/size", "files");
    for (const auto &[name, unit] : adversaries) {
        // The false headers cost far more per byte today: smaller sizes.
        const bool falseHeaderImage = unit.size() == falseHeaders.size() && unit == falseHeaders;
        const QList<qint64> sizes = falseHeaderImage ? QList<qint64>{8, 32} : QList<qint64>{64, 256};
        for (const qint64 mib : sizes) {
            const QString path = image + QStringLiteral(".%1.%2M.img").arg(QString::fromLatin1(name).replace(QLatin1Char(' '), QLatin1Char('_'))).arg(mib);
            if (!makeRepeated(path, unit, mib))
                return 1;
            const Paired p = bestOfThree(path, QStringLiteral("SSD"), 0);
            const ScanResult &r = p.scan;
            std::printf("  %-34s %8lld %8.3f %8.2f %8.2f %8.2f %7d\n", name, qlonglong(mib), r.seconds, r.seconds * 1024.0 / double(mib),
                        r.seconds / p.baseline, r.readRatio, r.files);
            std::fflush(stdout);
        }
    }

    return runPerType(image, samplesDir, QString(), QString()) ? 0 : 1;
}

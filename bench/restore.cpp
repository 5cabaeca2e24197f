// Restore throughput against cp of the same bytes to the same target.
//
// usage: restore_bench FOLDER [TARGET] [PAIRS] [carved|quick]
// FOLDER/carved.img is made when missing: 2 GiB of carved files laid back to
// back, PNGs of 1 MiB image-data chunks (every chunk's CRC is checked on the
// way out) and MP4s with one large media atom, 64 MiB each. FOLDER/quick.img
// is a FAT32 volume from which one 2 GiB file was deleted (FOLDER/quick.bin
// keeps the original bytes). TARGET (default FOLDER) is where the restores
// and the copies go.
//
// Each pair runs the baseline, cp of the same bytes followed by sync -d on
// the copy (the restore makes each file durable with fdatasync before it
// names it), a plain read/write loop of the same bytes with one fdatasync,
// and the restore, alternating, with the page cache warm for the source.
// Prints every pair's ratios and the medians: loop/cp is what reading the
// bytes into user memory costs by itself, against cp's copy in the kernel.
// A TARGET on a RAM-backed file system (/dev/shm) leaves out the storage
// and shows the processor's share alone. Each row also gives the processor
// seconds of cp (with sync) and of the restore: a figure the machine's load
// hardly moves. The restore hashes every byte it writes (SHA-256, one stream
// per file), which cp does not; overlapped with the copy on a spare
// processor it costs time only where it is slower than the copy.
// The last argument runs one of the two cases alone.

#include "core/ScanRecords.h"
#include "deepscan/ByteReading.h"
#include "quickscan/TSKMetadataExtractor.h"
#include "platform/RawDevice.h"
#include "recovery/OutputFile.h"
#include "recovery/RecoveryWorker.h"
#include "recovery/TSKRecoveryWorker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr qint64 kMiB = qint64(1) << 20;
constexpr qint64 kFileBytes = 64 * kMiB;
constexpr int kCarvedFiles = 32;
constexpr qint64 kQuickBytes = 2048 * kMiB;

// Incompressible filler, fast to make.
void fill(char *p, qint64 n, quint64 &state)
{
    for (qint64 i = 0; i + 8 <= n; i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::memcpy(p + i, &state, 8);
    }
}

void putBe32(QByteArray &b, quint32 v)
{
    const char s[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    b.append(s, 4);
}

void pngChunk(QByteArray &out, const char *type, const QByteArray &data)
{
    putBe32(out, quint32(data.size()));
    const qsizetype typeAt = out.size();
    out.append(type, 4);
    out.append(data);
    const quint32 crc = bytes::crcUpdate(0xFFFFFFFFu, reinterpret_cast<const uchar *>(out.constData() + typeAt), data.size() + 4);
    putBe32(out, crc ^ 0xFFFFFFFFu);
}

// A PNG of exactly kFileBytes bytes.
QByteArray makePng(quint64 &state)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    putBe32(ihdr, 4096);
    putBe32(ihdr, 4096);
    ihdr.append("\x08\x02\x00\x00\x00", 5);
    pngChunk(png, "IHDR", ihdr);
    QByteArray data(kMiB, Qt::Uninitialized);
    const qint64 tail = 12; // IEND
    while (png.size() + 12 + data.size() <= kFileBytes - tail) {
        fill(data.data(), data.size(), state);
        pngChunk(png, "IDAT", data);
    }
    const qint64 left = kFileBytes - tail - png.size() - 12;
    QByteArray last(left, Qt::Uninitialized);
    fill(last.data(), last.size(), state);
    pngChunk(png, "IDAT", last);
    pngChunk(png, "IEND", {});
    return png;
}

// An MP4 of exactly kFileBytes bytes: ftyp, mdat, moov.
QByteArray makeMp4(quint64 &state)
{
    QByteArray mp4;
    putBe32(mp4, 24);
    mp4.append("ftypisom", 8);
    putBe32(mp4, 512);
    mp4.append("isommp41", 8);
    const qint64 moovBytes = 4096;
    const qint64 mdatBytes = kFileBytes - mp4.size() - moovBytes;
    putBe32(mp4, quint32(mdatBytes));
    mp4.append("mdat", 4);
    const qsizetype at = mp4.size();
    mp4.resize(at + mdatBytes - 8);
    fill(mp4.data() + at, mdatBytes - 8, state);
    putBe32(mp4, quint32(moovBytes));
    mp4.append("moov", 4);
    putBe32(mp4, quint32(moovBytes - 8));
    mp4.append("free", 4);
    mp4.append(QByteArray(moovBytes - 16, '\0'));
    return mp4;
}

bool makeCarved(const QString &path, QList<ScannedFile> *files)
{
    const bool exists = QFileInfo(path).size() == kCarvedFiles * kFileBytes;
    QFile f(path);
    if (!exists && !f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    quint64 state = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < kCarvedFiles; ++i) {
        ScannedFile s;
        s.id = i + 1;
        s.extension = i % 2 ? QStringLiteral("mp4") : QStringLiteral("png");
        s.description = QStringLiteral("%1_%2").arg(s.extension.toUpper()).arg(i, 3, 10, QLatin1Char('0'));
        s.sectorSize = 512;
        s.sectorNumber = quint64(i * kFileBytes / 512);
        s.size = quint64(kFileBytes);
        files->append(s);
        if (!exists) {
            const QByteArray bytes = i % 2 ? makeMp4(state) : makePng(state);
            if (bytes.size() != kFileBytes || f.write(bytes) != bytes.size())
                return false;
        }
    }
    return true;
}

bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// FAT32 holding one deleted 2 GiB file; the original bytes stay in `original`.
bool makeQuick(const QString &image, const QString &original)
{
    const QString stamp = image + QStringLiteral(".stamp");
    if (QFile::exists(stamp) && QFileInfo(original).size() == kQuickBytes)
        return true;
    {
        QFile f(original);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        QByteArray piece(16 * kMiB, Qt::Uninitialized);
        quint64 state = 0xD1B54A32D192ED03ull;
        for (qint64 done = 0; done < kQuickBytes; done += piece.size()) {
            fill(piece.data(), piece.size(), state);
            if (f.write(piece) != piece.size())
                return false;
        }
    }
    QFile::remove(image);
    if (!run(QStringLiteral("mkfs.fat"), {QStringLiteral("-C"), QStringLiteral("-F"), QStringLiteral("32"), image,
                                          QString::number((kQuickBytes + 128 * kMiB) / 1024)})
        || !run(QStringLiteral("mcopy"), {QStringLiteral("-i"), image, original, QStringLiteral("::/big.bin")})
        || !run(QStringLiteral("mdel"), {QStringLiteral("-i"), image, QStringLiteral("::/big.bin")}))
        return false;
    QFile s(stamp);
    return s.open(QIODevice::WriteOnly);
}

void warm(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QByteArray b(16 * kMiB, Qt::Uninitialized);
    while (f.read(b.data(), b.size()) > 0) {
    }
}

// Processor seconds (user and system) of this process or of its finished
// children.
double cpuSeconds(int who)
{
    struct rusage u {};
    ::getrusage(who, &u);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// Wall seconds of `work`; its processor seconds in *cpu (of this process,
// or of the programs it ran when `who` is RUSAGE_CHILDREN). Unlike the wall
// time the processor time hardly moves with the machine's load: it shows
// what a change costs or saves in work, the wall time what overlapping the
// work gains.
double timed(const std::function<void()> &work, double *cpu = nullptr, int who = RUSAGE_SELF)
{
    const double before = cpuSeconds(who);
    QElapsedTimer t;
    t.start();
    work();
    const double wall = t.nsecsElapsed() / 1e9;
    if (cpu)
        *cpu = cpuSeconds(who) - before;
    return wall;
}

void removeAll(const QString &path)
{
    QDir(path).removeRecursively();
}

// cp of `sources` into `target`, each copy then made durable.
double copyBaseline(const QStringList &sources, const QString &target, double *cpu)
{
    removeAll(target);
    QDir().mkpath(target);
    const double s = timed([&] {
        for (const QString &source : sources) {
            const QString copy = target + QLatin1Char('/') + QFileInfo(source).fileName();
            run(QStringLiteral("cp"), {source, copy});
            run(QStringLiteral("sync"), {QStringLiteral("-d"), copy});
        }
    }, cpu, RUSAGE_CHILDREN);
    removeAll(target);
    return s;
}

// The same bytes through user memory: read and write in 1 MiB pieces, one
// fdatasync at the end, as a restore must do at least. What this loop needs
// beyond cp is the cost of the second copy, the floor for any restore that
// looks at the bytes it writes.
double loopBaseline(const QStringList &sources, const QString &target)
{
    removeAll(target);
    QDir().mkpath(target);
    const double s = timed([&] {
        QByteArray buffer(kMiB, Qt::Uninitialized);
        for (const QString &source : sources) {
            QFile in(source);
            QFile out(target + QLatin1Char('/') + QFileInfo(source).fileName());
            if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                return;
            qint64 n;
            while ((n = in.read(buffer.data(), buffer.size())) > 0) {
                if (out.write(buffer.constData(), n) != n)
                    return;
            }
            ::fdatasync(out.handle());
        }
    });
    removeAll(target);
    return s;
}

qint64 folderBytes(const QString &path)
{
    qint64 total = 0;
    QDir dir(path);
    for (const QFileInfo &i : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        total += i.isDir() ? folderBytes(i.filePath()) : i.size();
    }
    return total;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

struct Runs {
    QList<double> base, loop, ours; // wall seconds
    QList<double> baseCpu, oursCpu; // processor seconds
};

void report(const char *name, const Runs &r, qint64 bytes, qint64 restored)
{
    std::printf("%s\n  %-6s %10s %10s %10s %8s %8s %10s %10s %8s\n", name, "pair", "cp+sync", "loop", "restore", "loop/cp", "ratio",
                "cp cpu", "rest. cpu", "cpu ratio");
    QList<double> ratios, loopRatios, cpuRatios;
    for (qsizetype i = 0; i < r.base.size(); ++i) {
        ratios << r.ours.at(i) / r.base.at(i);
        loopRatios << r.loop.at(i) / r.base.at(i);
        cpuRatios << r.oursCpu.at(i) / r.baseCpu.at(i);
        std::printf("  %-6lld %10.3f %10.3f %10.3f %8.2f %8.2f %10.3f %10.3f %8.2f\n", qlonglong(i + 1), r.base.at(i), r.loop.at(i),
                    r.ours.at(i), loopRatios.last(), ratios.last(), r.baseCpu.at(i), r.oursCpu.at(i), cpuRatios.last());
    }
    std::printf("  median loop/cp %.2f; median processor time restore/cp %.2f\n", median(loopRatios), median(cpuRatios));
    QList<double> sortedBase = r.base;
    std::sort(sortedBase.begin(), sortedBase.end());
    std::printf("  median ratio %.2f; %.0f MiB copied, %.0f MiB restored; cp at %.2f GiB/s (median)\n\n", median(ratios),
                double(bytes) / kMiB, double(restored) / kMiB, double(bytes) / (1 << 30) / sortedBase.at(sortedBase.size() / 2));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    if (argc < 2) {
        std::fprintf(stderr, "usage: restore_bench FOLDER [TARGET] [PAIRS] [carved|quick]\n");
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString target = argc > 2 ? QString::fromLocal8Bit(argv[2]) : folder;
    const int pairs = argc > 3 ? qMax(1, atoi(argv[3])) : 5;
    const QString only = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();
    QDir().mkpath(folder);

    const QString carved = folder + QStringLiteral("/carved.img");
    QList<ScannedFile> carvedFiles;
    if (!makeCarved(carved, &carvedFiles)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(carved));
        return 1;
    }
    const QString quick = folder + QStringLiteral("/quick.img");
    const QString original = folder + QStringLiteral("/quick.bin");
    if (!makeQuick(quick, original)) {
        std::fprintf(stderr, "cannot make %s (needs mkfs.fat and mtools)\n", qPrintable(quick));
        return 1;
    }
    QList<DeletedFileMetadata> quickFiles;
    {
        TSKMetadataExtractor extractor(quick);
        QObject::connect(&extractor, &TSKMetadataExtractor::fileFound, [&](const DeletedFileMetadata &f) { quickFiles << f; });
        extractor.extractFilesAsync();
    }
    if (quickFiles.size() != 1 || quickFiles.first().fileSize != quint64(kQuickBytes)) {
        std::fprintf(stderr, "the quick scan of %s did not find the 2 GiB file\n", qPrintable(quick));
        return 1;
    }

    const QString baseTarget = target + QStringLiteral("/restore_bench_cp");
    const QString ourTarget = target + QStringLiteral("/restore_bench_restore");
    std::printf("target: %s\n\n", qPrintable(target));

    if (only.isEmpty() || only == QLatin1String("carved")) {
        warm(carved);
        Runs r;
        qint64 restored = 0;
        for (int i = 0; i < pairs; ++i) {
            double cpu = 0;
            r.base << copyBaseline({carved}, baseTarget, &cpu);
            r.baseCpu << cpu;
            r.loop << loopBaseline({carved}, baseTarget);
            removeAll(ourTarget);
            RecoveryWorker worker;
            QDir().mkpath(ourTarget);
            worker.setDeepScanSaveLocation(openOutputFolder(ourTarget));
            // As a restore job does it: the image opened once, the files
            // restored as many at a time as the source allows.
            r.ours << timed(
                [&] {
                    const std::unique_ptr<RawDevice> device = RawDevice::open(carved);
                    if (device)
                        worker.restoreAll(*device, carvedFiles, {}, RecoveryWorker::restoreThreads(carved, carvedFiles), {}, {});
                },
                &cpu);
            r.oursCpu << cpu;
            restored = folderBytes(ourTarget);
            removeAll(ourTarget);
        }
        report("carved files (32 x 64 MiB, PNG and MP4)", r, QFileInfo(carved).size(), restored);
    }
    if (only.isEmpty() || only == QLatin1String("quick")) {
        warm(quick);
        warm(original);
        Runs r;
        qint64 restored = 0;
        for (int i = 0; i < pairs; ++i) {
            double cpu = 0;
            r.base << copyBaseline({original}, baseTarget, &cpu);
            r.baseCpu << cpu;
            r.loop << loopBaseline({original}, baseTarget);
            removeAll(ourTarget);
            QDir().mkpath(ourTarget);
            TSKRecoveryWorker worker;
            worker.setParameters(quickFiles, openOutputFolder(ourTarget), quick);
            r.ours << timed([&] { worker.startRecovery(); }, &cpu);
            r.oursCpu << cpu;
            restored = folderBytes(ourTarget);
            removeAll(ourTarget);
        }
        report("quick file (2 GiB on FAT32)", r, kQuickBytes, restored);
    }
    return 0;
}

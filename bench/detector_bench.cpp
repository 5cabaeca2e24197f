// Measures what the deep scan pays per sector for the start tests: every row
// of the file type table tried on each 512-byte sector of random data, and
// the detector's twelve start tests called on a QByteArray copy of each sector
// (the classic scan loop). The baseline, measured in the
// same run over the same sectors, is a plain memcpy of each sector and one
// pass that reads every byte of it; results are printed as nanoseconds per
// sector and as ratios to the memcpy baseline.
//
//   detector_bench [MiB of random data, default 64] [rounds, default 5]

#include "deepscan/FileTypeDetector.h"
#include "deepscan/FileTypeTable.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

constexpr qsizetype kSector = 512;

// Best of `rounds` passes over all sectors, in nanoseconds per sector.
double bestNsPerSector(const QByteArray &data, int rounds, const std::function<quint64(const char *)> &perSector)
{
    const qsizetype sectors = data.size() / kSector;
    double best = 1e300;
    volatile quint64 sink = 0;
    for (int r = 0; r < rounds; ++r) {
        quint64 acc = 0;
        const auto start = std::chrono::steady_clock::now();
        for (qsizetype s = 0; s < sectors; ++s)
            acc += perSector(data.constData() + s * kSector);
        const auto stop = std::chrono::steady_clock::now();
        sink = sink + acc;
        best = std::min(best, std::chrono::duration<double, std::nano>(stop - start).count() / double(sectors));
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    const qsizetype mib = argc > 1 ? std::atoi(argv[1]) : 64;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    QByteArray data(mib * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(20240601);
    generator.fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);

    alignas(64) char copy[kSector];
    const double memcpyNs = bestNsPerSector(data, rounds, [&](const char *sector) {
        std::memcpy(copy, sector, kSector);
        return quint64(uchar(copy[kSector - 1]));
    });
    const double readAllNs = bestNsPerSector(data, rounds, [](const char *sector) {
        quint64 sum = 0;
        for (qsizetype i = 0; i < kSector; ++i)
            sum += uchar(sector[i]);
        return sum;
    });
    const double tableNs = bestNsPerSector(data, rounds, [](const char *sector) {
        return quint64(FileTypeTable::detectStart(QByteArrayView(sector, kSector)) != nullptr);
    });
    using FTD = FileTypeDetector;
    const double copiedNs = bestNsPerSector(data, rounds, [](const char *sector) {
        const QByteArray bytes(sector, kSector);
        return quint64(FTD::isPNG(bytes)) + FTD::isGIF(bytes) + FTD::isJPG(bytes) + FTD::isMP4(bytes)
            + FTD::isMOV(bytes) + FTD::isMP3(bytes) + FTD::isAAC(bytes) + FTD::isWAV(bytes) + FTD::isZIP(bytes)
            + FTD::isPDF(bytes) + FTD::isXLS(bytes) + FTD::isRAR(bytes);
    });
    qsizetype hits = 0;
    for (qsizetype s = 0; s < data.size() / kSector; ++s)
        hits += FileTypeTable::detectStart(QByteArrayView(data.constData() + s * kSector, kSector)) != nullptr;

    std::printf("start tests on %lld MiB of random data, %lld sectors of %lld bytes, best of %d rounds\n",
                static_cast<long long>(mib), static_cast<long long>(data.size() / kSector),
                static_cast<long long>(kSector), rounds);
    std::printf("%-46s %8.2f ns/sector  ratio 1.00 (baseline)\n", "memcpy of the sector", memcpyNs);
    std::printf("%-46s %8.2f ns/sector  ratio %.2f\n", "read every byte of the sector", readAllNs, readAllNs / memcpyNs);
    std::printf("%-46s %8.2f ns/sector  ratio %.2f\n", "file type table: all start tests, in place", tableNs,
                tableNs / memcpyNs);
    std::printf("%-46s %8.2f ns/sector  ratio %.2f\n", "twelve start tests on a QByteArray copy", copiedNs,
                copiedNs / memcpyNs);
    std::printf("sectors that passed a start test: %lld\n", static_cast<long long>(hits));
    return 0;
}

#include "deepscan/DeepScanTask.h"

#include "database/DatabaseManager.h"
#include "deepscan/Carver.h"
#include "deepscan/DeepScanner.h"
#include "deepscan/FileTypeTable.h"
#include "platform/RawDevice.h"

#include <QDebug>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <bit>
#include <limits>
#include <bitset>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

namespace {

constexpr qint64 kGiB = qint64(1) << 30;
constexpr int kLoggedRejections = 16;
constexpr qint64 kMiB = qint64(1) << 20;
// How far a walk from a beginning found off a sector start reads.
constexpr qint64 kUnalignedLimit = 8 * kMiB;

// Block sizes by range length: { range below, HDD, other drives }.
struct BlockSizeRow {
    qint64 rangeBelow;
    qint64 hdd;
    qint64 other;
};
constexpr BlockSizeRow kBlockSizes[] = {
    {32 * kGiB, 2 * kMiB, 512 * 1024},
    {128 * kGiB, 4 * kMiB, 1 * kMiB},
    {512 * kGiB, 8 * kMiB, 2 * kMiB},
    {1024 * kGiB, 16 * kMiB, 4 * kMiB},
    {2048 * kGiB, 32 * kMiB, 8 * kMiB},
};

qint64 progressStepFor(qint64 rangeBytes)
{
    // Shared by every task of the process; the first task decides.
    static std::atomic<qint64> step{0};
    qint64 expected = 0;
    step.compare_exchange_strong(expected, rangeBytes < 32 * kGiB ? 10000 : 1000000);
    return step.load();
}

// The byte pairs that start a signature, for the search below, and the
// same pairs as nibble tables: pair k sets bit k % 8 in the entry of its
// first byte's low and high nibble and of its second byte's. A position
// whose four entries share a bit may start one of the pairs of that bit's
// group; every position that does start one passes.
struct SignaturePairs {
    QVarLengthArray<std::pair<uchar, uchar>, 32> pairs;
    // Each table twice, for both halves of a 32-byte register.
    alignas(32) uchar firstLow[32] = {};
    alignas(32) uchar firstHigh[32] = {};
    alignas(32) uchar secondLow[32] = {};
    alignas(32) uchar secondHigh[32] = {};

    void add(uchar first, uchar second)
    {
        const uchar bit = uchar(1u << (pairs.size() % 8));
        pairs.append({first, second});
        for (int half : {0, 16}) {
            firstLow[half + (first & 0x0F)] |= bit;
            firstHigh[half + (first >> 4)] |= bit;
            secondLow[half + (second & 0x0F)] |= bit;
            secondHigh[half + (second >> 4)] |= bit;
        }
    }
};

// Calls `at(i)` for positions i in [0, size - 1) where bytes i and i + 1 may
// be one of `signatures`' pairs, every position that is one among them, in
// increasing order; `at` checks the pair itself. Returns where it stopped
// (the positions from there on are the caller's). Thirty-two positions a
// step, four table lookups each, where the processor has AVX2; sixteen a
// step and a comparison per pair where it has only SSE2, which every x86-64
// one has.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
template<typename At>
__attribute__((target("avx2"))) qint64 forEachPairAvx2(const uchar *bytes, qint64 size, const SignaturePairs &signatures, At at)
{
    const __m256i firstLow = _mm256_load_si256(reinterpret_cast<const __m256i *>(signatures.firstLow));
    const __m256i firstHigh = _mm256_load_si256(reinterpret_cast<const __m256i *>(signatures.firstHigh));
    const __m256i secondLow = _mm256_load_si256(reinterpret_cast<const __m256i *>(signatures.secondLow));
    const __m256i secondHigh = _mm256_load_si256(reinterpret_cast<const __m256i *>(signatures.secondHigh));
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i zero = _mm256_setzero_si256();
    qint64 i = 0;
    for (; i + 33 <= size; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + i + 1));
        const __m256i first = _mm256_and_si256(_mm256_shuffle_epi8(firstLow, _mm256_and_si256(a, nibble)),
                                               _mm256_shuffle_epi8(firstHigh, _mm256_and_si256(_mm256_srli_epi16(a, 4), nibble)));
        const __m256i second = _mm256_and_si256(_mm256_shuffle_epi8(secondLow, _mm256_and_si256(b, nibble)),
                                                _mm256_shuffle_epi8(secondHigh, _mm256_and_si256(_mm256_srli_epi16(b, 4), nibble)));
        const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(first, second), zero);
        for (unsigned bits = ~unsigned(_mm256_movemask_epi8(none)); bits != 0; bits &= bits - 1)
            at(i + std::countr_zero(bits));
    }
    return i;
}

bool haveAvx2()
{
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#else
template<typename At>
qint64 forEachPairAvx2(const uchar *, qint64, const SignaturePairs &, At)
{
    return 0;
}

bool haveAvx2()
{
    return false;
}
#endif

#if defined(__SSE2__)
template<typename At>
qint64 forEachPairSse2(const uchar *bytes, qint64 size, const SignaturePairs &signatures, At at)
{
    QVarLengthArray<std::pair<__m128i, __m128i>, 32> pairs;
    for (const auto &[first, second] : signatures.pairs)
        pairs.append({_mm_set1_epi8(char(first)), _mm_set1_epi8(char(second))});
    qint64 i = 0;
    for (; i + 17 <= size; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i + 1));
        __m128i hit = _mm_setzero_si128();
        for (const auto &[first, second] : pairs)
            hit = _mm_or_si128(hit, _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second)));
        for (unsigned bits = unsigned(_mm_movemask_epi8(hit)); bits != 0; bits &= bits - 1)
            at(i + std::countr_zero(bits));
    }
    return i;
}
#else
template<typename At>
qint64 forEachPairSse2(const uchar *, qint64, const SignaturePairs &, At)
{
    return 0;
}
#endif

template<typename At>
qint64 forEachPair(const uchar *bytes, qint64 size, const SignaturePairs &signatures, At at)
{
    return haveAvx2() ? forEachPairAvx2(bytes, size, signatures, at) : forEachPairSse2(bytes, size, signatures, at);
}

} // namespace

DeepScanTask::DeepScanTask(DeepScanner *scanner, const QString &devicePath, qint64 startSector, qint64 sectorCount,
                           qint64 sectorSize, std::atomic<bool> *stopFlag)
    : m_scanner(scanner), m_devicePath(devicePath), m_startSector(startSector), m_sectorCount(sectorCount),
      m_sectorSize(sectorSize), m_stop(stopFlag)
{
}

qint64 DeepScanTask::chooseBlockSize(qint64 rangeBytes, const QString &driveType)
{
    const bool hdd = driveType == QLatin1String("HDD");
    for (const BlockSizeRow &row : kBlockSizes) {
        if (rangeBytes < row.rangeBelow)
            return hdd ? row.hdd : row.other;
    }
    return hdd ? 32 * kMiB : 16 * kMiB;
}

void DeepScanTask::addFileToDatabase(ScannedFile &file, const QString &typeName)
{
    const qint64 number = m_scanner->nextFileNumber(typeName);
    file.description = QStringLiteral("%1_%2").arg(typeName).arg(number, 3, 10, QLatin1Char('0'));
    if (!m_scanner->databaseManager())
        return;
    if (m_pending.isEmpty())
        m_pendingSince.start();
    m_pending.append(file);
    if (m_pending.size() >= kBatchFiles || m_pendingSince.elapsed() >= kBatchMs)
        flushFindings();
}

void DeepScanTask::flushFindings()
{
    DatabaseManager *db = m_scanner->databaseManager();
    if (!db || m_pending.isEmpty())
        return;
    const int stored = db->insertScannedFiles(m_pending);
    if (stored < m_pending.size()) {
        qWarning() << "[DeepScanTask] Failed to insert scanned file into DB:" << m_pending.first().description << "and"
                   << m_pending.size() - 1 << "more of its batch;" << stored << "stored";
        m_scanner->reportDatabaseFailure(db->lastWriteError());
    }
    m_pending.clear();
}

void DeepScanTask::run()
{
    const qint64 blockSize = chooseBlockSize(m_sectorCount * m_sectorSize, m_scanner->driveType());
    const qint64 sectorsPerBlock = qMax<qint64>(1, blockSize / m_sectorSize);
    const qint64 blocks = (m_sectorCount + sectorsPerBlock - 1) / sectorsPerBlock;
    const qint64 progressStep = progressStepFor(m_sectorCount * m_sectorSize);

    QString error;
    const std::unique_ptr<RawDevice> device = m_scanner->openDevice(m_devicePath, &error);
    bool whole = false;
    if (device) {
        // One block buffer per pool thread, kept across its tasks: a fresh
        // allocation of this size per task costs a page fault per page.
        thread_local QByteArray buffer;
        if (buffer.size() != sectorsPerBlock * m_sectorSize)
            buffer = QByteArray(sectorsPerBlock * m_sectorSize, Qt::Uninitialized);
        ReadFailures &failures = m_scanner->readFailures();
        Carver::ByteSource source(*device);
        source.setStopFlag(m_stop); // a walk over a slow source sees a stop too
        const std::shared_ptr<Carver::ZipEndIndex> zipEnds = m_scanner->zipEndIndex();
        source.setZipEndIndex(zipEnds.get());
        const std::shared_ptr<Carver::TarChainIndex> tarChains = m_scanner->tarChainIndex();
        source.setTarChainIndex(tarChains.get());
        const std::shared_ptr<Carver::Bzip2ChainIndex> bzip2Chains = m_scanner->bzip2ChainIndex();
        source.setBzip2ChainIndex(bzip2Chains.get());
        const std::shared_ptr<Carver::MailBodyIndex> mailBodies = m_scanner->mailBodyIndex();
        source.setMailBodyIndex(mailBodies.get());
        bool firstBlock = true;
        m_partialUntil.resize(FileTypeTable::rows().size());
        std::fill(m_partialUntil.begin(), m_partialUntil.end(), 0);
        // A type kept off is one whose files are "not before" the end of
        // everything: no start of it is ever tried.
        if (!m_scanner->offByDefaultTypes()) {
            const std::span<const FileTypeRow> rows = FileTypeTable::rows();
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (rows[i].offByDefault)
                    m_partialUntil[i] = std::numeric_limits<qint64>::max();
        }
        qint64 nextExamined = m_startSector; // sectors before it lie inside a file found whole
        for (qint64 b = 0; b < blocks && !m_stop->load(std::memory_order_relaxed); ++b) {
            m_scanner->waitWhilePaused();
            qint64 firstSector = m_startSector + b * sectorsPerBlock;
            qint64 n = qMin(sectorsPerBlock, m_startSector + m_sectorCount - firstSector);
            if (firstSector + n <= nextExamined) {
                reportProgress(firstSector, firstSector + n, progressStep);
                continue; // wholly inside a found file: not read again
            }
            // A failing stretch of the source is stepped over, not read block by block.
            const qint64 readFrom = (failures.readFrom(firstSector * m_sectorSize) + m_sectorSize - 1) / m_sectorSize;
            if (readFrom > firstSector) {
                const qint64 skipped = qMin(n, readFrom - firstSector);
                failures.stepped(firstSector * m_sectorSize, skipped * m_sectorSize);
                reportProgress(firstSector, firstSector + skipped, progressStep);
                firstSector += skipped;
                n -= skipped;
                if (n == 0)
                    continue;
            }
            const qint64 wanted = n * m_sectorSize;
            const qint64 got = device->readAt(firstSector * m_sectorSize, buffer.data(), wanted, &error);
            if (got != wanted) {
                // A block that could not be read is skipped: its buffer holds
                // the previous block's bytes, not this one's.
                qDebug() << "[DeepScanTask] ReadFile failed at sector" << firstSector << "error:"
                         << (got < 0 ? error : QStringLiteral("short read"));
                const qint64 good = qMax<qint64>(0, got) / m_sectorSize * m_sectorSize;
                m_scanner->reportReadFailure(firstSector * m_sectorSize + good, wanted - good,
                                             got < 0 ? error : QStringLiteral("short read"));
                if (good == 0)
                    continue;
            } else {
                failures.readSucceeded(firstSector * m_sectorSize, wanted);
            }
            source.setWindow(firstSector * m_sectorSize, QByteArrayView(buffer.constData(), got));
            m_claims.removeIf([&](const Claim &c) { return c.end <= firstSector * m_sectorSize; });
            if (firstBlock) {
                firstBlock = false;
                skipTextRunningIn(*device, source);
            }
            const qint64 usable = got / m_sectorSize;
            const qint64 blockStart = firstSector * m_sectorSize;
            const Hits hits = unalignedHits(source, blockStart, buffer.constData(), usable * m_sectorSize);
            qsizetype nextHit = 0;
            for (qint64 i = 0; i < usable && !m_stop->load(std::memory_order_relaxed); ++i) {
                const qint64 sector = firstSector + i;
                if (sector >= nextExamined)
                    nextExamined = detectAt(source, sector, buffer.constData() + i * m_sectorSize);
                // Then the strong signatures inside this sector, in order.
                const qint64 sectorEnd = (sector + 1) * m_sectorSize;
                for (; nextHit < hits.size() && hits[nextHit].first < sectorEnd; ++nextHit) {
                    const auto &[at, row] = hits[nextHit];
                    const qint64 next = detectUnaligned(source, at, *row, buffer.constData(), blockStart, usable * m_sectorSize);
                    nextExamined = qMax(nextExamined, (next + m_sectorSize - 1) / m_sectorSize);
                }
                if (sector % progressStep == 0 || sector % 500000 == 0)
                    reportProgress(sector, sector + 1, progressStep);
            }
            flushFindings();
            source.setWindow(0, {});
        }
        whole = !m_stop->load();
        if (m_rejected > kLoggedRejections)
            qDebug() << "[DeepScanTask]" << m_rejected - kLoggedRejections << "more candidates rejected in sectors"
                     << m_startSector << "to" << m_startSector + m_sectorCount - 1;
    } else if (!m_stop->load()) {
        // The source went away (a pulled stick's node is gone): the range is unread.
        qDebug() << "[DeepScanTask] Cannot open" << m_devicePath << "error:" << error;
        m_scanner->reportReadFailure(m_startSector * m_sectorSize, m_sectorCount * m_sectorSize, error);
    }
    flushFindings();
    handOn();
    m_scanner->taskEnded(m_startSector, m_sectorCount, whole);
}

void DeepScanTask::handOn()
{
    const qint64 rangeEnd = (m_startSector + m_sectorCount) * m_sectorSize;
    QList<DeepScanner::Reach> reach;
    for (const Claim &c : std::as_const(m_claims)) {
        if (c.closed && c.end > rangeEnd)
            reach.append({c.start, c.end});
    }
    QList<ScannedFile> held;
    if (m_scanner->databaseManager())
        held.swap(m_held);
    m_held.clear();
    m_pending.append(m_scanner->handOn(m_startSector, m_startSector + m_sectorCount, rangeEnd, std::move(held), reach));
    flushFindings();
}

// Text has no header: a text file that runs on across the range's start
// belongs to the range before, and its rest here is not a new one. The byte
// before the range tells whether text may run in.
void DeepScanTask::skipTextRunningIn(const RawDevice &device, Carver::ByteSource &source)
{
    char before = 0;
    if (m_startSector == 0 || device.readAt(m_startSector * m_sectorSize - 1, &before, 1) != 1)
        return;
    const uchar c = uchar(before);
    if (!((c >= 0x20 && c != 0x7F) || c == '\t' || c == '\n' || c == '\r' || c == '\f'))
        return;
    const std::span<const FileTypeRow> rows = FileTypeTable::rows();
    const FileTypeRow *text = FileTypeTable::byExtension(u"txt");
    if (!text)
        return;
    const qint64 start = m_startSector * m_sectorSize;
    const WalkResult r = Carver::walkOnDevice(source, start, *text, text->sizeCap);
    const qsizetype row = text - rows.data();
    m_partialUntil[row] = qMax(m_partialUntil[row], start + qMax(r.length, r.accepted));
}

void DeepScanTask::reportProgress(qint64 from, qint64 to, qint64 progressStep)
{
    // The progress points and the short sleeps of the sectors [from, to).
    for (qint64 sector = (from + progressStep - 1) / progressStep * progressStep; sector < to; sector += progressStep)
        QMetaObject::invokeMethod(m_scanner, "onTaskProgress", Qt::QueuedConnection, Q_ARG(qint64, sector),
                                  Q_ARG(QString, QStringLiteral("Sector %1").arg(sector)));
    if ((from + 499999) / 500000 * 500000 < to)
        QThread::msleep(1);
}

const DeepScanTask::Claim *DeepScanTask::claimAt(qint64 offset) const
{
    // The latest claim is the innermost: a file inside a file inside another.
    for (auto it = m_claims.crbegin(); it != m_claims.crend(); ++it) {
        if (offset > it->start && offset < it->end)
            return &*it;
    }
    return nullptr;
}

qint64 DeepScanTask::detectAt(Carver::ByteSource &source, qint64 sector, const char *data)
{
    const qint64 offset = sector * m_sectorSize;
    const Carver::Candidate found = Carver::examine(source, offset, QByteArrayView(data, m_sectorSize), m_partialUntil);
    if (m_stop->load(std::memory_order_relaxed))
        return sector + 1; // a walk cut short by the stop proves nothing
    if (!found.row) {
        if (found.rejectReason && ++m_rejected <= kLoggedRejections)
            qDebug() << "[DeepScanTask] Rejected" << found.rejectedType << "candidate at sector" << sector << "-"
                     << found.rejectReason;
        return sector + 1;
    }
    const qint64 next = record(found, offset);
    return qMax(sector + 1, (next + m_sectorSize - 1) / m_sectorSize);
}

qint64 DeepScanTask::record(const Carver::Candidate &found, qint64 offset)
{
    const Claim *inside = claimAt(offset);
    if (inside && found.row->headerless) {
        // The text of a PDF's tail, the samples of a sound: part of that
        // file, and so is the rest of that type inside it. Without this, each
        // sector of a long text inside a partial page would walk the text to
        // its end again.
        const qsizetype row = found.startRow - FileTypeTable::rows().data();
        m_partialUntil[row] = qMax(m_partialUntil[row], inside->end);
        return offset + 1;
    }
    // Inside a container only whole files are files: the local header of the
    // next member of a ZIP is not a ZIP of its own.
    if (inside && inside->container && !found.endReached)
        return offset + 1;
    ScannedFile file;
    file.sectorNumber = quint64(offset / m_sectorSize);
    file.byteInSector = quint32(offset % m_sectorSize);
    file.extension = found.extension;
    file.size = quint64(found.length);
    file.endFound = found.endReached;
    file.damaged = found.damaged;
    file.sectorSize = quint64(m_sectorSize);
    if (inside)
        file.insideOf = inside->description;
    if (file.byteInSector == 0) {
        addFileToDatabase(file, found.typeName);
    } else {
        const qint64 number = m_scanner->nextFileNumber(found.typeName);
        file.description = QStringLiteral("%1_%2").arg(found.typeName).arg(number, 3, 10, QLatin1Char('0'));
        m_held.append(file);
    }
    const bool passOver = found.endReached && found.vouchedToEnd && !found.row->lookInside;
    if (found.length > 0)
        m_claims.append(Claim{offset, offset + found.length, file.description, passOver || !found.endReached,
                              found.endReached && found.row->lookInside});
    if (!found.endReached) {
        const qsizetype row = found.startRow - FileTypeTable::rows().data();
        m_partialUntil[row] = qMax(m_partialUntil[row], offset + found.length);
        return offset + 1;
    }
    return passOver ? offset + qMax<qint64>(1, found.length) : offset + 1;
}

DeepScanTask::Hits DeepScanTask::unalignedHits(Carver::ByteSource &source, qint64 blockStart, const char *block,
                                               qint64 size) const
{
    // The rows with fixed bytes, and a bit for each pair of bytes they start
    // with: one pass over the block looks up each position's first two bytes,
    // and only the few positions whose pair starts a signature are compared.
    struct Signatures {
        QVarLengthArray<const FileTypeRow *, 32> rows;
        std::bitset<65536> pairs;
        SignaturePairs distinct;
    };
    static const Signatures signatures = [] {
        Signatures s;
        for (const FileTypeRow &r : FileTypeTable::rows()) {
            if (r.startTest && r.magic.size() >= 2) {
                s.rows.append(&r);
                const size_t pair = size_t(uchar(r.magic[0])) << 8 | uchar(r.magic[1]);
                if (!s.pairs.test(pair))
                    s.distinct.add(uchar(r.magic[0]), uchar(r.magic[1]));
                s.pairs.set(pair);
            }
        }
        return s;
    }();
    const qint64 rangeStart = m_startSector * m_sectorSize;
    const qint64 rangeEnd = (m_startSector + m_sectorCount) * m_sectorSize;
    Hits hits;
    const auto *bytes = reinterpret_cast<const uchar *>(block);
    const auto compare = [&](qint64 i, uchar second) {
        const char *h = block + i;
        for (const FileTypeRow *row : signatures.rows) {
            if (uchar(row->magic[0]) != bytes[i] || uchar(row->magic[1]) != second)
                continue;
            const qint64 at = blockStart + i - row->magicAt;
            if (at < rangeStart || at >= rangeEnd || at % m_sectorSize == 0)
                continue;
            const bool whole = size - i >= row->magic.size();
            if (whole ? std::memcmp(h, row->magic.data(), size_t(row->magic.size())) != 0
                      : source.peek(at + row->magicAt, row->magic.size()) != row->magic)
                continue;
            hits.append({at, row});
        }
    };
    qint64 i = forEachPair(bytes, size, signatures.distinct, [&](qint64 at) {
        if (signatures.pairs.test(size_t(bytes[at]) << 8 | bytes[at + 1]))
            compare(at, bytes[at + 1]);
    });
    for (; i < size; ++i) {
        // The last byte of the block pairs with the first of the next one.
        uchar second = 0;
        if (i + 1 < size) {
            second = bytes[i + 1];
        } else {
            const QByteArray next = source.peek(blockStart + i + 1, 1);
            second = next.isEmpty() ? 0 : uchar(next.at(0));
        }
        if (signatures.pairs.test(size_t(bytes[i]) << 8 | second))
            compare(i, second);
    }
    std::sort(hits.begin(), hits.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return hits;
}

qint64 DeepScanTask::detectUnaligned(Carver::ByteSource &source, qint64 at, const FileTypeRow &row, const char *block,
                                     qint64 blockStart, qint64 size)
{
    const Claim *inside = claimAt(at);
    if (inside && inside->closed)
        return at + 1;
    // The start tests look at a sector's worth of bytes.
    const qint64 inBlock = at - blockStart;
    QByteArray copy;
    QByteArrayView first;
    if (inBlock >= 0 && inBlock + m_sectorSize <= size) {
        first = QByteArrayView(block + inBlock, m_sectorSize);
    } else {
        copy = source.read(at, m_sectorSize);
        first = copy;
    }
    // Only whole files count here, so a walk that has not ended within
    // kUnalignedLimit gives up: beginnings inside other data are common.
    const Carver::Candidate found = Carver::examine(source, at, first, m_partialUntil, &row, kUnalignedLimit);
    // Off a sector start only whole files count: the beginning of a file
    // whose end is not found there is far more often a piece embedded in
    // other data (a frame of a video, a picture in a document) than a file.
    if (found.row && !found.endReached) {
        // Its walk need not run again for the same type's fixed bytes inside
        // it (the next member's header in a ZIP whose start lies in the range
        // before).
        const qsizetype index = found.startRow - FileTypeTable::rows().data();
        m_partialUntil[index] = qMax(m_partialUntil[index], at + found.length);
    }
    if (!found.row || !found.endReached)
        return at + 1;
    return record(found, at);
}

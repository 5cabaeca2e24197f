#include "deepscan/Carver.h"

#include "deepscan/ByteReading.h"
#include "platform/RawDevice.h"

#include <QByteArray>
#include <QVarLengthArray>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace Carver {

namespace {

// Bytes one read asks for while copying or walking.
constexpr qint64 kChunk = 256 * 1024;
// The head read for refining an extension (ZIP entries name their format).
constexpr qint64 kRefineHead = 512 * 1024;
// Window in which a tail-tested type must show its end to be recorded.
constexpr qint64 kTailWindow = 4 * 1024 * 1024;

bool isBlank(QByteArrayView sector)
{
    for (const char c : sector) {
        if (c != ' ' && (c < 0x09 || c > 0x0d))
            return false;
    }
    return !sector.isEmpty();
}

} // namespace

QByteArrayView ByteSource::at(qint64 offset, qint64 want)
{
    if (want <= 0 || offset < 0)
        return {};
    const qint64 windowEnd = m_windowStart + m_window.size();
    if (offset >= m_windowStart && offset < windowEnd)
        return m_window.sliced(offset - m_windowStart, qMin(want, windowEnd - offset));
    if (offset < m_cacheStart || offset >= m_cacheStart + m_cacheSize) {
        if (m_stop && m_stop->load(std::memory_order_relaxed))
            return {};
        // Walks that run to the device's end (false headers whose chains go
        // on to it) each ask there: answered without a read, and the bytes
        // before the end stay in the read-ahead for the next walk.
        if (m_deviceEnd >= 0 && offset >= m_deviceEnd)
            return {};
        // One read-ahead serves every walk that passes this way: candidates
        // near the end of a block all look into the same next bytes.
        const qint64 length = qMax(want, kChunk);
        if (m_cache.size() < length)
            m_cache.resize(length);
        const qint64 n = m_device.readAt(offset, m_cache.data(), length);
        m_deviceBytes += qMax<qint64>(0, n);
        if (n >= 0 && n < length)
            m_deviceEnd = offset + n; // a short read comes only at the device's end
        m_cacheStart = offset;
        m_cacheSize = qMax<qint64>(0, n);
        if (n <= 0)
            return {};
    }
    const qint64 from = offset - m_cacheStart;
    return QByteArrayView(m_cache.constData() + from, qMin(want, m_cacheSize - from));
}

QByteArray ByteSource::read(qint64 offset, qint64 length)
{
    QByteArray bytes;
    while (bytes.size() < length) {
        const QByteArrayView piece = at(offset + bytes.size(), length - bytes.size());
        if (piece.isEmpty())
            break;
        bytes.append(piece);
    }
    return bytes;
}

bool ByteSource::reaches(qint64 offset) const
{
    if (m_stop && m_stop->load(std::memory_order_relaxed))
        return false;
    return offset >= 0 && offset < m_device.size();
}

QByteArray ByteSource::peek(qint64 offset, qint64 length)
{
    if (length <= 0 || offset < 0)
        return {};
    const auto holds = [offset, length](qint64 start, qint64 size) { return offset >= start && offset + length <= start + size; };
    if (holds(m_windowStart, m_window.size()))
        return m_window.sliced(offset - m_windowStart, length).toByteArray();
    if (holds(m_cacheStart, m_cacheSize))
        return QByteArray(m_cache.constData() + (offset - m_cacheStart), length);
    if (m_stop && m_stop->load(std::memory_order_relaxed))
        return {};
    QByteArray bytes(length, Qt::Uninitialized);
    const qint64 n = m_device.readAt(offset, bytes.data(), length);
    m_deviceBytes += qMax<qint64>(0, n);
    bytes.truncate(qMax<qint64>(0, n));
    return bytes;
}

void ByteSource::setWindow(qint64 offset, QByteArrayView bytes)
{
    m_windowStart = offset;
    m_window = bytes;
}

qint64 ByteSource::zipEndFor(qint64 start, qint64 from, qint64 to)
{
    return m_zipEnds ? m_zipEnds->find(m_device, start, from, to, m_stop) : -1;
}

qint64 ZipEndIndex::firstUnread(qint64 index)
{
    qint64 at = index;
    for (auto it = m_wholeUntil.find(at); it != m_wholeUntil.end(); it = m_wholeUntil.find(at))
        at = it->second;
    for (qint64 on = index; on < at;) {
        const auto it = m_wholeUntil.find(on);
        on = it->second;
        it->second = at;
    }
    return at;
}

bool ZipEndIndex::readPart(const RawDevice &device, qint64 index)
{
    constexpr qint64 kRecord = 22;
    thread_local QByteArray buffer;
    if (buffer.size() != kPart + kRecord - 1)
        buffer = QByteArray(kPart + kRecord - 1, Qt::Uninitialized);
    const qint64 begin = index * kPart;
    const qint64 got = qMax<qint64>(0, device.readAt(begin, buffer.data(), buffer.size()));
    const bool whole = got >= kPart;
    std::vector<std::pair<qint64, qint64>> found;
    const auto *p = reinterpret_cast<const uchar *>(buffer.constData());
    for (qint64 i = 0; i + kRecord <= got && i < kPart;) {
        const void *hit = std::memchr(p + i, 'P', size_t(qMin(got - kRecord + 1, kPart) - i));
        if (!hit)
            break;
        const qint64 k = static_cast<const uchar *>(hit) - p;
        const uchar *r = p + k;
        if (r[1] == 'K' && r[2] == 5 && r[3] == 6 && bytes::le16At(r + 4) == 0 && bytes::le16At(r + 6) == 0
            && bytes::le32At(r + 12) > 0)
            found.emplace_back(begin + k - (qint64(bytes::le32At(r + 16)) + bytes::le32At(r + 12)), begin + k);
        i = k + 1;
    }
    QMutexLocker lock(&m_mutex);
    m_records.insert(found.begin(), found.end());
    if (whole)
        m_wholeUntil.try_emplace(index, index + 1);
    else
        m_short.try_emplace(index, false);
    m_reading.erase(index);
    m_partRead.wakeAll();
    return whole;
}

qint64 ZipEndIndex::find(const RawDevice &device, qint64 start, qint64 from, qint64 to, const std::atomic<bool> *stop)
{
    // Every part that [from, to) touches is read first, up to the first that
    // is not whole; the records are then looked up all at once. Walks that
    // search the same stretch at once (a ZIP header in many ranges) share
    // the reading: a part another walk is reading is passed by and waited
    // for at the end, not read again (a third of the parts were read twice
    // or more before).
    qint64 index = qMax<qint64>(0, from) / kPart;
    QVarLengthArray<qint64, 32> others;
    while (index * kPart < to) {
        if (stop && stop->load(std::memory_order_relaxed))
            return -1;
        {
            QMutexLocker lock(&m_mutex);
            index = firstUnread(index);
            if (index * kPart >= to)
                break;
            if (m_short.count(index)) {
                to = qMin(to, (index + 1) * kPart);
                break;
            }
            if (m_reading.count(index)) {
                others.append(index);
                ++index;
                continue;
            }
            m_reading.insert(index);
        }
        if (!readPart(device, index)) {
            to = qMin(to, (index + 1) * kPart);
            break;
        }
        ++index;
    }
    QMutexLocker lock(&m_mutex);
    for (const qint64 part : others) {
        if (part * kPart >= to)
            break;
        while (m_reading.count(part))
            m_partRead.wait(&m_mutex);
        if (m_short.count(part)) {
            to = qMin(to, (part + 1) * kPart);
            break;
        }
    }
    const auto it = m_records.lower_bound(std::make_pair(start, from));
    if (it != m_records.end() && it->first == start && it->second < to)
        return it->second;
    return -1;
}

qint64 TarChainIndex::end(qint64 header)
{
    QMutexLocker lock(&m_mutex);
    qint64 at = header;
    for (auto it = m_next.find(at); it != m_next.end() && it->second > at; it = m_next.find(at))
        at = it->second;
    // Point the headers on the way straight at the end, so the next lookup
    // from any of them takes one step.
    for (qint64 on = header; on < at;) {
        const auto it = m_next.find(on);
        on = it->second;
        it->second = at;
    }
    return at;
}

void TarChainIndex::walked(const qint64 *headers, qsizetype count, qint64 next)
{
    QMutexLocker lock(&m_mutex);
    for (qsizetype i = 0; i < count; ++i) {
        if (headers[i] >= next)
            continue;
        const auto it = m_next.find(headers[i]);
        if (it != m_next.end())
            it->second = qMax(it->second, next);
        else if (i == 0 || m_next.size() < kMaxHeaders)
            m_next.emplace(headers[i], next);
    }
}

MailBodyIndex::Body &MailBodyIndex::bodyOf(const std::string &close)
{
    if (m_bodies.size() >= kMaxBodies && m_bodies.find(close) == m_bodies.end()) {
        for (auto it = m_bodies.begin(); it != m_bodies.end();) {
            if (it->second.reading.empty()) {
                m_lineStarts -= it->second.lineStarts.size();
                it = m_bodies.erase(it);
            } else {
                ++it;
            }
        }
    }
    return m_bodies[close];
}

qint64 MailBodyIndex::from(const std::string &close, qint64 lineStart, qint64 limit, const void *walk)
{
    QMutexLocker lock(&m_mutex);
    qint64 at = lineStart;
    for (;;) {
        // Looked up again after each wait: a body no walk reads may be
        // forgotten meanwhile.
        Body &body = bodyOf(close);
        auto run = body.runs.upper_bound(at);
        if (run != body.runs.begin() && std::prev(run)->second > at) {
            const qint64 end = std::prev(run)->second;
            if (end <= limit) {
                at = end;
                continue;
            }
            // The cap lies inside the run: the last line start known before
            // it, and the walk reads the rest itself.
            const auto known = body.lineStarts.upper_bound(limit);
            if (known != body.lineStarts.begin() && *std::prev(known) > at)
                at = *std::prev(known);
            return at;
        }
        if (at >= limit)
            return at;
        const auto reader = body.reading.find(at);
        if (reader == body.reading.end()) {
            body.reading.emplace(at, walk);
            return at;
        }
        if (reader->second == walk)
            return at;
        // The reader hands over at least every few dozen KiB, or when its
        // walk ends (a stop ends it at its next read).
        m_handedOver.wait(&m_mutex);
    }
}

void MailBodyIndex::walked(const std::string &close, qint64 from, qint64 to, const void *walk)
{
    QMutexLocker lock(&m_mutex);
    Body &body = bodyOf(close);
    const auto reader = body.reading.find(from);
    if (reader != body.reading.end() && reader->second == walk)
        body.reading.erase(reader);
    if (to > from) {
        for (const qint64 at : {from, to}) {
            if (m_lineStarts < kMaxLineStarts && body.lineStarts.insert(at).second)
                ++m_lineStarts;
        }
        // Runs that meet or overlap join: a walk from a line start in the
        // first reaches the second's start, a line start inside the second.
        qint64 start = from, end = to;
        auto run = body.runs.upper_bound(start);
        if (run != body.runs.begin() && std::prev(run)->second >= start) {
            --run;
            start = run->first;
            end = qMax(end, run->second);
            run = body.runs.erase(run);
        }
        while (run != body.runs.end() && run->first <= end) {
            end = qMax(end, run->second);
            run = body.runs.erase(run);
        }
        body.runs.emplace(start, end);
    }
    m_handedOver.wakeAll();
}

namespace {

quint32 rotateLeft(quint32 value, qint64 by)
{
    const int n = int(by & 31);
    return n == 0 ? value : (value << n) | (value >> (32 - n));
}

} // namespace

EndRecordFinder::Bzip2Span Bzip2ChainIndex::from(qint64 block)
{
    QMutexLocker lock(&m_mutex);
    thread_local std::vector<decltype(m_next)::iterator> path;
    path.clear();
    for (auto it = m_next.find(block); it != m_next.end() && it->second.to > it->first; it = m_next.find(it->second.to))
        path.push_back(it);
    if (path.empty())
        return {block, 0, 0};
    // Fold from the far end back, so each block on the way gets the fold of
    // everything after it up to the last block, and points there.
    const qint64 last = path.back()->second.to;
    Step after{last, 0, 0};
    for (auto p = path.rbegin(); p != path.rend(); ++p) {
        Step &step = (*p)->second;
        after = Step{last, rotateLeft(step.fold, after.blocks) ^ after.fold, step.blocks + after.blocks};
        step = after;
    }
    return {last, after.fold, after.blocks};
}

void Bzip2ChainIndex::walked(const qint64 *blocks, const quint32 *crcs, qsizetype count)
{
    if (count < 2)
        return;
    QMutexLocker lock(&m_mutex);
    const qint64 last = blocks[count - 1];
    Step after{last, 0, 0};
    for (qsizetype i = count - 2; i >= 0; --i) {
        after = Step{last, rotateLeft(crcs[i + 1], after.blocks) ^ after.fold, after.blocks + 1};
        if (blocks[i] >= last)
            continue;
        const auto it = m_next.find(blocks[i]);
        if (it != m_next.end()) {
            if (it->second.to < last)
                it->second = after;
        } else if (i == 0 || m_next.size() < kMaxBlocks) {
            m_next.emplace(blocks[i], after);
        }
    }
}

WalkResult walkOnDevice(ByteSource &source, qint64 offset, const FileTypeRow &row, qint64 limit)
{
    if (!row.makeWalker)
        return {};
    const std::unique_ptr<StructureWalker> walker = row.makeWalker();
    if (source.sharesSearches())
        walker->shareSearches(&source, offset, limit);
    while (walker->state() == WalkState::NeedMore) {
        const qint64 at = walker->nextOffset();
        if (at >= limit) {
            // Past the cap: a cut, not the source's end. An end the walker
            // skipped to that lies on the cap is inside it, as the copy finds.
            if (at == limit)
                walker->feed(at, QByteArrayView());
            break;
        }
        if (walker->endPending() && source.reaches(offset + at)) {
            // A header's length (a RIFF file's, say) ends the file far
            // ahead: the source going on there is all the walk needs, and a
            // read there would fill the read-ahead with bytes nothing wants.
            walker->feed(at, QByteArrayView());
            if (walker->state() != WalkState::NeedMore)
                break;
        }
        const QByteArrayView piece = source.at(offset + at, qMin(kChunk, limit - at));
        if (piece.isEmpty()) {
            walker->finish();
            break;
        }
        walker->feed(at, piece);
    }
    return walker->result();
}

WalkResult walkOnDevice(const RawDevice &device, qint64 offset, const FileTypeRow &row, qint64 limit)
{
    ByteSource source(device);
    return walkOnDevice(source, offset, row, limit);
}

Candidate examine(const RawDevice &device, qint64 offset, QByteArrayView sector)
{
    ByteSource source(device);
    return examine(source, offset, sector);
}

Candidate examine(ByteSource &source, qint64 offset, QByteArrayView sector, std::span<const qint64> notBefore,
                  const FileTypeRow *onlyRow, qint64 limit)
{
    const auto capOf = [limit](const FileTypeRow &row) { return limit > 0 ? qMin(limit, row.sizeCap) : row.sizeCap; };
    Candidate rejected;
    const auto reject = [&rejected](const FileTypeRow &row, const char *reason) {
        rejected.rejectedType = row.extension;
        rejected.rejectReason = reason;
    };
    // The start tests run for every sector of the disk: their functions in
    // one array, the rows up to the first without one. The table's start keys
    // say which few of them can pass on this sector at all, so that passing
    // over the others costs nothing per row.
    struct StartTests {
        std::vector<bool (*)(QByteArrayView)> tests;
        std::span<const FileTypeRow> rows;
    };
    static const StartTests starts = [] {
        StartTests s;
        s.rows = FileTypeTable::rows();
        for (const FileTypeRow &r : s.rows) {
            if (!r.startTest)
                break;
            s.tests.push_back(r.startTest);
        }
        return s;
    }();
    const std::size_t count = starts.tests.size();
    constexpr std::size_t keyed = FileTypeTable::kKeyedRows;
    std::size_t begin = 0;
    std::size_t end = count;
    if (onlyRow) {
        begin = std::size_t(onlyRow - starts.rows.data());
        end = qMin(count, begin + 1);
    }
    quint64 maybe = FileTypeTable::startCandidates(sector);
    if (begin < keyed)
        maybe &= ~quint64(0) << begin;
    if (end < keyed)
        maybe &= ~(~quint64(0) << end);
    else if (begin >= keyed)
        maybe = 0;
    // Rows past the keyed ones are tried in turn after them.
    std::size_t unkeyed = qMax(begin, keyed);
    const auto next = [&]() -> std::size_t {
        if (maybe != 0) {
            const std::size_t i = std::size_t(std::countr_zero(maybe));
            maybe &= maybe - 1;
            return i;
        }
        return unkeyed < end ? unkeyed++ : end;
    };
    // Padded to every row, so the loop need not ask whether a row has an entry.
    QVarLengthArray<qint64, 64> padded;
    if (notBefore.size() < count) {
        padded.resize(qsizetype(count));
        std::fill(padded.begin(), padded.end(), 0);
        std::copy(notBefore.begin(), notBefore.end(), padded.begin());
        notBefore = std::span<const qint64>(padded.constData(), count);
    }
    for (std::size_t index = next(); index < end; index = next()) {
        if (offset < notBefore[index] || !starts.tests[index](sector))
            continue;

        const FileTypeRow &candidateRow = starts.rows[index];
        const FileTypeRow *row = &candidateRow;
        QString extension = QString(candidateRow.extension);
        WalkResult walked;
        bool haveWalk = false;
        if (candidateRow.refineExtension) {
            // The family's format is told by the entry names. Only this file's
            // own bytes may be looked at: a window that runs past its end can
            // hold the directory of the next archive on the disk.
            walked = walkOnDevice(source, offset, candidateRow, capOf(candidateRow));
            haveWalk = true;
            if (!walked.plausible) {
                reject(candidateRow, walked.failReason ? walked.failReason : "not confirmed");
                continue;
            }
            const qint64 headLength = walked.endReached ? qMin(walked.length, kRefineHead * 2)
                                                        : qMin(walked.accepted, kRefineHead);
            extension = candidateRow.refineExtension(source.read(offset, headLength));
            const FileTypeRow *refined = extension.isEmpty() ? nullptr : FileTypeTable::byExtension(extension);
            if (!refined) {
                reject(candidateRow, "its entries name no known format");
                continue;
            }
            // A refined row walks the same container, so the walk stands.
            haveWalk = refined->makeWalker == candidateRow.makeWalker;
            row = refined;
        }

        Candidate c;
        c.row = row;
        c.startRow = &candidateRow;
        c.extension = extension;
        c.typeName = QString(row->typeName);
        if (row->endRule == EndRule::StructureWalk) {
            const WalkResult r = haveWalk ? walked : walkOnDevice(source, offset, *row, capOf(*row));
            if (!r.plausible) {
                reject(*row, r.failReason ? r.failReason : "not confirmed before the source or the size cap ended");
                continue;
            }
            c.endReached = r.endReached;
            c.vouchedToEnd = r.vouchedToEnd;
            c.damaged = r.damaged;
            c.length = r.endReached ? r.length : r.accepted;
            if (c.length < row->minimumSize) {
                reject(*row, r.endReached ? "shorter than the type's minimum" : "accepts fewer bytes than the type's minimum");
                continue;
            }
            return c;
        }
        if (row->endRule == EndRule::TailTest && row->tailTest) {
            qint64 end = 0;
            const QByteArray window = source.read(offset, kTailWindow);
            if (!row->tailTest(window, end) || end < row->minimumSize || end > window.size()) {
                reject(*row, "no end in the window");
                continue;
            }
            c.endReached = true;
            c.length = end;
            return c;
        }
    }
    return rejected;
}

Copy copyOut(const RawDevice &device, qint64 offset, const QString &extension, qint64 sectorSize, const Output &out,
             const std::atomic<bool> *stop)
{
    Copy copy;
    if (sectorSize < 1)
        sectorSize = 512;
    const FileTypeRow *row = FileTypeTable::byExtension(extension);
    const qint64 limit = row ? row->sizeCap : FileTypeTable::kRestoreLimit;
    const auto stopped = [stop] { return stop && stop->load(); };
    const qint64 chunk = qMax(sectorSize, kChunk / sectorSize * sectorSize);
    QByteArray buffer;

    if (row && row->endRule == EndRule::StructureWalk && row->makeWalker) {
        // Every byte is read in order and fed, so skipped data is copied too.
        const std::unique_ptr<StructureWalker> walker = row->makeWalker();
        while (walker->state() == WalkState::NeedMore && copy.bytes < limit && !stopped()) {
            const qint64 want = qMin(chunk, limit - copy.bytes);
            if (buffer.size() < want)
                buffer.resize(want);
            const qint64 n = device.readAt(offset + copy.bytes, buffer.data(), want);
            if (n <= 0) {
                walker->finish();
                break;
            }
            walker->feed(QByteArrayView(buffer.constData(), n));
            qint64 keep = n;
            if (walker->state() == WalkState::Done)
                keep = qBound<qint64>(0, walker->length() - copy.bytes, n);
            if (!out.append(QByteArrayView(buffer.constData(), keep)))
                return copy;
            copy.bytes += keep;
        }
        // Without its end the file is worth what its walk accepted, not the
        // unrelated bytes read past that.
        const qint64 keep = walker->state() == WalkState::Done ? walker->length() : walker->acceptedLength();
        copy.endReached = walker->state() == WalkState::Done;
        if (keep < copy.bytes && out.truncate(keep))
            copy.bytes = keep;
        return copy;
    }

    if (row && row->endRule == EndRule::TailTest && row->tailTest) {
        // The tail test looks at everything gathered; testing at doubling
        // sizes keeps the total work linear in the file's length.
        QByteArray gathered;
        qint64 nextTest = 4096;
        while (gathered.size() < limit && !stopped()) {
            const qint64 want = qMin(chunk, limit - gathered.size());
            const QByteArray piece = device.read(offset + gathered.size(), want);
            const bool atEnd = piece.isEmpty();
            gathered += piece;
            if (atEnd || gathered.size() >= nextTest || gathered.size() >= limit) {
                qint64 end = 0;
                if (row->tailTest(gathered, end)) {
                    if (end > 0 && end < gathered.size())
                        gathered.truncate(end);
                    copy.endReached = true;
                    break;
                }
                nextTest = qMax<qint64>(nextTest * 2, gathered.size() + 1);
            }
            if (atEnd)
                break;
        }
        if (out.append(gathered))
            copy.bytes = gathered.size();
        return copy;
    }

    // No end can be found: gather sector by sector up to the limit, or until
    // a long run of blank sectors says the file is over.
    const qint64 blankLimit = qMax<qint64>(1, 1048576 / sectorSize);
    qint64 blankRun = 0;
    bool over = false;
    while (!over && !stopped()) {
        if (buffer.size() < chunk)
            buffer.resize(chunk);
        const qint64 n = device.readAt(offset + copy.bytes, buffer.data(), chunk);
        if (n <= 0)
            break;
        qint64 keep = 0;
        for (qint64 at = 0; at < n && !over; at += sectorSize) {
            const qint64 len = qMin(sectorSize, n - at);
            const QByteArrayView s(buffer.constData() + at, len);
            blankRun = isBlank(s) ? blankRun + 1 : 0;
            keep += len;
            if (copy.bytes + keep > limit || blankRun >= blankLimit)
                over = true;
        }
        if (!out.append(QByteArrayView(buffer.constData(), keep)))
            return copy;
        copy.bytes += keep;
        if (n < chunk)
            break;
    }
    return copy;
}

} // namespace Carver

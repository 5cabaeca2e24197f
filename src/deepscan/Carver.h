#pragma once

// Carving on a device, driven by the file type table: the deep scan asks it
// whether a sector starts a file and how long that file is; the restore and
// the preview ask it for the file's bytes. Both walk the same structure with
// the same limits, so the scan's recorded length and the restored file agree.
// Reads go through RawDevice; a walk reads only the bytes its walker needs
// (an MP4 "mdat" is skipped by its size), while a copy reads every byte once.

#include "deepscan/FileTypeTable.h"
#include "deepscan/StructureWalker.h"

#include <QByteArrayView>
#include <QMutex>
#include <QWaitCondition>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class RawDevice;

namespace Carver {

// The ZIP end records of one device, found once per 256 KiB and shared by
// every walk of the scan: a ZIP walk searches forward for its end record up
// to the size cap, and where false ZIP headers come thick (every sector, say)
// each of them would search the same bytes again. The parts read so far are
// kept as runs, so a walk that looks far ahead steps over what was read in
// one lookup rather than part by part. Safe to share between threads; a part
// that could not be read counts as the device's end.
class ZipEndIndex {
public:
    // See EndRecordFinder::zipEndFor(). `stop` (may be null) ends the search
    // with no answer.
    qint64 find(const RawDevice &device, qint64 start, qint64 from, qint64 to, const std::atomic<bool> *stop);

    static constexpr qint64 kPart = qint64(256) << 10;

private:
    // Reads part `index`, which the caller has entered in m_reading; returns
    // whether it was read to its end (else the device ends or failed in it).
    bool readPart(const RawDevice &device, qint64 index);
    // The first part from `index` on that is not known to be read whole.
    qint64 firstUnread(qint64 index);

    QMutex m_mutex;
    QWaitCondition m_partRead;
    std::unordered_set<qint64> m_reading; // parts being read now, by index
    // Part index -> a later index such that every part in between was read
    // whole; looking a part up points the parts on the way at the far end.
    std::unordered_map<qint64, qint64> m_wholeUntil;
    std::unordered_map<qint64, bool> m_short; // parts read that were not whole (by index; rare)
    // (the archive start a record closes, the record's position)
    std::set<std::pair<qint64, qint64>> m_records;
};

// The TAR header chains the walks of one scan have followed (see
// EndRecordFinder::tarChainEnd()): each checked header maps to a later
// position of its chain that is known to be reached through checked headers.
// Looking a header up follows the map to the furthest position and points
// every header on the way there. Safe to share between threads. Once it
// holds kMaxHeaders headers it takes only the first of each batch a walk
// hands over, so that a disk full of false headers does not fill the memory:
// a later walk then checks headers itself up to the next batch's first.
class TarChainIndex {
public:
    qint64 end(qint64 header);
    // `headers` in the order the walk reached them.
    void walked(const qint64 *headers, qsizetype count, qint64 next);

    static constexpr std::size_t kMaxHeaders = std::size_t(1) << 21;

private:
    QMutex m_mutex;
    std::unordered_map<qint64, qint64> m_next;
};

// The BZIP2 block chains the walks of one scan have found (see
// EndRecordFinder::bzip2ChainFrom()): each block maps to a later block of its
// chain with the CRCs of the blocks in between folded. Looking a block up
// follows the map to the furthest block and points every block on the way
// there, with its fold. Safe to share between threads. Once it holds
// kMaxBlocks blocks it takes only the first of each batch a walk hands over.
class Bzip2ChainIndex {
public:
    EndRecordFinder::Bzip2Span from(qint64 block);
    // `blocks` in the order the walk found them, each with its CRC.
    void walked(const qint64 *blocks, const quint32 *crcs, qsizetype count);

    static constexpr std::size_t kMaxBlocks = std::size_t(1) << 21;

private:
    struct Step {
        qint64 to;
        quint32 fold;
        qint64 blocks;
    };
    QMutex m_mutex;
    std::unordered_map<qint64, Step> m_next;
};

// The stretches of message body text the walks of one scan have read (see
// EndRecordFinder::mailBodyFrom()), for each line that closes a body: runs of
// bytes from any line start of which a body reads on to the run's end, and
// the line starts the walks handed them over at, so that a walk with a size
// cap inside a run can go to the last known line start before its cap. A
// walk that goes on reading where a run ends is noted as reading there; a
// second walk that comes to that place waits for the first to hand over
// what it read, rather than read the same text beside it (a walk waits only
// while holding no place of its own, so the waits always end). Safe to
// share between threads. Once it holds kMaxLineStarts line starts it keeps
// the runs but notes no more line starts; once it holds kMaxBodies closing
// lines (every real message has its own) it forgets those no walk is
// reading, which costs a later walk of them only the reading.
class MailBodyIndex {
public:
    qint64 from(const std::string &close, qint64 lineStart, qint64 limit, const void *walk);
    void walked(const std::string &close, qint64 from, qint64 to, const void *walk);

    static constexpr std::size_t kMaxLineStarts = std::size_t(1) << 21;
    static constexpr std::size_t kMaxBodies = std::size_t(1) << 14;

private:
    struct Body {
        std::map<qint64, qint64> runs; // start -> end; apart from each other
        std::set<qint64> lineStarts;
        std::unordered_map<qint64, const void *> reading; // where a walk reads on from
    };
    // Under m_mutex.
    Body &bodyOf(const std::string &close);

    QMutex m_mutex;
    QWaitCondition m_handedOver;
    std::size_t m_lineStarts = 0;
    std::unordered_map<std::string, Body> m_bodies;
};

// Where a walk reads its bytes: straight from a device, or first from bytes
// the caller holds already (the deep scan's block) and a small read-ahead
// shared by the candidates of one range, so that candidates whose walks end
// soon cost no device reads at all.
class ByteSource final : public EndRecordFinder {
public:
    explicit ByteSource(const RawDevice &device) : m_device(device) {}

    // Walks through this source look up ZIP end records in `index` (shared
    // by the scan) instead of each searching for them.
    void setZipEndIndex(ZipEndIndex *index) { m_zipEnds = index; }
    // Walks through this source follow TAR header chains recorded in
    // `index` (shared by the scan) where other walks have checked them.
    void setTarChainIndex(TarChainIndex *index) { m_tarChains = index; }
    // ... and BZIP2 block chains recorded in `index`.
    void setBzip2ChainIndex(Bzip2ChainIndex *index) { m_bzip2Chains = index; }
    // ... and message bodies read in `index`.
    void setMailBodyIndex(MailBodyIndex *index) { m_mailBodies = index; }
    bool sharesSearches() const
    {
        return m_zipEnds != nullptr || m_tarChains != nullptr || m_bzip2Chains != nullptr || m_mailBodies != nullptr;
    }
    qint64 zipEndFor(qint64 start, qint64 from, qint64 to) override;
    qint64 tarChainEnd(qint64 header) override { return m_tarChains ? m_tarChains->end(header) : header; }
    void tarChainWalked(const qint64 *headers, qsizetype count, qint64 next) override
    {
        if (m_tarChains)
            m_tarChains->walked(headers, count, next);
    }
    Bzip2Span bzip2ChainFrom(qint64 block) override
    {
        return m_bzip2Chains ? m_bzip2Chains->from(block) : Bzip2Span{block, 0, 0};
    }
    void bzip2ChainWalked(const qint64 *blocks, const quint32 *crcs, qsizetype count) override
    {
        if (m_bzip2Chains)
            m_bzip2Chains->walked(blocks, crcs, count);
    }
    qint64 mailBodyFrom(const std::string &close, qint64 lineStart, qint64 limit, const void *walk) override
    {
        return m_mailBodies ? m_mailBodies->from(close, lineStart, limit, walk) : lineStart;
    }
    void mailBodyWalked(const std::string &close, qint64 from, qint64 to, const void *walk) override
    {
        if (m_mailBodies)
            m_mailBodies->walked(close, from, to, walk);
    }

    // Bytes from `offset` on, at most `want`, possibly fewer; empty at the
    // device's end or when the read fails.
    QByteArrayView at(qint64 offset, qint64 want);
    // The bytes at [offset, offset + length), fewer at the device's end.
    QByteArray read(qint64 offset, qint64 length);
    // Whether the device has a byte at `offset`, without reading it (a walk
    // that knows its file's end asks only that the source goes on there).
    bool reaches(qint64 offset) const;
    // The same for a few bytes, without the read-ahead: a glance past the end
    // of the caller's bytes (the byte after a block) would otherwise read a
    // whole piece that nothing else wants.
    QByteArray peek(qint64 offset, qint64 length);

    // Bytes the caller holds for [offset, offset + bytes.size()); they must
    // stay valid until the next call or the source's end.
    void setWindow(qint64 offset, QByteArrayView bytes);
    // Bytes this source has asked the device for.
    qint64 deviceBytesRead() const { return m_deviceBytes; }
    // Once `stop` is set the source reads nothing more: it ends as if the
    // device ended, so a long walk gives up at its next read.
    void setStopFlag(const std::atomic<bool> *stop) { m_stop = stop; }

private:
    const RawDevice &m_device;
    qint64 m_windowStart = 0;
    QByteArrayView m_window;
    qint64 m_cacheStart = 0;
    QByteArray m_cache;
    qint64 m_cacheSize = 0;
    qint64 m_deviceBytes = 0;
    qint64 m_deviceEnd = -1; // where a short read found the device's end; -1: not met yet
    const std::atomic<bool> *m_stop = nullptr;
    ZipEndIndex *m_zipEnds = nullptr;
    TarChainIndex *m_tarChains = nullptr;
    Bzip2ChainIndex *m_bzip2Chains = nullptr;
    MailBodyIndex *m_mailBodies = nullptr;
};

struct Candidate {
    const FileTypeRow *row = nullptr; // null: no file starts here
    const FileTypeRow *startRow = nullptr; // the row whose start test matched (zip for a docx)
    QString extension;                // after refinement (zip gives docx, odt, ...)
    QString typeName;                 // for the record's name, e.g. JPG
    bool endReached = false;          // the file's end was found: length is the file's length
    // The walk checked every byte up to that end: nothing of another file
    // lies inside. Else the length rests on a header (or the end was not
    // found), and the bytes it covers may hold other files.
    bool vouchedToEnd = false;
    qint64 length = 0;                // else the bytes the walk accepted (a partial file)
    bool damaged = false;             // the walk found the file's own index broken (see WalkResult)
    // When row is null: the type of the last candidate rejected here and why.
    QLatin1StringView rejectedType;
    const char *rejectReason = nullptr;
};

// Tests the sector at `offset` whose bytes are `sector` for the start of a
// file and confirms it from the source. Rows are tried in table order; a
// candidate that fails its confirmation lets the next matching row try. A
// confirmed file whose end is not found is reported with the length its walk
// accepted; a walk that disproves the type, or accepts less than the type's
// minimum, rejects the candidate.
// `notBefore` (empty, or one entry per table row) skips a row whose entry
// lies past `offset`: the caller knows the sector is inside a file of that
// type already. `onlyRow` (null: every row) tries that row alone, for a
// candidate found by its row's fixed bytes off a sector's start; `limit`
// (0: the row's size cap) bounds how far its walk reads.
Candidate examine(ByteSource &source, qint64 offset, QByteArrayView sector, std::span<const qint64> notBefore = {},
                  const FileTypeRow *onlyRow = nullptr, qint64 limit = 0);
Candidate examine(const RawDevice &device, qint64 offset, QByteArrayView sector);

// Walks a file of `row`'s type that starts at `offset`, reading on demand.
WalkResult walkOnDevice(ByteSource &source, qint64 offset, const FileTypeRow &row, qint64 limit);
WalkResult walkOnDevice(const RawDevice &device, qint64 offset, const FileTypeRow &row, qint64 limit);

struct Copy {
    qint64 bytes = 0;       // bytes handed to the sink
    bool endReached = false; // the file's end was found (bytes is its length)
};

// Where copyOut() puts the bytes: appended in order; truncate() cuts what was
// appended back to a length when the end turns out to lie before it. Either
// returns false on failure, which ends the copy.
struct Output {
    std::function<bool(QByteArrayView)> append;
    std::function<bool(qint64)> truncate;
};

// Reads the file of extension `extension` that starts at `offset` and hands
// its bytes to `out`, ending where the type's end rule ends it or at the
// type's limit, in time linear in the bytes read. A structure-walked file
// whose end is not found is cut back to the bytes its walk accepted. `sectorSize` sets the unit
// of the blank-run and gather limits of types whose end cannot be found.
// `stop` (may be null) ends the copy early with what was read.
Copy copyOut(const RawDevice &device, qint64 offset, const QString &extension, qint64 sectorSize, const Output &out,
             const std::atomic<bool> *stop = nullptr);

} // namespace Carver

// Structure walkers of the audio and video formats: ISO media (MP4, MOV),
// MPEG audio (MP3), ADTS AAC and RIFF WAVE.

#include "deepscan/ByteReading.h"
#include "deepscan/StructureWalker.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <QVarLengthArray>

namespace {

constexpr quint32 fourcc(const char (&s)[5])
{
    return (quint32(uchar(s[0])) << 24) | (quint32(uchar(s[1])) << 16) | (quint32(uchar(s[2])) << 8)
        | quint32(uchar(s[3]));
}

// Follows an ISO media file (MP4, MOV, 3GP) by its top-level atoms, their
// 32- or 64-bit sizes read from the 8- or 16-byte headers. The file must
// begin with "ftyp"; it ends after the last atom once "moov" and "mdat" have
// both been seen and what follows is not a top-level atom (another file's
// "ftyp", a second "moov", free space, or the end of the source). Atom types
// are taken from the set that may stand at the top level, which keeps random
// bytes after a file from passing for one more atom.
//
// An "mdat" size is only a header's word: a video split into pieces on the
// disk still announces its whole length, and the bytes it covers can be other
// files. So the walk reads the sample tables in "moov" (chunk offsets from
// stco/co64, sizes from stsz, samples per chunk from stsc, the codec from
// stsd) and holds them against the media data: every chunk must lie inside an
// "mdat" of the file, and where the video is H.264 or H.265 in length-prefixed
// NAL units, the first sample of each chunk looked at (all chunks, or an even
// spread over a long file) must begin with a NAL length that fits the sample
// and a well-formed NAL header. With "moov" before "mdat" the walk jumps to
// those chunks instead of skipping the data whole; with "moov" last, found
// right where the data's length ends, the length holds, and the first bytes
// kept of each "mdat" are checked against the first chunk. A file whose
// tables point elsewhere, or whose samples are not where the tables put them,
// is damaged: the walk fails there, having accepted the bytes up to the last
// chunk that checked out. A file whose samples cannot be checked (no table,
// another codec) ends where its atoms say, vouched for by the header only.
class IsoMediaWalker final : public StructureWalker {
    static constexpr std::array<quint32, 19> kTopLevel{
        fourcc("ftyp"), fourcc("moov"), fourcc("mdat"), fourcc("free"), fourcc("skip"),
        fourcc("wide"), fourcc("uuid"), fourcc("meta"), fourcc("udta"), fourcc("moof"),
        fourcc("mfra"), fourcc("sidx"), fourcc("styp"), fourcc("ssix"), fourcc("prft"),
        fourcc("emsg"), fourcc("pdin"), fourcc("junk"), fourcc("pnot")};
    static constexpr quint32 kMaxFtyp = 4096;
    // Table entries kept for the whole file (chunk offsets, sample sizes);
    // beyond this the samples go unchecked rather than take more memory.
    static constexpr qint64 kMaxEntries = qint64(1) << 22;
    // Chunks whose first sample is looked at: spread over the file at least
    // kProbeSpacing apart (a piece of another file smaller than that can go
    // unnoticed), and no more than about kMaxProbes of them.
    static constexpr qint64 kMaxProbes = 256;
    static constexpr quint64 kProbeSpacing = 64 * 1024;
    // Bytes kept from the start of each "mdat" for a "moov" that follows it.
    static constexpr qsizetype kHeadBytes = 8;

    enum class At { Top, Moov, Leaf, Table, SampleEntry, Probe };
    enum class Leaf { Hdlr, Stsd, Stco, Co64, Stsz, Stsc };

    struct Track {
        quint32 handler = 0;
        quint32 codec = 0;
        int nalLength = 0; // 0: the samples are not length-prefixed NAL units
        bool hevc = false;
        bool jpeg = false; // Motion JPEG: every sample is a JPEG picture
        std::vector<quint64> chunks;
        std::vector<std::pair<quint32, quint32>> stsc; // first chunk (from 1), samples per chunk
        quint32 uniformSize = 0;
        quint32 sampleCount = 0;
        std::vector<quint32> sizes;
    };
    struct Probe {
        quint64 offset;
        quint32 sampleSize;
        int nalLength;
        bool hevc;
        bool jpeg;
        qsizetype need() const { return jpeg ? 3 : nalLength + 2; }
    };
    struct Mdat {
        qint64 start; // first data byte
        qint64 end;
        QVarLengthArray<uchar, kHeadBytes> head;
    };

    // HEIF pictures (HEIC, AVIF) keep their index in "meta" instead of "moov".
    bool complete() const { return (m_moov || m_meta) && m_mdat; }

    // Something that is not a further atom of this file stands at `offset`.
    void endsAt(qint64 offset)
    {
        if (!complete()) {
            fail();
            return;
        }
        finishAt(offset);
    }

    // The atoms end at `offset`: hold the tables against the media data.
    void finishAt(qint64 offset)
    {
        if (!m_tablesUsable) {
            done(offset, Vouched::ByHeader);
            return;
        }
        for (const std::pair<quint64, quint64> &chunk : m_chunkRanges) {
            const bool inside = std::any_of(m_mdats.begin(), m_mdats.end(), [&chunk](const Mdat &m) {
                return qint64(chunk.first) >= m.start && qint64(chunk.second) <= m.end;
            });
            if (!inside) {
                damage("the sample tables point outside the file's media data");
                return;
            }
        }
        // "moov" after the data: the first chunk of a track checked from the
        // kept head of its "mdat".
        for (; m_nextProbe < m_probes.size(); ++m_nextProbe) {
            const Probe &probe = m_probes[m_nextProbe];
            for (const Mdat &m : m_mdats) {
                if (qint64(probe.offset) != m.start || m.head.size() < probe.need())
                    continue;
                if (!sampleStarts(probe, m.head.constData())) {
                    damage("a sample is not where the sample tables put it");
                    return;
                }
                ++m_probed;
            }
        }
        // A moov found right where the media data's length ends is itself the
        // proof that the length holds: a video in pieces has other bytes there.
        const bool moovAfterData = m_moovAfterMdat && !m_chunkRanges.empty();
        done(offset, m_probed > 0 || moovAfterData ? Vouched::ByStructure : Vouched::ByHeader);
    }

    static bool sampleStarts(const Probe &probe, const uchar *p)
    {
        if (probe.sampleSize < quint32(probe.need()))
            return true; // too small to tell
        if (probe.jpeg)
            return p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF;
        quint32 length = 0;
        for (int k = 0; k < probe.nalLength; ++k)
            length = (length << 8) | p[k];
        const uchar h = p[probe.nalLength];
        if (length < 2 || quint64(length) + quint64(probe.nalLength) > probe.sampleSize || (h & 0x80))
            return false;
        if (probe.hevc)
            return ((h >> 1) & 0x3F) <= 40 && (p[probe.nalLength + 1] & 0x07) != 0;
        const int type = h & 0x1F;
        return type >= 1 && type <= 23;
    }

    // The moov atom is over: turn its tables into chunk ranges and probes.
    void tablesRead()
    {
        if (!m_tablesUsable)
            return;
        std::vector<Probe> probes;
        for (const Track &t : m_tracks) {
            if (t.chunks.empty())
                continue;
            if (t.stsc.empty() || t.stsc.front().first != 1 || t.sampleCount > quint64(kMaxEntries)
                || (t.uniformSize == 0 && t.sizes.size() != t.sampleCount)) {
                m_tablesUsable = false;
                return;
            }
            quint64 sample = 0;
            std::size_t entry = 0;
            const std::size_t count = t.chunks.size();
            const auto [low, high] = std::minmax_element(t.chunks.begin(), t.chunks.end());
            const quint64 spacing = std::max<quint64>(kProbeSpacing, (*high - *low) / quint64(kMaxProbes));
            quint64 nextProbe = 0;
            for (std::size_t k = 0; k < count; ++k) {
                while (entry + 1 < t.stsc.size() && t.stsc[entry + 1].first <= k + 1)
                    ++entry;
                const quint32 perChunk = t.stsc[entry].second;
                if (perChunk == 0 || sample + perChunk > t.sampleCount) {
                    m_tablesUsable = false;
                    return;
                }
                // The samples of a chunk follow one another from its offset.
                const bool checkable = t.nalLength > 0 || t.jpeg;
                quint64 at = t.chunks[k];
                for (quint32 s = 0; s < perChunk; ++s) {
                    const quint32 size = t.uniformSize != 0 ? t.uniformSize : t.sizes[sample + s];
                    if (checkable && (at >= nextProbe || (k + 1 == count && s + 1 == perChunk))) {
                        probes.push_back(Probe{at, size, t.nalLength, t.hevc, t.jpeg});
                        nextProbe = at + spacing;
                    }
                    at += size;
                }
                sample += perChunk;
                if (t.chunks[k] > quint64(kMaxFileLength) || at > quint64(kMaxFileLength)) {
                    damage("the sample tables point outside the file's media data");
                    return;
                }
                if (at > t.chunks[k])
                    m_chunkRanges.emplace_back(t.chunks[k], at);
            }
        }
        std::sort(probes.begin(), probes.end(), [](const Probe &a, const Probe &b) { return a.offset < b.offset; });
        m_probes = std::move(probes);
    }

    bool keep(qint64 entries)
    {
        m_entries += entries;
        if (m_entries > kMaxEntries)
            m_tablesUsable = false;
        return m_tablesUsable;
    }

    // Reads one box header at p (n bytes available) inside moov; 0 when more
    // bytes are needed, else the header's length.
    static qsizetype boxHeader(const uchar *p, qsizetype n, quint64 &size, quint32 &type)
    {
        if (n < 8)
            return 0;
        size = bytes::be32At(p);
        type = bytes::be32At(p + 4);
        if (size == 1) {
            if (n < 16)
                return 0;
            size = bytes::be64At(p + 8);
            return 16;
        }
        return 8;
    }

    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        qsizetype i = 0;
        while (state() == WalkState::NeedMore) {
            const qint64 at = offset + i;
            switch (m_at) {
            case At::Top: {
                const qsizetype used = topLevel(p + i, n - i, at);
                if (used == 0 || m_at == At::Top || state() != WalkState::NeedMore)
                    return i + used;
                i += used;
                break;
            }
            case At::Moov: {
                while (!m_ends.empty() && at >= m_ends.back()) {
                    if (at > m_ends.back()) {
                        fail("an atom inside moov runs past its parent");
                        return i;
                    }
                    m_ends.pop_back();
                }
                if (m_ends.empty()) {
                    tablesRead();
                    m_at = At::Top;
                    break;
                }
                quint64 size = 0;
                quint32 type = 0;
                const qsizetype header = boxHeader(p + i, n - i, size, type);
                if (header == 0)
                    return i;
                if (size == 0)
                    size = quint64(m_ends.back() - at);
                if (size < quint64(header) || size > quint64(m_ends.back() - at)) {
                    fail("an atom inside moov runs past its parent");
                    return i;
                }
                i += header;
                if (type == fourcc("trak") || type == fourcc("mdia") || type == fourcc("minf") || type == fourcc("stbl")) {
                    if (type == fourcc("trak"))
                        m_tracks.emplace_back();
                    m_ends.push_back(at + qint64(size));
                    break;
                }
                m_leafEnd = at + qint64(size);
                const std::array<std::pair<quint32, Leaf>, 6> leaves{{{fourcc("hdlr"), Leaf::Hdlr},
                                                                      {fourcc("stsd"), Leaf::Stsd},
                                                                      {fourcc("stco"), Leaf::Stco},
                                                                      {fourcc("co64"), Leaf::Co64},
                                                                      {fourcc("stsz"), Leaf::Stsz},
                                                                      {fourcc("stsc"), Leaf::Stsc}}};
                const auto leaf = std::find_if(leaves.begin(), leaves.end(), [type](const auto &l) { return l.first == type; });
                if (leaf == leaves.end() || m_tracks.empty()) {
                    skip(quint64(m_leafEnd - (offset + i)));
                    return i;
                }
                m_leaf = leaf->second;
                m_at = At::Leaf;
                break;
            }
            case At::Leaf: {
                const qsizetype used = leafFields(p + i, n - i, at);
                if (used == 0 && m_at == At::Leaf)
                    return i;
                i += used;
                // A skip asked for goes first; a leaf that ends right here
                // goes straight on with the next box.
                if ((m_at == At::Moov && skipLeafRest(offset + i)) || m_at == At::SampleEntry)
                    return i;
                break;
            }
            case At::Table: {
                Track &t = m_tracks.back();
                const qsizetype width = m_leaf == Leaf::Co64 ? 8 : m_leaf == Leaf::Stsc ? 12 : 4;
                while (m_left > 0 && n - i >= width) {
                    const uchar *e = p + i;
                    if (m_tablesUsable) {
                        if (m_leaf == Leaf::Stco)
                            t.chunks.push_back(bytes::be32At(e));
                        else if (m_leaf == Leaf::Co64)
                            t.chunks.push_back(bytes::be64At(e));
                        else if (m_leaf == Leaf::Stsz)
                            t.sizes.push_back(bytes::be32At(e));
                        else
                            t.stsc.emplace_back(bytes::be32At(e), bytes::be32At(e + 4));
                    }
                    i += width;
                    --m_left;
                }
                if (m_left > 0)
                    return i;
                m_at = At::Moov;
                if (skipLeafRest(offset + i))
                    return i;
                break;
            }
            case At::SampleEntry: {
                if (at >= m_entryEnd) {
                    m_at = At::Moov;
                    if (skipLeafRest(at))
                        return i;
                    break;
                }
                quint64 size = 0;
                quint32 type = 0;
                const qsizetype header = boxHeader(p + i, n - i, size, type);
                if (header == 0)
                    return i;
                Track &t = m_tracks.back();
                const bool avc = type == fourcc("avcC");
                const bool hvc = type == fourcc("hvcC");
                if (avc || hvc) {
                    const qsizetype need = header + (avc ? 5 : 23);
                    if (n - i < need)
                        return i;
                    t.nalLength = (p[i + header + (avc ? 4 : 21)] & 0x03) + 1;
                    t.hevc = hvc;
                    if (t.nalLength == 3)
                        t.nalLength = 0; // not a length a writer uses; leave unchecked
                    m_at = At::Moov;
                    if (skipLeafRest(at))
                        return i;
                    break;
                }
                if (size < quint64(header) || size > quint64(m_entryEnd - at)) {
                    m_at = At::Moov;
                    if (skipLeafRest(at))
                        return i;
                    break;
                }
                skip(size);
                return i;
            }
            case At::Probe: {
                const Mdat &m = m_mdats.back();
                while (m_nextProbe < m_probes.size() && qint64(m_probes[m_nextProbe].offset) < m.start)
                    ++m_nextProbe; // before this mdat: the range check at the end tells
                if (m_nextProbe == m_probes.size() || qint64(m_probes[m_nextProbe].offset) >= m.end) {
                    m_at = At::Top;
                    if (m.end > at) {
                        skip(quint64(m.end - at));
                        return i;
                    }
                    break;
                }
                const Probe &probe = m_probes[m_nextProbe];
                if (qint64(probe.offset) > at) {
                    skip(probe.offset - quint64(at));
                    return i;
                }
                if (n - i < probe.need())
                    return i;
                if (!sampleStarts(probe, p + i)) {
                    damage("a sample is not where the sample tables put it");
                    return i;
                }
                accept(at);
                ++m_probed;
                ++m_nextProbe;
                break;
            }
            }
        }
        return i;
    }

    // After a leaf's fields: on to the end of the leaf. Says whether that
    // needs a skip; a state change that needs none must not end consume()
    // with nothing used, or the walk would depend on where a piece ends.
    bool skipLeafRest(qint64 at)
    {
        if (m_leafEnd <= at)
            return false;
        skip(quint64(m_leafEnd - at));
        return true;
    }

    // The fields at the start of a leaf, in state Leaf; returns the bytes
    // used, 0 with the state still Leaf when more bytes are needed. The state
    // after says what comes next: Moov (the rest of the leaf is skipped),
    // SampleEntry or Table.
    qsizetype leafFields(const uchar *p, qsizetype n, qint64 at)
    {
        Track &t = m_tracks.back();
        const qint64 room = m_leafEnd - at;
        switch (m_leaf) {
        case Leaf::Hdlr:
            if (room < 12) {
                m_at = At::Moov;
                return 0;
            }
            if (n < 12)
                return 0;
            t.handler = bytes::be32At(p + 8);
            m_at = At::Moov;
            return 12;
        case Leaf::Stsd: {
            if (room < 16 + 78) {
                m_at = At::Moov;
                return 0;
            }
            if (n < 16)
                return 0;
            const quint32 entrySize = bytes::be32At(p + 8);
            t.codec = bytes::be32At(p + 12);
            const bool nal = t.codec == fourcc("avc1") || t.codec == fourcc("avc3") || t.codec == fourcc("hvc1")
                || t.codec == fourcc("hev1");
            t.jpeg = t.codec == fourcc("jpeg") || t.codec == fourcc("mjpa") || t.codec == fourcc("AVDJ");
            if (!nal || entrySize < 8 + 78 || qint64(entrySize) > room - 8) {
                m_at = At::Moov;
                return 16;
            }
            m_entryEnd = at + 8 + qint64(entrySize);
            m_at = At::SampleEntry;
            skip(78);
            return 16;
        }
        case Leaf::Stco:
        case Leaf::Co64:
        case Leaf::Stsc: {
            if (n < 8 && room >= 8)
                return 0;
            const qint64 width = m_leaf == Leaf::Co64 ? 8 : m_leaf == Leaf::Stsc ? 12 : 4;
            const qint64 count = room >= 8 ? qint64(bytes::be32At(p + 4)) : -1;
            if (count < 0 || count * width > room - 8) {
                fail("a sample table runs past its atom");
                return 0;
            }
            keep(count);
            m_left = count;
            m_at = At::Table;
            return 8;
        }
        case Leaf::Stsz: {
            if (n < 12 && room >= 12)
                return 0;
            if (room < 12) {
                fail("a sample table runs past its atom");
                return 0;
            }
            t.uniformSize = bytes::be32At(p + 4);
            t.sampleCount = bytes::be32At(p + 8);
            const qint64 entries = t.uniformSize == 0 ? qint64(t.sampleCount) : 0;
            if (entries * 4 > room - 12) {
                fail("a sample table runs past its atom");
                return 0;
            }
            keep(entries);
            m_left = entries;
            m_at = At::Table;
            return 12;
        }
        }
        return 0;
    }

    qsizetype topLevel(const uchar *p, qsizetype n, qint64 offset)
    {
        if (m_keepHead > 0) {
            // The first bytes of an mdat, for a moov that may follow it.
            const qsizetype take = qsizetype(qMin<qint64>(m_keepHead, n));
            m_mdats.back().head.append(p, take);
            m_keepHead -= take;
            if (m_keepHead == 0 && m_mdats.back().end > offset + take)
                skip(quint64(m_mdats.back().end - (offset + take)));
            return take;
        }
        if (n < 8)
            return 0;
        quint64 size = bytes::be32At(p);
        const quint32 type = bytes::be32At(p + 4);
        qsizetype header = 8;
        if (size == 1) {
            if (n < 16)
                return 0;
            size = bytes::be64At(p + 8);
            header = 16;
        }
        const bool known = std::find(kTopLevel.begin(), kTopLevel.end(), type) != kTopLevel.end();
        const bool first = m_atoms == 0;
        if (first != (type == fourcc("ftyp"))) {
            endsAt(offset);
            return 0;
        }
        // A size of 0 means "to the end of the source", which a carver cannot
        // know; such a file has no end that can be found.
        if (!known || size < quint64(header) || size > quint64(kMaxFileLength - offset) || (first && size > kMaxFtyp)
            || (type == fourcc("moov") && m_moov)) {
            endsAt(offset);
            return 0;
        }
        accept(offset);
        if (++m_atoms >= 2)
            confirm();
        m_meta |= type == fourcc("meta");
        if (type == fourcc("moov")) {
            m_moov = true;
            m_moovAfterMdat = m_mdat;
            m_ends.push_back(offset + qint64(size));
            m_at = At::Moov;
            return header;
        }
        if (type == fourcc("mdat")) {
            m_mdat = true;
            m_mdats.push_back(Mdat{offset + header, offset + qint64(size), {}});
            if (m_moov) {
                m_at = At::Probe;
                return header;
            }
            m_keepHead = qMin<qint64>(kHeadBytes, qint64(size) - header);
            return header;
        }
        skip(size - quint64(header));
        return header;
    }

    void atSourceEnd(const uchar *, qsizetype, qint64 offset) override
    {
        if (m_at == At::Moov) {
            // A moov that is the file's last atom ends with the source.
            while (!m_ends.empty() && offset >= m_ends.back())
                m_ends.pop_back();
            if (!m_ends.empty())
                return;
            tablesRead();
            m_at = At::Top;
        }
        if (complete() && m_at == At::Top && m_keepHead == 0 && state() == WalkState::NeedMore)
            finishAt(offset);
    }

    At m_at = At::Top;
    Leaf m_leaf = Leaf::Hdlr;
    qint64 m_atoms = 0;
    bool m_moov = false;
    bool m_mdat = false;
    bool m_moovAfterMdat = false;
    bool m_meta = false;
    std::vector<qint64> m_ends; // open boxes inside moov: where each ends
    qint64 m_leafEnd = 0;
    qint64 m_entryEnd = 0;
    qint64 m_left = 0;          // table entries still to read
    qint64 m_entries = 0;
    qint64 m_keepHead = 0;
    bool m_tablesUsable = true;
    std::vector<Track> m_tracks;
    std::vector<std::pair<quint64, quint64>> m_chunkRanges;
    std::vector<Probe> m_probes;
    std::size_t m_nextProbe = 0;
    qint64 m_probed = 0;
    std::vector<Mdat> m_mdats;
};

// Where a run of audio frames stops at `p` (n bytes seen, `offset` from the
// file's start): a frame stream has no length of its own, so it ends cleanly
// only where the file's slack or a trailer follows the last frame: zeros up
// to the sector's end (or 16 of them), an ID3v1/APE tag, or the ID3v2 tag
// of the next song. Other bytes can be stale slack, or another file's where
// the stream lies in pieces (see GapProbe). Answers -1 while more bytes are
// needed to tell, 0 for no clean end, else the file's length.
qint64 cleanAudioEnd(const uchar *p, qsizetype n, qint64 offset, bool sourceEnds)
{
    const auto startsWith = [p, n](const char *tag, qsizetype length) {
        return std::memcmp(p, tag, size_t(qMin(n, length))) == 0;
    };
    if (n >= 3 && startsWith("TAG", 3))
        return offset + 128;
    // An APE tag, or the ID3v2 tag of the next song written right after.
    if ((n >= 8 && startsWith("APETAGEX", 8)) || (n >= 3 && startsWith("ID3", 3)))
        return offset;
    if (!sourceEnds && n < 8 && n > 0 && (startsWith("TAG", 3) || startsWith("APETAGEX", 8) || startsWith("ID3", 3)))
        return -1;
    const qint64 toSector = (512 - offset % 512) % 512;
    const qsizetype zeros = qsizetype(qMin<qint64>(toSector, 16));
    for (qsizetype k = 0; k < qMin(n, zeros); ++k) {
        if (p[k] != 0)
            return 0;
    }
    return n >= zeros || sourceEnds ? offset : -1;
}

// After a frame stream stops at bytes that are neither slack nor a tag: a
// file the file system split goes on after the blocks it skipped (ext2 puts
// an indirect block between a file's 12th and 13th block), so the walk looks
// for the next frame 1, 2 and 4 KiB further on. Found there, the file lies in
// pieces and has no end here. Not found, the stream ends at the stop; the
// bytes after it were not told apart from slack, so the end rests on the
// frames' lengths alone (Vouched::ByHeader), and a file that begins inside
// the last frame is still looked for.
struct GapProbe {
    static constexpr std::array<qint64, 3> kGaps{1024, 2048, 4096};
    qint64 stop = -1; // where the frames stopped; -1: not probing
    std::size_t next = 0;
    bool active() const { return stop >= 0; }
};

// One MPEG audio frame header, decoded far enough to know the frame's length.
struct MpegFrame {
    int version = 0; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    int layer = 0;   // 3: layer I, 2: layer II, 1: layer III
    int rateIndex = 0;
    quint32 length = 0;
};

bool decodeMpegFrame(const uchar *p, MpegFrame &frame)
{
    static constexpr quint16 kBitrates[5][16] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}, // MPEG-1 layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},    // MPEG-1 layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},     // MPEG-1 layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},    // MPEG-2/2.5 layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},         // MPEG-2/2.5 layers II, III
    };
    static constexpr quint32 kRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000},
                                             {44100, 48000, 32000}};
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return false;
    frame.version = (p[1] >> 3) & 0x03;
    frame.layer = (p[1] >> 1) & 0x03;
    const int bitrateIndex = p[2] >> 4;
    frame.rateIndex = (p[2] >> 2) & 0x03;
    const quint32 padding = (p[2] >> 1) & 0x01;
    if (frame.version == 1 || frame.layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || frame.rateIndex == 3
        || (p[3] & 0x03) == 2)
        return false;
    const bool mpeg1 = frame.version == 3;
    const int table = mpeg1 ? 3 - frame.layer : (frame.layer == 3 ? 3 : 4);
    const quint32 bitrate = kBitrates[table][bitrateIndex] * 1000u;
    const quint32 rate = kRates[frame.version][frame.rateIndex];
    if (frame.layer == 3)
        frame.length = (12 * bitrate / rate + padding) * 4;
    else if (frame.layer == 1 && !mpeg1)
        frame.length = 72 * bitrate / rate + padding;
    else
        frame.length = 144 * bitrate / rate + padding;
    return frame.length >= 4;
}

// Follows an MP3 file: an optional ID3v2 tag (syncsafe size, plus ten bytes
// when its footer flag is set), zero padding some writers leave after it, then
// MPEG audio frames by their real lengths (version, layer, bitrate, sample
// rate, padding bit). Every frame must agree with the first in version, layer
// and sample rate, so the walk cannot wander into other data by a chance sync
// word. The file ends after the last frame, or after an ID3v1 tag ("TAG",
// 128 bytes) that follows it.
class MpegAudioWalker final : public StructureWalker {
    enum class At { Start, Padding, Frame };
    static constexpr qint64 kMaxPadding = 65536;

    // The first frames follow the ID3v2 tag, which can hold cover pictures of
    // several MiB (its size field reaches 256 MiB); the walk jumps over it.
    qint64 confirmWindow() const override { return qint64(1) << 29; }

    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        if (m_gap.active()) {
            if (n < 4)
                return 0;
            MpegFrame frame;
            if (decodeMpegFrame(p, frame) && frame.version == m_first.version && frame.layer == m_first.layer
                && frame.rateIndex == m_first.rateIndex) {
                fail("the frames go on after a gap: the file lies in pieces");
            } else if (++m_gap.next < GapProbe::kGaps.size()) {
                skip(quint64(GapProbe::kGaps[m_gap.next] - GapProbe::kGaps[m_gap.next - 1]));
            } else {
                done(m_gap.stop, Vouched::ByHeader);
            }
            return 0;
        }
        qsizetype i = 0;
        while (i < n && state() == WalkState::NeedMore) {
            switch (m_at) {
            case At::Start:
                if (n < 10)
                    return 0;
                if (std::memcmp(p, "ID3", 3) != 0) {
                    m_at = At::Frame;
                    break;
                }
                if (p[3] < 2 || p[3] > 4 || p[4] == 0xFF || ((p[6] | p[7] | p[8] | p[9]) & 0x80)) {
                    fail();
                    return 0;
                }
                skip(((quint64(p[6]) << 21) | (quint64(p[7]) << 14) | (quint64(p[8]) << 7) | p[9])
                     + (p[3] == 4 && (p[5] & 0x10) ? 10 : 0));
                m_at = At::Padding;
                return 10;
            case At::Padding:
                while (i < n && p[i] == 0 && m_padding < kMaxPadding) {
                    ++i;
                    ++m_padding;
                }
                if (i < n)
                    m_at = At::Frame;
                break;
            case At::Frame: {
                if (n - i < 4)
                    return i;
                MpegFrame frame;
                const bool valid = decodeMpegFrame(p + i, frame);
                const bool matches = valid
                    && (m_frames == 0
                        || (frame.version == m_first.version && frame.layer == m_first.layer
                            && frame.rateIndex == m_first.rateIndex));
                if (!matches) {
                    if (m_frames == 0) {
                        fail();
                        return i;
                    }
                    const qint64 end = cleanAudioEnd(p + i, n - i, offset + i, false);
                    if (end < 0)
                        return i;
                    if (end > 0) {
                        done(end, Vouched::ByStructure);
                        return i;
                    }
                    m_gap.stop = offset + i;
                    skip(quint64(GapProbe::kGaps[0]));
                    return i;
                }
                if (m_frames++ == 0)
                    m_first = frame;
                if (m_frames >= 2)
                    confirm();
                accept(offset + i);
                skip(frame.length);
                return i;
            }
            }
        }
        return i;
    }

    void atSourceEnd(const uchar *rest, qsizetype size, qint64 offset) override
    {
        if (m_gap.active()) {
            done(m_gap.stop, Vouched::ByHeader);
            return;
        }
        if (m_at != At::Frame || m_frames == 0)
            return;
        const qint64 end = cleanAudioEnd(rest, size, offset, true);
        if (end > 0 && end <= offset + size)
            done(end, Vouched::ByStructure);
        else
            done(offset, Vouched::ByHeader); // the source ends in a few bytes that are not a frame
    }

    At m_at = At::Start;
    qint64 m_padding = 0;
    qint64 m_frames = 0;
    MpegFrame m_first;
    GapProbe m_gap;
};

// Follows ADTS frames (AAC as a raw stream) by the 13-bit frame length of each
// header. Every frame must agree with the first in MPEG version, profile,
// sample-rate index and channel configuration; the stream ends before the
// first header that does not.
class AdtsWalker final : public StructureWalker {
    static quint32 signature(const uchar *p)
    {
        return (quint32(p[1] & 0x08) << 16) | (quint32(p[2] & 0xFD) << 8) | (p[3] & 0xC0);
    }

    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        if (m_gap.active()) {
            if (n < 7)
                return 0;
            if (p[0] == 0xFF && (p[1] & 0xF6) == 0xF0 && signature(p) == m_signature) {
                fail("the frames go on after a gap: the file lies in pieces");
            } else if (++m_gap.next < GapProbe::kGaps.size()) {
                skip(quint64(GapProbe::kGaps[m_gap.next] - GapProbe::kGaps[m_gap.next - 1]));
            } else {
                done(m_gap.stop, Vouched::ByHeader);
            }
            return 0;
        }
        if (n < 16)
            return 0;
        const quint32 length = ((p[3] & 0x03) << 11) | (p[4] << 3) | (p[5] >> 5);
        const quint32 headerLength = (p[1] & 0x01) ? 7 : 9;
        const bool valid = p[0] == 0xFF && (p[1] & 0xF6) == 0xF0 && ((p[2] >> 2) & 0x0F) <= 12
            && length >= headerLength && (m_frames == 0 || signature(p) == m_signature);
        if (!valid) {
            if (m_frames == 0) {
                fail();
                return 0;
            }
            const qint64 end = cleanAudioEnd(p, n, offset, false);
            if (end > 0) {
                done(end, Vouched::ByStructure);
            } else {
                m_gap.stop = offset;
                skip(quint64(GapProbe::kGaps[0]));
            }
            return 0;
        }
        if (m_frames++ == 0)
            m_signature = signature(p);
        if (m_frames >= 2)
            confirm();
        accept(offset);
        skip(length);
        return 0;
    }

    void atSourceEnd(const uchar *rest, qsizetype size, qint64 offset) override
    {
        if (m_gap.active()) {
            done(m_gap.stop, Vouched::ByHeader);
            return;
        }
        if (m_frames == 0)
            return;
        // The last frame may be followed by fewer bytes than a header needs.
        const qint64 end = size >= 7 ? -1 : cleanAudioEnd(rest, size, offset, true);
        if (size == 0 || (end > 0 && end <= offset + size))
            done(size == 0 ? offset : end, Vouched::ByStructure);
        else if (size >= 7)
            consumeLast(rest, size, offset);
        else
            done(offset, Vouched::ByHeader); // the source ends in a few bytes that are not a frame
    }

    // Fewer than 16 bytes are left at the source's end: one more whole frame
    // header, or the clean end after the last frame.
    void consumeLast(const uchar *p, qsizetype n, qint64 offset)
    {
        const quint32 length = ((p[3] & 0x03) << 11) | (p[4] << 3) | (p[5] >> 5);
        const bool valid = p[0] == 0xFF && (p[1] & 0xF6) == 0xF0 && signature(p) == m_signature && length <= quint32(n)
            && length >= 7;
        if (valid && qsizetype(length) == n) {
            done(offset + n, Vouched::ByStructure);
            return;
        }
        const qint64 end = cleanAudioEnd(p, n, offset, true);
        if (end > 0 && end <= offset + n)
            done(end, Vouched::ByStructure);
        else
            done(offset, Vouched::ByHeader); // the source ends in a few bytes that are not a frame
    }

    qint64 m_frames = 0;
    quint32 m_signature = 0;
    GapProbe m_gap;
};

// Follows a RIFF WAVE file: the RIFF header gives the length, and the chunks
// inside ("fmt " before "data", others such as LIST passed by their sizes,
// odd sizes padded to even) must tile it exactly; a chunk that runs past the
// RIFF length means the header does not describe these bytes. Of plain PCM
// data the first samples are read: noise in their place means the header
// lies over other bytes.
class WaveWalker final : public StructureWalker {
    // PCM samples looked at before the rest of the data is skipped.
    static constexpr qint64 kSampleBytes = 4096;

    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        if (m_end == 0) {
            if (n < 12)
                return 0;
            if (std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) {
                fail("no RIFF WAVE header");
                return 0;
            }
            m_end = qint64(bytes::le32At(p + 4)) + 8;
            if (m_end < 12 + 8 + 16) {
                fail("a RIFF length too small for a WAVE file");
                return 0;
            }
            return 12;
        }
        if (m_sampleLeft > 0)
            return readSamples(p, n);
        if (n < 8)
            return 0;
        for (int k = 0; k < 4; ++k) {
            if (p[k] < 0x20 || p[k] > 0x7E) {
                fail("a chunk id that is not text");
                return 0;
            }
        }
        const qint64 size = bytes::le32At(p + 4);
        const bool format = std::memcmp(p, "fmt ", 4) == 0;
        const bool data = std::memcmp(p, "data", 4) == 0;
        if ((format && (size < 16 || m_format)) || (data && !m_format)) {
            fail("chunks out of order");
            return 0;
        }
        if (format) {
            if (n < 24)
                return 0;
            // Plain PCM of 8 or 16 bits can be told from noise.
            const quint16 tag = bytes::le16At(p + 8);
            m_channels = bytes::le16At(p + 10);
            const quint16 bits = bytes::le16At(p + 22);
            m_pcmBits = tag == 1 && m_channels >= 1 && m_channels <= 8 && (bits == 8 || bits == 16) ? bits : 0;
        }
        m_format |= format;
        m_data |= data;
        accept(offset);
        if (format)
            confirm();
        qint64 next = offset + 8 + size + (size & 1);
        if (next > m_end && offset + 8 + size == m_end)
            next = m_end; // a last odd chunk written without its pad byte
        if (next > m_end) {
            fail("a chunk runs past the RIFF length");
            return 0;
        }
        m_last = m_end - next < 8;
        if (m_last && !(m_format && m_data)) {
            fail("no format or no data chunk");
            return 0;
        }
        m_rest = next - offset - 8;
        if (data && m_pcmBits) {
            const qint64 frame = m_channels * (m_pcmBits / 8);
            m_sampleLeft = qMin(m_rest, kSampleBytes) / frame * frame;
            m_rest -= m_sampleLeft;
            if (m_sampleLeft > 0)
                return 8;
        }
        finishChunk();
        return 8;
    }

    // After a chunk's header (and the samples looked at): on to the next.
    void finishChunk()
    {
        if (m_last)
            done(m_end, Vouched::ByHeader); // the last chunk: the RIFF length is the file's end
        else
            skip(quint64(m_rest));
    }

    // The first samples of the first channel: real sound changes little from
    // one sample to the next, while bytes that only follow a WAVE header by
    // chance (a false header over old data) jump about a third of the range.
    qsizetype readSamples(const uchar *p, qsizetype n)
    {
        const qint64 width = m_pcmBits / 8;
        const qint64 frame = m_channels * width;
        const qint64 usable = qMin<qint64>(n, m_sampleLeft) / frame * frame;
        if (usable == 0)
            return 0;
        qint64 at = 0;
        if (m_samples == 0) {
            m_previous = sampleAt(p, width);
            m_samples = 1;
            at = frame;
        }
        // Each sample against the one before it, which for the first of this
        // piece is the last of the piece before.
        quint64 change = usable > at ? quint64(std::abs(sampleAt(p + at, width) - m_previous)) : 0;
        if (width == 2) {
            for (qint64 k = at + frame; k < usable; k += frame)
                change += quint64(std::abs(sampleAt(p + k, 2) - sampleAt(p + k - frame, 2)));
        } else {
            for (qint64 k = at + frame; k < usable; k += frame)
                change += quint64(std::abs(sampleAt(p + k, 1) - sampleAt(p + k - frame, 1)));
        }
        m_change += change;
        m_samples += (usable - at) / frame;
        if (usable > at)
            m_previous = sampleAt(p + usable - frame, width);
        m_sampleLeft -= usable;
        if (m_sampleLeft == 0) {
            if (m_samples >= 64 && m_change / quint64(m_samples - 1) > 8000) {
                fail("the samples are noise, not sound");
                return qsizetype(usable);
            }
            finishChunk();
        }
        return qsizetype(usable);
    }

    static int sampleAt(const uchar *p, qint64 width)
    {
        return width == 2 ? int(qint16(bytes::le16At(p))) : int(p[0]) << 8;
    }

    qint64 m_end = 0;
    bool m_format = false;
    bool m_data = false;
    bool m_last = false;
    qint64 m_rest = 0;        // bytes of the current chunk still to skip
    int m_channels = 0;
    int m_pcmBits = 0;        // 8 or 16 for plain PCM, else 0
    qint64 m_sampleLeft = 0;  // sample bytes still to look at
    qint64 m_samples = 0;
    quint64 m_change = 0;
    int m_previous = 0;
};

} // namespace

namespace walkers {
std::unique_ptr<StructureWalker> isoMedia() { return std::make_unique<IsoMediaWalker>(); }
std::unique_ptr<StructureWalker> mpegAudio() { return std::make_unique<MpegAudioWalker>(); }
std::unique_ptr<StructureWalker> adts() { return std::make_unique<AdtsWalker>(); }
std::unique_ptr<StructureWalker> wave() { return std::make_unique<WaveWalker>(); }
} // namespace walkers

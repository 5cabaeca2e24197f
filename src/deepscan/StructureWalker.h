#pragma once

// A StructureWalker follows the container structure of one file format from
// the file's first byte and finds where the file ends: JPEG marker segments,
// PNG chunks, MP4 atoms and so on. It is fed the file in pieces of any size (a
// sector, a block, or the whole buffer at once) and reaches the same answer
// whatever the cut, in time linear in the bytes it is given; it keeps at most
// a few dozen bytes of its own between pieces, never the file.
//
// How a caller drives it:
//   - feed(bytes) hands over the bytes that follow those fed before; feed(offset,
//     bytes) hands over bytes that start at `offset` from the file's first
//     byte, which must not lie past nextOffset(). Bytes before nextOffset() are
//     dropped, so a caller that reads every sector in order can feed each one.
//   - nextOffset() is the offset of the next byte the walker wants. It may lie
//     beyond everything fed so far: the walker then skips data it does not need
//     (an MP4 "mdat" atom, a JPEG EXIF block) and a caller that reads on
//     demand may seek there instead of reading the bytes in between. Such a
//     caller feeds what it reads at nextOffset(), an empty piece when its
//     source ends exactly there.
//   - finish() says that the source has no bytes after those fed (the end of a
//     device or of a whole-file buffer). Formats that end where their last
//     record ends (MP4 atoms, MPEG audio frames) then take that end; a cut at a
//     cap is not a source end, so a capped caller simply stops feeding.
//   - state() is NeedMore until the walker reaches Done (length() is the exact
//     file length) or Invalid (the bytes do not have this format's structure).
//     confirmed() turns true once the beginning has enough of the structure to
//     call the candidate a real file of this type: the first structural unit
//     after the header is well-formed. A walk that is not confirmed within
//     confirmWindow() bytes of the file's first byte is Invalid.
//   - acceptedLength() is how far the walk has accepted the bytes as this
//     format: the end of the last whole unit (a segment, chunk, frame, object)
//     or of the data it has scanned. A file whose end is not found is worth
//     no more than this; for a Done walk it is the length.
//   - vouchedToEnd() says whether a Done walk checked the file's bytes to its
//     end (JPEG segments and scan to EOI, PNG chunk CRCs, a ZIP's central
//     directory, MP4 sample tables against the samples), or took its length
//     from a header whose promise it could not check (a RIFF size, a BMP's
//     file size). Only bytes vouched for to the end belong to the file for
//     sure: a scan passes over those and looks inside the others, where a
//     file of another type can lie when the header did not describe them.
//   - failReason() says why a walk became Invalid, for the debug log.
//
// Extending: a format derives from this class and implements consume(), and
// says with every done() how it knows the end (Vouched). It is
// called with the bytes at `offset` that the walker has not used yet and
// returns how many it used; returning fewer (with no skip, done or fail
// requested) asks for more bytes, which are offered again with the next piece
// together with what follows, up to kMaxLookahead bytes. A walker keeps its
// position in the format as its own member state, so consume() may return at
// any byte boundary it likes.

#include <QByteArrayView>
#include <QVarLengthArray>
#include <QtGlobal>

#include <memory>
#include <string>

enum class WalkState { NeedMore, Done, Invalid };

// What the walks of one scan share. A format whose end is a record found by
// searching forward (a ZIP's end-of-central-directory record) would have every
// false header of it search the same bytes again, up to the size cap; the
// scan finds those records once and every walk looks them up. Positions are
// byte offsets of the source.
class EndRecordFinder {
public:
    virtual ~EndRecordFinder() = default;
    // The first ZIP end record at a position in [from, to), with its 22 bytes
    // inside the source, whose central directory offset plus size equals its
    // distance from `start` and whose disk numbers are 0; -1 when there is none.
    virtual qint64 zipEndFor(qint64 start, qint64 from, qint64 to) = 0;

    // TAR headers chain from one to the next by their entries' sizes, and a
    // false header in every sector would have each walk follow the same chain
    // to its end. Walks record the headers they checked: tarChainWalked()
    // says that from each of `headers` the chain runs through checked,
    // nonzero headers up to `next`, the first position not checked yet.
    // tarChainEnd() is the furthest such position known for a chain that
    // reaches `header`, or `header` itself when none is known.
    virtual qint64 tarChainEnd(qint64 header) { return header; }
    virtual void tarChainWalked(const qint64 *headers, qsizetype count, qint64 next)
    {
        Q_UNUSED(headers);
        Q_UNUSED(count);
        Q_UNUSED(next);
    }

    // BZIP2 blocks are found by their 48-bit magic at any bit, and a false
    // BZIP2 header in every sector would have each walk shift the same bits
    // to the end again. A block is named by the source bit that ends its CRC
    // (bits counted from the source's first byte, most significant first);
    // from one block the walk finds the next the same way whichever block it
    // began at. bzip2ChainWalked() says that `blocks` (with their CRCs) were
    // found in this order, each the next after the one before.
    // bzip2ChainFrom() is the furthest block known to follow `block`, with
    // the blocks after `block` up to and including it folded as the stream
    // CRC folds them (rotate left by one, xor), or to == block when none is
    // known.
    struct Bzip2Span {
        qint64 to = -1;
        quint32 fold = 0;
        qint64 blocks = 0;
    };
    virtual Bzip2Span bzip2ChainFrom(qint64 block) { return Bzip2Span{block, 0, 0}; }
    virtual void bzip2ChainWalked(const qint64 *blocks, const quint32 *crcs, qsizetype count)
    {
        Q_UNUSED(blocks);
        Q_UNUSED(crcs);
        Q_UNUSED(count);
    }

    // A message's body is text read line by line, and a false message header
    // in front of a long stretch of text (every sector of a disk full of
    // mail, say) would have each walk read the same text to its end again.
    // At the start of a body line a walk is in the same state whatever
    // message it began in, given the line that would close the body
    // (`close`, empty for a body that ends with its text), so walks share
    // the stretches they read: mailBodyWalked() says that a walk at the line
    // start `from` went on to the line start `to` without the body ending.
    // mailBodyFrom() is the furthest line start, no further than `limit`, that
    // a walk at the line start `lineStart` is known to reach so, or
    // `lineStart` itself. Where another walk is reading on from that line
    // start right now, it waits for that walk rather than read the same bytes
    // beside it, and a walk handed back a place to read on from (not
    // `limit`) says so with mailBodyWalked() when it has read on.
    virtual qint64 mailBodyFrom(const std::string &close, qint64 lineStart, qint64 limit, const void *walk)
    {
        Q_UNUSED(close);
        Q_UNUSED(limit);
        Q_UNUSED(walk);
        return lineStart;
    }
    virtual void mailBodyWalked(const std::string &close, qint64 from, qint64 to, const void *walk)
    {
        Q_UNUSED(close);
        Q_UNUSED(from);
        Q_UNUSED(to);
        Q_UNUSED(walk);
    }
};

// How a walk knows where its file ends.
enum class Vouched {
    ByStructure, // walked to a real end, every check on the way passed
    ByHeader,    // a length field says so; the bytes it covers were not checked
};

struct WalkResult {
    bool plausible = false;  // the beginning has this type's structure (confirmed)
    bool endReached = false; // the walk found the file's end
    qint64 length = 0;       // the exact file length when endReached, else 0
    qint64 nextOffset = 0;   // where the walk would go on when it has not ended; 0 when invalid
    qint64 accepted = 0;     // bytes the walk accepted (the length when endReached)
    // The end was found by walking the structure to it (Vouched::ByStructure):
    // nothing of another file lies inside [0, length).
    bool vouchedToEnd = false;
    // A confirmed walk failed one of the file's own checks (an index that
    // points outside the file, a sample not where the index puts it): the
    // file is damaged, not merely cut short.
    bool damaged = false;
    const char *failReason = nullptr; // why the walk turned invalid, or null
};

class StructureWalker {
public:
    virtual ~StructureWalker() = default;

    WalkState feed(QByteArrayView bytes);
    WalkState feed(qint64 offset, QByteArrayView bytes);
    WalkState finish();

    WalkState state() const { return m_state; }
    qint64 nextOffset() const { return m_pos + m_carry.size() + qint64(m_skip); }
    // Stays true when a confirmed walk later turns Invalid: the file's first
    // part is real, and acceptedLength() says how much of it.
    bool confirmed() const { return m_confirmed; }
    // The walker has found where the file ends and needs no more bytes: only
    // that the source reaches nextOffset(), where it becomes Done.
    bool endPending() const { return m_state == WalkState::NeedMore && m_doneAt >= 0; }
    qint64 length() const { return m_state == WalkState::Done ? m_length : 0; }
    qint64 acceptedLength() const { return m_state == WalkState::Done ? m_length : m_accepted; }
    bool vouchedToEnd() const { return m_state == WalkState::Done && m_vouched == Vouched::ByStructure; }
    const char *failReason() const { return m_state == WalkState::Invalid ? m_failReason : nullptr; }
    bool damaged() const { return m_state == WalkState::Invalid && m_confirmed && m_damaged; }
    WalkResult result() const;

    // Before the first feed: the walk of the file at `start` of `finder`'s
    // source reads no further than `limit` bytes from there, and may look up
    // end records instead of searching for them. Walkers that search for no
    // record ignore it.
    virtual void shareSearches(EndRecordFinder *finder, qint64 start, qint64 limit)
    {
        Q_UNUSED(finder);
        Q_UNUSED(start);
        Q_UNUSED(limit);
    }

    // The most bytes a walker may leave unused and ask to see again.
    static constexpr qsizetype kMaxLookahead = 64;
    // No file is longer than this; larger sizes read from the data are damage.
    static constexpr qint64 kMaxFileLength = qint64(1) << 50;
    // How far into a file most formats show their first structural unit.
    static constexpr qint64 kConfirmWindow = 256 * 1024;

protected:
    virtual qsizetype consume(const uchar *data, qsizetype size, qint64 offset) = 0;
    // Called by finish() with the bytes still unused, unless a skip is pending
    // (then the file is cut short and has no end). Default: no end.
    virtual void atSourceEnd(const uchar *rest, qsizetype size, qint64 offset);

    // Where a walk that has not confirmed the file yet gives up. A format
    // whose first unit may legitimately lie further (behind an ID3 tag with a
    // cover picture, after a large stored ZIP entry) widens it; its walk jumps
    // there by reading a header, not the bytes between.
    virtual qint64 confirmWindow() const { return kConfirmWindow; }

    // Drops `count` bytes after those consume() reports as used.
    void skip(quint64 count);
    // A skip or an end has been asked for: consume() must return now.
    bool pending() const { return m_skip > 0 || m_doneAt >= 0; }
    void confirm() { m_confirmed = true; }
    // The bytes up to `end` (from the file's first byte) are accepted as this
    // format; a walk only ever moves this forward.
    void accept(qint64 end) { m_accepted = qMax(m_accepted, end); }
    // The file ends `length` bytes after its first byte; reached once the fed
    // bytes get there (bytes in between are skipped). `how` says whether the
    // walk checked the bytes up to there or has only a header's word for it.
    void done(qint64 length, Vouched how);
    void fail(const char *reason = "the bytes do not follow the format")
    {
        m_state = WalkState::Invalid;
        m_failReason = reason;
    }
    // The file's own index disagrees with its bytes: it fails, and a confirmed
    // file is reported as damaged.
    void damage(const char *reason)
    {
        m_damaged = true;
        fail(reason);
    }
    // The bytes confirmed so far turn out to be part of another format's
    // file: not a file of this type at all, not even a partial one.
    void disprove(const char *reason)
    {
        m_confirmed = false;
        fail(reason);
    }

private:
    void run(const uchar *data, qsizetype size);
    void settleDone();

    WalkState m_state = WalkState::NeedMore;
    qint64 m_pos = 0;          // file offset of the first byte not yet used
    quint64 m_skip = 0;        // bytes still to drop after m_pos
    qint64 m_doneAt = -1;      // requested end, pending until reached
    qint64 m_length = 0;
    qint64 m_fedEnd = 0;       // file offset just past the last byte fed
    qint64 m_accepted = 0;
    Vouched m_vouched = Vouched::ByStructure;
    const char *m_failReason = nullptr;
    bool m_confirmed = false;
    bool m_damaged = false;
    bool m_finished = false;
    QVarLengthArray<uchar, kMaxLookahead> m_carry; // unused bytes kept for the next piece (start at m_pos)
};

// Feeds a whole buffer that starts at the file's first byte. With
// `sourceEndsHere` the buffer's end is also the source's end (see finish()).
WalkResult walkBuffer(StructureWalker &walker, QByteArrayView bytes, bool sourceEndsHere = false);

// The walkers of the formats whose end is found by structure.
namespace walkers {
std::unique_ptr<StructureWalker> jpeg();
std::unique_ptr<StructureWalker> png();
std::unique_ptr<StructureWalker> gif();
std::unique_ptr<StructureWalker> isoMedia();  // MP4 and MOV: top-level atoms
std::unique_ptr<StructureWalker> mpegAudio(); // MP3: ID3v2 tag, MPEG audio frames, ID3v1 tag
std::unique_ptr<StructureWalker> adts();      // AAC in ADTS frames
std::unique_ptr<StructureWalker> wave();      // WAV: RIFF chunks
std::unique_ptr<StructureWalker> pdf();
std::unique_ptr<StructureWalker> zip();       // ZIP and the formats built on it
std::unique_ptr<StructureWalker> ole2();      // OLE2 compound files: XLS, DOC
std::unique_ptr<StructureWalker> rar();       // RAR 4 and RAR 5 archives
std::unique_ptr<StructureWalker> bmp();       // Windows bitmaps: the header's file size
std::unique_ptr<StructureWalker> text();      // plain text: up to the first byte that is not text
std::unique_ptr<StructureWalker> avi();       // AVI: RIFF chunks, OpenDML extensions
std::unique_ptr<StructureWalker> webp();      // WebP: RIFF chunks
std::unique_ptr<StructureWalker> ogg();       // OGG pages with their CRCs (Vorbis, Opus, Theora)
std::unique_ptr<StructureWalker> matroska();  // Matroska and WebM: EBML elements
std::unique_ptr<StructureWalker> asf();       // ASF (WMV, WMA): header, data and index objects
std::unique_ptr<StructureWalker> mpegPs();    // MPEG program streams: packs and packets to the end code
std::unique_ptr<StructureWalker> mpegTs();    // MPEG transport streams of 188-byte packets
std::unique_ptr<StructureWalker> mpegTsTimestamped(); // 192-byte packets (M2TS, MTS)
std::unique_ptr<StructureWalker> sevenZip();  // 7-Zip: the signature header and the end header's CRC
std::unique_ptr<StructureWalker> xz();        // XZ: header to the footer whose CRC matches
std::unique_ptr<StructureWalker> bzip2();     // BZIP2: blocks to the end marker and the stream's CRC
std::unique_ptr<StructureWalker> tar();       // TAR: checksummed headers, 512-byte blocks
std::unique_ptr<StructureWalker> sqlite();    // SQLite: page size times page count
std::unique_ptr<StructureWalker> psd();       // Photoshop PSD and PSB: sections and the merged image
std::unique_ptr<StructureWalker> rtf();       // RTF: balanced groups to the brace closing the first
std::unique_ptr<StructureWalker> html();      // HTML: the opening to "</html>"
std::unique_ptr<StructureWalker> svg();       // SVG: XML to the tag closing the root svg element
std::unique_ptr<StructureWalker> eml();       // a message: header fields, body to its last boundary or its text's end
std::unique_ptr<StructureWalker> mbox();      // a mailbox: "From " line, header fields, text to its end
std::unique_ptr<StructureWalker> flac();      // FLAC: metadata blocks, frames to where their CRCs stop
std::unique_ptr<StructureWalker> gzip();      // GZIP: members inflated to their trailers
std::unique_ptr<StructureWalker> tiff();      // TIFF and the camera raws built on it: IFDs and what they point to
} // namespace walkers

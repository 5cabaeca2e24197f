// Structure walkers of the document and archive formats: PDF and the ZIP
// family (ZIP, OOXML, ODF, EPUB, JAR, APK).

#include "deepscan/ByteReading.h"
#include "deepscan/StructureWalker.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// The index of the first byte in [i, n) that is one of `a`, `b`, `c`, `d`,
// or n: sixteen bytes a step where the processor has SSE2.
qsizetype findAnyOf4(const uchar *p, qsizetype i, qsizetype n, uchar a, uchar b, uchar c, uchar d)
{
#ifdef __SSE2__
    const __m128i va = _mm_set1_epi8(char(a)), vb = _mm_set1_epi8(char(b)), vc = _mm_set1_epi8(char(c)), vd = _mm_set1_epi8(char(d));
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, vc), _mm_cmpeq_epi8(v, vd)));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0)
            return i + __builtin_ctz(unsigned(mask));
    }
#endif
    for (; i < n; ++i) {
        const uchar x = p[i];
        if (x == a || x == b || x == c || x == d)
            return i;
    }
    return n;
}

// The length of the run of printable ASCII (0x20 to 0x7E) that starts at i,
// counted in whole steps of sixteen bytes; the caller looks at the rest byte
// by byte.
qsizetype printableAsciiBlocks(const uchar *p, qsizetype i, qsizetype n)
{
    const qsizetype from = i;
#ifdef __SSE2__
    const __m128i below = _mm_set1_epi8(0x20 - 1), above = _mm_set1_epi8(0x7F);
    for (; i + 16 <= n; i += 16) {
        // Signed compares: bytes from 0x80 up count as negative, below 0x20.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        const __m128i ok = _mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above));
        if (_mm_movemask_epi8(ok) != 0xFFFF)
            break;
    }
#endif
    return i - from;
}

bool isPdfSpace(uchar c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

bool isDigit(uchar c)
{
    return c >= '0' && c <= '9';
}

// What stands after an "%%EOF": more of the same PDF (an incremental update
// or the rest of a linearized file), something else, or not yet known.
enum class Follows { Undecided, SamePdf, Other };

// A PDF goes on after "%%EOF" only with an object ("12 0 obj"), a
// cross-reference section or a trailer; `t` starts at the first byte that is
// not white space. Another file, free space or garbage gives Other.
Follows classifyAfterEof(const uchar *t, qsizetype m)
{
    static constexpr std::array<const char *, 3> keywords{"xref", "trailer", "startxref"};
    for (const char *keyword : keywords) {
        const qsizetype length = qsizetype(std::strlen(keyword));
        if (std::memcmp(t, keyword, size_t(std::min(m, length))) == 0)
            return m >= length ? Follows::SamePdf : Follows::Undecided;
    }
    qsizetype j = 0;
    const auto run = [&](auto accept, qsizetype most) {
        qsizetype count = 0;
        while (j < m && accept(t[j]) && count <= most) {
            ++j;
            ++count;
        }
        return count;
    };
    const qsizetype digits = run(isDigit, 10);
    if (j == m)
        return Follows::Undecided;
    if (digits == 0 || digits > 10)
        return Follows::Other;
    const qsizetype gap = run(isPdfSpace, 8);
    if (j == m)
        return Follows::Undecided;
    if (gap == 0 || gap > 8)
        return Follows::Other;
    const qsizetype generation = run(isDigit, 5);
    if (j == m)
        return Follows::Undecided;
    if (generation == 0 || generation > 5)
        return Follows::Other;
    const qsizetype gap2 = run(isPdfSpace, 8);
    if (j == m)
        return Follows::Undecided;
    if (gap2 == 0 || gap2 > 8)
        return Follows::Other;
    const qsizetype left = std::min<qsizetype>(m - j, 3);
    if (std::memcmp(t + j, "obj", size_t(left)) != 0)
        return Follows::Other;
    return left == 3 ? Follows::SamePdf : Follows::Undecided;
}

// The last bytes a walker has seen, as one number, for matching short
// keywords however the file is cut into pieces.
class RecentBytes {
public:
    void push(uchar c) { m_bits = (m_bits << 8) | c; }
    template<std::size_t N>
    bool endsWith(const char (&word)[N]) const
    {
        static_assert(N - 1 <= 8);
        quint64 want = 0;
        for (std::size_t k = 0; k + 1 < N; ++k)
            want = (want << 8) | uchar(word[k]);
        const quint64 mask = N - 1 == 8 ? ~0ull : (1ull << (8 * (N - 1))) - 1;
        return (m_bits & mask) == want;
    }
    uchar at(int back) const { return uchar(m_bits >> (8 * back)); }

private:
    quint64 m_bits = 0;
};

// Follows a PDF from its "%PDF-x.y" header to the last "%%EOF" that is not
// followed by more of the same PDF. A linearized file has an "%%EOF" after its
// first-page section and an incrementally updated one after every revision;
// each is followed by objects or a cross-reference section, so the walk goes
// on past it. The end includes the end-of-line after the final "%%EOF".
// The candidate is confirmed by an object ("1 0 obj") or a cross-reference
// section within the first few KiB; every "endobj" and "%%EOF" is accepted
// as far as the file goes, and the header of another PDF inside the body
// says that this one was cut off before its end.
class PdfWalker final : public StructureWalker {
    enum class At { Header, Body, EndOfLine, Gap, Follower };
    static constexpr qsizetype kFollowerWindow = 48;
    static constexpr qint64 kMaxGap = 1024;
    static constexpr qint64 kConfirmBytes = 16 * 1024;

    qint64 confirmWindow() const override { return kConfirmBytes; }

    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        qsizetype i = 0;
        while (i < n && state() == WalkState::NeedMore) {
            switch (m_at) {
            case At::Header:
                if (n < 8)
                    return 0;
                if (std::memcmp(p, "%PDF-", 5) != 0 || !isDigit(p[5]) || p[6] != '.' || !isDigit(p[7])) {
                    fail("no PDF header");
                    return 0;
                }
                i = 8;
                m_at = At::Body;
                break;
            case At::Body:
                for (; i < n; ++i) {
                    // Only 'F', 'j', 'f' and '-' can end a keyword: the bytes
                    // before the next of them just move the recent bytes on.
                    const qsizetype next = findAnyOf4(p, i, n, 'F', 'j', 'f', '-');
                    if (next > i) {
                        if (!confirmed() && offset + next - 1 >= kConfirmBytes) {
                            fail("no object or cross-reference near the header");
                            return std::max<qsizetype>(i, qsizetype(kConfirmBytes - offset));
                        }
                        for (qsizetype k = std::max<qsizetype>(i, next - 8); k < next; ++k)
                            m_recent.push(p[k]);
                        i = next;
                        if (i == n)
                            break;
                    }
                    const uchar c = p[i];
                    m_recent.push(c);
                    if (c == 'F' && m_recent.endsWith("%%EOF")) {
                        ++i;
                        m_eofEnd = offset + i;
                        accept(m_eofEnd);
                        m_at = At::EndOfLine;
                        break;
                    }
                    if (c == 'j' && m_recent.endsWith("endobj")) {
                        accept(offset + i + 1);
                    } else if (c == 'j' && m_recent.endsWith("obj") && isPdfSpace(m_recent.at(3)) && isDigit(m_recent.at(4))) {
                        confirm();
                    } else if (c == 'f' && m_recent.endsWith("xref")) {
                        confirm();
                    } else if (c == '-' && m_recent.endsWith("%PDF-")) {
                        fail("another PDF begins before this one's end");
                        return i;
                    }
                    if (!confirmed() && offset + i >= kConfirmBytes) {
                        fail("no object or cross-reference near the header");
                        return i;
                    }
                }
                break;
            case At::EndOfLine:
                if (p[i] == '\r') {
                    if (n - i < 2)
                        return i;
                    i += p[i + 1] == '\n' ? 2 : 1;
                } else if (p[i] == '\n') {
                    ++i;
                }
                m_eofEnd = offset + i;
                m_gap = 0;
                m_at = At::Gap;
                break;
            case At::Gap:
                while (i < n && isPdfSpace(p[i]) && m_gap <= kMaxGap) {
                    ++i;
                    ++m_gap;
                }
                if (m_gap > kMaxGap) {
                    done(m_eofEnd, Vouched::ByStructure);
                    return i;
                }
                if (i < n)
                    m_at = At::Follower;
                break;
            case At::Follower: {
                const qsizetype window = std::min<qsizetype>(n - i, kFollowerWindow);
                const Follows follows = classifyAfterEof(p + i, window);
                if (follows == Follows::Undecided && window < kFollowerWindow)
                    return i;
                if (follows == Follows::SamePdf) {
                    m_recent = {};
                    m_at = At::Body;
                } else {
                    done(m_eofEnd, Vouched::ByStructure);
                    return i;
                }
                break;
            }
            }
        }
        return i;
    }

    void atSourceEnd(const uchar *rest, qsizetype size, qint64 offset) override
    {
        if (m_at == At::EndOfLine)
            done(offset + (size > 0 && rest[0] == '\r' ? 1 : 0), Vouched::ByStructure);
        else if (m_at == At::Gap || m_at == At::Follower)
            done(m_eofEnd, Vouched::ByStructure);
    }

    At m_at = At::Header;
    qint64 m_eofEnd = 0;
    qint64 m_gap = 0;
    RecentBytes m_recent;
};

// Follows a ZIP file from its first local file header to its end-of-central-
// directory record. Every "PK\5\6" in the data is examined, and the one that
// ends this archive is the one whose central directory offset plus size equal
// its own position from the archive's first byte: an inner archive stored
// whole has its own record, but its offsets count from its own start, so they
// do not add up in the outer file. The archive comment that follows the
// record belongs to the file.
//
// The candidate is confirmed by its first local header: a known compression
// method, a name of text, and (unless the sizes follow the data) the next
// record's signature where the header's lengths put it. That check is one jump
// however large the first entry is, so it is not bound to the usual window.
// Without its end an archive is accepted as far as its records chain by
// their lengths, not up to any "PK" that happens to follow.
class ZipWalker final : public StructureWalker {
    enum class At { LocalHeader, NextRecord, Body };

    static bool knownMethod(quint16 method)
    {
        static constexpr quint16 kMethods[] = {0, 1, 6, 8, 9, 12, 14, 18, 19, 93, 95, 96, 97, 98, 99};
        return std::find(std::begin(kMethods), std::end(kMethods), method) != std::end(kMethods);
    }

    static bool isRecord(const uchar *p)
    {
        return p[0] == 'P' && p[1] == 'K'
            && ((p[2] == 3 && p[3] == 4) || (p[2] == 1 && p[3] == 2) || (p[2] == 5 && p[3] == 6));
    }

    qint64 confirmWindow() const override { return kMaxFileLength; }

    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        if (m_at == At::LocalHeader) {
            if (n < 30)
                return 0;
            const quint16 nameLength = bytes::le16At(p + 26);
            if (std::memcmp(p, "PK\x03\x04", 4) != 0 || p[4] > 100 || nameLength == 0) {
                fail("no local file header");
                return 0;
            }
            if (!knownMethod(bytes::le16At(p + 8))) {
                fail("an unknown compression method");
                return 0;
            }
            const qsizetype visible = std::min<qsizetype>(nameLength, kMaxLookahead - 30);
            if (n < 30 + visible)
                return 0;
            for (qsizetype k = 0; k < visible; ++k) {
                if (p[30 + k] < 0x20 || p[30 + k] == 0x7F) {
                    fail("a file name that is not text");
                    return 0;
                }
            }
            const quint32 compressed = bytes::le32At(p + 18);
            if ((bytes::le16At(p + 6) & 0x08) || compressed == 0xFFFFFFFFu) {
                // The sizes follow the data (or live in a ZIP64 field): no jump.
                confirm();
                accept(30);
                m_chain = -1;
                m_at = At::Body;
                return 30;
            }
            m_at = At::NextRecord;
            m_chain = 30 + qint64(nameLength) + bytes::le16At(p + 28) + compressed;
            skip(quint64(m_chain - 30));
            return 30;
        }
        if (m_at == At::NextRecord) {
            if (n < 4)
                return 0;
            if (!isRecord(p)) {
                fail("the next record is not where the local header's lengths say");
                return 0;
            }
            confirm();
            m_at = At::Body; // and search on from this record
        }
        if (m_finder)
            return consumeIndexed(p, n, offset);
        qsizetype i = 0;
        while (i < n) {
            const void *hit = std::memchr(p + i, 'P', size_t(n - i));
            if (!hit)
                return n;
            const qsizetype k = static_cast<const uchar *>(hit) - p;
            const qsizetype avail = n - k;
            if (offset + k == m_chain) {
                // The next record of the chain of local headers and directory
                // entries: what lies before it is this archive's.
                if (avail < 4)
                    return k;
                if (isRecord(p + k) && p[k + 2] != 5) {
                    if (avail < (p[k + 2] == 1 ? 46 : 30))
                        return k;
                    accept(offset + k);
                    m_chain = nextInChain(p + k, offset + k);
                }
            }
            if (std::memcmp(p + k, "PK\x05\x06", size_t(std::min<qsizetype>(avail, 4))) != 0) {
                i = k + 1;
                continue;
            }
            if (avail < 22)
                return k;
            const uchar *record = p + k;
            const qint64 position = offset + k;
            const quint32 directorySize = bytes::le32At(record + 12);
            const quint32 directoryOffset = bytes::le32At(record + 16);
            if (bytes::le16At(record + 4) == 0 && bytes::le16At(record + 6) == 0 && directorySize > 0
                && qint64(directoryOffset) + directorySize == position) {
                done(position + 22 + bytes::le16At(record + 20), Vouched::ByStructure);
                return k + 22;
            }
            i = k + 4;
        }
        return i;
    }

public:
    void shareSearches(EndRecordFinder *finder, qint64 start, qint64 limit) override
    {
        m_finder = finder;
        m_start = start;
        m_limit = limit;
    }

private:
    // The search above with the end record looked up: the walk jumps from one
    // record of its chain to the next and then to its end record, reading
    // only those, and reaches the same end and the same accepted length.
    qsizetype consumeIndexed(const uchar *p, qsizetype n, qint64 offset)
    {
        if (m_end == kEndUnknown) {
            const qint64 at = m_finder->zipEndFor(m_start, m_start + offset, m_start + m_limit - 21);
            m_end = at < 0 ? kNoEnd : at - m_start;
        }
        if (offset == m_chain && (m_end == kNoEnd || offset < m_end)) {
            if (n < 4)
                return 0;
            if (isRecord(p) && p[2] != 5) {
                if (n < (p[2] == 1 ? 46 : 30))
                    return 0;
                accept(offset);
                m_chain = nextInChain(p, offset);
            } else {
                m_chain = -1; // the chain breaks here for good
            }
        }
        if (offset == m_end) {
            if (n < 22)
                return 0;
            if (std::memcmp(p, "PK\x05\x06", 4) == 0 && bytes::le16At(p + 4) == 0 && bytes::le16At(p + 6) == 0
                && bytes::le32At(p + 12) > 0 && qint64(bytes::le32At(p + 16)) + bytes::le32At(p + 12) == offset) {
                done(offset + 22 + bytes::le16At(p + 20), Vouched::ByStructure);
                return 22;
            }
            // Not what the finder said: look again past it.
            const qint64 at = m_finder->zipEndFor(m_start, m_start + offset + 1, m_start + m_limit - 21);
            m_end = at < 0 ? kNoEnd : at - m_start;
        }
        qint64 next = m_limit;
        if (m_chain > offset)
            next = qMin(next, m_chain);
        if (m_end > offset)
            next = qMin(next, m_end);
        if (next <= offset)
            return n; // at the cap: nothing more to look for
        skip(quint64(next - offset));
        return 0;
    }

    // Where the record after the one at `position` starts, by its lengths;
    // -1 when a local header's sizes follow its data.
    static qint64 nextInChain(const uchar *record, qint64 position)
    {
        if (record[2] == 1)
            return position + 46 + bytes::le16At(record + 28) + bytes::le16At(record + 30) + bytes::le16At(record + 32);
        const quint32 compressed = bytes::le32At(record + 18);
        if ((bytes::le16At(record + 6) & 0x08) || compressed == 0xFFFFFFFFu)
            return -1;
        return position + 30 + bytes::le16At(record + 26) + bytes::le16At(record + 28) + compressed;
    }

    static constexpr qint64 kEndUnknown = -2;
    static constexpr qint64 kNoEnd = -1;

    At m_at = At::LocalHeader;
    qint64 m_chain = -1; // the next record the lengths so far point to
    EndRecordFinder *m_finder = nullptr;
    qint64 m_start = 0;
    qint64 m_limit = 0;
    qint64 m_end = kEndUnknown; // the end record's offset from the file's start, looked up once
};

// Plain text, ASCII or UTF-8: printable characters, tabs, form feeds and
// line ends, with no line longer than kMaxLine. The file ends at the first
// byte that is not text (a NUL of the slack after it, another file's bytes);
// an incomplete UTF-8 sequence there is not part of it. A line that runs on
// past kMaxLine is not text as people write it: the walk stops there, and
// what came before counts up to its last line end. Text that holds a PDF's
// "endobj" or "%%EOF" is a piece of a PDF (its cross-reference table and
// trailer are text), not a text file.
class TextWalker final : public StructureWalker {
    static constexpr qint64 kMaxLine = 4096;
    static constexpr qint64 kConfirmText = 32;

    void endAt(qint64 at)
    {
        if (at < kConfirmText)
            fail("too little text");
        else
            done(at, Vouched::ByStructure);
    }

    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        for (qsizetype i = 0; i < n; ++i) {
            // Whole blocks of printable ASCII, while the line stays short.
            if (m_need == 0 && m_line + 16 <= kMaxLine) {
                const qsizetype run = printableAsciiBlocks(p, i, std::min<qsizetype>(n, i + (kMaxLine - m_line) / 16 * 16));
                if (run > 0) {
                    m_line += run;
                    i += run;
                    if (offset + i >= kConfirmText)
                        confirm();
                    if (i == n)
                        break;
                }
            }
            const uchar c = p[i];
            m_recent.push(c);
            if ((c == 'F' && m_recent.endsWith("%%EOF")) || (c == 'j' && m_recent.endsWith("endobj"))) {
                disprove("a piece of a PDF");
                return i;
            }
            if (m_need > 0) {
                if ((c & 0xC0) != 0x80) {
                    endAt(m_charStart);
                    return i;
                }
                --m_need;
                continue;
            }
            if (c == '\n' || c == '\r') {
                m_line = 0;
                accept(offset + i + 1);
            } else if (c >= 0x20 && c != 0x7F) {
                if (c >= 0x80) {
                    if (c < 0xC2 || c > 0xF4) {
                        endAt(offset + i);
                        return i;
                    }
                    m_need = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
                    m_charStart = offset + i;
                }
                ++m_line;
            } else if (c == '\t' || c == '\f') {
                ++m_line;
            } else {
                endAt(offset + i);
                return i;
            }
            if (m_line > kMaxLine) {
                fail("a line too long for text");
                return i;
            }
            if (offset + i + 1 >= kConfirmText)
                confirm();
        }
        return n;
    }

    // Text that runs to the end of the source may go on beyond it: no end, but
    // every whole character so far is accepted.
    void atSourceEnd(const uchar *, qsizetype, qint64 offset) override { accept(m_need > 0 ? m_charStart : offset); }

    RecentBytes m_recent;
    int m_need = 0;          // continuation bytes still due
    qint64 m_charStart = 0;  // where the current multi-byte character began
    qint64 m_line = 0;
};

} // namespace

namespace walkers {
std::unique_ptr<StructureWalker> pdf() { return std::make_unique<PdfWalker>(); }
std::unique_ptr<StructureWalker> zip() { return std::make_unique<ZipWalker>(); }
std::unique_ptr<StructureWalker> text() { return std::make_unique<TextWalker>(); }
} // namespace walkers

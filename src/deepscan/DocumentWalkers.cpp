// Structure walkers of the document and archive formats: PDF and the ZIP
// family (ZIP, OOXML, ODF, EPUB, JAR, APK).

#include "deepscan/ByteReading.h"
#include "deepscan/StructureWalker.h"

#include <array>
#include <cstring>

namespace {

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

// Follows a PDF from its "%PDF-x.y" header to the last "%%EOF" that is not
// followed by more of the same PDF. A linearized file has an "%%EOF" after its
// first-page section and an incrementally updated one after every revision;
// each is followed by objects or a cross-reference section, so the walk goes
// on past it. The end includes the end-of-line after the final "%%EOF".
class PdfWalker final : public StructureWalker {
    enum class At { Header, Body, EndOfLine, Gap, Follower };
    static constexpr qsizetype kFollowerWindow = 48;
    static constexpr qint64 kMaxGap = 1024;

    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        qsizetype i = 0;
        while (i < n && state() == WalkState::NeedMore) {
            switch (m_at) {
            case At::Header:
                if (n < 8)
                    return 0;
                if (std::memcmp(p, "%PDF-", 5) != 0 || !isDigit(p[5]) || p[6] != '.' || !isDigit(p[7])) {
                    fail();
                    return 0;
                }
                confirm();
                i = 8;
                m_at = At::Body;
                break;
            case At::Body: {
                const void *hit = std::memchr(p + i, '%', size_t(n - i));
                if (!hit)
                    return n;
                const qsizetype k = static_cast<const uchar *>(hit) - p;
                const qsizetype avail = std::min<qsizetype>(n - k, 5);
                if (std::memcmp(p + k, "%%EOF", size_t(avail)) != 0) {
                    i = k + 1;
                    break;
                }
                if (avail < 5)
                    return k;
                i = k + 5;
                m_eofEnd = offset + i;
                m_at = At::EndOfLine;
                break;
            }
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
                    done(m_eofEnd);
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
                    m_at = At::Body;
                } else {
                    done(m_eofEnd);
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
            done(offset + (size > 0 && rest[0] == '\r' ? 1 : 0));
        else if (m_at == At::Gap || m_at == At::Follower)
            done(m_eofEnd);
    }

    At m_at = At::Header;
    qint64 m_eofEnd = 0;
    qint64 m_gap = 0;
};

// Follows a ZIP file from its first local file header to its end-of-central-
// directory record. Every "PK\5\6" in the data is examined, and the one that
// ends this archive is the one whose central directory offset plus size equal
// its own position from the archive's first byte: an inner archive stored
// whole has its own record, but its offsets count from its own start, so they
// do not add up in the outer file. The archive comment that follows the
// record belongs to the file.
class ZipWalker final : public StructureWalker {
    enum class At { LocalHeader, Body };

    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        if (m_at == At::LocalHeader) {
            if (n < 30)
                return 0;
            if (std::memcmp(p, "PK\x03\x04", 4) != 0 || p[4] > 100 || bytes::le16At(p + 8) > 99
                || bytes::le16At(p + 26) == 0) {
                fail();
                return 0;
            }
            confirm();
            m_at = At::Body;
            return 30;
        }
        qsizetype i = 0;
        while (i < n) {
            const void *hit = std::memchr(p + i, 'P', size_t(n - i));
            if (!hit)
                return n;
            const qsizetype k = static_cast<const uchar *>(hit) - p;
            const qsizetype avail = n - k;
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
                done(position + 22 + bytes::le16At(record + 20));
                return k + 22;
            }
            i = k + 4;
        }
        return i;
    }

    At m_at = At::LocalHeader;
};

} // namespace

namespace walkers {
std::unique_ptr<StructureWalker> pdf() { return std::make_unique<PdfWalker>(); }
std::unique_ptr<StructureWalker> zip() { return std::make_unique<ZipWalker>(); }
} // namespace walkers

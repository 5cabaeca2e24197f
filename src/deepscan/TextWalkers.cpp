// Structure walkers of the formats that are text with a header of their own:
// RTF documents, HTML pages, SVG drawings and mail (single messages and
// mailboxes). They read a byte at a time: such files are mostly small, and
// only sectors that begin like one of them are walked.

#include "deepscan/StructureWalker.h"

#include <array>
#include <bit>
#include <cstring>
#include <string>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Bytes that written text holds: printable ASCII, tab, form feed, line ends,
// and every byte from 0x80 up (UTF-8 or a legacy 8-bit code page, which mail
// and web pages still use). A NUL or another control byte ends the text.
bool isText(uchar c)
{
    return c >= 0x80 || (c >= 0x20 && c != 0x7F) || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool isSpace(uchar c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

uchar lower(uchar c)
{
    return c >= 'A' && c <= 'Z' ? uchar(c + ('a' - 'A')) : c;
}

// The common walk of these formats. A format reads its bytes one by one in
// step() and reports its structural end with closeAfter(): the file then
// ends there, plus one line end (CR, LF or CR LF) when one follows, since
// writers end the last line. A format whose text runs out before its end
// (a NUL, a control byte) is damaged: what came before is accepted, the file
// is partial. A format with no end of its own ends where its text ends.
class TextFormatWalker : public StructureWalker {
protected:
    // Go: next byte. Skip: drop m_skipCount bytes after this one. Again: the
    // structure closed before this byte (closeAfter(at)); look at it again
    // as a byte after the end.
    enum class Step { Go, Skip, Again };

    // Handles the byte at `at`; may call closeAfter(), textEnds(), damaged(),
    // fail(), disprove() or request a skip of m_skipCount bytes after it.
    virtual Step step(uchar c, qint64 at) = 0;
    // How many of the `n` bytes at `p` step() would pass over without a
    // change: a format says so where long stretches mean nothing to it (the
    // rest of a body line), and they are passed over at once.
    virtual qsizetype passOver(const uchar *p, qsizetype n) const
    {
        Q_UNUSED(p);
        Q_UNUSED(n);
        return 0;
    }
    // The format's structure ends with the byte before `end`.
    void closeAfter(qint64 end) { m_closedAt = end; }
    void damaged(qint64 at)
    {
        accept(at);
        fail("the text ends before the format's structure does");
    }
    // The text ends before `at` and the format has no other end.
    void textEnds(qint64 at)
    {
        done(at, Vouched::ByStructure);
        m_ended = true;
    }

    quint64 m_skipCount = 0;

private:
    qsizetype consume(const uchar *p, qsizetype n, qint64 offset) override
    {
        for (qsizetype i = 0; i < n; ++i) {
            const uchar c = p[i];
            const qint64 at = offset + i;
            if (m_closedAt >= 0) {
                if (at == m_closedAt && c == '\r') {
                    m_carriageReturn = true;
                    continue;
                }
                const bool lineFeed = c == '\n' && (at == m_closedAt || m_carriageReturn);
                done(lineFeed ? at + 1 : at, Vouched::ByStructure);
                return lineFeed ? i + 1 : i;
            }
            if (const qsizetype plain = passOver(p + i, n - i); plain > 0) {
                i += plain - 1;
                continue;
            }
            const Step next = step(c, at);
            if (next == Step::Skip) {
                skip(m_skipCount);
                m_skipCount = 0;
                return i + 1;
            }
            if (next == Step::Again) {
                --i;
                continue;
            }
            if (state() != WalkState::NeedMore || m_ended)
                return i + 1;
        }
        return n;
    }

    void atSourceEnd(const uchar *, qsizetype, qint64 offset) override
    {
        if (m_closedAt >= 0)
            done(offset, Vouched::ByStructure);
        else
            accept(offset);
    }

    qint64 m_closedAt = -1;
    bool m_carriageReturn = false;
    bool m_ended = false;
};

// RTF: "{\rtf", then groups in braces to the brace that closes the first
// one. Escaped braces and backslashes (\{ \} \\) are text; \binN is followed
// by N raw bytes of any value, skipped unread. A group that opens with
// "\rtf" again is the start of another document: the one before it never
// closed.
class RtfWalker final : public TextFormatWalker {
    enum class At { Prefix, Text, Backslash, Word, Param };

    Step step(uchar c, qint64 at) override
    {
        switch (m_at) {
        case At::Prefix:
            if (c != uchar("{\\rtf"[at])) {
                fail("not an RTF header");
                return Step::Go;
            }
            if (at == 4) {
                confirm();
                m_depth = 1;
                m_word = "rtf";
                m_at = At::Word;
            }
            return Step::Go;
        case At::Word:
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
                if (m_word.size() >= 32) {
                    damaged(at);
                    return Step::Go;
                }
                m_word += char(c);
                return Step::Go;
            }
            m_param = 0;
            m_digits = 0;
            m_negative = c == '-';
            if (c == '-' || (c >= '0' && c <= '9')) {
                if (c != '-')
                    m_param = c - '0', m_digits = 1;
                m_at = At::Param;
                return Step::Go;
            }
            return endWord(c, at);
        case At::Param:
            if (c >= '0' && c <= '9') {
                if (++m_digits > 10) {
                    damaged(at);
                    return Step::Go;
                }
                m_param = m_param * 10 + (c - '0');
                return Step::Go;
            }
            return endWord(c, at);
        case At::Backslash:
            m_at = At::Text;
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
                m_word.assign(1, char(c));
                m_wordAt = at;
                m_at = At::Word;
            } else if (!isText(c)) {
                damaged(at);
            } else {
                m_last = Token::Text;
            }
            return Step::Go; // a control symbol: \{ \} \\ \' \~ and the like
        case At::Text:
            return text(c, at);
        }
        return Step::Go;
    }

    // The byte after a control word: a space belongs to the word; \bin's raw
    // bytes start right after that.
    Step endWord(uchar c, qint64 at)
    {
        m_at = At::Text;
        m_last = Token::Word;
        if (m_word == "rtf" && m_wordAt == m_groupAt + 2) {
            damaged(m_groupAt);
            return Step::Go;
        }
        const bool bin = m_word == "bin" && !m_negative && m_param > 0;
        if (c == ' ') {
            if (bin) {
                m_skipCount = quint64(m_param);
                return Step::Skip;
            }
            return Step::Go;
        }
        if (bin) {
            // The first raw byte is this one.
            m_skipCount = quint64(m_param - 1);
            return m_skipCount > 0 ? Step::Skip : Step::Go;
        }
        return text(c, at);
    }

    Step text(uchar c, qint64 at)
    {
        if (c == '\\') {
            m_at = At::Backslash;
        } else if (c == '{') {
            ++m_depth;
            m_groupAt = at;
        } else if (c == '}') {
            // A document closes after a control word ("\par }") or a group
            // ("}}"); a brace after plain text is more likely a stray byte of
            // other data than the document's end.
            if (--m_depth == 0 && m_last != Token::Text)
                closeAfter(at + 1);
            else if (m_depth == 0)
                damaged(at);
            m_last = Token::Close;
            return Step::Go;
        } else if (!isText(c) || c >= 0x80) {
            // RTF is 7-bit: other characters are written as \'hh or \uN.
            damaged(at);
        } else if (c == '\n') {
            accept(at + 1);
        }
        if (!isSpace(c))
            m_last = Token::Text;
        return Step::Go;
    }

    enum class Token { Text, Word, Close };
    Token m_last = Token::Word;

    At m_at = At::Prefix;
    qint64 m_depth = 0;
    qint64 m_groupAt = -1; // where the last group opened
    qint64 m_wordAt = -1;  // where the control word read last starts (its first letter)
    std::string m_word;
    qint64 m_param = 0;
    int m_digits = 0;
    bool m_negative = false;
};

// A markup file: an optional UTF-8 byte order mark and white space, then its
// first '<', from which on markup() reads the bytes.
class MarkupWalker : public TextFormatWalker {
protected:
    virtual Step markup(uchar c, qint64 at) = 0;

private:
    static constexpr qint64 kMaxLead = 1024;

    Step step(uchar c, qint64 at) final
    {
        if (m_started)
            return markup(c, at);
        static constexpr uchar bom[] = {0xEF, 0xBB, 0xBF};
        if (at < 3 && (at == 0 || m_bom) && c == bom[at]) {
            m_bom = true;
            return Step::Go;
        }
        if (isSpace(c) && at < kMaxLead)
            return Step::Go;
        if (c != '<') {
            fail("no markup at the start");
            return Step::Go;
        }
        m_started = true;
        return markup(c, at);
    }

    bool m_bom = false;
    bool m_started = false;
};

// HTML: "<!DOCTYPE html" or "<html" in any case at the start, up to the
// closing "</html>". Another such opening before it starts another page.
class HtmlWalker final : public MarkupWalker {
    Step markup(uchar c, qint64 at) override
    {
        if (!confirmed()) {
            head(lower(c), at);
            return Step::Go;
        }
        if (!isText(c)) {
            damaged(at);
            return Step::Go;
        }
        if (c == '\n')
            accept(at + 1);
        const uchar l = lower(c);
        if (m_close.next(l))
            closeAfter(at + 1);
        // Another page's opening: this one never closed. A page that opened
        // with its document type has one html element after it.
        if (m_doctype.next(l)) {
            damaged(at - 8);
        } else if (m_opening.matched() && (isSpace(l) || l == '>')) {
            if (m_htmlElements++ > 0)
                damaged(at - 5);
        }
        m_opening.next(l);
        return Step::Go;
    }

    // Finds a fixed text (lower case, starting with '<') in bytes read one by one.
    class Match {
    public:
        explicit Match(const char *text) : m_text(text), m_length(int(std::strlen(text))) {}
        // True when `l` completes the text.
        bool next(uchar l)
        {
            if (m_at == m_length)
                m_at = 0;
            if (l == uchar(m_text[m_at]))
                ++m_at;
            else
                m_at = l == '<' ? 1 : 0;
            return m_at == m_length;
        }
        bool matched() const { return m_at == m_length; }

    private:
        const char *m_text;
        int m_length;
        int m_at = 0;
    };

    // The opening tag, compared as it comes: it must be one of the two
    // openings and be followed by white space or '>'.
    void head(uchar l, qint64 at)
    {
        static constexpr const char *openings[] = {"<!doctype html", "<html"};
        for (const char *o : openings) {
            const std::size_t length = std::strlen(o);
            if (m_head.size() == length && m_head == o) {
                if (isSpace(l) || l == '>') {
                    m_htmlElements = o[2] == 'h' ? 1 : 0;
                    confirm();
                    accept(at + 1);
                    return;
                }
            }
        }
        m_head += char(l);
        for (const char *o : openings) {
            if (std::strncmp(o, m_head.c_str(), m_head.size()) == 0 && m_head.size() <= std::strlen(o))
                return;
        }
        fail("not an HTML opening");
    }

    std::string m_head;
    Match m_close{"</html>"};
    Match m_doctype{"<!doctype"};
    Match m_opening{"<html"};
    int m_htmlElements = 0; // html elements opened so far
};

// SVG: XML whose root is an <svg> element, up to the tag that closes it (or
// the XML declaration of another document, which leaves this one partial).
// Tags are read far enough to tell svg elements (nested ones and
// self-closing ones count) from others; comments, CDATA sections,
// processing instructions and the document type are passed over whole.
class SvgWalker final : public MarkupWalker {
    enum class At { Text, Open, Name, InTag, Bang, Comment, CData, Pi, Decl };
    // The root element must open this early.
    static constexpr qint64 kRootWithin = 64 * 1024;

    Step markup(uchar c, qint64 at) override
    {
        if (!isText(c)) {
            if (confirmed())
                damaged(at);
            else
                fail("not text");
            return Step::Go;
        }
        if (!confirmed() && at >= kRootWithin) {
            fail("no svg element near the start");
            return Step::Go;
        }
        if (c == '\n' && confirmed())
            accept(at + 1);
        // Another document's XML declaration, wherever it stands (a file cut
        // inside a tag runs on into the next): this one never closed.
        m_recentDeclaration = (m_recentDeclaration << 8 | c) & 0xFFFFFFFFFFFFull;
        if (confirmed() && (m_recentDeclaration >> 8) == kDeclaration && isSpace(c)) {
            damaged(at - 5);
            return Step::Go;
        }
        switch (m_at) {
        case At::Text:
            if (c == '<')
                m_at = At::Open;
            break;
        case At::Open:
            m_name.clear();
            if (c == '!') {
                m_at = At::Bang;
            } else if (c == '?') {
                m_at = At::Pi;
                m_previous = 0;
            } else {
                m_name += char(c);
                m_at = At::Name;
            }
            break;
        case At::Name:
            if (isSpace(c) || c == '>' || c == '/') {
                m_kind = m_name == "svg" ? Kind::OpenSvg : m_name == "/svg" ? Kind::CloseSvg : Kind::Other;
                if (m_kind == Kind::CloseSvg && m_depth == 0) {
                    fail("an svg element closed before one opened");
                    break;
                }
                m_at = At::InTag;
                m_quote = 0;
                m_previous = 0;
                return inTag(c, at);
            }
            if (m_name.size() < 8)
                m_name += char(c);
            else
                m_name = "?"; // some other element
            break;
        case At::InTag:
            return inTag(c, at);
        case At::Bang:
            m_name += char(c);
            if (m_name == "--") {
                m_at = At::Comment;
                m_recent = 0;
            } else if (m_name == "[CDATA[") {
                m_at = At::CData;
                m_recent = 0;
            } else if (std::strncmp("[CDATA[", m_name.c_str(), m_name.size()) != 0
                       && std::strncmp("--", m_name.c_str(), m_name.size()) != 0) {
                m_at = At::Decl;
                m_bracket = 0;
                if (c == '>')
                    m_at = At::Text;
            }
            break;
        case At::Comment:
            m_recent = (m_recent << 8 | c) & 0xFFFFFF;
            if (m_recent == (quint32('-') << 16 | quint32('-') << 8 | '>'))
                m_at = At::Text;
            break;
        case At::CData:
            m_recent = (m_recent << 8 | c) & 0xFFFFFF;
            if (m_recent == (quint32(']') << 16 | quint32(']') << 8 | '>'))
                m_at = At::Text;
            break;
        case At::Pi:
            if (c == '>' && m_previous == '?')
                m_at = At::Text;
            m_previous = c;
            break;
        case At::Decl:
            if (c == '[')
                ++m_bracket;
            else if (c == ']')
                --m_bracket;
            else if (c == '>' && m_bracket <= 0)
                m_at = At::Text;
            break;
        }
        return Step::Go;
    }

    Step inTag(uchar c, qint64 at)
    {
        if (m_quote) {
            if (c == m_quote)
                m_quote = 0;
            return Step::Go;
        }
        if (c == '"' || c == '\'') {
            m_quote = c;
        } else if (c == '>') {
            m_at = At::Text;
            const bool selfClosing = m_previous == '/';
            if (m_kind == Kind::OpenSvg && !selfClosing) {
                ++m_depth;
                if (!confirmed()) {
                    confirm();
                    accept(at + 1);
                }
            } else if (m_kind == Kind::OpenSvg && !confirmed()) {
                // An empty drawing: the root element closes itself.
                confirm();
                closeAfter(at + 1);
            } else if (m_kind == Kind::CloseSvg && --m_depth == 0) {
                closeAfter(at + 1);
            }
        }
        m_previous = c;
        return Step::Go;
    }

    enum class Kind { Other, OpenSvg, CloseSvg };
    At m_at = At::Text;
    Kind m_kind = Kind::Other;
    std::string m_name;
    uchar m_quote = 0;
    uchar m_previous = 0;
    quint32 m_recent = 0;
    qint64 m_bracket = 0;
    qint64 m_depth = 0;
    quint64 m_recentDeclaration = 0; // the last six bytes
    static constexpr quint64 kDeclaration = quint64('<') << 32 | quint64('?') << 24 | quint64('x') << 16 | quint64('m') << 8 | 'l';
};

// The header fields a message file starts with: its first field must be one
// of these (or an "X-" field), so that text which merely looks like
// "Word: text" lines is not taken for mail.
bool isMailStartField(const std::string &name)
{
    static constexpr const char *known[] = {
        "received", "return-path", "from", "to", "cc", "subject", "date", "mime-version", "message-id",
        "delivered-to", "reply-to", "sender", "content-type", "dkim-signature", "arc-seal",
        "arc-message-signature", "arc-authentication-results", "authentication-results", "user-agent",
        "in-reply-to", "references", "thread-topic", "thread-index", "envelope-to", "importance",
    };
    if (name.size() > 2 && name.compare(0, 2, "x-") == 0)
        return true;
    for (const char *k : known) {
        if (name == k)
            return true;
    }
    return false;
}

// Mail: header fields (at least two, the first a well-known one) up to the
// empty line, then the body. A MIME multipart message ends with the line that
// closes its outermost boundary ("--boundary--"); any other message, and a
// mailbox of messages each behind a "From " line, has no end of its own and
// ends where its text ends.
class MailWalker final : public TextFormatWalker {
public:
    explicit MailWalker(bool mailbox) : m_mailbox(mailbox), m_at(mailbox ? At::FromLine : At::LineStart) {}
    ~MailWalker() override
    {
        if (m_sharing)
            m_finder->mailBodyWalked(m_close, m_start + m_stretch, m_start + m_lineStart, this);
    }

    void shareSearches(EndRecordFinder *finder, qint64 start, qint64 limit) override
    {
        m_finder = finder;
        m_start = start;
        m_limit = limit;
    }

private:
    enum class At { FromLine, LineStart, Name, Value, BlankLine, Body };
    static constexpr std::size_t kMaxName = 76;
    static constexpr qint64 kMaxHeaderLine = 16384;
    static constexpr std::size_t kMaxContentType = 2048;

    Step step(uchar c, qint64 at) override
    {
        if (m_at == At::Body)
            return body(c, at);
        if (!isText(c) || c == '\f') {
            notMail("a control byte in the header");
            return Step::Go;
        }
        if (c != '\n' && ++m_lineLength > kMaxHeaderLine) {
            notMail("a header line too long");
            return Step::Go;
        }
        switch (m_at) {
        case At::FromLine:
            if (at < 5 && c != uchar("From "[at]))
                fail("no \"From \" line");
            else if (c == '\n')
                lineStart();
            break;
        case At::LineStart:
            if (c == '\r') {
                m_at = At::BlankLine;
            } else if (c == '\n') {
                return headerEnds(at);
            } else if (c == ' ' || c == '\t') {
                if (m_fields == 0)
                    notMail("a folded line before any field");
                m_at = At::Value;
                if (m_capturing)
                    m_contentType += ' ';
            } else if (c > 0x20 && c < 0x7F && c != ':') {
                m_name.assign(1, char(lower(c)));
                m_capturing = false;
                m_at = At::Name;
            } else {
                notMail("a header line that is not a field");
            }
            break;
        case At::BlankLine:
            if (c == '\n')
                return headerEnds(at);
            else
                notMail("a lone carriage return in the header");
            break;
        case At::Name:
            if (c == ':') {
                if (m_fields == 0 && !m_mailbox && !isMailStartField(m_name)) {
                    fail("the first field is not one a message starts with");
                    break;
                }
                if (++m_fields == 2)
                    confirm();
                m_capturing = m_name == "content-type";
                m_at = At::Value;
            } else if (c > 0x20 && c < 0x7F && m_name.size() < kMaxName) {
                m_name += char(lower(c));
            } else {
                notMail("a header line that is not a field");
            }
            break;
        case At::Value:
            if (c == '\n')
                lineStart();
            else if (m_capturing && c != '\r' && m_contentType.size() < kMaxContentType)
                m_contentType += char(c);
            break;
        case At::Body:
            break;
        }
        return Step::Go;
    }

    // Before the body a wrong line means the bytes are not mail at all.
    void notMail(const char *reason) { disprove(reason); }

    // In the body, once a line cannot be the closing one, only its end or a
    // byte that is not text matters.
    qsizetype passOver(const uchar *p, qsizetype n) const override
    {
        if (m_at != At::Body || m_closing || (m_line >= 0 && !m_close.empty()))
            return 0;
        static const auto plain = [] {
            std::array<bool, 256> t{};
            for (int c = 0; c < 256; ++c)
                t[std::size_t(c)] = c != '\n' && isText(uchar(c));
            return t;
        }();
        qsizetype i = 0;
#ifdef __SSE2__
        // Sixteen at a time: a line end, or a control byte but tab, carriage
        // return and form feed, or DEL, stops the run.
        const __m128i space = _mm_set1_epi8(0x20), none = _mm_set1_epi8(-1);
        const __m128i tab = _mm_set1_epi8('\t'), cr = _mm_set1_epi8('\r'), ff = _mm_set1_epi8('\f'), del = _mm_set1_epi8(0x7F);
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            const __m128i control = _mm_and_si128(_mm_cmplt_epi8(v, space), _mm_cmpgt_epi8(v, none));
            const __m128i allowed = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, cr)), _mm_cmpeq_epi8(v, ff));
            const int stop = _mm_movemask_epi8(_mm_or_si128(_mm_andnot_si128(allowed, control), _mm_cmpeq_epi8(v, del)));
            if (stop != 0)
                return i + std::countr_zero(unsigned(stop));
        }
#endif
        while (i < n && plain[p[i]])
            ++i;
        return i;
    }

    void lineStart()
    {
        m_at = At::LineStart;
        m_lineLength = 0;
    }

    Step headerEnds(qint64 at)
    {
        if (m_fields < 2) {
            notMail("fewer than two header fields");
            return Step::Go;
        }
        accept(at + 1);
        m_at = At::Body;
        m_line = 0;
        if (!m_mailbox)
            m_close = closingDelimiter();
        return bodyLineStarts(at + 1, true);
    }

    // At a line start of the body: what other walks read from here on need
    // not be read again. The stretch this walk has read is handed over at
    // the body's start and then every kShareEvery bytes or so.
    Step bodyLineStarts(qint64 at, bool first = false)
    {
        m_lineStart = at;
        if (!m_finder || (!first && at - m_stretch < kShareEvery))
            return Step::Go;
        if (m_sharing)
            m_finder->mailBodyWalked(m_close, m_start + m_stretch, m_start + at, this);
        const qint64 to = m_finder->mailBodyFrom(m_close, m_start + at, m_start + m_limit, this) - m_start;
        m_sharing = true;
        m_stretch = qMax(at, to);
        m_lineStart = m_stretch;
        if (to <= at)
            return Step::Go;
        accept(to);
        m_skipCount = quint64(to - at);
        return Step::Skip;
    }

    // "--" boundary "--" of a multipart message, or empty.
    std::string closingDelimiter() const
    {
        std::string lowered;
        for (const char c : m_contentType)
            lowered += char(lower(uchar(c)));
        const std::size_t type = lowered.find_first_not_of(" \t");
        if (type == std::string::npos || lowered.compare(type, 10, "multipart/") != 0)
            return {};
        std::size_t at = lowered.find("boundary=");
        while (at != std::string::npos && at > 0 && lowered[at - 1] != ';' && lowered[at - 1] != ' ' && lowered[at - 1] != '\t')
            at = lowered.find("boundary=", at + 1);
        if (at == std::string::npos)
            return {};
        at += 9;
        std::string boundary;
        if (at < m_contentType.size() && m_contentType[at] == '"') {
            const std::size_t end = m_contentType.find('"', at + 1);
            if (end == std::string::npos)
                return {};
            boundary = m_contentType.substr(at + 1, end - at - 1);
        } else {
            const std::size_t end = m_contentType.find_first_of("; \t", at);
            boundary = m_contentType.substr(at, end == std::string::npos ? std::string::npos : end - at);
        }
        if (boundary.empty() || boundary.size() > 200)
            return {};
        return "--" + boundary + "--";
    }

    Step body(uchar c, qint64 at)
    {
        if (m_closing) {
            // Only transport padding may follow the closing delimiter.
            if (c == ' ' || c == '\t')
                return Step::Go;
            m_closing = false;
            if (c == '\r' || c == '\n' || !isText(c)) {
                closeAfter(at);
                return Step::Again;
            }
            m_line = -1;
        }
        if (!isText(c)) {
            if (m_close.empty())
                textEnds(at);
            else
                damaged(at);
            return Step::Go;
        }
        if (c == '\n') {
            accept(at + 1);
            m_line = 0;
            return bodyLineStarts(at + 1);
        }
        if (m_line >= 0 && !m_close.empty()) {
            if (std::size_t(m_line) < m_close.size() && c == uchar(m_close[std::size_t(m_line)])) {
                m_closing = std::size_t(++m_line) == m_close.size();
                return Step::Go;
            }
            m_line = -1; // not the closing line: wait for the next line
        }
        return Step::Go;
    }

    const bool m_mailbox;
    At m_at;
    std::string m_name;
    std::string m_contentType;
    bool m_capturing = false;
    int m_fields = 0;
    qint64 m_lineLength = 0;
    std::string m_close;
    qint64 m_line = 0; // bytes of the closing delimiter matched on this line, -1: not it
    bool m_closing = false; // the whole closing delimiter is on this line so far

    static constexpr qint64 kShareEvery = 64 * 1024;
    EndRecordFinder *m_finder = nullptr;
    qint64 m_start = 0;      // the walk's first byte in the finder's source
    qint64 m_limit = 0;      // how far from there it reads
    bool m_sharing = false;  // the stretch from m_stretch is to be handed over
    qint64 m_stretch = 0;    // the body line start this walk read on from
    qint64 m_lineStart = 0;  // the last body line start it reached
};

} // namespace

namespace walkers {
std::unique_ptr<StructureWalker> rtf() { return std::make_unique<RtfWalker>(); }
std::unique_ptr<StructureWalker> html() { return std::make_unique<HtmlWalker>(); }
std::unique_ptr<StructureWalker> svg() { return std::make_unique<SvgWalker>(); }
std::unique_ptr<StructureWalker> eml() { return std::make_unique<MailWalker>(false); }
std::unique_ptr<StructureWalker> mbox() { return std::make_unique<MailWalker>(true); }
} // namespace walkers

#include "deepscan/StructureWalker.h"

#include <algorithm>

WalkResult StructureWalker::result() const
{
    WalkResult r;
    r.plausible = confirmed();
    r.endReached = m_state == WalkState::Done;
    r.length = length();
    r.nextOffset = r.endReached ? r.length : m_state == WalkState::Invalid ? 0 : nextOffset();
    r.accepted = acceptedLength();
    r.vouchedToEnd = vouchedToEnd();
    r.damaged = damaged();
    r.failReason = failReason();
    return r;
}

void StructureWalker::skip(quint64 count)
{
    if (count > quint64(kMaxFileLength) || m_pos + qint64(m_skip + count) > kMaxFileLength) {
        fail("a length field points past any file");
        return;
    }
    m_skip += count;
}

void StructureWalker::done(qint64 length, Vouched how)
{
    m_vouched = how;
    if (length < 0 || length > kMaxFileLength) {
        fail("a length field points past any file");
        return;
    }
    m_doneAt = length;
}

void StructureWalker::atSourceEnd(const uchar *, qsizetype, qint64) {}

// A requested end becomes final once the walker's position reaches it; until
// then the bytes up to it are dropped like a skip.
void StructureWalker::settleDone()
{
    if (m_doneAt < 0 || m_state != WalkState::NeedMore)
        return;
    const qint64 reached = m_pos + qint64(m_skip);
    if (m_doneAt <= m_pos) {
        m_length = m_doneAt;
        m_confirmed = true;
        m_state = WalkState::Done;
    } else if (m_doneAt > reached) {
        m_skip += quint64(m_doneAt - reached);
    }
}

void StructureWalker::run(const uchar *data, qsizetype size)
{
    while (m_state == WalkState::NeedMore) {
        if (m_skip > 0) {
            const qsizetype dropped = qsizetype(std::min<quint64>(m_skip, quint64(size)));
            data += dropped;
            size -= dropped;
            m_pos += dropped;
            m_skip -= quint64(dropped);
            if (m_skip > 0)
                return;
        }
        settleDone();
        if (m_state != WalkState::NeedMore || m_skip > 0)
            continue;
        if (size == 0)
            return;
        const qsizetype used = consume(data, size, m_pos);
        if (used < 0 || used > size) {
            fail();
            return;
        }
        data += used;
        size -= used;
        m_pos += used;
        if (!m_confirmed && m_state == WalkState::NeedMore && m_pos + qint64(m_skip) > confirmWindow()) {
            fail("no well-formed first unit within the confirmation window");
            return;
        }
        if (m_state != WalkState::NeedMore || m_skip > 0 || m_doneAt >= 0)
            continue;
        if (used == 0) {
            // The walker needs more than is here to decide: keep the rest.
            if (size > kMaxLookahead) {
                fail("a record is larger than the walker can look ahead");
                return;
            }
            m_carry.append(data, size);
            return;
        }
    }
}

WalkState StructureWalker::feed(QByteArrayView bytes)
{
    return feed(std::max(m_fedEnd, m_pos), bytes);
}

WalkState StructureWalker::feed(qint64 offset, QByteArrayView bytes)
{
    if (m_state != WalkState::NeedMore || m_finished)
        return m_state;
    // `seen` is where the bytes already fed end; the walker may want to go
    // on after a skip beyond it.
    const qint64 seen = m_pos + m_carry.size();
    if (offset < 0 || offset > seen + qint64(m_skip))
        return m_state;
    m_fedEnd = std::max(m_fedEnd, offset + bytes.size());
    if (offset < seen) {
        if (offset + bytes.size() <= seen)
            return m_state;
        bytes = bytes.sliced(seen - offset);
    } else if (offset > seen) {
        // The caller jumped into the skipped range (carry is empty then). An
        // empty piece at the jump target still counts: it says the source
        // reaches that far, which completes an end that lies exactly there.
        m_skip -= quint64(offset - seen);
        m_pos = offset;
        static const uchar nothing = 0;
        run(&nothing, 0);
    }

    // Bytes kept from the last piece go first, joined with a small slice of
    // this piece; the walker then either uses them or keeps fewer than before.
    while (!m_carry.isEmpty() && !bytes.isEmpty() && m_state == WalkState::NeedMore) {
        const qsizetype take = std::min<qsizetype>(bytes.size(), kMaxLookahead);
        QVarLengthArray<uchar, 2 * kMaxLookahead> joined;
        joined.append(m_carry.constData(), m_carry.size());
        joined.append(reinterpret_cast<const uchar *>(bytes.data()), take);
        m_carry.clear();
        bytes = bytes.sliced(take);
        run(joined.constData(), joined.size());
        if (m_state != WalkState::NeedMore || m_skip > 0) {
            // A skip that started inside the joined bytes goes on into the rest.
            break;
        }
    }
    if (m_state == WalkState::NeedMore && !bytes.isEmpty())
        run(reinterpret_cast<const uchar *>(bytes.data()), bytes.size());
    return m_state;
}

WalkState StructureWalker::finish()
{
    if (m_state != WalkState::NeedMore || m_finished)
        return m_state;
    m_finished = true;
    if (m_skip > 0)
        return m_state;
    atSourceEnd(m_carry.constData(), m_carry.size(), m_pos);
    if (m_state == WalkState::NeedMore && m_doneAt >= 0 && m_doneAt <= m_pos + m_carry.size()) {
        m_length = m_doneAt;
        m_confirmed = true;
        m_state = WalkState::Done;
    }
    return m_state;
}

WalkResult walkBuffer(StructureWalker &walker, QByteArrayView bytes, bool sourceEndsHere)
{
    walker.feed(0, bytes);
    if (sourceEndsHere)
        walker.finish();
    return walker.result();
}

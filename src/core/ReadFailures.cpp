/*
 * All bookkeeping runs under one mutex. Failed and stepped-over ranges go into a sorted map of
 * disjoint areas. A run of failures pushes the next read position forward, and a good read ends
 * the run. summary() works on a copy of the areas; once the source counts as lost, it adds the
 * stretch from the run's first failure to the source's end.
 */
#include "core/ReadFailures.h"

#include <QMutexLocker>

ReadFailures::ReadFailures(qint64 sourceBytes)
{
    reset(sourceBytes);
}

void ReadFailures::reset(qint64 sourceBytes)
{
    QMutexLocker lock(&m_mutex);
    m_sourceBytes = sourceBytes;
    m_unread.clear();
    m_readFrom = 0;
    m_streak = 0;
    m_streakFrom = -1;
    m_sinceGood.start();
    m_lastError.clear();
}

qint64 ReadFailures::readFrom() const
{
    QMutexLocker lock(&m_mutex);
    return m_readFrom;
}

void ReadFailures::readSucceeded(qint64 offset, qint64 length)
{
    Q_UNUSED(offset);
    Q_UNUSED(length);
    QMutexLocker lock(&m_mutex);
    if (lostLocked())
        return; // a lost source stays lost: the scan is ending with that error
    m_streak = 0;
    m_streakFrom = -1;
    m_sinceGood.start();
}

void ReadFailures::readFailed(qint64 offset, qint64 length, const QString &error)
{
    QMutexLocker lock(&m_mutex);
    addUnread(offset, offset + length);
    m_lastError = error;
    // The run starts at its lowest failed offset, since pool threads may report failures out of
    // order.
    m_streakFrom = m_streakFrom < 0 ? offset : qMin(m_streakFrom, offset);
    ++m_streak;
    // The first failure skips its own block; each further one steps twice
    // as far as the one before.
    const qint64 unit = qMax<qint64>(1, length);
    // With 4096-byte blocks, the first failure adds nothing, so reading resumes right after the
    // block. The third adds 4096 × 3 = 12288. Doublings stop at 40, and the step stops at
    // kMaxStep.
    const int doublings = qMin(m_streak - 1, 40);
    const qint64 extra = qMin(kMaxStep, unit * ((qint64(1) << doublings) - 1));
    const qint64 next = qMin(m_sourceBytes, offset + length + extra);
    // The read position only moves forward: a failure behind it, reported by another thread, does
    // not pull it back.
    if (next > m_readFrom)
        m_readFrom = next;
}

void ReadFailures::stepped(qint64 offset, qint64 length)
{
    QMutexLocker lock(&m_mutex);
    addUnread(offset, offset + length);
}

void ReadFailures::addUnread(qint64 from, qint64 to)
{
    mergeInto(m_unread, from, to);
}

void ReadFailures::mergeInto(QMap<qint64, qint64> &areas, qint64 from, qint64 to)
{
    if (to <= from)
        return;
    // Merge with every stretch that overlaps or touches [from, to).
    auto it = areas.upperBound(from);
    if (it != areas.begin()) {
        auto before = std::prev(it);
        if (before.value() >= from) {
            from = before.key();
            to = qMax(to, before.value());
            it = areas.erase(before);
        }
    }
    while (it != areas.end() && it.key() <= to) {
        to = qMax(to, it.value());
        it = areas.erase(it);
    }
    areas.insert(from, to);
}

bool ReadFailures::lostLocked() const
{
    if (m_streak < kLostAfter)
        return false;
    // Failures alone are not enough. The time without a good read, or a run that reaches the end,
    // is also needed, so a short bad patch mid-disk does not end the scan.
    return m_sinceGood.elapsed() >= kLostAfterMs || m_readFrom >= m_sourceBytes;
}

bool ReadFailures::sourceLost() const
{
    QMutexLocker lock(&m_mutex);
    return lostLocked();
}

ReadFailures::Summary ReadFailures::summary() const
{
    QMutexLocker lock(&m_mutex);
    Summary s;
    s.lastError = m_lastError;
    QMap<qint64, qint64> unread = m_unread;
    if (lostLocked()) {
        // The scan ends here: what lies after the lost point stays unread too.
        s.lostFrom = m_streakFrom;
        // Only the copy grows; m_unread keeps just the bytes that actually failed or were stepped
        // over.
        mergeInto(unread, m_streakFrom, m_sourceBytes);
    }
    s.areas = unread.size();
    for (auto it = unread.cbegin(); it != unread.cend(); ++it)
        s.unreadBytes += it.value() - it.key();
    if (!unread.isEmpty())
        s.firstOffset = unread.firstKey();
    return s;
}

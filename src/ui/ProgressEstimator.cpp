/*
 * Estimates throughput and time left from timed progress reports: reset sets the total, addSample
 * keeps a sliding window of samples, and timeLeftSeconds answers only once isSteady finds the rate
 * even across that window.
 */
#include "ui/ProgressEstimator.h"

#include <QList>

#include <cmath>

void ProgressEstimator::reset(qint64 totalBytes)
{
    m_total = qMax<qint64>(0, totalBytes);
    m_done = 0;
    m_samples.clear();
}

void ProgressEstimator::addSample(qint64 msecs, qint64 bytesDone)
{
    // Reports of parallel readers arrive a little out of order: the furthest
    // point counts, and time never runs back.
    bytesDone = qBound<qint64>(0, bytesDone, m_total > 0 ? m_total : bytesDone);
    if (bytesDone < m_done)
        bytesDone = m_done;
    // m_done moves forward even for a sample whose time is rejected just below.
    m_done = bytesDone;
    if (!m_samples.empty() && msecs < m_samples.back().msecs)
        return;
    if (!m_samples.empty() && msecs == m_samples.back().msecs) {
        m_samples.back().bytes = bytesDone;
        return;
    }
    m_samples.push_back({msecs, bytesDone});
    // At least two samples stay; the front goes only while the next one is already kWindowMs
    // behind the newest, so the window spans a little over kWindowMs.
    while (m_samples.size() > 2 && msecs - m_samples[1].msecs >= kWindowMs)
        m_samples.pop_front();
}

void ProgressEstimator::discontinue()
{
    // m_done stays; only the rate history restarts, so progress made before the break is not
    // counted as speed.
    m_samples.clear();
}

double ProgressEstimator::bytesPerSecond() const
{
    if (m_samples.size() < 2)
        return 0.0;
    const qint64 span = m_samples.back().msecs - m_samples.front().msecs;
    if (span < kSliceMs)
        return 0.0;
    return double(m_samples.back().bytes - m_samples.front().bytes) * 1000.0 / double(span);
}

bool ProgressEstimator::isSteady() const
{
    if (m_samples.size() < 2 || m_samples.back().msecs - m_samples.front().msecs < kMinimumSpanMs)
        return false;
    QList<double> rates;
    auto sliceStart = m_samples.begin();
    // Cuts the samples into consecutive slices of at least kSliceMs each and takes each slice's
    // rate.
    for (auto it = std::next(m_samples.begin()); it != m_samples.end(); ++it) {
        const qint64 span = it->msecs - sliceStart->msecs;
        if (span < kSliceMs)
            continue;
        rates << double(it->bytes - sliceStart->bytes) * 1000.0 / double(span);
        sliceStart = it;
    }
    if (rates.size() < 3)
        return false;
    double mean = 0.0;
    for (double r : std::as_const(rates))
        mean += r;
    mean /= double(rates.size());
    if (mean <= 0.0)
        return false;
    double variance = 0.0;
    for (double r : std::as_const(rates))
        variance += (r - mean) * (r - mean);
    variance /= double(rates.size());
    // Spread relative to the mean: rates 90, 100 and 110 give a deviation near 8.2 over 100, about
    // 0.08.
    return std::sqrt(variance) / mean < kMaximumSpread;
}

qint64 ProgressEstimator::timeLeftSeconds() const
{
    if (m_total > 0 && m_done >= m_total)
        return 0;
    if (m_total <= 0 || !isSteady())
        return -1;
    const double rate = bytesPerSecond();
    if (rate <= 0.0)
        return -1;
    // -1 above means unknown; 25,000,000 bytes left at 10,000,000 per second gives ceil(2.5) = 3.
    return qint64(std::ceil(double(m_total - m_done) / rate));
}

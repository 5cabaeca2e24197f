#pragma once

// Turns "so many bytes done at this moment" samples into what a user plans
// with: the read rate and the time left. The rate is taken over the last
// stretch of samples only (a disk slows down towards its inner tracks, a
// cache fills), and the time left is given only once the rate has settled:
// at least kMinimumSpanMs of samples, split into one-second slices whose
// rates spread less than kMaximumSpread around their mean. Before that, or
// after a pause (discontinue()), timeLeftSeconds() says -1 and the window
// shows no guess that would jump about. Times are the caller's clock in
// milliseconds, without the paused time; plain arithmetic, no timers.

#include <QtGlobal>

#include <deque>

class ProgressEstimator {
public:
    static constexpr qint64 kMinimumSpanMs = 5000;
    static constexpr qint64 kWindowMs = 30000;
    static constexpr qint64 kSliceMs = 1000;
    // Standard deviation of the slice rates over their mean.
    static constexpr double kMaximumSpread = 0.25;

    void reset(qint64 totalBytes);
    void addSample(qint64 msecs, qint64 bytesDone);
    // A pause or a jump: the rate is measured anew from the next sample.
    void discontinue();

    qint64 totalBytes() const { return m_total; }
    qint64 bytesDone() const { return m_done; }
    // Bytes per second over the window; 0 while less than a slice is known.
    double bytesPerSecond() const;
    bool isSteady() const;
    // Whole seconds left, or -1 while the rate is unsteady.
    qint64 timeLeftSeconds() const;

private:
    struct Sample {
        qint64 msecs;
        qint64 bytes;
    };
    std::deque<Sample> m_samples;
    qint64 m_total = 0;
    qint64 m_done = 0;
};

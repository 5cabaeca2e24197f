#pragma once

// What a scan learns about the parts of its source that cannot be read, and
// where it should read next. A failing area of a disk is passed over the way
// a careful imaging tool passes over it: the failing block is skipped, and
// while the reads keep failing the steps grow (twice as far each time, up to
// kMaxStep), so a dying stretch costs a few slow reads, not thousands. One
// good read ends the run of failures. Every byte that failed or was stepped
// over is kept as an unread area (adjacent ones merged), for the report.
//
// The source is taken as lost, not merely damaged, when at least kLostAfter
// reads in a row have failed and either no read has worked for kLostAfterMs
// or the failing run reaches the source's end (a pulled USB stick, a disk
// that stopped answering): a scan then ends with an error instead of passing
// for a scan that found little.
//
// Safe to use from the scan's pool threads at once.

#include <QElapsedTimer>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QtGlobal>

class ReadFailures {
public:
    static constexpr int kLostAfter = 8;
    static constexpr qint64 kLostAfterMs = 10000;
    static constexpr qint64 kMaxStep = qint64(1) << 30;

    explicit ReadFailures(qint64 sourceBytes = 0);
    void reset(qint64 sourceBytes);

    // Where reading goes on: bytes below this are being stepped over.
    qint64 readFrom() const;
    // The read of [offset, offset + length) worked.
    void readSucceeded(qint64 offset, qint64 length);
    // The read of [offset, offset + length) failed with `error`.
    void readFailed(qint64 offset, qint64 length, const QString &error);
    // [offset, offset + length) was not read because it was stepped over.
    void stepped(qint64 offset, qint64 length);

    bool sourceLost() const;

    struct Summary {
        qint64 areas = 0;         // separate unread stretches
        qint64 unreadBytes = 0;
        qint64 firstOffset = -1;  // where the first one begins; -1 with none
        qint64 lostFrom = -1;     // where the reads stopped working for good; -1 unless lost
        QString lastError;
    };
    Summary summary() const;

private:
    void addUnread(qint64 from, qint64 to);
    static void mergeInto(QMap<qint64, qint64> &areas, qint64 from, qint64 to);
    bool lostLocked() const;

    mutable QMutex m_mutex;
    qint64 m_sourceBytes = 0;
    QMap<qint64, qint64> m_unread; // start -> end, disjoint and not touching
    qint64 m_readFrom = 0;
    int m_streak = 0;              // failed reads since the last good one
    qint64 m_streakFrom = -1;      // first failed byte of the run
    QElapsedTimer m_sinceGood;     // since the last good read (or the start)
    QString m_lastError;
};

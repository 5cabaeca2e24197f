#pragma once

// One unit of deep-scan work: reads a contiguous sector range of a device
// block by block, tests every sector for the start of a known file type,
// confirms each candidate by walking its structure (from the block in memory
// first, then from the device), and records each confirmed file in the scan
// database: with its true length when the walk found the end, else with the
// length the walk accepted, marked partial. After a file whose walk vouched
// for every byte to its end the scan goes on after that end, so what lies
// inside it (an EXIF thumbnail, a picture in a PDF, a zip stored in a zip) is
// not reported again and its blocks are not read twice. Inside a file whose
// length only a header gave (an MP4's media data, a WAV's samples), or a
// container whose members are files of their own, the scan goes on: a file
// found there is recorded as lying inside the other.
// Between the sector starts, the bytes that no file found whole covers are
// searched for the fixed bytes of the strong signatures at every byte offset
// (one memchr per distinct first byte over the block already in memory),
// which finds members of TARs and stored ZIPs and files kept inline in
// file-system metadata.
// Findings are stored in batches, at the end of each block (sooner when
// many pile up) and before the task reports its end, so a dense stretch of
// files costs one commit per block.

#include "core/ScanRecords.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QRunnable>
#include <QVarLengthArray>
#include <QString>

#include <atomic>
#include <utility>

class DeepScanner;
class RawDevice;
struct FileTypeRow;
namespace Carver {
class ByteSource;
struct Candidate;
}

class DeepScanTask : public QRunnable {
public:
    DeepScanTask(DeepScanner *scanner, const QString &devicePath, qint64 startSector, qint64 sectorCount, qint64 sectorSize,
                 std::atomic<bool> *stopFlag);

    void run() override;

    static qint64 chooseBlockSize(qint64 rangeBytes, const QString &driveType);
    void addFileToDatabase(ScannedFile &file, const QString &typeName);

private:
    // Tests the sector at `sector` (its bytes in `data`) and records a file
    // that starts there. Returns the first sector after a recorded file whose
    // end was found, else the next sector.
    qint64 detectAt(Carver::ByteSource &source, qint64 sector, const char *data);
    // Records a file found at byte `offset`; returns the byte after which
    // the search goes on (past a file vouched for to its end).
    qint64 record(const Carver::Candidate &found, qint64 offset);
    // Where the fixed bytes of a strong signature stand off a sector's start
    // in the block at `blockStart` (its bytes in `block`, `size` of them), in
    // ascending order: one memchr per distinct first byte.
    using Hits = QVarLengthArray<std::pair<qint64, const FileTypeRow *>, 64>;
    Hits unalignedHits(Carver::ByteSource &source, qint64 blockStart, const char *block, qint64 size) const;
    // Tests the hit at byte `at` for `row` and records a file found there;
    // returns as record() does.
    qint64 detectUnaligned(Carver::ByteSource &source, qint64 at, const FileTypeRow &row, const char *block,
                           qint64 blockStart, qint64 size);
    // Marks the text that runs on from the range before as not a new file.
    void skipTextRunningIn(const RawDevice &device, Carver::ByteSource &source);
    // Progress points and pauses for the sectors [from, to).
    void reportProgress(qint64 from, qint64 to, qint64 progressStep);
    // Stores the waiting findings; a database that cannot take them stops the scan.
    void flushFindings();
    // At the range's end: hands on what reaches past this range, and stores
    // the held findings that no file of the ranges before covers (with those
    // of later ranges that waited for this one).
    void handOn();

    DeepScanner *m_scanner;
    QString m_devicePath;
    qint64 m_startSector;
    qint64 m_sectorCount;
    qint64 m_sectorSize;
    std::atomic<bool> *m_stop;
    QList<ScannedFile> m_pending;
    // Files found off sector starts, stored once the range before has said
    // which of them lie inside a file of its own (DeepScanner::handOn).
    QList<ScannedFile> m_held;
    QElapsedTimer m_pendingSince;
    static constexpr int kBatchFiles = 256;
    static constexpr int kBatchMs = 100;
    // Rejected candidates: the first few are logged with their reason, the
    // rest counted, so a disk full of false headers does not flood the log.
    int m_rejected = 0;
    // Per table row: the byte up to which a partial file of that type was
    // accepted. A later candidate of the type before it would be a piece of
    // that file, and walking each would cost the range's length every time.
    QVarLengthArray<qint64, 32> m_partialUntil;
    // Findings of this range whose bytes later findings may lie inside.
    struct Claim {
        qint64 start;
        qint64 end;
        QString description;
        bool closed;    // nothing inside is looked at (vouched for whole, or the accepted part of a partial file)
        bool container; // a whole ZIP or RAR: its members are files
    };
    QList<Claim> m_claims;
    // The innermost claim that `offset` lies inside, or null.
    const Claim *claimAt(qint64 offset) const;
};

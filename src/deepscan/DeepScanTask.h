#pragma once

// One unit of deep-scan work: reads a contiguous sector range of a device
// block by block, tests every sector for the start of a known file type,
// confirms each candidate by walking its structure (from the block in memory
// first, then from the device), and records each confirmed file in the scan
// database: with its true length when the walk found the end, else with the
// length the walk accepted, marked partial. After a file whose end was found
// the scan goes on after that end, so what lies inside it (an EXIF
// thumbnail, a picture in a PDF, a zip stored in a zip) is not reported
// again and its blocks are not read twice.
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

class DeepScanner;
class RawDevice;
namespace Carver {
class ByteSource;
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
    // Marks the text that runs on from the range before as not a new file.
    void skipTextRunningIn(const RawDevice &device, Carver::ByteSource &source);
    // Progress points and pauses for the sectors [from, to).
    void reportProgress(qint64 from, qint64 to, qint64 progressStep);
    // Stores the waiting findings; a database that cannot take them stops the scan.
    void flushFindings();

    DeepScanner *m_scanner;
    QString m_devicePath;
    qint64 m_startSector;
    qint64 m_sectorCount;
    qint64 m_sectorSize;
    std::atomic<bool> *m_stop;
    QList<ScannedFile> m_pending;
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
};

#pragma once

// One unit of deep-scan work: reads a contiguous sector range of a device
// block by block, tests every sector for the start of a known file type,
// confirms each candidate by walking its structure from the device, and
// records each confirmed file, with its true length when the walk reached
// the end, in the scan database. Findings are stored in batches, at the end
// of each block (sooner when many pile up) and before the task reports its
// end, so a dense stretch of files costs one commit per block.

#include "core/ScanRecords.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QRunnable>
#include <QString>

#include <atomic>

class DeepScanner;
class RawDevice;

class DeepScanTask : public QRunnable {
public:
    DeepScanTask(DeepScanner *scanner, const QString &devicePath, qint64 startSector, qint64 sectorCount, qint64 sectorSize,
                 std::atomic<bool> *stopFlag);

    void run() override;

    static qint64 chooseBlockSize(qint64 rangeBytes, const QString &driveType);
    void addFileToDatabase(ScannedFile &file, const QString &typeName);

private:
    // Tests the sector at `sector` (its bytes in `data`) and records a file
    // that starts there; true when one was recorded.
    bool detectAt(const RawDevice &device, qint64 sector, const char *data);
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
};

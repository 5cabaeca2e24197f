#pragma once

// A quick record's bytes as the restore reads them, for tests that compare
// restored content with what was written to a fixture.

#include "core/ScanRecords.h"
#include "quickscan/TskAdapter.h"
#include "recovery/QuickFileReader.h"

#include <QByteArray>
#include <QString>

#include <atomic>

// The file's bytes read from `image`, or empty with `*error` set to the
// reader's refusal.
inline QByteArray readQuickFile(const QString &image, const DeletedFileMetadata &file, QString *error)
{
    tsk::ImagePtr img = tsk::openImage(image);
    tsk::FileSystemPtr fs = img ? tsk::openFileSystem(img.get(), file.partitionOffset) : nullptr;
    if (!fs) {
        *error = QStringLiteral("cannot open the file system");
        return {};
    }
    std::atomic<bool> stop{false};
    QuickFileReader reader(fs.get(), file, stop);
    if (!reader.open()) {
        *error = reader.error();
        return {};
    }
    QByteArray out;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = reader.read(buffer.data(), buffer.size());
        if (n < 0) {
            *error = reader.error();
            return {};
        }
        if (n == 0)
            return out;
        out.append(buffer.constData(), n);
    }
}

#pragma once

// Carving on a device, driven by the file type table: the deep scan asks it
// whether a sector starts a file and how long that file is; the restore and
// the preview ask it for the file's bytes. Both walk the same structure with
// the same limits, so the scan's recorded length and the restored file agree.
// Reads go through RawDevice; a walk reads only the bytes its walker needs
// (an MP4 "mdat" is skipped by its size), while a copy reads every byte once.

#include "deepscan/FileTypeTable.h"

#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <functional>

class RawDevice;

namespace Carver {

struct Candidate {
    const FileTypeRow *row = nullptr; // null: no file starts here
    QString extension;                // after refinement (zip gives docx, odt, ...)
    QString typeName;                 // for the record's name, e.g. JPG
    bool endReached = false;
    qint64 length = 0;                // the true length when endReached, else 0
};

// Tests the sector at `offset` whose bytes are `sector` for the start of a
// file and confirms it from the device. Rows are tried in table order; a
// candidate that fails its confirmation lets the next matching row try.
Candidate examine(const RawDevice &device, qint64 offset, QByteArrayView sector);

// Walks a file of `row`'s type that starts at `offset`, reading on demand.
WalkResult walkOnDevice(const RawDevice &device, qint64 offset, const FileTypeRow &row, qint64 limit);

struct Copy {
    qint64 bytes = 0;       // bytes handed to the sink
    bool endReached = false; // the file's end was found (bytes is its length)
};

// Where copyOut() puts the bytes: appended in order; truncate() cuts what was
// appended back to a length when the end turns out to lie before it. Either
// returns false on failure, which ends the copy.
struct Output {
    std::function<bool(QByteArrayView)> append;
    std::function<bool(qint64)> truncate;
};

// Reads the file of extension `extension` that starts at `offset` and hands
// its bytes to `out`, ending where the type's end rule ends it or at the
// type's limit, in time linear in the bytes read. `sectorSize` sets the unit
// of the blank-run and gather limits of types whose end cannot be found.
// `stop` (may be null) ends the copy early with what was read.
Copy copyOut(const RawDevice &device, qint64 offset, const QString &extension, qint64 sectorSize, const Output &out,
             const std::atomic<bool> *stop = nullptr);

} // namespace Carver

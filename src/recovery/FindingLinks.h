#pragma once

// Tells which deep-scan findings are files the quick scan found as well, so
// that a restore writes each file once, under the name the file system gave
// it. A carved file is the same file as a quick record when its first byte is
// the first byte of the record's first cluster run on the same disk and its
// found length is the record's size. Pure: it reads only the two lists.

#include "core/ScanRecords.h"

#include <QList>

namespace FindingLinks {

// The disk byte where a quick record's data begins (its partition offset plus
// its first run's cluster times the cluster size), or -1 when the record has
// no runs or its cluster size is unknown.
qint64 firstByteOnDisk(const DeletedFileMetadata &file);

// Sets linkedQuickId of every deep finding in `deep` to the id of the quick
// record that is the same file, and to -1 for the others. `deepBase` is where
// the device the deep scan read starts on the quick scan's disk (a partition
// scanned on its own starts at its offset; a whole disk or an image at 0).
// A quick record is linked to one finding at most; only findings whose end
// was found are linked, since a partial one is not the whole file.
void link(QList<ScannedFile> &deep, const QList<DeletedFileMetadata> &quick, qint64 deepBase = 0);

} // namespace FindingLinks

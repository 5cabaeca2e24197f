#pragma once

// The text a time is stored as in the scan database: exactly what
// QDateTime::toString(Qt::ISODate) gives ("2024-05-01T12:30:00Z",
// "...+02:00", no milliseconds; the empty string for an invalid time or one
// whose year has no four-digit form). Qt builds that text through its
// time-zone machinery on every call, which cost more than storing the whole
// row; times in UTC or at a fixed offset, which is what the scans record, are
// written here by hand. Local times go through Qt.

#include <QByteArray>
#include <QDateTime>

namespace IsoDateText {

QByteArray format(const QDateTime &time);

// The same text written into `out`, which has room for kMaxSize bytes;
// returns its length. For a writer that stores many times without making
// a byte array for each.
constexpr qsizetype kMaxSize = 64;
qsizetype write(const QDateTime &time, char *out);

} // namespace IsoDateText

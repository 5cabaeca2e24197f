#pragma once

// The one description of every file type the carver knows, read by the deep
// scan and by the restore of carved files, so that neither names a format in
// its loop: one row per extension says how a file of that type is recognised,
// confirmed and ended, and how large it may be.
//
// Rows with a start test come first, in the order the deep scan tries them on
// a sector; the first that matches wins. A row may refine its extension from
// the candidate's first bytes (ZIP gives "docx", "odt" and so on); the refined
// extension has its own row, reached through byExtension(). Rows without a
// start test exist for records whose extension is known already.
//
// Adding a type: one row here, plus a StructureWalker when its end can be
// found by structure (the walker says whether it vouches for the bytes up to
// that end or has only a header's word; the scan looks inside the latter). The end rule decides what the restore does:
//   - StructureWalk: feed the file to makeWalker(); it confirms the candidate
//     and gives the exact length.
//   - TailTest: no structure walk; tailTest() decides on the gathered bytes
//     whether the end has come and where.
//   - GatherCap: no end can be found; gather up to sizeCap bytes.

#include "deepscan/StructureWalker.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <array>
#include <cstring>
#include <memory>
#include <span>

enum class EndRule { StructureWalk, TailTest, GatherCap };

// What every sector that passes a row's start test holds, so that the scan
// passes over the rows that cannot start there with a table lookup and a
// compare, not a call per row: the sector's first byte is one of `lead`, and
// its `length` bytes at `at` equal `bytes` where `mask` has bits. A start test
// must never pass where its row's key fails; a key may pass where the test
// fails (the test decides).
struct StartKey {
    std::array<quint64, 4> lead{~quint64(0), ~quint64(0), ~quint64(0), ~quint64(0)}; // a bit per byte value
    qint32 at = 0;
    qint32 length = 0; // at most 8; 0: no fixed bytes
    quint64 bytes = 0; // the fixed bytes as one load from `at` sees them
    quint64 mask = 0;

    bool leads(uchar first) const { return (lead[first >> 6] >> (first & 63)) & 1; }
    // Whether the fixed bytes are there (the first byte is the caller's).
    bool holds(QByteArrayView sector) const
    {
        if (length == 0)
            return true;
        if (at + length > sector.size())
            return false;
        quint64 value = 0;
        if (at + 8 <= sector.size())
            std::memcpy(&value, sector.data() + at, 8);
        else
            std::memcpy(&value, sector.data() + at, std::size_t(length));
        return (value & mask) == bytes;
    }
};

struct FileTypeRow {
    QLatin1StringView extension; // as recorded and restored, e.g. "jpg"
    QLatin1StringView typeName;  // as used in record names, e.g. "JPG"
    bool (*startTest)(QByteArrayView firstBytes);
    QString (*refineExtension)(const QByteArray &head); // null or empty result: keep or reject, see the scan
    EndRule endRule;
    std::unique_ptr<StructureWalker> (*makeWalker)();
    bool (*tailTest)(const QByteArray &gathered, qint64 &endOffset);
    qint64 minimumSize; // a file shorter than this is not recorded
    qint64 sizeCap;     // the longest file of this type that is carved
    // A container whose members are files in their own right (a plain ZIP,
    // a RAR): the scan looks inside it even when its walk vouched for every
    // byte, and reports members stored whole as findings inside it.
    bool lookInside = false;
    // The type has no header of its own (plain text): a candidate that lies
    // inside another finding is a piece of that file, not a file.
    bool headerless = false;
    // Bytes every file of the type has at magicAt from its first byte (at
    // least three, strong enough to look for at every byte): a row with them
    // is also tried where these bytes stand off a sector's start (a member of
    // a TAR or a stored ZIP, data kept inline in file-system metadata). Empty:
    // tried at sector starts only.
    QByteArrayView magic;
    qsizetype magicAt = 0;
    // The type's end cannot be vouched for by its structure (a mailbox ends
    // where its text ends): not carved unless the user asks for it.
    bool offByDefault = false;
    // What a sector needs before the start test is worth calling.
    StartKey startKey;

    // Walks a buffer that starts at the candidate's first byte (see walkBuffer).
    // Rows without a structure walk answer not plausible.
    WalkResult walk(QByteArrayView bytes, bool sourceEndsHere = false) const;
};

class FileTypeTable {
public:
    FileTypeTable() = delete;

    // Every row; those with a start test first, in detection order.
    static std::span<const FileTypeRow> rows();
    // The row of an extension (exact, case-sensitive), or null.
    static const FileTypeRow *byExtension(QStringView extension);
    // The first row whose start test passes on these bytes, or null.
    static const FileTypeRow *detectStart(QByteArrayView firstBytes);
    // The rows among the first kKeyedRows whose start keys hold on these
    // bytes (bit i: row i); only their start tests can pass. Rows past those
    // are not covered: their start tests are always to be tried.
    static quint64 startCandidates(QByteArrayView firstBytes);
    static constexpr std::size_t kKeyedRows = 64;

    // The most bytes of one carved file that are restored, unless a row says
    // otherwise; also the limit for extensions without a row.
    static constexpr qint64 kRestoreLimit = 104857599;
};

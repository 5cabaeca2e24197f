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

#include <memory>
#include <span>

enum class EndRule { StructureWalk, TailTest, GatherCap };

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

    // The most bytes of one carved file that are restored, unless a row says
    // otherwise; also the limit for extensions without a row.
    static constexpr qint64 kRestoreLimit = 104857599;
};

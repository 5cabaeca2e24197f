// The OLE2 and RAR walkers on compound files and archives spelled here field
// by field (layouts the real samples do not have: 4096-byte sectors, FAT
// lists in every order, archives without an end block, damaged headers), on
// the real samples that need more than a length check, and the carver's
// decisions at the size cap.

#include "BytesBuilder.h"
#include "Samples.h"
#include "deepscan/Carver.h"
#include "deepscan/FileTypeTable.h"
#include "platform/RawDevice.h"

#include <QTest>

#include <cstring>

using namespace fixture;
using namespace samples;

namespace {

constexpr quint32 kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD, kDifSect = 0xFFFFFFFC;

// Where the parts of a compound file lie, by sector number.
struct Ole2Layout {
    int shift = 9;                // 9: 512-byte sectors, 12: 4096
    quint32 sectors = 8;          // sectors after the header
    QList<quint32> fat;           // the FAT's sectors, in FAT order
    QList<quint32> difat;         // the lists of further FAT sectors, in chain order
    qint64 highestInUse = -1;     // -1: the last sector; above it the FAT says free
    quint32 declaredFat = 0;      // 0: fat.size()
};

// A compound file of `layout`: a header, its FAT (every sector up to the
// highest in use allocated, except sector 1, which is free) and the data
// sectors filled with 'd'.
QByteArray compoundFile(const Ole2Layout &layout)
{
    const qint64 ss = qint64(1) << layout.shift;
    const qint64 perSector = ss / 4;
    const qint64 highest = layout.highestInUse < 0 ? layout.sectors - 1 : layout.highestInUse;
    QList<quint32> entries(layout.fat.size() * perSector, kFree);
    for (qint64 s = 0; s <= highest && s < entries.size(); ++s)
        entries[s] = s == 1 ? kFree : kEnd;
    for (quint32 s : layout.fat)
        entries[s] = kFatSect;
    for (quint32 s : layout.difat)
        entries[s] = kDifSect;

    QByteArray file(ss * (layout.sectors + 1), 'd');
    const auto put = [&file](qint64 at, const QByteArray &bytes) { file.replace(at, bytes.size(), bytes); };
    const auto sectorAt = [ss](quint32 s) { return (qint64(s) + 1) * ss; };
    const quint32 declared = layout.declaredFat ? layout.declaredFat : quint32(layout.fat.size());
    QByteArray header = hex("D0CF11E0A1B11AE1") + QByteArray(16, '\0') + le16(0x3E) + le16(layout.shift == 9 ? 3 : 4)
        + le16(0xFFFE) + le16(quint16(layout.shift)) + le16(6) + QByteArray(6, '\0') + le32(layout.shift == 9 ? 0 : 1)
        + le32(declared) + le32(2) + le32(0) + le32(4096) + le32(kEnd) + le32(0)
        + le32(layout.difat.isEmpty() ? kEnd : layout.difat.first()) + le32(quint32(layout.difat.size()));
    for (int k = 0; k < 109; ++k)
        header += le32(k < layout.fat.size() ? layout.fat[k] : kFree);
    put(0, header + QByteArray(ss - header.size(), '\0'));
    for (int k = 0; k < layout.difat.size(); ++k) {
        QByteArray list;
        for (qint64 e = 0; e < perSector - 1; ++e) {
            const qint64 index = 109 + k * (perSector - 1) + e;
            list += le32(index < layout.fat.size() ? layout.fat[index] : kFree);
        }
        list += le32(k + 1 < layout.difat.size() ? layout.difat[k + 1] : kEnd);
        put(sectorAt(layout.difat[k]), list);
    }
    for (int k = 0; k < layout.fat.size(); ++k) {
        QByteArray sector;
        for (qint64 e = 0; e < perSector; ++e)
            sector += le32(entries[k * perSector + e]);
        put(sectorAt(layout.fat[k]), sector);
    }
    return file;
}

// Writes bits most significant first, for streams whose records start on
// any bit.
class BitWriter {
public:
    void put(quint64 value, int bits)
    {
        for (int b = bits - 1; b >= 0; --b) {
            if (m_used == 0)
                m_bytes.append('\0');
            if ((value >> b) & 1)
                m_bytes.back() = char(uchar(m_bytes.back()) | (0x80 >> m_used));
            m_used = (m_used + 1) % 8;
        }
    }
    QByteArray bytes() const { return m_bytes; }
    void pad() { m_used = 0; }

private:
    QByteArray m_bytes;
    int m_used = 0;
};

// BZIP2 streams one after another as their walks see them: "BZh9", blocks
// of a magic, a CRC and `fill` bytes (a pattern without either magic, plus
// three bits, which leave the blocks off the byte grid), the end marker and
// the stream's CRC, wrong in every third stream, each stream padded to a
// whole sector. Then a false header is laid at every sector start inside the
// blocks: a walk from there finds the rest of the stream it lies in, and only
// the walk from the stream's own header ends it.
QByteArray bzip2Streams(int streams, int blocks, int fill, QList<qint64> *starts)
{
    BitWriter w;
    QList<std::pair<qint64, qint64>> records; // byte ranges of magics and CRCs
    const auto record = [&](quint64 magic, quint32 crc) {
        const qint64 from = w.bytes().size() - 1;
        w.put(magic, 48);
        w.put(crc, 32);
        records.append({from, w.bytes().size()});
    };
    for (int s = 0; s < streams; ++s) {
        starts->append(w.bytes().size());
        w.put(0x425A6839, 32); // "BZh9"
        records.append({w.bytes().size() - 4, w.bytes().size()});
        quint32 combined = 0;
        for (int b = 0; b < blocks + s % 4; ++b) {
            const quint32 crc = 0x9E3779B9u * quint32(s * 31 + b + 1) ^ 0x5bd1e995u;
            combined = ((combined << 1) | (combined >> 31)) ^ crc;
            record(0x314159265359ull, crc);
            for (int k = 0; k < fill + 37 * s; ++k)
                w.put(0x61 + (k * 7 + b) % 23, 8);
            w.put(b % 2 ? 0x5 : 0x1, 3);
        }
        record(0x177245385090ull, s % 3 == 0 ? ~combined : combined);
        w.pad();
        while (w.bytes().size() % 512 != 0)
            w.put('z', 8);
    }
    QByteArray bytes = w.bytes();
    for (qint64 at = 512; at + 4 <= bytes.size(); at += 512) {
        const bool free = std::none_of(records.begin(), records.end(),
                                       [at](const auto &r) { return at < r.second && at + 4 > r.first; });
        if (free)
            bytes.replace(at, 4, "BZh9");
    }
    return bytes;
}

QList<quint32> range(quint32 from, quint32 count)
{
    QList<quint32> r;
    for (quint32 k = 0; k < count; ++k)
        r << from + k;
    return r;
}

quint32 crc32(const QByteArray &bytes)
{
    quint32 c = 0xFFFFFFFF;
    for (const char b : bytes) {
        c ^= uchar(b);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

// A RAR 4 block: its header from the type on (CRC16 filled in), then `data`.
QByteArray rar4Block(quint8 type, quint16 flags, const QByteArray &fields = {}, const QByteArray &data = {})
{
    const QByteArray rest = QByteArray(1, char(type)) + le16(flags) + le16(quint16(7 + fields.size())) + fields;
    return le16(quint16(crc32(rest))) + rest + data;
}

const QByteArray kRar4 = QByteArray("Rar!\x1A\x07\x00", 7);
const QByteArray kRar5 = QByteArray("Rar!\x1A\x07\x01\x00", 8);

QByteArray rar4Main(quint16 flags = 0)
{
    return rar4Block(0x73, flags, QByteArray(6, '\0'));
}

// A stored file block of RAR 4 whose data is `data`; `declared` sets another
// data size in the header.
QByteArray rar4File(const QByteArray &data, quint16 extraFlags = 0, quint32 highPack = 0, qint64 declared = -1)
{
    const quint16 flags = 0x8000 | extraFlags;
    const quint32 size = quint32(declared >= 0 ? declared : data.size());
    QByteArray fields = le32(size) + le32(size) + QByteArray(1, '\x02') + le32(0) + le32(0) + hex("1D30") + le16(5)
        + le32(0x20);
    if (extraFlags & 0x0100)
        fields += le32(highPack) + le32(0);
    return rar4Block(0x74, flags, fields + "a.txt", data);
}

QByteArray vint(quint64 v)
{
    QByteArray out;
    do {
        const uchar low = v & 0x7F;
        v >>= 7;
        out += char(low | (v ? 0x80 : 0));
    } while (v);
    return out;
}

// A RAR 5 header: CRC32, size, then type, flags, the sizes the flags call
// for and `fields`; then `data` when it is given.
QByteArray rar5Header(quint64 type, quint64 flags, const QByteArray &fields = {}, const QByteArray &data = {},
                      qint64 declaredData = -1)
{
    QByteArray body = vint(type) + vint(flags);
    if (flags & 0x0002)
        body += vint(declaredData >= 0 ? quint64(declaredData) : quint64(data.size()));
    body += fields;
    const QByteArray sized = vint(body.size()) + body;
    return le32(crc32(sized)) + sized + data;
}

QByteArray rar5Main() { return rar5Header(1, 0, vint(0)); }
QByteArray rar5File(const QByteArray &data) { return rar5Header(2, 0x0002, vint(0) + vint(data.size()) + vint(0x20) + vint(0) + vint(0) + vint(5) + "a.txt", data); }
QByteArray rar5End() { return rar5Header(5, 0, vint(0)); }

// A device of `size` bytes that holds the given pieces at their offsets and
// zeros everywhere else, without the zeros taking memory.
class SparseDevice : public RawDevice {
public:
    SparseDevice(QList<QPair<qint64, QByteArray>> pieces, qint64 size) : m_pieces(std::move(pieces)), m_size(size) {}
    qint64 readAt(qint64 offset, char *buffer, qint64 length, QString *) const override
    {
        if (offset >= m_size)
            return 0;
        const qint64 n = qMin(length, m_size - offset);
        std::memset(buffer, 0, size_t(n));
        for (const auto &[at, bytes] : m_pieces) {
            const qint64 from = qMax(at, offset), to = qMin(at + bytes.size(), offset + n);
            if (from < to)
                std::memcpy(buffer + (from - offset), bytes.constData() + (from - at), size_t(to - from));
        }
        return n;
    }
    qint64 size() const override { return m_size; }
    int sectorSize() const override { return 512; }
    QString path() const override { return QStringLiteral("sparse"); }

private:
    QList<QPair<qint64, QByteArray>> m_pieces;
    qint64 m_size;
};

Carver::Copy copyToBuffer(const RawDevice &device, const QString &extension, QByteArray *out = nullptr)
{
    const Carver::Output sink{[out](QByteArrayView piece) {
                                  if (out)
                                      out->append(piece);
                                  return true;
                              },
                              [out](qint64 length) {
                                  if (out)
                                      out->truncate(length);
                                  return true;
                              }};
    return Carver::copyOut(device, 0, extension, 512, sink);
}

const FileTypeRow &rowOf(const char *extension)
{
    return *FileTypeTable::byExtension(QString::fromLatin1(extension));
}

} // namespace

class TestContainerWalkers : public QObject {
    Q_OBJECT

private slots:
    // Each row: the bytes, whether the source ends after them, and what the
    // walk says: "done" with the length, "more" with the next offset it
    // wants (-1: not checked), "unknown" (real, but its end cannot be
    // followed) or "invalid". Fed whole, one byte at a time and in sectors.
    void walks_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("sourceEnds");
        QTest::addColumn<QString>("state");
        QTest::addColumn<qint64>("position");
        const qint64 any = -1;

        // Compound files.
        Ole2Layout small;
        small.fat = {0};
        QTest::newRow("ole2 one FAT sector") << "xls" << compoundFile(small) + "tail" << false << "done" << qint64(9 * 512);
        Ole2Layout sectors4k;
        sectors4k.shift = 12;
        sectors4k.sectors = 6;
        sectors4k.fat = {4, 2};
        QTest::newRow("ole2 4096-byte sectors, FAT out of order") << "xls" << compoundFile(sectors4k) + QByteArray(5000, 'x') << false << "done" << qint64(7 * 4096);
        Ole2Layout trailingFree = small;
        trailingFree.sectors = 20;
        trailingFree.highestInUse = 11;
        QTest::newRow("ole2 free sectors at the end") << "xls" << compoundFile(trailingFree) << true << "done" << qint64(13 * 512);
        Ole2Layout spare;
        spare.fat = {0, 5, 6};
        spare.sectors = 9;
        QTest::newRow("ole2 FAT larger than the file") << "xls" << compoundFile(spare) << false << "done" << qint64(10 * 512);
        // More than 109 FAT sectors (most of them describing nothing yet):
        // the header chains lists of the rest.
        Ole2Layout listAfter;
        listAfter.fat = range(0, 120);
        listAfter.difat = {130};
        listAfter.sectors = 140;
        QTest::newRow("ole2 list after the FAT sectors it names") << "xls" << compoundFile(listAfter) << false << "done" << qint64(141 * 512);
        Ole2Layout listBefore = listAfter;
        listBefore.fat = range(10, 120);
        listBefore.difat = {3};
        QTest::newRow("ole2 list before the FAT sectors it names") << "xls" << compoundFile(listBefore) << false << "done" << qint64(141 * 512);
        Ole2Layout twoLists;
        twoLists.fat = range(2, 240);
        twoLists.difat = {0, 250};
        twoLists.sectors = 260;
        QTest::newRow("ole2 two lists in order") << "xls" << compoundFile(twoLists) << false << "done" << qint64(261 * 512);
        Ole2Layout listBehind = twoLists;
        listBehind.difat = {250, 0};
        QTest::newRow("ole2 second list behind the first") << "xls" << compoundFile(listBehind) << true << "unknown" << any;
        QTest::newRow("ole2 cut before its FAT") << "xls" << compoundFile(spare).left(5 * 512) << true << "more" << qint64(6 * 512);

        QByteArray badOrder = compoundFile(small);
        badOrder[28] = 0x00;
        QTest::newRow("ole2 byte order") << "xls" << badOrder << false << "invalid" << any;
        QByteArray wrongShift = compoundFile(small);
        wrongShift[30] = 12; // version 3 has 512-byte sectors
        QTest::newRow("ole2 version 3 with 4096-byte sectors") << "xls" << wrongShift << false << "invalid" << any;
        Ole2Layout noFat = small;
        noFat.declaredFat = 0xFFFFFFFF;
        QByteArray zeroFat = compoundFile(small);
        zeroFat.replace(44, 4, le32(0));
        QTest::newRow("ole2 no FAT") << "xls" << zeroFat << false << "invalid" << any;
        QTest::newRow("ole2 four billion FAT sectors, no list") << "xls" << compoundFile(noFat) << false << "invalid" << any;
        QByteArray hugeFat = compoundFile(listAfter);
        hugeFat.replace(44, 4, le32(100000));
        hugeFat.replace(72, 4, le32(1000));
        QTest::newRow("ole2 FAT of 100000 sectors") << "xls" << hugeFat << true << "unknown" << any;
        QByteArray freeInList = compoundFile(spare);
        freeInList.replace(76 + 4, 4, le32(kFree));
        QTest::newRow("ole2 free entry in the header's list") << "xls" << freeInList << false << "invalid" << any;
        QByteArray twice = compoundFile(spare);
        twice.replace(76 + 4, 4, le32(0));
        QTest::newRow("ole2 FAT sector listed twice") << "xls" << twice << false << "invalid" << any;
        QByteArray allFree = compoundFile(small);
        allFree.replace(512, 512, QByteArray(512, '\xFF'));
        QTest::newRow("ole2 nothing in use") << "xls" << allFree << false << "invalid" << any;
        QByteArray farAway = compoundFile(small);
        farAway.replace(76, 4, le32(0xFFFFFFF0));
        QTest::newRow("ole2 FAT sector far past the data") << "xls" << farAway << true << "more" << qint64(0xFFFFFFF1) * 512;
        // The FAT marks its own sectors; one that does not is not a FAT, and
        // the walk ends there rather than reading on towards a far list.
        QByteArray unmarked = compoundFile(small);
        unmarked.replace(512, 4, le32(5)); // a link, not a mark
        QTest::newRow("ole2 FAT does not mark itself") << "xls" << unmarked << false << "invalid" << any;
        QByteArray unmarkedSecond = compoundFile(twoLists);
        unmarkedSecond.replace((3 + 1) * 512 + (130 - 128) * 4, 4, le32(kFree));
        QTest::newRow("ole2 second FAT sector does not mark one it covers") << "xls" << unmarkedSecond << false << "invalid" << any;
        // A header copied in front of itself: its first FAT sector is the
        // header, and its list lies far ahead.
        QByteArray copiedHeader = compoundFile(listAfter).left(20 * 512);
        copiedHeader.replace(512, 512, copiedHeader.left(512));
        QTest::newRow("ole2 header where its FAT should be, list far ahead") << "xls" << copiedHeader << true << "invalid" << any;

        // RAR 4.
        const QByteArray data(300, 'r');
        const QByteArray rar4 = kRar4 + rar4Main() + rar4File(data) + rar4File("small") + rar4Block(0x7B, 0x4000);
        QTest::newRow("rar4 to the end block") << "rar" << rar4 + "after" << false << "done" << qint64(rar4.size());
        const QByteArray noEnd = kRar4 + rar4Main() + rar4File(data);
        QTest::newRow("rar4 no end block, then zeros") << "rar" << noEnd + QByteArray(600, '\0') << false << "done" << qint64(noEnd.size());
        QTest::newRow("rar4 no end block, source ends") << "rar" << noEnd << true << "done" << qint64(noEnd.size());
        QTest::newRow("rar4 cut inside a header") << "rar" << noEnd + rar4File("x").left(12) << true << "more" << any;
        QTest::newRow("rar4 cut inside data") << "rar" << noEnd.chopped(10) << true << "more" << qint64(noEnd.size());
        QByteArray badCrc = rar4;
        badCrc[20] = char(badCrc[20] ^ 1); // the first file header's checksum
        QTest::newRow("rar4 damaged file header") << "rar" << badCrc << false << "done" << qint64(20);
        QByteArray badMain = rar4;
        badMain[7] = char(badMain[7] ^ 1);
        QTest::newRow("rar4 damaged main header") << "rar" << badMain << false << "invalid" << any;
        QTest::newRow("rar4 file block first") << "rar" << kRar4 + rar4File(data) << false << "invalid" << any;
        QTest::newRow("rar4 header size 5") << "rar" << kRar4 + rar4Main() + hex("0000740080") + le16(5) + QByteArray(40, 'x') << false << "done" << qint64(20);
        const QByteArray large = kRar4 + rar4Main() + rar4File(data, 0x0100, 2);
        QTest::newRow("rar4 data past 4 GiB") << "rar" << large << true << "more" << large.size() + (qint64(2) << 32);
        QTest::newRow("rar4 encrypted headers") << "rar" << kRar4 + rar4Main(0x0080) + QByteArray(200, 'e') << true << "unknown" << any;

        // RAR 5.
        const QByteArray rar5 = kRar5 + rar5Main() + rar5File(data) + rar5File("small") + rar5End();
        QTest::newRow("rar5 to the end header") << "rar" << rar5 + "after" << false << "done" << qint64(rar5.size());
        QByteArray bad5 = rar5;
        bad5[8 + rar5Main().size()] = char(bad5[8 + rar5Main().size()] ^ 1);
        QTest::newRow("rar5 damaged file header") << "rar" << bad5 << false << "done" << qint64(8 + rar5Main().size());
        QTest::newRow("rar5 file header first") << "rar" << kRar5 + rar5File(data) << false << "invalid" << any;
        QTest::newRow("rar5 header size of four bytes") << "rar" << kRar5 + le32(0) + hex("80808001") + QByteArray(20, 'x') << false << "invalid" << any;
        QTest::newRow("rar5 data size of 2^60") << "rar" << kRar5 + rar5Main() + rar5Header(2, 0x0002, {}, {}, qint64(1) << 60) << false << "invalid" << any;
        QTest::newRow("rar5 encrypted headers") << "rar" << kRar5 + rar5Header(4, 0, vint(0) + vint(0) + QByteArray(16, 's')) + QByteArray(64, 'e') << true << "unknown" << any;
        QTest::newRow("rar5 unknown header type") << "rar" << kRar5 + rar5Main() + rar5Header(9, 0) << false << "done" << qint64(8 + rar5Main().size());
    }
    void walks()
    {
        QFETCH(QString, extension);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, sourceEnds);
        QFETCH(QString, state);
        QFETCH(qint64, position);
        const FileTypeRow *row = FileTypeTable::byExtension(extension);
        QVERIFY(row && row->makeWalker);
        for (const qsizetype piece : {bytes.size(), qsizetype(1), qsizetype(512)}) {
            const std::unique_ptr<StructureWalker> walker = row->makeWalker();
            for (qsizetype at = 0; at < bytes.size() && walker->state() == WalkState::NeedMore; at += piece)
                walker->feed(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)));
            if (sourceEnds)
                walker->finish();
            const WalkResult r = walker->result();
            const QString got = r.endReached ? "done"
                : walker->state() == WalkState::Invalid ? "invalid"
                : r.nextOffset == StructureWalker::kMaxFileLength ? "unknown"
                                                                   : "more";
            QCOMPARE(got, state);
            if (state != "invalid")
                QVERIFY(r.plausible);
            if (position >= 0)
                QCOMPARE(r.endReached ? r.length : r.nextOffset, position);
        }
    }

    // A walk that reads only what the walker asks for: the FAT sectors of a
    // compound file whose header lists them all, the headers of an archive.
    void seekingReadsLittle_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("mostRead");
        Ole2Layout spread;
        spread.fat = {3, 200, 300, 500, 600, 700, 900, 990};
        spread.sectors = 1000;
        QTest::newRow("ole2") << "xls" << compoundFile(spread) << qint64(10 * 512);
        const QByteArray big(400000, 'r');
        QTest::newRow("rar4") << "rar" << kRar4 + rar4Main() + rar4File(big) + rar4File(big) + rar4Block(0x7B, 0x4000) << qint64(1000);
        QTest::newRow("rar5") << "rar" << kRar5 + rar5Main() + rar5File(big) + rar5File(big) + rar5End() << qint64(1000);
    }
    void seekingReadsLittle()
    {
        QFETCH(QString, extension);
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, mostRead);
        const std::unique_ptr<StructureWalker> walker = FileTypeTable::byExtension(extension)->makeWalker();
        qint64 read = 0;
        while (walker->state() == WalkState::NeedMore && walker->nextOffset() <= bytes.size()) {
            const qint64 at = walker->nextOffset();
            const QByteArrayView piece = QByteArrayView(bytes).sliced(at, std::min<qint64>(64, bytes.size() - at));
            read += piece.size();
            walker->feed(at, piece);
            if (piece.isEmpty())
                break;
        }
        QCOMPARE(walker->state(), WalkState::Done);
        QCOMPARE(walker->length(), qint64(bytes.size()));
        QVERIFY2(read <= mostRead, qPrintable(QString::number(read)));
    }

    // Real archives whose headers are encrypted: recognised, but nothing
    // past the main header can be vouched for, so the scan reports no file
    // rather than a cap's worth of unrelated bytes.
    void encryptedRealArchive()
    {
        QFile file(QStringLiteral(DR_SOURCE_DIR "/tests/fixtures/rar/encrypted_headers_v4.rar"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        const WalkResult r = rowOf("rar").walk(data, true);
        QVERIFY(r.plausible);
        QVERIFY(!r.endReached);
        const MemoryRawDevice device(data + QByteArray(4096, 'z'));
        const Carver::Candidate c = Carver::examine(device, 0, QByteArrayView(data).first(512));
        QVERIFY(!c.row);
    }

    // A record typed "doc" (the extension has no start test of its own) is
    // restored through the same walk as "xls": exactly the file.
    void docRecordRestoresExactly()
    {
        const QByteArray doc = readSample(QStringLiteral("writer_text.xls"));
        QVERIFY(!doc.isEmpty());
        const MemoryRawDevice device(doc + QByteArray(70000, 'q'));
        QByteArray restored;
        const Carver::Copy copy = copyToBuffer(device, QStringLiteral("doc"), &restored);
        QVERIFY(copy.endReached);
        QCOMPARE(copy.bytes, qint64(doc.size()));
        QVERIFY(restored == doc);
    }

    // A walk on a device with a limit finds an end that lies exactly on the
    // limit (the whole file is inside it), as the in-order copy does.
    void walkOnDeviceUpToTheLimit_data()
    {
        QTest::addColumn<qint64>("beyond");
        QTest::newRow("limit at the end") << qint64(0);
        QTest::newRow("limit one byte short") << qint64(-1);
    }
    void walkOnDeviceUpToTheLimit()
    {
        QFETCH(qint64, beyond);
        // Larger than one read of the walk, which then skips to the end.
        Ole2Layout layout;
        layout.fat = range(0, 8);
        layout.sectors = 1024;
        const QByteArray file = compoundFile(layout);
        const MemoryRawDevice device(file + QByteArray(2048, 'n'));
        const WalkResult r = Carver::walkOnDevice(device, 0, rowOf("xls"), file.size() + beyond);
        QVERIFY(r.plausible);
        QCOMPARE(r.endReached, beyond == 0);
        QCOMPARE(r.length, beyond == 0 ? qint64(file.size()) : 0);
    }

    // The scan's walk and the restore's copy stop at the same cap: an end
    // that lies exactly on it is found by both; one byte past it, the scan
    // cannot vouch for the bytes and reports nothing.
    void endAtTheCap_data()
    {
        QTest::addColumn<qint64>("beyondCap");
        QTest::newRow("on the cap") << qint64(0);
        QTest::newRow("one past") << qint64(1);
    }
    void endAtTheCap()
    {
        QFETCH(qint64, beyondCap);
        const FileTypeRow &rar = rowOf("rar");
        const QByteArray end = rar4Block(0x7B, 0x4000);
        const qint64 headers = kRar4.size() + rar4Main().size() + rar4File({}).size();
        const qint64 length = rar.sizeCap + beyondCap;
        const qint64 dataSize = length - headers - end.size();
        const QByteArray head = kRar4 + rar4Main() + rar4File({}, 0, 0, dataSize);
        const SparseDevice device({{0, head}, {length - end.size(), end}}, length + 4096);

        const Carver::Candidate found = Carver::examine(device, 0, QByteArrayView(head + QByteArray(512, '\0')).first(512));
        if (beyondCap > 0) {
            QVERIFY(!found.row);
            return;
        }
        QVERIFY(found.row);
        QCOMPARE(QString(found.row->extension), QStringLiteral("rar"));
        const Carver::Copy copy = copyToBuffer(device, QStringLiteral("rar"));
        QVERIFY(found.endReached);
        QVERIFY(copy.endReached);
        QCOMPARE(found.length, length);
        QCOMPARE(copy.bytes, rar.sizeCap);
    }

    // A scan's ZIP walks look their end records up in an index shared by
    // every candidate instead of searching the bytes each time; each must
    // reach the same end, or accept the same bytes, as a walk that searches.
    void zipEndLookedUpAsSearched_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<QList<qint64>>("starts");
        QTest::addColumn<qint64>("limit"); // 0: the row's size cap

        const QByteArray commented = readSample(QStringLiteral("commented.zip"));
        const QByteArray nested = readSample(QStringLiteral("nested.zip"));
        QVERIFY(!commented.isEmpty() && !nested.isEmpty());
        const QByteArray noise = QByteArray(4096, 'n');
        QTest::newRow("archive then noise") << commented + noise << QList<qint64>{0} << qint64(0);
        QTest::newRow("stored inner archive") << nested + noise << QList<qint64>{0} << qint64(0);

        const QByteArray small = storedZip({"a.txt", "b.txt"}, "note");
        const qint64 record = small.size() - 4 - 22;
        const qint64 part = Carver::ZipEndIndex::kPart;
        QByteArray straddling(2 * part, '\0');
        straddling.replace(part - 10 - record, small.size(), small);
        QTest::newRow("end record across a part boundary") << straddling << QList<qint64>{part - 10 - record} << qint64(0);
        const QByteArray bare = storedZip({"a.txt", "b.txt"});
        QTest::newRow("end record ends on the limit") << bare + noise << QList<qint64>{0} << qint64(bare.size());
        QTest::newRow("end record one byte past the limit") << bare + noise << QList<qint64>{0} << qint64(bare.size() - 1);
        QTest::newRow("end record cut by the source's end") << small.left(record + 20) << QList<qint64>{0} << qint64(0);
        QByteArray streamed = small;
        streamed[6] = '\x08'; // the sizes follow the data: no chain to jump along
        QTest::newRow("sizes after the data") << streamed + noise << QList<qint64>{0} << qint64(0);

        // Every sector the first sector of an archive of small entries, a real
        // archive at the end: the false headers' records chain inside the
        // sector and they find no end; the real one still ends where it does.
        QList<QByteArray> names;
        for (char c = 'a'; c <= 'z'; ++c)
            names.append(QByteArray(1, c) + ".txt");
        const QByteArray sector = storedZip(names).left(512);
        const qint64 count = 3 * part / 512;
        QTest::newRow("false headers in every sector")
            << sector.repeated(count) + commented + noise
            << QList<qint64>{0, 512, part, 2 * part + 1024, (count - 1) * 512, count * 512} << qint64(0);
        QTest::newRow("false headers, a short limit")
            << sector.repeated(count) + commented + noise << QList<qint64>{0, 512, (count - 1) * 512} << qint64(part + 7);
    }
    void zipEndLookedUpAsSearched()
    {
        QFETCH(QByteArray, image);
        QFETCH(QList<qint64>, starts);
        QFETCH(qint64, limit);
        const FileTypeRow &zip = rowOf("zip");
        if (limit == 0)
            limit = zip.sizeCap;
        const MemoryRawDevice device(image);
        Carver::ZipEndIndex index;
        Carver::ByteSource shared(device);
        shared.setZipEndIndex(&index);
        for (const qint64 start : starts) {
            const WalkResult searched = Carver::walkOnDevice(device, start, zip, limit);
            const WalkResult lookedUp = Carver::walkOnDevice(shared, start, zip, limit);
            QVERIFY2(searched.plausible, qPrintable(QStringLiteral("at %1").arg(start)));
            QCOMPARE(lookedUp.plausible, searched.plausible);
            QCOMPARE(lookedUp.endReached, searched.endReached);
            QCOMPARE(lookedUp.length, searched.length);
            QCOMPARE(lookedUp.accepted, searched.accepted);
            QCOMPARE(lookedUp.vouchedToEnd, searched.vouchedToEnd);
        }
    }

    // A scan's TAR walks skip along header chains, its BZIP2 walks along
    // block chains, and its message walks over body text, that other walks of
    // the scan have found; each must reach the same end (a TAR judged against
    // its own start: the archive fills its last record counted from there; a
    // BZIP2 stream's CRC against the blocks from its own start; a message
    // its own closing line) or accept the same bytes as a walk that reads
    // every byte itself.
    void chainSharedAsWalked_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<QList<qint64>>("starts");
        QTest::addColumn<qint64>("limit"); // 0: the row's size cap

        const auto sectorsUpTo = [](qint64 last) { // from the back, then from the front again
            QList<qint64> starts;
            for (qint64 k = last; k >= 0; --k)
                starts.append(k * 512);
            for (qint64 k = 0; k <= last; ++k)
                starts.append(k * 512);
            return starts;
        };
        const QByteArray noise = QByteArray(4096, 'n');

        const QByteArray bundle = readSample(QStringLiteral("bundle.tar"));
        QVERIFY(bundle.size() > 1024);
        QTest::newRow("tar: archive then noise") << "tar" << bundle + noise << QList<qint64>{0} << qint64(0);

        // The archive's first header (a directory, no data) in every sector:
        // each chains to the next sector, and from the last into whatever
        // follows. 67 sectors put the real archive's end on a record
        // boundary only for the walks from every twentieth sector.
        const QByteArray sector = bundle.left(512);
        const qint64 count = 67;
        const QByteArray headers = sector.repeated(count);
        QTest::newRow("tar: false headers in every sector, then the archive")
            << "tar" << headers + bundle + noise << sectorsUpTo(count) << qint64(0);
        QTest::newRow("tar: false headers, then the archive, a short limit")
            << "tar" << headers + bundle + noise << sectorsUpTo(count) << qint64(40 * 512 + 7);
        QTest::newRow("tar: false headers, then noise") << "tar" << headers + noise << sectorsUpTo(count - 1) << qint64(0);
        QTest::newRow("tar: false headers to the source's end") << "tar" << headers << sectorsUpTo(count - 1) << qint64(0);

        // Every other header an old-style one (no "ustar"): it chains on like
        // the others but starts no archive, however far a walk has checked.
        QByteArray oldStyle = sector;
        oldStyle.replace(257, 8, QByteArray(8, '\0'));
        oldStyle.replace(148, 8, QByteArray(8, ' '));
        quint32 sum = 0;
        for (const char c : std::as_const(oldStyle))
            sum += uchar(c);
        oldStyle.replace(148, 8, QByteArray::number(sum, 8).rightJustified(6, '0') + QByteArray("\0 ", 2));
        QTest::newRow("tar: ustar and old-style headers in turn")
            << "tar" << (sector + oldStyle).repeated(count / 2) + bundle + noise << sectorsUpTo(count - 1) << qint64(0);

        // BZIP2: the real sample's first sector in every sector, each a
        // header and a block that chains into the next sector's block.
        const QByteArray notes = readSample(QStringLiteral("notes.bz2"));
        QVERIFY(notes.size() > 512);
        const QByteArray falseStreams = notes.left(512).repeated(count);
        QTest::newRow("bz2: false headers in every sector, then the stream")
            << "bz2" << falseStreams + notes + noise << sectorsUpTo(count) << qint64(0);
        QTest::newRow("bz2: false headers, then the stream, a short limit")
            << "bz2" << falseStreams + notes + noise << sectorsUpTo(count) << qint64(40 * 512 + 7);
        QTest::newRow("bz2: false headers to the source's end") << "bz2" << falseStreams << sectorsUpTo(count - 1) << qint64(0);

        // Streams of many blocks at odd bits, one beginning in every sector:
        // a walk from any sector meets the blocks of the streams after it,
        // and only the fold of its own stream's blocks ends it.
        QList<qint64> streamStarts;
        const QByteArray streams = bzip2Streams(12, 5, 60, &streamStarts);
        for (qsizetype k = 0; k < streamStarts.size(); ++k) // the streams end where they should
            QCOMPARE(Carver::walkOnDevice(MemoryRawDevice(streams), streamStarts[k], rowOf("bz2"), rowOf("bz2").sizeCap).endReached,
                     k % 3 != 0);
        QTest::newRow("bz2: streams of many blocks, a false header in every sector")
            << "bz2" << streams + noise << sectorsUpTo(streams.size() / 512) << qint64(0);
        QTest::newRow("bz2: false headers, then streams of many blocks")
            << "bz2" << falseStreams + streams << sectorsUpTo((falseStreams.size() + streams.size()) / 512 - 1) << qint64(0);

        // Messages: the sample's first sector (header fields, then body text
        // of a multipart message) in every sector, so each body runs on
        // through the sectors after it, further than the walks hand over
        // what they read (every 64 KiB or so). The real message closes the
        // bodies of its own boundary; one of another boundary runs on to the
        // zeros after it; a message of one part ends where its text does.
        const QByteArray message = readSample(QStringLiteral("message.eml"));
        const qsizetype quoted = message.indexOf("boundary=\"") + 10;
        const QByteArray boundary = message.mid(quoted, message.indexOf('"', quoted) - quoted);
        QVERIFY(quoted > 10 && !boundary.isEmpty() && message.left(512).contains("multipart/mixed"));
        const qint64 mails = 160;
        const QByteArray mailHeaders = message.left(512).repeated(mails);
        QByteArray otherBoundary = message.left(512);
        otherBoundary.replace(boundary, QByteArray(boundary.size(), '5'));
        QByteArray onePart = message.left(512);
        onePart.replace("multipart/mixed", "text/plain     ");
        const QByteArray zeros(1024, '\0');
        QTest::newRow("eml: false headers in every sector, then the message")
            << "eml" << mailHeaders + message + zeros << sectorsUpTo(mails) << qint64(0);
        QTest::newRow("eml: false headers, then the message, a short limit")
            << "eml" << mailHeaders + message + zeros << sectorsUpTo(mails) << qint64(40 * 512 + 7);
        QTest::newRow("eml: false headers, then the message, a limit past the first hand-over")
            << "eml" << mailHeaders + message + zeros << sectorsUpTo(mails) << qint64(140 * 512 + 7);
        QTest::newRow("eml: false headers of another boundary, then the message and zeros")
            << "eml" << otherBoundary.repeated(mails) + message + zeros << sectorsUpTo(mails) << qint64(0);
        QTest::newRow("eml: false headers and text to the source's end") << "eml" << mailHeaders + noise << sectorsUpTo(mails) << qint64(0);
        QTest::newRow("eml: one-part messages, then zeros") << "eml" << onePart.repeated(mails) + zeros << sectorsUpTo(mails - 1) << qint64(0);
    }
    void chainSharedAsWalked()
    {
        QFETCH(QString, extension);
        QFETCH(QByteArray, image);
        QFETCH(QList<qint64>, starts);
        QFETCH(qint64, limit);
        const FileTypeRow &row = rowOf(qPrintable(extension));
        if (limit == 0)
            limit = row.sizeCap;
        const MemoryRawDevice device(image);
        Carver::TarChainIndex tarChains;
        Carver::Bzip2ChainIndex bzip2Chains;
        Carver::MailBodyIndex mailBodies;
        Carver::ByteSource shared(device);
        shared.setTarChainIndex(&tarChains);
        shared.setBzip2ChainIndex(&bzip2Chains);
        shared.setMailBodyIndex(&mailBodies);
        for (const qint64 start : starts) {
            const QString at = QStringLiteral("at %1").arg(start);
            const WalkResult walked = Carver::walkOnDevice(device, start, row, limit);
            const WalkResult skipped = Carver::walkOnDevice(shared, start, row, limit);
            QVERIFY2(skipped.plausible == walked.plausible, qPrintable(at));
            QVERIFY2(skipped.endReached == walked.endReached, qPrintable(at));
            QVERIFY2(skipped.length == walked.length, qPrintable(at));
            QVERIFY2(skipped.accepted == walked.accepted, qPrintable(at));
            QVERIFY2(skipped.vouchedToEnd == walked.vouchedToEnd, qPrintable(at));
            QVERIFY2(QByteArray(skipped.failReason) == QByteArray(walked.failReason), qPrintable(at));
        }
    }
};

QTEST_GUILESS_MAIN(TestContainerWalkers)
#include "tst_containerwalkers.moc"

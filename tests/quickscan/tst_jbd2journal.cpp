// The journal reader on journals spelled block by block: tags in every form
// (32/64-bit block numbers, no checksum, checksums v2 and v3), escaped copies,
// revoke records, transactions without a commit, and a ring that came round
// over an older transaction. Each row lays out a small ring and says which
// copies must come back.

#include "quickscan/Jbd2Journal.h"

#include <QTest>

namespace {

// Block size of every ring here; it is written into the superblock and handed to the parser.
constexpr quint32 kBlock = 1024;
// JBD2 incompatible feature bits for 64-bit block numbers, checksum v2 and checksum v3; they
// decide the tag layout that Ring::transaction writes.
constexpr quint32 kTag64 = 0x2;
constexpr quint32 kCsumV2 = 0x8;
constexpr quint32 kCsumV3 = 0x10;

// JBD2 fields are big-endian, so the most significant byte goes first; the value is written into b
// in place.
void putBe32(QByteArray &b, int at, quint32 v)
{
    b[at] = char(v >> 24);
    b[at + 1] = char(v >> 16);
    b[at + 2] = char(v >> 8);
    b[at + 3] = char(v);
}

void putBe16(QByteArray &b, int at, quint16 v)
{
    b[at] = char(v >> 8);
    b[at + 1] = char(v);
}

// A zeroed block that starts with the 12-byte journal header of magic, block type and sequence.
// The types used here are 1 descriptor, 2 commit, 4 superblock and 5 revoke.
QByteArray header(quint32 type, quint32 sequence)
{
    QByteArray b(kBlock, '\0');
    putBe32(b, 0, jbd2::kMagic);
    putBe32(b, 4, type);
    putBe32(b, 8, sequence);
    return b;
}

QByteArray filled(char c)
{
    return QByteArray(kBlock, c);
}

// A ring of `blocks` journal blocks with its superblock in block 0.
struct Ring {
    quint32 incompat = 0;
    QList<QByteArray> blocks;
    QByteArray uuid = QByteArray("0123456789abcdef");

    // Block 0 gets a superblock giving the block size, the ring length count and first log block
    // 1, with the feature bits at 0x28 and the UUID at 0x30; every other block starts zeroed.
    explicit Ring(int count, quint32 features = 0) : incompat(features)
    {
        for (int i = 0; i < count; ++i)
            blocks.append(QByteArray(kBlock, '\0'));
        QByteArray sb = header(4, 0);
        putBe32(sb, 12, kBlock);
        putBe32(sb, 16, quint32(count));
        putBe32(sb, 20, 1);
        putBe32(sb, 0x28, incompat);
        sb.replace(0x30, 16, uuid);
        blocks[0] = sb;
    }

    // CRC32C of the 16-byte UUID from an all-ones start; each copy's checksum continues from this
    // value.
    quint32 seed() const { return jbd2::crc32c(0xFFFFFFFFu, uuid.constData(), 16); }

    // Continues the seed over the big-endian sequence and then the data; v2 tags keep only the low
    // 16 bits of the result.
    quint32 checksum(const QByteArray &data, quint32 sequence) const
    {
        const char seq[4] = {char(sequence >> 24), char(sequence >> 16), char(sequence >> 8), char(sequence)};
        return jbd2::crc32c(jbd2::crc32c(seed(), seq, 4), data.constData(), data.size());
    }

    // Wraps from the last block to 1, never to 0, so the superblock is never overwritten; in an
    // 8-block ring next(7) is 1.
    int next(int at) const { return at + 1 < blocks.size() ? at + 1 : 1; }

    // Writes a transaction from `at`: one descriptor, the copies, a commit
    // (unless left out). Returns the block after it.
    int transaction(int at, quint32 sequence, const QList<QPair<quint64, QByteArray>> &copies, bool commit = true)
    {
        QByteArray desc = header(1, sequence);
        int offset = 12;
        int pos = at;
        for (qsizetype i = 0; i < copies.size(); ++i) {
            QByteArray data = copies.at(i).second;
            // Tag flags as in JBD2: 1 escaped, 2 same UUID as before, 8 last tag. Only the first
            // tag lacks 2, so only that tag is followed by the 16-byte UUID.
            quint32 flags = i == 0 ? 0 : 2; // the first tag carries the UUID
            if (i + 1 == copies.size())
                flags |= 8;
            // A copy that starts with these four bytes is flagged escaped and has them zeroed, and
            // the reader must put them back. The checksum is taken over the zeroed bytes.
            if (data.startsWith(QByteArray::fromHex("c03b3998"))) {
                flags |= 1;
                data.replace(0, 4, QByteArray(4, '\0'));
            }
            const quint64 fsBlock = copies.at(i).first;
            putBe32(desc, offset, quint32(fsBlock));
            if (incompat & kCsumV3) {
                putBe32(desc, offset + 4, flags);
                putBe32(desc, offset + 8, quint32(fsBlock >> 32));
                putBe32(desc, offset + 12, checksum(data, sequence));
                offset += 16;
            } else {
                putBe16(desc, offset + 4, (incompat & kCsumV2) ? quint16(checksum(data, sequence)) : 0);
                putBe16(desc, offset + 6, quint16(flags));
                // Without v3, a tag is 8 bytes, 12 with 64-bit blocks, and 2 more with v2. In the
                // checksums v2 row, the first tag takes 14 bytes plus the UUID, so the second tag
                // starts at 12 + 30 = 42.
                int size = 8;
                if (incompat & kTag64) {
                    putBe32(desc, offset + 8, quint32(fsBlock >> 32));
                    size = 12;
                }
                if (incompat & kCsumV2)
                    size += 2;
                offset += size;
            }
            if (!(flags & 2)) {
                desc.replace(offset, 16, uuid);
                offset += 16;
            }
            pos = next(pos);
            blocks[pos] = data;
        }
        // Leaving out the commit leaves that slot as it was, and the returned index is still past
        // it.
        blocks[at] = desc;
        pos = next(pos);
        if (commit)
            blocks[pos] = header(2, sequence);
        return next(pos);
    }

    void revoke(int at, quint32 sequence, const QList<quint64> &fsBlocks)
    {
        QByteArray b = header(5, sequence);
        // Revoke records are 8 bytes with 64-bit blocks and 4 otherwise. Offset 12 gets the bytes
        // used, header included, so two 64-bit records give 16 + 16 = 32.
        const int record = (incompat & kTag64) ? 8 : 4;
        int offset = 16;
        for (const quint64 block : fsBlocks) {
            if (record == 8) {
                putBe32(b, offset, quint32(block >> 32));
                putBe32(b, offset + 4, quint32(block));
            } else {
                putBe32(b, offset, quint32(block));
            }
            offset += record;
        }
        putBe32(b, 12, quint32(offset));
        blocks[at] = b;
    }

    QByteArray bytes() const { return blocks.join(); }
};

// What the reader found: "fsBlock@sequence=fill" per copy, fill being the
// copy's first byte as a letter, in block order.
QString found(const jbd2::Journal &journal)
{
    QStringList out;
    QList<quint64> keys = journal.copies().keys();
    std::sort(keys.begin(), keys.end());
    for (const quint64 key : keys) {
        // Within one block number the copies keep the order copies() holds them in; a copy that
        // reads back empty shows as ?.
        for (const jbd2::BlockCopy &copy : journal.copies().value(key)) {
            const QByteArray data = journal.read(copy);
            out << QStringLiteral("%1@%2=%3").arg(key).arg(copy.sequence).arg(data.isEmpty() ? QStringLiteral("?") : QString(QChar(uchar(data.at(0)))));
        }
    }
    return out.join(QLatin1Char(' '));
}

bool parse(jbd2::Journal &journal, const QByteArray &bytes, quint32 blockSize = kBlock)
{
    // Hands the parser the block at the given index from the array and refuses any block that runs
    // past its end; the block count is the number of whole blocks that fit.
    const auto reader = [&bytes](quint64 index, char *buffer, quint32 length) {
        if (index * length + length > quint64(bytes.size()))
            return false;
        memcpy(buffer, bytes.constData() + index * length, length);
        return true;
    };
    return journal.parse(reader, quint64(bytes.size()) / blockSize, blockSize);
}

} // namespace

class TestJbd2Journal : public QObject {
    Q_OBJECT
private slots:
    void copies_data()
    {
        QTest::addColumn<QByteArray>("journal");
        QTest::addColumn<QString>("expected");

        for (const auto &[name, features] : {QPair<const char *, quint32>{"32-bit tags", 0},
                                             {"64-bit tags", kTag64},
                                             {"checksums v2", kCsumV2 | kTag64},
                                             {"checksums v3", kCsumV3 | kTag64},
                                             {"checksums v3, 32-bit", kCsumV3}}) {
            Ring ring(12, features);
            // With 64-bit tags the second block is 2^33 + 200 = 8589934792, so the upper half of
            // the block number is tested; otherwise the block is plain 200.
            const quint64 high = (features & (kTag64)) ? (quint64(1) << 33) : 0;
            int at = ring.transaction(1, 7, {{100, filled('a')}, {high + 200, filled('b')}});
            ring.transaction(at, 8, {{100, filled('c')}});
            QTest::newRow(name) << ring.bytes()
                                << QStringLiteral("100@7=a 100@8=c %1@7=b").arg(high + 200);
        }
        {
            Ring ring(10);
            QByteArray magicFirst = filled('m');
            magicFirst.replace(0, 4, QByteArray::fromHex("c03b3998"));
            ring.transaction(1, 3, {{50, magicFirst}});
            // The expected first byte is 0xC0, the first of the four bytes that were zeroed when
            // the copy was written.
            QTest::newRow("escaped copy gets its magic back") << ring.bytes() << QStringLiteral("50@3=%1").arg(QChar(0xC0));
        }
        {
            Ring ring(10);
            const int at = ring.transaction(1, 3, {{50, filled('a')}});
            // Transaction 4 starts at block 4 with its copy in block 5, and block 6, where its
            // commit belongs, stays zeroed.
            ring.transaction(at, 4, {{60, filled('b')}}, false);
            QTest::newRow("a transaction without its commit gives nothing") << ring.bytes() << QStringLiteral("50@3=a");
        }
        {
            Ring ring(10, kCsumV3);
            ring.transaction(1, 3, {{50, filled('a')}, {51, filled('b')}});
            // Blocks 1 to 4 hold the descriptor, copy a, copy b and the commit, so block 3 is the
            // second copy.
            ring.blocks[3][100] = 'X'; // the second copy no longer matches its checksum
            QTest::newRow("a copy whose checksum fails is dropped") << ring.bytes() << QStringLiteral("50@3=a");
        }
        {
            // Transaction 5 wrapped: descriptor at 6, copies at 7, 1, 2, 3,
            // commit at 4. The log then restarted at 1 with transaction 6,
            // whose descriptor and copy now sit where 5's copies were.
            Ring ring(8);
            ring.transaction(6, 5, {{10, filled('a')}, {11, filled('b')}, {12, filled('c')}, {13, filled('d')}});
            ring.transaction(1, 6, {{20, filled('e')}});
            QTest::newRow("copies the ring came round over are dropped") << ring.bytes() << QStringLiteral("10@5=a 20@6=e");
        }
    }

    void copies()
    {
        QFETCH(QByteArray, journal);
        QFETCH(QString, expected);
        jbd2::Journal j;
        QVERIFY2(parse(j, journal), qPrintable(j.error()));
        QCOMPARE(found(j), expected);
    }

    void revokeRecords()
    {
        Ring ring(10, kTag64);
        const int at = ring.transaction(1, 3, {{50, filled('a')}});
        ring.revoke(at, 4, {50, quint64(1) << 40});
        // Transaction 3 fills blocks 1 to 3, the revoke of sequence 4 goes into block 4 and its
        // commit into block 5. Both records come back in order, while the copy of block 50 from
        // sequence 3 is still reported.
        ring.blocks[at + 1] = header(2, 4);
        const QByteArray bytes = ring.bytes();
        jbd2::Journal j;
        QVERIFY(parse(j, bytes));
        QCOMPARE(j.revoked().size(), 2);
        QCOMPARE(j.revoked().at(0), (QPair<quint64, quint32>(50, 4)));
        QCOMPARE(j.revoked().at(1), (QPair<quint64, quint32>(quint64(1) << 40, 4)));
        QCOMPARE(found(j), QStringLiteral("50@3=a"));
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("journal");
        QTest::addColumn<quint32>("blockSize");
        QTest::newRow("zeros") << QByteArray(8 * kBlock, '\0') << kBlock;
        QTest::newRow("block size differs") << Ring(8).bytes() << 2 * kBlock;
        QTest::newRow("one block only") << Ring(8).bytes().left(kBlock) << kBlock;
        Ring empty(8);
        // Setting the first log block to 8, the ring's length, leaves no block to log into.
        putBe32(empty.blocks[0], 20, 8); // first block past the ring's end
        QTest::newRow("empty ring") << empty.bytes() << kBlock;
    }

    void refusals()
    {
        QFETCH(QByteArray, journal);
        QFETCH(quint32, blockSize);
        jbd2::Journal j;
        QVERIFY(!parse(j, journal, blockSize));
        QVERIFY(!j.error().isEmpty());
        QVERIFY(j.copies().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestJbd2Journal)
#include "tst_jbd2journal.moc"

/*
 * Drives each format's structure walker, made by a row's makeWalker, and checks what it reports:
 * whether a start is plausible, whether and where the file ends, how many bytes it accepts and
 * which offset it wants next. A walker takes bytes through feed while its state is NeedMore, and
 * finish is called once no more bytes follow. The tests compare one whole walk through row.walk
 * with walks fed in pieces of many sizes, one byte at a time, or by a reader that reads only at
 * nextOffset. Each of these must describe the same result. Inputs are real samples with data after
 * them, truncated samples, damaged and hostile headers built with the fixture helpers, and text
 * formats.
 */
#include "BytesBuilder.h"
#include "Samples.h"
#include "deepscan/FileTypeTable.h"
#include "deepscan/StructureWalker.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

using namespace fixture;
using namespace samples;

namespace {

// Fills the bytes from a generator seeded with seed, so each seed gives the same bytes on every
// run and a failing case replays exactly.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char &c : bytes)
        c = char(generator.generate());
    return bytes;
}

// Puts the compared fields into one string, so a single QCOMPARE checks them all and prints both
// sides on failure; damaged, failReason and vouchedToEnd are not in it and are checked separately
// where they matter.
QString describe(const WalkResult &r)
{
    return QStringLiteral("plausible=%1 end=%2 length=%3 next=%4 accepted=%5")
        .arg(r.plausible)
        .arg(r.endReached)
        .arg(r.length)
        .arg(r.nextOffset)
        .arg(r.accepted);
}

const FileTypeRow &rowOf(const QString &extension)
{
    const FileTypeRow *row = FileTypeTable::byExtension(extension);
    // Only debug builds check this, as with any Q_ASSERT; every caller passes an extension of a
    // StructureWalker row.
    Q_ASSERT(row && row->makeWalker);
    return *row;
}

// Feeds `bytes` in pieces whose sizes come from `sizes` in turn.
WalkResult walkInPieces(const FileTypeRow &row, QByteArrayView bytes, const QList<qsizetype> &sizes, bool finish)
{
    const std::unique_ptr<StructureWalker> walker = row.makeWalker();
    qsizetype at = 0;
    // Piece sizes repeat in turn: with {1, 7} the pieces are 1, 7, 1, 7 and so on, the last cut to
    // what remains; feeding stops once the walker leaves NeedMore, so bytes after an end or a
    // rejection are never offered.
    for (int k = 0; at < bytes.size() && walker->state() == WalkState::NeedMore; ++k) {
        const qsizetype piece = std::min(sizes[k % sizes.size()], bytes.size() - at);
        walker->feed(bytes.sliced(at, piece));
        at += piece;
    }
    // finish is optional so that a piecewise walk can be compared with a whole walk made with or
    // without the end flag.
    if (finish)
        walker->finish();
    return walker->result();
}

// One row per sample, with its two flags from kSamples: endsBeforeACopy marks formats tested with
// a copy of themselves following, and skipsData marks formats whose walk may read only a quarter
// of the file.
void addSampleColumns()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("endsBeforeACopy");
    QTest::addColumn<bool>("skipsData");
    for (const Sample &s : kSamples)
        QTest::newRow(s.file) << s.file << s.extension << s.endsBeforeACopy << s.skipsData;
}

} // namespace

class TestStructureWalkers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(samplesDir() + "/.complete"),
                 qPrintable("sample files missing in " + samplesDir() + "; run tests/fixtures/make_samples.sh"));
    }

    void exactLengthWhateverFollows_data() { addSampleColumns(); }
    void exactLengthWhateverFollows()
    {
        QFETCH(QString, file);
        QFETCH(QString, extension);
        QFETCH(bool, endsBeforeACopy);
        const QByteArray data = readSample(file);
        QVERIFY(!data.isEmpty());
        const FileTypeRow &row = rowOf(extension);

        // Every sample is followed by 64 KiB of zeros, and the walk must still give exactly the
        // sample's size.
        QList<QPair<QString, QByteArray>> followers{{"zeros", QByteArray(65536, '\0')}};
        // Printable random bytes would be more text, and text that runs to the
        // end of the source may go on past it.
        if (!endsWithItsText(extension)) {
            followers.append(qMakePair(QStringLiteral("random"), randomBytes(65536, 1)));
            followers.append(qMakePair(QStringLiteral("end of source"), QByteArray()));
        }
        // A second copy of the same file right after it must be taken as a new file, not as more
        // of the first.
        if (endsBeforeACopy)
            followers.append(qMakePair(QStringLiteral("a copy"), data));
        for (const auto &[what, tail] : followers) {
            // The end flag is set only for the empty follower, where the sample itself ends the
            // source.
            const WalkResult r = row.walk(data + tail, tail.isEmpty());
            // All three must hold for each follower; the message names the follower and shows the
            // walk beside the true size.
            QVERIFY2(r.plausible && r.endReached && r.length == data.size(),
                     qPrintable(what + ": " + describe(r) + " size=" + QString::number(data.size())));
        }
    }

    void samePiecewise_data() { addSampleColumns(); }
    void samePiecewise()
    {
        QFETCH(QString, file);
        QFETCH(QString, extension);
        // 10000 random bytes after the sample make the pieces cut across the file's end as well as
        // inside it.
        const QByteArray data = readSample(file) + randomBytes(10000, 2);
        const FileTypeRow &row = rowOf(extension);
        // The reference is one whole walk given only the bytes; every piecewise walk below must
        // describe the same way.
        const QString whole = describe(row.walk(data));

        // A sector, a page, 64 KiB, and an irregular cycle whose pieces fall on odd offsets such
        // as 1, then 8, then 108.
        QList<QList<qsizetype>> cuts{{512}, {4096}, {65536}, {1, 7, 100, 3, 511, 2, 64, 65, 4000}};
        // One byte per feed is the slowest cut, so it runs only on inputs of at most 200000 bytes.
        if (data.size() <= 200000)
            cuts.append(QList<qsizetype>{1});
        for (const QList<qsizetype> &sizes : cuts)
            QCOMPARE(describe(walkInPieces(row, data, sizes, false)), whole);
    }

    // A caller that reads only where the walker asks next ends up with the same
    // length, and for formats that skip their payload reads a small part.
    void seekingReader_data() { addSampleColumns(); }
    void seekingReader()
    {
        QFETCH(QString, file);
        QFETCH(QString, extension);
        QFETCH(bool, skipsData);
        const QByteArray data = readSample(file);
        // Slack after it: text and audio frames run on into anything else.
        const bool slack = endsWithItsText(extension) || extension == QLatin1String("mp3") || extension == QLatin1String("aac");
        // Formats that run on get zeros after them, which end a frame stream or text; the rest get
        // random bytes, which their walk must not count.
        const QByteArray source = data + (slack ? QByteArray(4096, '\0') : randomBytes(4096, 3));
        const std::unique_ptr<StructureWalker> walker = rowOf(extension).makeWalker();
        qint64 bytesRead = 0;
        // Each round reads at most 4096 bytes at the offset the walker asks for, so a jump over
        // payload skips every byte in between; bytesRead counts only what was handed over.
        while (walker->state() == WalkState::NeedMore) {
            const qint64 at = walker->nextOffset();
            // An offset past the source cannot be served; the loop gives up, and the Done check
            // below then fails.
            if (at > source.size())
                break;
            const QByteArrayView piece = QByteArrayView(source).sliced(at, std::min<qint64>(4096, source.size() - at));
            bytesRead += piece.size();
            // Passing the offset tells the walker where a piece starts, so it can take a piece
            // after a jump.
            walker->feed(at, piece);
            // At exactly the source's end the piece is empty; feeding it and then calling finish
            // lets an end that lands there complete.
            if (at == source.size()) {
                walker->finish();
                break;
            }
        }
        QCOMPARE(walker->state(), WalkState::Done);
        QCOMPARE(walker->length(), qint64(data.size()));
        // For formats that skip their payload at most a quarter may be read, e.g. 25000 bytes of a
        // 100000-byte sample.
        if (skipsData)
            QVERIFY2(bytesRead <= data.size() / 4, qPrintable(QString::number(bytesRead) + " bytes read"));
    }

    void truncatedHasNoEnd_data() { addSampleColumns(); }
    void truncatedHasNoEnd()
    {
        QFETCH(QString, file);
        QFETCH(QString, extension);
        const QByteArray data = readSample(file);
        const FileTypeRow &row = rowOf(extension);
        // One deep cut and one just before the trailer: a 900-byte sample is cut at 600 and at
        // 770.
        for (const qsizetype cut : {data.size() * 2 / 3, data.size() - 130}) {
            // The end flag is set, so nothing follows the cut.
            const WalkResult r = row.walk(QByteArrayView(data).first(cut), true);
            // Confirmed, unless the first unit to confirm it lies at or past
            // the cut (a ZIP's first entry, a TIFF's IFD after its strips);
            // what was accepted lies inside the cut.
            QVERIFY2((r.plausible || r.nextOffset >= cut) && !r.endReached && r.accepted <= cut,
                     qPrintable(QString::number(cut) + ": " + describe(r)));
        }
    }

    // Damaged and hostile headers: sizes that are too small, huge or point past
    // the end, missing or misplaced records. Each row is also fed one byte at a
    // time, which must give the same answer, down to the bytes accepted.
    void hostile_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("state");
        QTest::addColumn<qint64>("position"); // Done: the length; NeedMore: the next offset; -1: not checked

        // The expected state is a string here, mapped to a WalkState in hostile().
        const QString invalid = "invalid", more = "more", done = "done";
        const qint64 any = -1;

        // The positions below take ftyp() as 24 bytes: its 24 plus two 16-byte boxes end at 56.
        QTest::newRow("mp4 size 0 before moov") << "mp4" << ftyp() + be32(0) + "mdat" << invalid << any;
        QTest::newRow("mp4 size 4") << "mp4" << ftyp() + be32(4) + "moov" << invalid << any;
        QTest::newRow("mp4 large size below 16") << "mp4" << ftyp() + be32(1) + "mdat" + be64(8) << invalid << any;
        QTest::newRow("mp4 large size 2^63") << "mp4" << ftyp() + be32(1) + "mdat" + be64(1ull << 63) << invalid << any;
        // A 64-bit size of 2^40 is within range, so the walker waits for the byte after that box,
        // at 24 + 2^40.
        QTest::newRow("mp4 mdat of a terabyte") << "mp4" << ftyp() + be32(1) + "mdat" + be64(1ull << 40) + QByteArray(100, 'm')
                                                << more << qint64(24 + (1ll << 40));
        QTest::newRow("mp4 no ftyp") << "mp4" << atom("moov", 16) + atom("mdat", 16) << invalid << any;
        QTest::newRow("mp4 ftyp too large") << "mp4" << be32(8192) + ftyp().mid(4) << invalid << any;
        QTest::newRow("mp4 second ftyp early") << "mp4" << ftyp() + ftyp() << invalid << any;
        QTest::newRow("mp4 unknown atom") << "mp4" << ftyp() + atom("abcd", 16) << invalid << any;
        // A box of size zero, which by the ISO media rule runs to the end of the file, ends the
        // file before it, as does a second moov, both at 24 + 16 + 16 = 56.
        QTest::newRow("mp4 ends at size 0") << "mp4" << ftyp() + atom("moov", 16) + atom("mdat", 16) + be32(0) + "free" << done << qint64(56);
        QTest::newRow("mp4 ends at second moov") << "mp4" << ftyp() + atom("moov", 16) + atom("mdat", 16) + atom("moov", 16) << done << qint64(56);

        // The 8-byte signature and the 25-byte IHDR chunk of a real picture, so each case starts
        // valid.
        const QByteArray png = readSample("picture.png").left(33); // signature and IHDR
        QTest::newRow("png chunk over 2^31") << "png" << png + be32(0x80000000) + "IDAT" << invalid << any;
        QTest::newRow("png starts with IEND") << "png" << png.left(8) + hex("0000000049454E44AE426082") << invalid << any;
        QTest::newRow("png IEND before IDAT") << "png" << png + hex("0000000049454E44AE426082") << invalid << any;
        QByteArray badCrc = png;
        // Byte 32 is IHDR's last CRC byte, so only the checksum breaks.
        badCrc[32] = char(badCrc[32] ^ 1);
        QTest::newRow("png IHDR crc") << "png" << badCrc << invalid << any;
        QTest::newRow("png chunk type digits") << "png" << png + be32(0) + "ID4T" << invalid << any;
        // A length of 2^31 - 1 is still in range, so the walker waits rather than rejecting.
        QTest::newRow("png chunk past end") << "png" << png + be32(0x7FFFFFFF) + "IDAT" + QByteArray(10, 'd') << more << any;

        QTest::newRow("jpeg length 1") << "jpg" << hex("FFD8FFE00001") << invalid << any;
        QTest::newRow("jpeg eoi before scan") << "jpg" << hex("FFD8FFDB00040000FFD9") << invalid << any;
        QTest::newRow("jpeg scan before frame") << "jpg" << hex("FFD8FFDA00040000") << invalid << any;
        QTest::newRow("jpeg reserved marker") << "jpg" << hex("FFD8FF02") << invalid << any;
        QTest::newRow("jpeg second soi") << "jpg" << hex("FFD8FFD8") << invalid << any;
        QTest::newRow("jpeg no marker") << "jpg" << hex("FFD8FFE000040000AB") << invalid << any;
        // A length of 0xFFFF counted from offset 4 puts the next marker at 4 + 0xFFFF, the offset
        // asked for.
        QTest::newRow("jpeg segment past end") << "jpg" << hex("FFD8FFE1FFFF") + QByteArray(10, 'e') << more << qint64(4 + 0xFFFF);
        QTest::newRow("jpeg endless fill") << "jpg" << hex("FFD8") + QByteArray(5000, '\xFF') << more << any;
        // 80 fill bytes between the start marker and the next marker put that marker's length at
        // 84, so the segment ends at 84 + 0xFFFF.
        QTest::newRow("jpeg fill longer than a look-ahead") << "jpg" << hex("FFD8") + QByteArray(80, '\xFF') + hex("FFE1FFFF") + QByteArray(10, 'e')
                                                        << more << qint64(84 + 0xFFFF);

        const QByteArray gif = QByteArray("GIF89a") + hex("0A000A000000");
        QTest::newRow("gif trailer before image") << "gif" << gif + hex("003B") << invalid << any;
        QTest::newRow("gif unknown block") << "gif" << gif + hex("0099") << invalid << any;
        QTest::newRow("gif code size 0") << "gif" << gif + hex("002C000000000A000A000000") << invalid << any;
        QTest::newRow("gif unknown extension") << "gif" << gif + hex("002177") << invalid << any;
        // The colour table that the screen asks for is 768 bytes after the 13 of header and
        // screen, so the walker waits at 13 + 768.
        QTest::newRow("gif colour table past end") << "gif" << QByteArray("GIF89a") + hex("0A000A00870000") + QByteArray(10, 'c')
                                                   << more << qint64(13 + 768);
        QTest::newRow("gif image then trailer") << "gif" << gif + hex("002C000000000A000A000002024C01003B") << done << qint64(29);

        // The expected lengths count these two frames as 834 bytes.
        const QByteArray frames2 = mp3Frame() + mp3Frame();
        QTest::newRow("id3 size high bit") << "mp3" << hex("49443303000000800000") + frames2 << invalid << any;
        QTest::newRow("id3 version 5") << "mp3" << hex("49443305000000000000") + frames2 << invalid << any;
        QTest::newRow("id3 then text") << "mp3" << hex("49443303000000000000") + QByteArray(100, 't') << invalid << any;
        // 10 bytes of tag header, 10 of body and a 10-byte footer give the 30 before the frames.
        QTest::newRow("id3v2.4 footer") << "mp3" << hex("4944330400100000000A") + QByteArray(10, 't') + "3DI" + QByteArray(7, 'f')
                                                + frames2 + QByteArray(16, '\0') + "rest"
                                        << done << qint64(30 + 834);
        // The 100 zeros after an empty tag are passed over and counted, so the frames start at
        // 110.
        QTest::newRow("id3 then zero padding") << "mp3" << hex("49443303000000000000") + QByteArray(100, '\0') + frames2 + QByteArray(16, '\0')
                                               << done << qint64(110 + 834);
        // A frame stream has no length of its own: it ends where slack (zeros
        // to the sector's end) or a tag follows, or where other bytes follow
        // and the frames do not go on 1, 2 or 4 KiB further (a block the file
        // system put in between): then the file lies in pieces.
        QTest::newRow("frames then other rate") << "mp3" << frames2 + hex("FFFB9464") + QByteArray(5000, 'x') << done << qint64(834);
        QTest::newRow("frames, a block between, frames") << "mp3" << frames2 + QByteArray(1024, 'x') + frames2 + QByteArray(16, '\0')
                                                         << invalid << any;
        // The zeros after the frames are slack and not counted: the length is 10 + 178 + 834.
        QTest::newRow("frames then zeros to the sector's end") << "mp3" << QByteArray(178, '\0').prepend(hex("49443303000000000000")) + frames2 + QByteArray(4, '\0') + "next"
                                                               << done << qint64(10 + 178 + 834);
        // The 128-byte ID3v1 tag belongs to the file, which ends right after it.
        QTest::newRow("frames then id3v1") << "mp3" << frames2 + "TAG" + QByteArray(125, 't') + "junk" << done << qint64(834 + 128);
        QTest::newRow("free format frame") << "mp3" << hex("49443303000000000000") + hex("FFFB0064") + QByteArray(100, 'x') << invalid << any;
        // 0x0FFFFFFF is the largest size four 7-bit bytes hold, so the walker asks for 10 +
        // 0x0FFFFFFF.
        QTest::newRow("id3 tag past end") << "mp3" << hex("4944330300007F7F7F7F") + QByteArray(100, 'x') << more << qint64(10 + 0x0FFFFFFF);

        QTest::newRow("adts layer bits") << "aac" << hex("FFF75080") + QByteArray(40, 'a') << invalid << any;
        QTest::newRow("adts length below header") << "aac" << adtsFrame(20).left(3) + hex("8000BFFC") + QByteArray(40, 'a') << invalid << any;
        QByteArray otherRate = adtsFrame(20);
        otherRate[2] = char(0x4C); // 48 kHz
        // Frames of 20 and 30 bytes, then one at another rate: the stream ends at 50, where the
        // rate changes.
        QTest::newRow("adts then other rate") << "aac" << adtsFrame(20) + adtsFrame(30) + otherRate + QByteArray(5000, 'x') << done << qint64(50);
        QTest::newRow("adts, a block between, adts") << "aac" << adtsFrame(20) + adtsFrame(30) + QByteArray(4096, 'x') + adtsFrame(20) + adtsFrame(20)
                                                     << invalid << any;
        // Zeros end the stream at 50 even though a valid frame follows them.
        QTest::newRow("adts then zeros") << "aac" << adtsFrame(20) + adtsFrame(30) + QByteArray(16, '\0') + otherRate << done << qint64(50);

        // 24 bytes in all: 8 of id and size and 16 of fields, for 16-bit stereo at 44100 Hz.
        const QByteArray fmt = "fmt " + le32(16) + le16(1) + le16(2) + le32(44100) + le32(176400) + le16(4) + le16(16);
        // A data chunk of 1000 bytes cannot fit in a RIFF of 100.
        QTest::newRow("wav chunk past riff") << "wav" << "RIFF" + le32(100) + "WAVE" + fmt + "data" + le32(1000) + QByteArray(200, 's') << invalid << any;
        QTest::newRow("wav data before fmt") << "wav" << "RIFF" + le32(100) + "WAVE" + "data" + le32(10) + QByteArray(10, 's') + fmt << invalid << any;
        QTest::newRow("wav riff too small") << "wav" << "RIFF" + le32(4) + "WAVE" + fmt << invalid << any;
        QTest::newRow("wav unprintable chunk id") << "wav" << "RIFF" + le32(100) + "WAVE" + fmt + QByteArray("da\0a", 4) + le32(10) << invalid << any;
        // Sizes near 4 GiB are in range, so the walker waits.
        QTest::newRow("wav riff past end") << "wav" << "RIFF" + le32(0xFFFFFFF0) + "WAVE" + fmt + "data" + le32(0xFFFFFFC0) + QByteArray(100, 's')
                                           << more << any;
        // The RIFF size of 39 covers "WAVE", fmt, the data header and 3 bytes; with the 8-byte
        // RIFF header the file ends at 47, with no pad byte for the odd length.
        QTest::newRow("wav odd chunk unpadded at end") << "wav" << "RIFF" + le32(4 + 24 + 8 + 3) + "WAVE" + fmt + "data" + le32(3) + "abc" + "next"
                                                       << done << qint64(47);

        QByteArray noName = storedZip({"a.txt"});
        // Offset 26 of a local header holds the name length.
        noName.replace(26, 2, le16(0));
        QTest::newRow("zip empty name") << "zip" << noName << invalid << any;
        QByteArray wrongOffsets = storedZip({"a.txt", "b.txt"});
        // The four bytes ending 2 before the end record's end hold the central directory's offset
        // when there is no comment; set to 1, the walk waits instead of ending.
        wrongOffsets.replace(wrongOffsets.size() - 6, 4, le32(1));
        QTest::newRow("zip offsets do not add up") << "zip" << wrongOffsets + QByteArray(100, 'z') << more << any;
        // The end record's comment is part of the file, which ends before "after".
        QTest::newRow("zip record with comment") << "zip" << storedZip({"a.txt"}, "note") + "after" << done << qint64(storedZip({"a.txt"}, "note").size());

        QTest::newRow("pdf bad version") << "pdf" << QByteArray("%PDF-x.y\n1 0 obj") << invalid << any;
        // 9 + 5 + 6 = 20: the first %%EOF and its line end close the file when a new header
        // follows.
        QTest::newRow("pdf then another pdf") << "pdf" << QByteArray("%PDF-1.4\nbody\n%%EOF\n%PDF-1.5\nmore\n%%EOF\n") << done << qint64(20);
        // An update after the first %%EOF joins the file, which ends after the second one, at 48.
        QTest::newRow("pdf update follows") << "pdf" << QByteArray("%PDF-1.4\nbody\n%%EOF\r\n12 0 obj\n<<>>\nendobj\n%%EOF\n") + QByteArray(10, '\0')
                                            << done << qint64(48);
        // White space and an xref section join the file; it ends after the second %%EOF and its
        // carriage return, 38, before the NUL.
        QTest::newRow("pdf xref follows") << "pdf" << QByteArray("%PDF-1.4\nbody\n%%EOF\n \n xref\n0 1\n%%EOF\r") + QByteArray(1, '\0') << done << qint64(38);
        // Past 2000 spaces the following object is not joined.
        QTest::newRow("pdf long white space") << "pdf" << QByteArray("%PDF-1.4\nbody\n%%EOF\n") + QByteArray(2000, ' ') + "1 0 obj" << done << qint64(20);
        QTest::newRow("pdf no end") << "pdf" << QByteArray("%PDF-1.4\nbody %%EO") << more << any;

        QByteArray oggCrc = readSample("song.ogg");
        oggCrc[40] = char(oggCrc[40] ^ 0x10); // inside the first page
        QTest::newRow("ogg first page crc") << "ogg" << oggCrc << invalid << any;
        QByteArray oggSerial = readSample("song.ogg");
        // Offset 14 of an Ogg page is the first byte of its stream serial number.
        const qsizetype secondPage = oggSerial.indexOf("OggS", 4);
        oggSerial[secondPage + 14] = char(oggSerial[secondPage + 14] ^ 1);
        QTest::newRow("ogg page of another stream") << "ogg" << oggSerial << invalid << any;
        QByteArray aviShort = readSample("clip.avi");
        // A RIFF size of 1000 is smaller than the clip, so its chunks reach past it.
        aviShort.replace(4, 4, le32(1000));
        QTest::newRow("avi chunk past riff") << "avi" << aviShort << invalid << any;
        QByteArray mkvDocType = readSample("clip.mkv");
        mkvDocType.replace("matroska", "matrosko");
        QTest::newRow("mkv unknown doctype") << "mkv" << mkvDocType << invalid << any;
        QByteArray wmvSize = readSample("clip.wmv");
        // The 64-bit field 40 bytes into the found object gets the file size plus 512, and 600
        // zeros after it keep that size inside the source.
        const qsizetype properties = wmvSize.indexOf(hex("A1DCAB8C47A9CF118EE400C00C205365"));
        wmvSize.replace(properties + 40, 8, le32(quint32(wmvSize.size() + 512)) + le32(0));
        QTest::newRow("wmv objects short of its size") << "wmv" << wmvSize + QByteArray(600, '\0') << invalid << any;
        const QByteArray tsPacket = hex("47000010") + QByteArray(184, '\xAA');
        // 300 packets of 188 bytes on one stream; a packet on a new stream ends the file before
        // it, at 300 * 188.
        QTest::newRow("ts stream not seen before") << "ts" << tsPacket.repeated(300) + hex("47012310") + QByteArray(184, '\xAA')
                                                   << done << qint64(300 * 188);
        // The null packet keeps the walk going; it waits just past the 3 bytes of "end".
        QTest::newRow("ts null packets") << "ts" << tsPacket.repeated(300) + hex("471FFF10") + QByteArray(184, '\xFF') + "end"
                                         << more << qint64(301 * 188 + 3);
        // A real program stream cut at 4096 and followed by other bytes ends at the cut.
        QTest::newRow("mpg ends where its packs do") << "mpg" << readSample("clip.mpg").left(4096) + QByteArray(100, 'x') << done << qint64(4096);
        QTest::newRow("heic without mdat") << "heic" << ftyp("heic") + atom("meta", 16) + be32(0) + "free" << invalid << any;
        // Returns a changed copy with bit 2 of one byte flipped; the argument is taken by value.
        const auto flipped = [](QByteArray b, qsizetype at) {
            b[at] = char(b[at] ^ 0x04);
            return b;
        };
        const QByteArray sevenZip = readSample("bundle.7z");
        QTest::newRow("7z end header crc") << "7z" << flipped(sevenZip, sevenZip.size() - 1) << invalid << any;
        // Byte 14 is inside the 32-byte start header, which its checksum covers.
        QTest::newRow("7z start header crc") << "7z" << flipped(sevenZip, 14) << invalid << any;
        QTest::newRow("tar header checksum") << "tar" << flipped(readSample("bundle.tar"), 3) << invalid << any;
        const QByteArray bz2 = readSample("notes.bz2");
        QTest::newRow("bz2 stream crc") << "bz2" << flipped(bz2, bz2.size() - 2) << invalid << any;
        const QByteArray xz = readSample("notes.xz");
        QTest::newRow("xz footer of other flags") << "xz" << flipped(xz, xz.size() - 3) << more << any;
        // Byte 95 ends SQLite's version-valid-for number; once it differs from the change counter,
        // the header's page count is no longer valid.
        QTest::newRow("sqlite page count not kept") << "sqlite" << flipped(readSample("records.sqlite"), 95) << invalid << any;
        QTest::newRow("heic meta and mdat") << "heic" << ftyp("heic") + atom("meta", 16) + atom("mdat", 16) + be32(0) + "free" << done << qint64(56);
    }
    void hostile()
    {
        QFETCH(QString, extension);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, state);
        QFETCH(qint64, position);
        const FileTypeRow &row = rowOf(extension);
        QString whole;
        // Two runs: the whole input in one feed, then one byte per feed; the second run must
        // describe exactly as the first.
        for (const qsizetype piece : {bytes.size(), qsizetype(1)}) {
            const std::unique_ptr<StructureWalker> walker = row.makeWalker();
            // No finish is called, so each state is the one reached while more bytes could still
            // come.
            for (qsizetype at = 0; at < bytes.size() && walker->state() == WalkState::NeedMore; at += piece)
                walker->feed(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)));
            const WalkState expected = state == "done" ? WalkState::Done
                : state == "more"                      ? WalkState::NeedMore
                                                       : WalkState::Invalid;
            QCOMPARE(walker->state(), expected);
            // position is the length when Done and the next offset otherwise; -1 skips it.
            if (position >= 0)
                QCOMPARE(expected == WalkState::Done ? walker->length() : walker->nextOffset(), position);
            if (whole.isEmpty())
                whole = describe(walker->result());
            else
                QCOMPARE(describe(walker->result()), whole);
        }
    }

    // What confirms a candidate, and what a confirmed walk without an end
    // accepts. Each row is walked whole with the source ending after it.
    void confirmation_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("plausible");
        QTest::addColumn<bool>("endReached");
        QTest::addColumn<qint64>("accepted"); // -1: not checked

        const QByteArray noise = randomBytes(20000, 9);
        // Segments named for their markers, each with a length field covering exactly its bytes
        // after the marker.
        const QByteArray app0 = hex("FFE000104A46494600010100000100010000");
        const QByteArray dqt = hex("FFDB0043") + QByteArray(65, '\x01');
        const QByteArray sof = hex("FFC0000B080010001001011100");
        const QByteArray com = hex("FFFE01FE") + QByteArray(0x1FC, 'c');
        // Segments without a frame header do not confirm a JPEG, however many there are.
        QTest::newRow("jpeg app0 then noise") << "jpg" << hex("FFD8") + app0 + noise << false << false << qint64(-1);
        QTest::newRow("jpeg comments, no frame") << "jpg" << hex("FFD8") + com.repeated(60) << false << false << qint64(-1);
        QTest::newRow("jpeg frame of 5 components") << "jpg" << hex("FFD8") + hex("FFC0001108001000100511001100110011001100") + noise
                                                   << false << false << qint64(-1);
        // The frame header confirms the file, but noise right after it leaves only the segments
        // before the frame accepted.
        QTest::newRow("jpeg frame header then noise") << "jpg" << hex("FFD8") + app0 + dqt + sof + QByteArray(1, '\x42') + noise
                                                     << true << false << qint64(2 + app0.size() + dqt.size());
        // Cut inside the scan, all bytes up to the cut are accepted: the 10-byte scan header and
        // all 3000 bytes of data.
        QTest::newRow("jpeg cut in its scan") << "jpg" << hex("FFD8") + dqt + sof + hex("FFDA0008010100003F00") + QByteArray(3000, '\x11')
                                             << true << false << qint64(2 + dqt.size() + sof.size() + 10 + 3000);

        const QByteArray pdfBody = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n2 0 obj\n<< /Length 5000 >>\nstream\n";
        // A PDF header alone does not confirm; a whole object does.
        QTest::newRow("pdf header then noise") << "pdf" << QByteArray("%PDF-1.4\n") + noise << false << false << qint64(-1);
        // Accepted ends after the first "endobj", the last whole object before the stream that
        // runs out.
        QTest::newRow("pdf cut in a stream") << "pdf" << pdfBody + noise.left(5000) << true << false << qint64(pdfBody.indexOf("endobj") + 6);
        // Percent signs are taken out of the noise so only the second header can cut the first;
        // the accepted part ends at the same place.
        QTest::newRow("pdf cut by another pdf") << "pdf" << pdfBody + noise.left(3000).replace('%', 'x') + "%PDF-1.5\n1 0 obj" << true << false
                                                << qint64(pdfBody.indexOf("endobj") + 6);

        QByteArray misplaced = storedZip({"a.txt", "b.txt"});
        misplaced.replace(18, 4, le32(7)); // the first entry's size, so the next record is not where it says
        QTest::newRow("zip next record misplaced") << "zip" << misplaced << false << false << qint64(-1);
        QByteArray streamed = storedZip({"a.txt"});
        streamed.replace(6, 2, le16(8)); // sizes after the data: no jump
        // Only the first entry's 30-byte header is accepted, as the walk cannot jump past data of
        // unknown size.
        QTest::newRow("zip sizes after the data") << "zip" << streamed.left(40) + noise << true << false << qint64(30);
        QByteArray oddMethod = storedZip({"a.txt"});
        // Offset 8 of a local header holds the compression method; 77 is unknown.
        oddMethod.replace(8, 2, le16(77));
        QTest::newRow("zip unknown method") << "zip" << oddMethod << false << false << qint64(-1);

        QTest::newRow("gif screen of width 0") << "gif" << QByteArray("GIF89a") + hex("00000A000000") + hex("2C000000000A000A000002024C01003B")
                                               << false << false << qint64(-1);

        const QByteArray fmt = "fmt " + le32(16) + le16(1) + le16(2) + le32(44100) + le32(176400) + le16(4) + le16(16);
        QByteArray sound;
        // 4096 samples of a sine of amplitude 3000 with a period near 44 samples: 8192 bytes that,
        // unlike noise, pass as sound.
        for (int i = 0; i < 4096; ++i)
            sound += le16(quint16(qint16(3000.0 * std::sin(i / 7.0))));
        // The RIFF size counts "WAVE", fmt, the data header and 8192 bytes of samples, 44 bytes of
        // header in all.
        const QByteArray riff = "RIFF" + le32(4 + 24 + 8 + 8192) + "WAVE" + fmt + "data" + le32(8192);
        // Over noise only the first 36 bytes are accepted and no end is reached; over sound the
        // file ends at 44 + 8192.
        QTest::newRow("wav header over noise") << "wav" << riff + noise.left(8192) << true << false << qint64(36);
        QTest::newRow("wav header over sound") << "wav" << riff + sound << true << true << qint64(riff.size() + 8192);

        const QByteArray bmp = readSample("bitmap_rgb24.bmp");
        // A cut bitmap is plausible and accepted up to the cut.
        QTest::newRow("bmp cut short") << "bmp" << bmp.left(5000) << true << false << qint64(5000);
        QByteArray shortPixels = bmp.left(60);
        shortPixels.replace(2, 4, le32(100)); // too small for its rows
        QTest::newRow("bmp size below its rows") << "bmp" << shortPixels << false << false << qint64(-1);
        QByteArray oddDepth = bmp.left(60);
        // Offset 28 holds the bits per pixel.
        oddDepth.replace(28, 2, le16(7));
        QTest::newRow("bmp depth 7") << "bmp" << oddDepth << false << false << qint64(-1);

        const QByteArray line = "A line of text, as people write it.\n";
        // Zeros end the text where they begin, after the three lines.
        QTest::newRow("text then zeros") << "txt" << line.repeated(3) + QByteArray(100, '\0') << true << true << qint64(3 * line.size());
        QTest::newRow("too little text") << "txt" << QByteArray("short\n") + QByteArray(100, '\0') << false << false << qint64(-1);
        // A broken UTF-8 sequence ends the text before it, after the 3 bytes of "caf".
        QTest::newRow("text, then a broken sequence") << "txt" << line.repeated(2) + "caf\xC3" + "x" << true << true << qint64(2 * line.size() + 3);
        // A 5000-byte line with no end keeps only the lines before it and reaches no end.
        QTest::newRow("text, then a line too long") << "txt" << line.repeated(2) + QByteArray(5000, 'a') << true << false << qint64(2 * line.size());
        // Text running to the source's end is accepted to its last byte, the 11 of "no line end",
        // with no end reached.
        QTest::newRow("text to the end of the source") << "txt" << line.repeated(2) + "no line end" << true << false << qint64(2 * line.size() + 11);
    }
    void confirmation()
    {
        QFETCH(QString, extension);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, plausible);
        QFETCH(bool, endReached);
        QFETCH(qint64, accepted);
        const WalkResult r = rowOf(extension).walk(bytes, true);
        QVERIFY2(r.plausible == plausible && r.endReached == endReached, qPrintable(describe(r)));
        if (accepted >= 0)
            QCOMPARE(r.accepted, accepted);
        // A walk that is not plausible but still reached an end must carry a failReason.
        if (!r.plausible)
            QVERIFY(r.failReason || !r.endReached);
        // Any walk that reaches its end accepts exactly its length.
        if (r.endReached)
            QCOMPARE(r.accepted, r.length);
    }

    // Text formats with a header of their own end where their structure
    // closes, plus the line end after it; what merely looks like their
    // structure (escaped braces, raw \bin bytes, an end tag in a comment, an
    // inner boundary) does not end them. Text that runs out first leaves a
    // partial file (accepted: the text before), one that is not the format is
    // not plausible. Fed a byte at a time the answer is the same.
    void textFormats_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("plausible");
        QTest::addColumn<bool>("endReached");
        QTest::addColumn<qint64>("position"); // the length, else the bytes accepted; -1: not checked

        const QByteArray zeros(64, '\0');
        const qint64 any = -1;
        // after is appended to the file, so position counts the file alone while after tests what
        // may follow it.
        const auto row = [&](const char *name, const char *extension, const QByteArray &file, bool plausible, bool end,
                             qint64 position, const QByteArray &after) {
            QTest::newRow(name) << extension << file + after << plausible << end << position;
        };
        const auto whole = [&](const char *name, const char *extension, const QByteArray &file, const QByteArray &after) {
            row(name, extension, file, true, true, file.size(), after);
        };

        // Escaped braces and backslashes and a hex escape must not change the brace depth; the
        // body leaves the outer group open.
        const QByteArray rtfBody = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard a \\{ b \\} c \\\\{\\b d}\\'7d\\par\n";
        whole("rtf escapes", "rtf", rtfBody + "}\r\n", "{\\rtf1 next}");
        // \bin6 takes the six raw bytes after its space, braces and NULs among them, out of the
        // brace count; the explicit length of 30 keeps the NULs in the literal.
        whole("rtf \\bin bytes with braces and NULs", "rtf", rtfBody + QByteArray("{\\*\\blob\\bin6 }}\0\0{}}\\bin2}}}\n", 30), zeros);
        // Straight after its number, \bin3 takes "}}}" as data; the next brace closes its group
        // and the last one closes the document.
        whole("rtf \\bin right after its number", "rtf", rtfBody + "{\\bin3}}}}" + "}", "x");
        whole("rtf takes one line end after its last brace", "rtf", rtfBody + "}\n", "\nmore");
        // The accepted part runs to the source's end before the zeros: the 8 bytes of "{\b more"
        // after the body.
        row("rtf group never closed", "rtf", rtfBody + "{\\b more", true, false, rtfBody.size() + 8, zeros);
        // A NUL stops the text, so only the "x" after the body is accepted.
        row("rtf a NUL in its text", "rtf", rtfBody + "x", true, false, rtfBody.size() + 1, QByteArray(1, '\0') + "}");
        row("rtf misspelled", "rtf", "{\\rtx1 text}", false, false, any, zeros);
        // A second document's header ends the accepted part where it starts, 5 bytes after the
        // body.
        row("rtf unclosed, then another document", "rtf", rtfBody + "more\n", true, false, rtfBody.size() + 5, rtfBody + "}\n");

        // UTF-8 and Latin-1 bytes, and a comment holding a partial end tag, inside a page.
        const QByteArray page = "<p>caf\xC3\xA9, \xE9t\xE9 in Latin-1 too</p>\n<!-- </htm -->\n";
        whole("html upper case", "html", "<HTML>\n" + page + "</HTML>\n", zeros);
        whole("html after a mark and space", "html", "\xEF\xBB\xBF \r\n<!doctype html>\n<html>" + page + "</html>\r\n", "<html>");
        // A lone carriage return after the end tag is the line end taken; the following CR LF is
        // not.
        whole("html ends in a lone carriage return", "html", "<!DOCTYPE html>" + page + "</html>\r", "\r\n");
        // 7 is the length of "<html>\n".
        row("html never closed", "html", "<html>\n" + page, true, false, 7 + page.size(), zeros);
        row("html unclosed, then another page", "html", "<html>\n" + page, true, false, 7 + page.size(),
            "<!DOCTYPE html>\n<html>\n" + page + "</html>\n");
        // 23 is "<!doctype html>\n" (16) and "<html>\n" (7).
        row("html unclosed, then another html element", "html", "<!doctype html>\n<html>\n" + page, true, false,
            23 + page.size(), "<html>\n" + page + "</html>\n");
        row("html not an opening", "html", "<htmlx>\n" + page, false, false, any, zeros);
        row("html a fragment", "html", page + "</html>\n", false, false, any, zeros);

        // Comments, an internal subset, a quoted '>' in an attribute, CDATA, a processing
        // instruction, a nested svg and a self-closing one come before the root's own end tag, and
        // only that last tag closes it.
        const QByteArray drawing = "<?xml version=\"1.0\"?>\n<!-- <svg> </svg> -->\n<!DOCTYPE svg [ <!ENTITY a \"b\"> ]>\n"
                                   "<svg xmlns=\"http://www.w3.org/2000/svg\" note='a > b'>\n"
                                   "<style><![CDATA[ </svg> ]]></style><svg x=\"1\"><rect/></svg><svg/>\n<?pi </svg> ?>\n</svg>\n";
        whole("svg nested, self-closing, end tags in comments", "svg", drawing, "<svg></svg>");
        whole("svg empty root", "svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n", zeros);
        // Dropping the last 7 bytes, "</svg>\n", leaves the root open.
        row("svg never closed", "svg", drawing.left(drawing.size() - 7), true, false, drawing.size() - 7, zeros);
        row("svg unclosed, then another drawing", "svg", drawing.left(drawing.size() - 7), true, false, drawing.size() - 7,
            drawing);
        row("svg other XML", "svg", "<?xml version=\"1.0\"?>\n<note><to>x</to></note>\n", false, false, any, zeros);
        row("svg closed before opened", "svg", "<?xml version=\"1.0\"?>\n</svg>\n<svg></svg>\n", false, false, any, zeros);

        const QByteArray header = "Received: from a by b; Mon, 4 Mar 2024 09:30:00 +0000\r\nFrom: Alice <a@example.org>\r\n"
                                  "To: b@example.com\r\nSubject: photos\r\n";
        // Only a line that is exactly "--outer--" closes the outer part; the inner closing
        // boundary, "--outer--" followed by text, and "--outerx--" do not.
        const QByteArray multipart = header + "MIME-Version: 1.0\r\nContent-Type: multipart/mixed;\r\n\tboundary=\"outer\"\r\n\r\n"
                                     "preamble\r\n--outer\r\nContent-Type: multipart/alternative; boundary=inner\r\n\r\n"
                                     "--inner\r\n\r\ntext\r\n--inner--\r\n--outer\r\n\r\n--outer-- is not the end\r\n"
                                     "--outerx--\r\n";
        whole("eml multipart to its outer boundary", "eml", multipart + "--outer--\r\n", "epilogue");
        // Spaces and a tab after the closing boundary still close it, and the zeros after it are
        // not counted.
        whole("eml closing boundary with padding, then zeros", "eml", multipart + "--outer-- \t", zeros);
        row("eml multipart never closed", "eml", multipart, true, false, multipart.size(), zeros);
        // A message without parts ends with its text.
        whole("eml one part ends with its text", "eml", header + "\r\nHello\r\n", zeros);
        whole("eml folded header, LF lines", "eml", "Date: Mon, 4 Mar 2024\nSubject: a\n long subject\nX-Note: b\n\nbody\n", zeros);
        // One field alone, an unknown first field, or a line of text among the fields is not a
        // message.
        row("eml one field only", "eml", "From: a@example.org\r\n\r\nHello\r\n", false, false, any, zeros);
        row("eml first field not a message's", "eml", "Note: x\r\nFrom: a\r\n\r\nHello\r\n", false, false, any, zeros);
        row("eml text after two fields", "eml", "From: a\nTo: b\nthis line is text\n\n", false, false, any, zeros);

        const QByteArray message = "From: a@example.org\nTo: b@example.com\n\nHello\n";
        // Two messages, each under its own From line, make one mbox.
        whole("mbox two messages", "mbox", "From a@example.org Mon Mar  4 09:30:00 2024\n" + message
              + "\nFrom a@example.org Tue Mar  5 09:30:00 2024\n" + message, zeros);
        row("mbox without its From line", "mbox", message, false, false, any, zeros);
    }
    void textFormats()
    {
        QFETCH(QString, extension);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, plausible);
        QFETCH(bool, endReached);
        QFETCH(qint64, position);
        const FileTypeRow &row = rowOf(extension);
        // Walked with the bytes only.
        const WalkResult r = row.walk(bytes);
        QVERIFY2(r.plausible == plausible && r.endReached == endReached, qPrintable(describe(r)));
        if (position >= 0)
            QCOMPARE(endReached ? r.length : r.accepted, position);
        // Every text walk that reaches an end must also set vouchedToEnd.
        QVERIFY(!r.endReached || r.vouchedToEnd);
        // One byte per feed, without finish, must describe the same way.
        QCOMPARE(describe(walkInPieces(row, bytes, {1}, false)), describe(r));
    }

    // A changed byte inside a real file's data makes a checksummed format
    // stop at the damaged chunk instead of giving a wrong length: the file is
    // partial, and what was accepted ends where that chunk begins.
    void damagedPngStopsAtTheDamage()
    {
        QByteArray data = readSample("picture.png");
        const qsizetype idat = data.indexOf("IDAT");
        QVERIFY(idat > 0);
        // One bit flipped 20 bytes past the IDAT type lies in the chunk's data, so only that
        // chunk's CRC fails.
        data[idat + 20] = char(data[idat + 20] ^ 0x40);
        const WalkResult r = rowOf("png").walk(data, true);
        QVERIFY(r.plausible && !r.endReached);
        // idat - 4 is where the chunk starts, at its 4-byte length before the type.
        QCOMPARE(r.accepted, qint64(idat - 4));
        QVERIFY(r.failReason);
    }

    // The feeding contract: a piece that would leave a gap is ignored, bytes
    // fed twice are dropped, and a finished walk stays finished.
    void piecesThatOverlapOrLeaveGaps()
    {
        const QByteArray data = readSample("photo.jpg");
        const std::unique_ptr<StructureWalker> walker = rowOf("jpg").makeWalker();
        // After 1000 bytes the walker names the next offset it needs.
        walker->feed(QByteArrayView(data).first(1000));
        const qint64 next = walker->nextOffset();
        // A piece starting one byte past that offset would leave a gap, so it is ignored and the
        // offset stays.
        QCOMPARE(walker->feed(next + 1, QByteArrayView(data).sliced(next + 1)), WalkState::NeedMore);
        QCOMPARE(walker->nextOffset(), next);
        // Bytes fed again from offset 0 are dropped and the rest completes the file, whose length
        // leaves out "trailing".
        QCOMPARE(walker->feed(0, data + "trailing"), WalkState::Done);
        QCOMPARE(walker->length(), qint64(data.size()));
        // After Done, further bytes and finish change nothing.
        QCOMPARE(walker->feed(randomBytes(100, 4)), WalkState::Done);
        QCOMPARE(walker->finish(), WalkState::Done);
        QCOMPARE(walker->length(), qint64(data.size()));

        // An end that a skip reaches exactly at the end of a seeking caller's
        // source completes on an empty piece fed there.
        const QByteArray mp3 = mp3Frame() + mp3Frame() + "TAG" + QByteArray(125, 't');
        const std::unique_ptr<StructureWalker> audio = rowOf("mp3").makeWalker();
        QCOMPARE(audio->feed(QByteArrayView(mp3).first(840)), WalkState::NeedMore);
        QCOMPARE(audio->nextOffset(), qint64(mp3.size()));
        QCOMPARE(audio->feed(mp3.size(), QByteArrayView()), WalkState::Done);
        QCOMPARE(audio->length(), qint64(mp3.size()));
    }

    // ISO media boxes that end exactly where the fields the walk reads end
    // (an empty "hdlr", a sample entry with nothing after its fixed part)
    // must not make the walk depend on where a piece ends; tables that point
    // outside the media data mark the file damaged, cut wherever they are.
    void isoMediaCutAnywhere_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("endReached");
        QTest::addColumn<bool>("damaged");

        const auto box = [](const char *type, const QByteArray &payload) {
            // The 32-bit size counts the 8-byte header.
            return be32(quint32(8 + payload.size())) + QByteArray(type, 4) + payload;
        };
        const auto track = [&](const QByteArray &stbl) {
            // Nests a sample table in moov, trak, mdia, minf and stbl.
            return box("moov", box("trak", box("mdia", box("minf", box("stbl", stbl)))));
        };
        const QByteArray mdat = atom("mdat", 200, 'm');
        // One avc1 entry of 86 bytes, 8 of size and type plus 78 zeros, so the entry ends exactly
        // where stsd does.
        const QByteArray bareAvc1 = box("stsd", be32(0) + be32(1) + be32(86) + "avc1" + QByteArray(78, '\0'));
        // Tables for one 100-byte sample in one chunk at chunkOffset.
        const auto tables = [&](quint32 chunkOffset) {
            return box("stsz", be32(0) + be32(100) + be32(1)) + box("stco", be32(0) + be32(1) + be32(chunkOffset))
                + box("stsc", be32(0) + be32(1) + be32(1) + be32(1) + be32(1));
        };
        QTest::newRow("empty hdlr") << ftyp() + box("moov", box("trak", box("mdia", box("hdlr", {})))) + mdat << true << false;
        QTest::newRow("sample entry ends its stsd") << ftyp() + track(bareAvc1) + mdat << true << false;
        const QByteArray head = ftyp() + track(tables(0));
        // head is as long as the file before mdat whatever the offset, so head.size() + 8 is
        // mdat's first payload byte.
        const quint32 inside = quint32(head.size() + 8);
        QTest::newRow("chunk inside mdat") << ftyp() + track(tables(inside)) + mdat << true << false;
        // An offset of 100000 lies outside mdat, which marks the file damaged and leaves no end.
        QTest::newRow("chunk outside mdat") << ftyp() + track(tables(100000)) + mdat << false << true;
    }
    void isoMediaCutAnywhere()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, endReached);
        QFETCH(bool, damaged);
        const FileTypeRow &row = rowOf("mp4");
        const WalkResult whole = row.walk(bytes, true);
        QVERIFY2(whole.plausible && whole.endReached == endReached && whole.damaged == damaged, qPrintable(describe(whole)));
        if (endReached)
            QCOMPARE(whole.length, qint64(bytes.size()));
        // The sizes {cut, size} split the input into a piece of cut bytes and the rest.
        for (qsizetype cut = 1; cut < bytes.size(); ++cut) {
            const WalkResult pieces = walkInPieces(row, bytes, {cut, bytes.size()}, true);
            QVERIFY2(describe(pieces) == describe(whole) && pieces.damaged == whole.damaged,
                     qPrintable(QStringLiteral("cut at %1: ").arg(cut) + describe(pieces)));
        }
    }

    // The text and PDF walkers pass over long stretches many bytes at a time;
    // at the limits they count against (the longest line, the window that must
    // confirm a PDF) they decide as they do byte by byte, fed whole or in any
    // pieces.
    void limitsWholeAndPiecewise_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("plausible");
        QTest::addColumn<bool>("endReached");
        QTest::addColumn<qint64>("accepted");

        const QByteArray zeros(64, '\0');
        const QByteArray first = "The first line.\n"; // 16 bytes
        // 4096 characters is the longest line kept: 16 + 4097 accepted with the end reached; one
        // more leaves only the first line.
        QTest::newRow("line of 4096") << "txt" << first + QByteArray(4096, 'x') + "\n" + zeros << true << true << qint64(16 + 4097);
        QTest::newRow("line of 4097") << "txt" << first + QByteArray(4097, 'x') + "\n" + zeros << true << false << qint64(16);
        // The limit counts characters: 2000 + 2 + 2095 bytes are 4096 characters, and 4098 bytes
        // are accepted with the line end.
        QTest::newRow("line of 4096, one of them two bytes")
            << "txt" << first + QByteArray(2000, 'x') + "\xC3\xA9" + QByteArray(2095, 'x') + "\n" + zeros << true << true << qint64(16 + 4098);
        QTest::newRow("line of 4097, one of them two bytes")
            << "txt" << first + QByteArray(2000, 'x') + "\xC3\xA9" + QByteArray(2096, 'x') + "\n" + zeros << true << false << qint64(16);
        // A control byte ends the text before it, at 16 + 100.
        QTest::newRow("control byte inside a long run")
            << "txt" << first + QByteArray(100, 'x') + "\x01" + QByteArray(100, 'x') << true << true << qint64(116);

        // "1 0 obj" ending at byte 16383, 16384 (the last byte still looked
        // at) and 16385 of a PDF with nothing else in its first bytes.
        const QByteArray header = "%PDF-1.4\n";
        // Pads with 'a' so the object's last byte lies at offset last; accepted then ends after
        // "\nendobj", 7 bytes on.
        const auto pdfWithObjectEndingAt = [&](qsizetype last) {
            const QByteArray object = " 1 0 obj";
            return header + QByteArray(last + 1 - header.size() - object.size(), 'a') + object + "\nendobj\n" + zeros;
        };
        QTest::newRow("pdf object ends at 16383") << "pdf" << pdfWithObjectEndingAt(16383) << true << false << qint64(16384 + 7);
        QTest::newRow("pdf object ends at 16384") << "pdf" << pdfWithObjectEndingAt(16384) << true << false << qint64(16385 + 7);
        // One byte later the object falls outside the window, and the PDF is not confirmed.
        QTest::newRow("pdf object ends at 16385") << "pdf" << pdfWithObjectEndingAt(16385) << false << false << qint64(0);
        // A GZIP member with an extra field, the field's length in the next
        // piece after the fixed header.
        const QByteArray gzipWithExtra = hex("1f8b08040000000000ff06004142020078794b4e2c2a4b5528c94855284e4d2ec92f5248cc4b51"
                                             "284a2d0632a1c22545a989b95cc9a3ea46d58d407500219f676920030000");
        QTest::newRow("gz extra field") << "gz" << gzipWithExtra + zeros << true << true << qint64(gzipWithExtra.size());
        QTest::newRow("gz member cut short") << "gz" << gzipWithExtra.left(60) << false << false << qint64(0);
        // 9 + 8 + 50000 + 7: the %%EOF and its line end close the file after the long stretch.
        QTest::newRow("pdf end behind a long stretch")
            << "pdf" << header + "1 0 obj\n" + QByteArray(50000, 'a') + "\n%%EOF\n" + zeros << true << true
            << qint64(header.size() + 8 + 50000 + 7);
    }
    void limitsWholeAndPiecewise()
    {
        QFETCH(QString, extension);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, plausible);
        QFETCH(bool, endReached);
        QFETCH(qint64, accepted);
        const FileTypeRow &row = rowOf(extension);
        const WalkResult whole = row.walk(bytes, true);
        QVERIFY2(whole.plausible == plausible && whole.endReached == endReached, qPrintable(describe(whole)));
        if (plausible)
            QCOMPARE(whole.accepted, accepted);
        // Pieces of 1, of 17, and a cycle that cuts near 4096; each must match the whole walk,
        // accepted bytes included.
        for (const QList<qsizetype> &sizes : {QList<qsizetype>{1}, QList<qsizetype>{17}, QList<qsizetype>{4095, 3, 16, 5000}}) {
            const WalkResult pieces = walkInPieces(row, bytes, sizes, true);
            QCOMPARE(describe(pieces), describe(whole));
            QCOMPARE(pieces.accepted, whole.accepted);
        }
    }
};

QTEST_GUILESS_MAIN(TestStructureWalkers)
#include "tst_structurewalkers.moc"

/*
 * Unit tests for FileTypeDetector, written as Qt Test data-driven slots: each *_data slot builds
 * rows of byte buffers and expected results, and the matching slot fetches one row at a time and
 * checks the detector against it. The buffers come from the fixture builders (hex, le32, be32,
 * ftyp, atom, adtsFrame, mp3Frame, storedZip) plus the local wavHeader, eocd and moovMdat helpers.
 * The start and end checks are looked up by name from two static tables, so a row names its
 * function as a string. For end checks, the offset variable is seeded with a sentinel so each row
 * can also assert whether the function wrote an offset at all.
 */
#include "BytesBuilder.h"
#include "deepscan/FileTypeDetector.h"

#include <QTest>

#include <functional>

using namespace fixture;
using FTD = FileTypeDetector;

namespace {

using StartTest = bool (*)(const QByteArray &);
using ViewTest = bool (*)(QByteArrayView);

// Holds both overloads of one start check, the one taking const QByteArray & and the one taking
// QByteArrayView, so each row runs through both.
struct StartPair {
    StartTest array;
    ViewTest view;
};

// Returns the overload pair for a start-check name. An unknown name yields a default StartPair
// with both pointers null, which startTests rejects before calling.
StartPair startTest(const QString &name)
{
// The static_cast to each pointer type is what picks one overload of an overloaded FTD member.
// Without it, taking &FTD::fn would be ambiguous.
#define DR_START(fn) {QStringLiteral(#fn), StartPair{static_cast<StartTest>(&FTD::fn), static_cast<ViewTest>(&FTD::fn)}}
    static const QHash<QString, StartPair> tests{DR_START(isPNG), DR_START(isGIF), DR_START(isJPG),
                                                 DR_START(isMP4), DR_START(isMOV), DR_START(isMP3),
                                                 DR_START(isAAC), DR_START(isWAV), DR_START(isZIP),
                                                 DR_START(isPDF), DR_START(isXLS), DR_START(isRAR)};
#undef DR_START
    // QHash::value gives a value-initialised StartPair when the name is missing, not an exception.
    return tests.value(name);
}

// Every end test in one shape; those that report no offset leave it alone.
using EndTest = std::function<bool(const QByteArray &, qint64 &)>;

// Returns the end check for a name, or an empty std::function for an unknown name, which endTests
// catches with QVERIFY.
EndTest endTest(const QString &name)
{
    // Checks without an offset parameter are wrapped in lambdas that ignore it, so their rows must
    // expect kUntouched.
    static const QHash<QString, EndTest> tests{
        {"isPNGEnd", [](const QByteArray &b, qint64 &) { return FTD::isPNGEnd(b); }},
        {"isGIFEnd", [](const QByteArray &b, qint64 &) { return FTD::isGIFEnd(b); }},
        {"isJPGEnd", [](const QByteArray &b, qint64 &) { return FTD::isJPGEnd(b); }},
        {"isAACEnd", [](const QByteArray &b, qint64 &) { return FTD::isAACEnd(b); }},
        {"isPDFEnd", &FTD::isPDFEnd},
        {"isZIPEnd", &FTD::isZIPEnd},
        {"isDOCXEnd", &FTD::isDOCXEnd},
        {"isXLSXEnd", &FTD::isXLSXEnd},
        {"isRAREnd", &FTD::isRAREnd},
        {"isMP4End", &FTD::isMP4End},
        {"isMP3End", &FTD::isMP3End},
        {"isWAVEnd", &FTD::isWAVEnd},
        {"isXLSEnd", &FTD::isXLSEnd},
        {"isMP4Strict", &FTD::isMP4Strict},
    };
    // Missing names fall back to a default-constructed, empty std::function.
    return tests.value(name);
}

// Seeded into the offset before every end check. It is negative, so it can never equal a real
// offset in these rows. A row expecting it asserts that the check left the offset unwritten.
constexpr qint64 kUntouched = -7;

// Builds a 36-byte RIFF/WAVE header with a 16-byte fmt chunk: 4+4+8 bytes, then 4 for the chunk
// size and 16 for its body. The caller chooses the RIFF size and the format code.
QByteArray wavHeader(quint32 riffSize, quint16 format)
{
    // With "data" plus a 4-byte size appended, the header reaches 44 bytes. The "wav 43 bytes" row
    // cuts one byte short of that.
    return "RIFF" + le32(riffSize) + "WAVEfmt " + le32(16) + le16(format) + le16(2) + le32(44100) + le32(176400)
        + le16(4) + le16(16);
}

// Builds a 22-byte end record: a 4-byte signature, 16 zero bytes, then a little-endian comment
// length. The comment bytes themselves are not appended.
QByteArray eocd(quint16 commentLength)
{
    return hex("504B0506") + QByteArray(16, '\0') + le16(commentLength);
}

// By the expected offsets below, the result is 24 + 1000 + mdatSize bytes; for example
// moovMdat(1000) gives 2024 and moovMdat(100) gives 1124.
QByteArray moovMdat(qint64 mdatSize)
{
    return ftyp() + atom("moov", 1000) + atom("mdat", mdatSize);
}

} // namespace

// Each private slot is run by QTest; a slot named X_data feeds rows to slot X.
class TestFileTypeDetector : public QObject {
    Q_OBJECT

private slots:
    // Each start row names a check, a buffer and whether the check should accept it. Short and
    // near-miss buffers pin the exact minimum length and signature.
    void startTests_data()
    {
        QTest::addColumn<QString>("test");
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<bool>("expected");

        const QByteArray png = hex("89504E470D0A1A0A");
        QTest::newRow("png") << "isPNG" << png + "IHDR" << true;
        QTest::newRow("png short") << "isPNG" << png.left(7) << false;
        QTest::newRow("png damaged") << "isPNG" << hex("89504E470D0A1A00") << false;
        QTest::newRow("gif89a") << "isGIF" << QByteArray("GIF89a") << true;
        QTest::newRow("gif87a") << "isGIF" << QByteArray("GIF87a...") << true;
        QTest::newRow("gif88a") << "isGIF" << QByteArray("GIF88a") << false;
        QTest::newRow("gif short") << "isGIF" << QByteArray("GIF89") << false;
        QTest::newRow("jpg") << "isJPG" << hex("FFD8") << true;
        QTest::newRow("jpg one byte") << "isJPG" << hex("FF") << false;
        QTest::newRow("jpg eoi") << "isJPG" << hex("FFD9") << false;

        QTest::newRow("mp4 isom") << "isMP4" << ftyp("isom") << true;
        QTest::newRow("mp4 3g2a") << "isMP4" << ftyp("3g2a") << true;
        QTest::newRow("mp4 qt brand") << "isMP4" << ftyp("qt  ") << true;
        QTest::newRow("mp4 unknown brand") << "isMP4" << ftyp("M4A ") << false;
        QTest::newRow("mp4 brand case") << "isMP4" << ftyp("ISOM") << false;
        // By these rows, ftyp() is 24 bytes. A declared box size of 15 is rejected, 16 is
        // accepted, and 25 overruns the 24-byte buffer and is rejected.
        QTest::newRow("mp4 box 15") << "isMP4" << be32(15) + ftyp().mid(4) << false;
        QTest::newRow("mp4 box 16") << "isMP4" << be32(16) + ftyp().mid(4) << true;
        QTest::newRow("mp4 box past buffer") << "isMP4" << be32(25) + ftyp().mid(4) << false;
        QTest::newRow("mp4 fifteen bytes") << "isMP4" << ftyp().left(15) << false;
        // A 12-byte buffer is accepted even though its declared size is 99999. With 16 bytes
        // present, a declared size of 17 overruns the buffer and is rejected.
        QTest::newRow("mov twelve bytes") << "isMOV" << be32(99999) + "ftypqt  " << true;
        QTest::newRow("mov box 11") << "isMOV" << be32(11) + "ftypqt  " + be32(0) << false;
        QTest::newRow("mov box 12") << "isMOV" << be32(12) + "ftypqt  " + be32(0) << true;
        QTest::newRow("mov box past buffer") << "isMOV" << be32(17) + "ftypqt  " + be32(0) << false;
        QTest::newRow("mov isom brand") << "isMOV" << ftyp("isom") << false;

        QTest::newRow("mp3") << "isMP3" << QByteArray("ID3") << true;
        QTest::newRow("mp3 short") << "isMP3" << QByteArray("ID") << false;
        QTest::newRow("mp3 frame without tag") << "isMP3" << mp3Frame() << false;

        // Two 20-byte ADTS frames, 40 bytes in all. The rows below trim or corrupt copies of this
        // buffer.
        const QByteArray twoFrames = adtsFrame(20) + adtsFrame(20);
        QTest::newRow("aac two frames") << "isAAC" << twoFrames << true;
        QTest::newRow("aac single frame fills buffer") << "isAAC" << adtsFrame(40) << false;
        // The second header here is only 7 bytes, which the row expects to be rejected, just as a
        // lone frame filling the buffer is.
        QTest::newRow("aac buffer is frame plus seven") << "isAAC" << adtsFrame(20) + hex("FFF15080000000") << false;
        QTest::newRow("aac thirteen bytes") << "isAAC" << twoFrames.left(13) << false;
        QTest::newRow("aac second frame cut") << "isAAC" << twoFrames.left(35) << false;
        QByteArray badIndex = twoFrames;
        badIndex[2] = char(0x70); // sampling index 12
        QTest::newRow("aac sampling index 12") << "isAAC" << badIndex << false;
        QByteArray profile3 = twoFrames;
        profile3[2] = char(0xD0);
        QTest::newRow("aac profile 3") << "isAAC" << profile3 << false;
        // Per the row name, the leading header declares a frame length of 6, and the row expects
        // rejection even though valid frames follow.
        QTest::newRow("aac first length 6") << "isAAC" << adtsFrame(7).left(4) + hex("00DF FC") + twoFrames << false;
        QTest::newRow("aac no second sync") << "isAAC" << adtsFrame(20) + QByteArray(20, '\0') << false;

        // Format codes 1 and 17 are accepted and 0xFFFE is rejected. The header plus data chunk
        // header is 44 bytes, and the 43-byte cut fails.
        QTest::newRow("wav pcm") << "isWAV" << wavHeader(36, 1) + "data" + le32(0) << true;
        QTest::newRow("wav ima adpcm") << "isWAV" << wavHeader(36, 17) + "data" + le32(0) << true;
        QTest::newRow("wav extensible") << "isWAV" << wavHeader(36, 0xFFFE) + "data" + le32(0) << false;
        QTest::newRow("wav 43 bytes") << "isWAV" << (wavHeader(36, 1) + "data" + le32(0)).left(43) << false;
        QTest::newRow("wav without fmt") << "isWAV" << "RIFF" + le32(36) + "WAVEJUNK" + QByteArray(28, '\0') << false;

        QTest::newRow("zip") << "isZIP" << hex("504B0304") << true;
        QTest::newRow("zip end record") << "isZIP" << hex("504B0506") << false;
        QTest::newRow("pdf") << "isPDF" << QByteArray("%PDF-") << true;
        QTest::newRow("pdf short") << "isPDF" << QByteArray("%PDF") << false;
        QTest::newRow("xls") << "isXLS" << hex("D0CF11E0A1B11AE1") << true;
        QTest::newRow("xls seven bytes") << "isXLS" << hex("D0CF11E0A1B11A") << false;
        QTest::newRow("rar4") << "isRAR" << hex("526172211A0700") << true;
        QTest::newRow("rar5") << "isRAR" << hex("526172211A070100") << true;
        QTest::newRow("rar5 cut to seven") << "isRAR" << hex("526172211A0701") << false;
    }
    // Runs the same buffer through the array and view overloads, so both must agree with the row.
    void startTests()
    {
        QFETCH(QString, test);
        QFETCH(QByteArray, buffer);
        QFETCH(bool, expected);
        const StartPair pair = startTest(test);
        // Guards against a misspelt test name, which would otherwise call through a null pointer.
        QVERIFY(pair.array && pair.view);
        QCOMPARE(pair.array(buffer), expected);
        QCOMPARE(pair.view(QByteArrayView(buffer)), expected);
    }

    // The end column holds the offset the check should leave behind: a byte position, or
    // kUntouched when nothing may be written.
    void endTests_data()
    {
        QTest::addColumn<QString>("test");
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<qint64>("end"); // kUntouched: the offset is not written

        const QByteArray iend = hex("0000000049454E44AE426082");
        // The PNG, GIF and JPG end checks take no offset, so their rows always expect kUntouched.
        QTest::newRow("png iend in the middle") << "isPNGEnd" << QByteArray(100, 'x') + iend + QByteArray(50, 'y') << true << kUntouched;
        QTest::newRow("png no iend") << "isPNGEnd" << QByteArray(100, 'x') + iend.left(11) << false << kUntouched;
        QTest::newRow("gif trailer") << "isGIFEnd" << QByteArray(10, 'x') + hex("003B") << true << kUntouched;
        QTest::newRow("gif one byte") << "isGIFEnd" << hex("3B") << false << kUntouched;
        QTest::newRow("jpg ends with eoi") << "isJPGEnd" << hex("FFD8AAFFD9") << true << kUntouched;
        QTest::newRow("jpg one byte after eoi") << "isJPGEnd" << hex("FFD8AAFFD900") << false << kUntouched;

        // The offset lands just past the line break after the marker. "%PDF-1.4 x" is 10 bytes,
        // then CRLF, "%%EOF" and CRLF, giving 19.
        QTest::newRow("pdf crlf line") << "isPDFEnd" << QByteArray("%PDF-1.4 x\r\n%%EOF\r\n") << true << qint64(19);
        QTest::newRow("pdf lf") << "isPDFEnd" << QByteArray("abc\n%%EOF\nxyz") << true << qint64(10);
        QTest::newRow("pdf bare eof") << "isPDFEnd" << QByteArray("abc%%EOF") << true << qint64(8);
        // With two markers, the later one wins. 1+1+5+1+1+1+5+1 = 16, and the two trailing spaces
        // stay outside the offset.
        QTest::newRow("pdf last of two") << "isPDFEnd" << QByteArray("a\n%%EOF\nb\n%%EOF\n  ") << true << qint64(16);
        QTest::newRow("pdf none") << "isPDFEnd" << QByteArray("%PDF-1.4 %%EO") << false << kUntouched;

        // 30 + 22 + 10 + 22 + 3 = 87 bytes: two end records, the second declaring a 3-byte comment
        // that "xyz" supplies.
        const QByteArray twoRecords = QByteArray(30, 'a') + eocd(0) + QByteArray(10, 'b') + eocd(3) + "xyz";
        // ZIP stops after the first record: 30 + 22 = 52.
        QTest::newRow("zip first record") << "isZIPEnd" << twoRecords << true << qint64(52);
        // A declared 500-byte comment is added without a bounds check: 5 + 22 + 500 = 527, past
        // the 27-byte buffer.
        QTest::newRow("zip comment unchecked") << "isZIPEnd" << QByteArray(5, 'a') + eocd(500) << true << qint64(527);
        QTest::newRow("zip record cut") << "isZIPEnd" << QByteArray(5, 'a') + eocd(0).left(21) << false << qint64(0);
        // DOCX takes the last record and ignores its comment: 30 + 22 + 10 + 22 = 84. A record
        // ending exactly at the buffer end is refused, while one trailing byte makes it succeed at
        // 27.
        QTest::newRow("docx last record") << "isDOCXEnd" << twoRecords << true << qint64(84);
        QTest::newRow("docx record is last") << "isDOCXEnd" << QByteArray(5, 'a') + eocd(0) << false << kUntouched;
        QTest::newRow("docx one byte after") << "isDOCXEnd" << QByteArray(5, 'a') + eocd(0) + "z" << true << qint64(27);
        // XLSX adds the comment: 84 + 3 = 87. A 4-byte comment with only 3 bytes left fails and
        // writes nothing.
        QTest::newRow("xlsx last with comment") << "isXLSXEnd" << twoRecords << true << qint64(87);
        QTest::newRow("xlsx comment past end") << "isXLSXEnd" << QByteArray(5, 'a') + eocd(4) + "xyz" << false << kUntouched;

        // These rows pin a size boundary: 4095 bytes succeed with the whole length and 4096 fail.
        QTest::newRow("rar small") << "isRAREnd" << QByteArray(4095, 'r') << true << qint64(4095);
        QTest::newRow("rar large") << "isRAREnd" << QByteArray(4096, 'r') << false << kUntouched;
        // 8000 + 900 + 124 = 9024 bytes. The expected end, 8900, is where the run of 900 zero
        // bytes stops.
        QTest::newRow("rar zero tail") << "isRAREnd" << QByteArray(8000, 'r') + QByteArray(900, '\0') + QByteArray(124, 'r')
                                       << true << qint64(8000 + 900);
        QTest::newRow("rar ff tail") << "isRAREnd" << QByteArray(8000, 'r') + QByteArray(1024, '\xFF') << true << qint64(9024);

        // 24-byte ftyp plus a 40-byte moov gives 64. The trailing "junk" is not counted.
        QTest::newRow("mp4 atoms fit") << "isMP4End" << ftyp() + atom("moov", 40) + "junk" << true << qint64(64);
        // These rows write the offset even when the check fails: it stops at 24, where the
        // oversized mdat begins.
        QTest::newRow("mp4 mdat past buffer") << "isMP4End" << ftyp() + be32(5000) + "mdat" + QByteArray(100, 'm') << false << qint64(24);
        QTest::newRow("mp4 no ftyp") << "isMP4End" << atom("moov", 40) + atom("mdat", 40) << false << qint64(80);
        QTest::newRow("mp4 unprintable type") << "isMP4End" << ftyp() + be32(16) + QByteArray("mo\x01v", 4) + QByteArray(8, 0) << false << qint64(24);
        QTest::newRow("mp4 size below 8") << "isMP4End" << ftyp() + be32(7) + "moov" << false << qint64(24);
        QTest::newRow("mp4 short") << "isMP4End" << ftyp().left(7) << false << qint64(0);

        // 24 + 1000 + 1000 = 2024. Up to 7 trailing bytes are tolerated, while 8 make the strict
        // check fail and reset the offset to 0.
        QTest::newRow("mp4 strict") << "isMP4Strict" << moovMdat(1000) << true << qint64(2024);
        QTest::newRow("mp4 strict trailing 7") << "isMP4Strict" << moovMdat(1000) + "1234567" << true << qint64(2024);
        QTest::newRow("mp4 strict trailing 8") << "isMP4Strict" << moovMdat(1000) + "12345678" << false << qint64(0);
        QTest::newRow("mp4 strict below 1024") << "isMP4Strict" << ftyp() + atom("moov", 100) + atom("mdat", 100) << false << qint64(0);
        QTest::newRow("mp4 strict no mdat") << "isMP4Strict" << ftyp() + atom("moov", 2000) << false << qint64(0);
        QTest::newRow("mp4 strict 3g2a") << "isMP4Strict" << ftyp("3g2a") + atom("moov", 1000) + atom("mdat", 1000) << false << qint64(0);
        // A 64-bit mdat has an 8-byte header, an 8-byte size of 1016, and 1000 bytes of data, so
        // the end is 24 + 1000 + 1016 = 2040. A declared size of 1017 runs one byte past the
        // buffer.
        QTest::newRow("mp4 strict 64-bit") << "isMP4Strict" << ftyp() + atom("moov", 1000) + be32(1) + "mdat" + be64(1016) + QByteArray(1000, 'm')
                                           << true << qint64(2040);
        QTest::newRow("mp4 strict 64-bit past end") << "isMP4Strict" << ftyp() + atom("moov", 1000) + be32(1) + "mdat" + be64(1017) + QByteArray(1000, 'm')
                                                    << false << qint64(0);
        // 52428801 is 50 MiB plus one byte, so the trailing atom's size alone makes the strict
        // check fail.
        QTest::newRow("mp4 strict atom over 50 MiB") << "isMP4Strict" << moovMdat(1000) + be32(52428801) + "free" << false << qint64(0);

        QByteArray frames;
        for (int i = 0; i < 3; ++i)
            frames += mp3Frame();
        // By these offsets each mp3Frame is 417 bytes, and three frames end at 1251 whether text
        // follows or not.
        QTest::newRow("mp3 three frames then text") << "isMP3End" << frames + QByteArray(500, 'z') << true << qint64(1251);
        QTest::newRow("mp3 ends with frame") << "isMP3End" << frames << true << qint64(1251);
        QTest::newRow("mp3 no frame header") << "isMP3End" << "ID3" + frames << false << kUntouched;
        QByteArray nine;
        for (int i = 0; i < 9; ++i)
            nine += mp3Frame();
        // Silence after nine or eight frames ends the stream at 9 × 417 = 3753 or 8 × 417 = 3336.
        QTest::newRow("mp3 silence after ninth") << "isMP3End" << nine + QByteArray(2000, '\0') << true << qint64(9 * 417);
        QTest::newRow("mp3 silence after eighth") << "isMP3End" << nine.left(8 * 417) + QByteArray(2000, '\0') << true << qint64(8 * 417);

        QByteArray aac;
        for (int i = 0; i < 10; ++i)
            aac += adtsFrame(100);
        // Ten 100-byte frames exactly filling 1000 bytes pass. The same frames followed by 1000
        // bytes of text, covering only half the buffer, fail.
        QTest::newRow("aac frames fill buffer") << "isAACEnd" << aac << true << kUntouched;
        QTest::newRow("aac frames cover half") << "isAACEnd" << aac + QByteArray(1000, 'z') << false << kUntouched;
        QTest::newRow("aac short") << "isAACEnd" << aac.left(99) << false << kUntouched;
        QTest::newRow("aac zero tail") << "isAACEnd" << QByteArray(500, 'z') + QByteArray(600, '\0') << true << kUntouched;
        QTest::newRow("aac next file in tail") << "isAACEnd" << QByteArray(500, 'z') + "%PDF-1.4" << true << kUntouched;
        QTest::newRow("aac nothing") << "isAACEnd" << QByteArray(500, 'z') << false << kUntouched;

        // RIFF size 136 plus the 8-byte RIFF header gives the expected 144. The buffer is 44 + 100
        // + 8 = 152 bytes.
        const QByteArray wav = wavHeader(136, 1) + "data" + le32(100) + QByteArray(100, 's');
        QTest::newRow("wav riff fits") << "isWAVEnd" << wav + "trailing" << true << qint64(144);
        QTest::newRow("wav riff huge, data fits") << "isWAVEnd" << wavHeader(0xFFFFFFFF, 1) + "data" + le32(100) + QByteArray(100, 's')
                                                  << true << qint64(144);
        // With a huge RIFF size, the data chunk decides. 44 + 200 = 244 overruns the 144-byte
        // buffer, yet that offset is still written.
        QTest::newRow("wav data past end") << "isWAVEnd" << wavHeader(0xFFFFFFFF, 1) + "data" + le32(200) + QByteArray(100, 's')
                                           << false << qint64(244);
        // 104857601 is 100 MiB plus one byte; a chunk that large fails with the offset set to 0.
        QTest::newRow("wav chunk over 100 MiB") << "isWAVEnd" << "RIFF" + le32(0xFFFFFFFF) + "WAVEJUNK" + le32(104857601) + QByteArray(20, 0)
                                                << false << qint64(0);
        QTest::newRow("wav short") << "isWAVEnd" << QByteArray("RIFF\x00") << false << qint64(0);

        QTest::newRow("xls too short") << "isXLSEnd" << QByteArray(4097, 'x') << false << kUntouched;
        QByteArray xls(8192, '\xFF');
        xls[5000] = 'x';
        // The 0xFF bytes count as padding. The one data byte at 5000 gives an end rounded up to
        // the next multiple of 512: 10 × 512 = 5120.
        QTest::newRow("xls last data byte") << "isXLSEnd" << xls << true << qint64(5120);
        QTest::newRow("xls only padding") << "isXLSEnd" << QByteArray(4096, 'x') + QByteArray(4096, '\0') << false << kUntouched;
    }
    void endTests()
    {
        QFETCH(QString, test);
        QFETCH(QByteArray, buffer);
        QFETCH(bool, expected);
        QFETCH(qint64, end);
        const EndTest check = endTest(test);
        QVERIFY(check);
        // Seeding with kUntouched lets the next comparison tell "wrote nothing" from "wrote some
        // value".
        qint64 offset = kUntouched;
        QCOMPARE(check(buffer, offset), expected);
        QCOMPARE(offset, end);
    }

    void mp4Partial_data()
    {
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<QString>("flags"); // f, m, d: ftyp, moov, mdat seen

        QTest::newRow("mdat past buffer") << ftyp() + be32(5000) + "mdat" + QByteArray(100, 'm') << true << qint64(24) << "f";
        QTest::newRow("all three") << moovMdat(100) << true << qint64(1124) << "fmd";
        QTest::newRow("moov alone") << atom("moov", 16) << true << qint64(16) << "m";
        QTest::newRow("nothing known") << atom("free", 16) << false << qint64(16) << "";
        QTest::newRow("short") << QByteArray(7, 'x') << false << qint64(0) << "";
    }
    // Checks isMP4Partial's result, the offset it leaves, and the three flags that report which of
    // ftyp, moov and mdat were seen.
    void mp4Partial()
    {
        QFETCH(QByteArray, buffer);
        QFETCH(bool, expected);
        QFETCH(qint64, end);
        QFETCH(QString, flags);
        qint64 offset = kUntouched;
        // Flags start true, so a row expecting a letter to be absent proves the function wrote
        // false rather than leaving the flag alone.
        bool f = true, m = true, d = true;
        QCOMPARE(FTD::isMP4Partial(buffer, offset, f, m, d), expected);
        QCOMPARE(offset, end);
        QCOMPARE(f, flags.contains('f'));
        QCOMPARE(m, flags.contains('m'));
        QCOMPARE(d, flags.contains('d'));
    }

    // Rows pair a stored ZIP with the entry names parseZipFileEntries should return, in
    // central-directory order.
    void parseZipFileEntries_data()
    {
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<QList<QByteArray>>("names");

        const QList<QByteArray> three{"a.txt", "dir/b.xml", "c"};
        const QByteArray zip = storedZip(three);
        QTest::newRow("directory order") << zip << three;
        QTest::newRow("not a zip") << "x" + zip << QList<QByteArray>{};
        // Dropping the last 22 bytes removes the end record, which carries no comment here, and no
        // names come back.
        QTest::newRow("no end record") << zip.left(zip.size() - 22) << QList<QByteArray>{};
        QByteArray outside = zip;
        // The 4 bytes at size − 6 sit 16 bytes into the trailing 22-byte record. They are set to
        // the buffer length, so the directory points at the buffer's end.
        outside.replace(outside.size() - 6, 4, le32(quint32(zip.size())));
        QTest::newRow("directory outside buffer") << outside << QList<QByteArray>{};
        QByteArray damaged = zip;
        // A central directory header has 46 fixed bytes before its file name, so this overwrites
        // the signature of the second entry's header. Only the first name survives the walk.
        damaged.replace(damaged.lastIndexOf("dir/b.xml") - 46, 4, "XXXX");
        QTest::newRow("walk stops at a bad header") << damaged << QList<QByteArray>{"a.txt"};
    }
    void parseZipFileEntries()
    {
        QFETCH(QByteArray, buffer);
        QFETCH(QList<QByteArray>, names);
        QCOMPARE(FTD::parseZipFileEntries(buffer), names);
    }

    // Subtypes come from entry names. The "no directory" rows strip the central directory, so the
    // markers must be found in the remaining bytes.
    void detectZipSubtype_data()
    {
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<QString>("subtype");

        const auto z = [](QList<QByteArray> names) { return storedZip(names); };
        QTest::newRow("docx") << z({"[Content_Types].xml", "word/document.xml"}) << "docx";
        QTest::newRow("xlsx") << z({"xl/workbook.xml", "word/x"}) << "xlsx";
        QTest::newRow("pptx") << z({"ppt/presentation.xml"}) << "pptx";
        QTest::newRow("apk") << z({"AndroidManifest.xml", "classes.dex"}) << "apk";
        QTest::newRow("jar by manifest") << z({"META-INF/MANIFEST.MF"}) << "jar";
        QTest::newRow("jar by class") << z({"org/x/Main.class"}) << "jar";
        QTest::newRow("epub") << z({"mimetype", "application/epub+zip"}) << "epub";
        QTest::newRow("mimetype without epub") << z({"mimetype", "OEBPS/a.html"}) << "zip";
        QTest::newRow("odt") << z({"mimetype", "content.xml", "meta.xml", "settings.xml", "styles.xml"}) << "odt";
        QTest::newRow("ods") << z({"content.xml", "meta.xml", "settings.xml"}) << "ods";
        QTest::newRow("odp") << z({"content.xml", "meta.xml", "styles.xml"}) << "odp";
        QTest::newRow("content without meta") << z({"content.xml", "styles.xml"}) << "zip";
        QTest::newRow("plain") << z({"readme.txt"}) << "zip";
        QTest::newRow("case sensitive") << z({"WORD/DOCUMENT.XML"}) << "zip";
        // Without a central directory the markers are looked for in the bytes.
        const auto bare = [&z](QList<QByteArray> names) {
            const QByteArray zip = z(names);
            // Cuts the archive before the first central directory header signature, leaving only
            // the local entries.
            return zip.left(zip.indexOf("PK\x01\x02"));
        };
        QTest::newRow("no directory") << bare({"word/document.xml"}) << "docx";
        QTest::newRow("no directory: xlsx") << bare({"[Content_Types].xml", "xl/workbook.xml"}) << "xlsx";
        QTest::newRow("no directory: pptx") << bare({"ppt/presentation.xml"}) << "pptx";
        QTest::newRow("no directory: apk") << bare({"AndroidManifest.xml"}) << "apk";
        QTest::newRow("no directory: jar") << bare({"a.xml", "org/x/Main.class"}) << "jar";
        QTest::newRow("no directory: odt") << bare({"mimetype", "content.xml", "meta.xml", "settings.xml", "styles.xml"}) << "odt";
        QTest::newRow("no directory: ods") << bare({"content.xml", "meta.xml", "settings.xml"}) << "ods";
        QTest::newRow("no directory: odp") << bare({"content.xml", "meta.xml", "styles.xml"}) << "odp";
        // The markers are matched as substrings, so one name containing both "content.xml" and
        // "meta.xml" still yields odp.
        QTest::newRow("no directory: name ends inside another") << bare({"xcontent.xmlmeta.xml"}) << "odp";
        // "ta.xml" is a cut "meta.xml", so only content.xml is found, which maps to plain zip like
        // the "content without meta" row.
        QTest::newRow("no directory: marker cut at the head's start") << QByteArray("PK\x03\x04ta.xml content.xml") << "zip";
        QTest::newRow("no directory: no marker") << bare({"notes.xml", "a.txt"}) << "zip";
        // Buffers that are not ZIPs must give a null QString, not merely an empty one.
        QTest::newRow("not a zip") << QByteArray("PK\x05\x06 word/document.xml") << QString();
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void detectZipSubtype()
    {
        QFETCH(QByteArray, buffer);
        QFETCH(QString, subtype);
        const QString found = FTD::detectZipSubtype(buffer);
        QCOMPARE(found, subtype);
        // QString equality treats null and empty as equal, so nullness is compared separately.
        QCOMPARE(found.isNull(), subtype.isNull());
    }

    // The output is the buffer cut to maxLength, the whole buffer when it is shorter, or empty for
    // a buffer that is not a ZIP.
    void extractZipStructure_data()
    {
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<qint64>("maxLength");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray zip = storedZip({"a"});
        QTest::newRow("cut") << zip << qint64(10) << zip.left(10);
        QTest::newRow("whole") << zip << qint64(1 << 20) << zip;
        QTest::newRow("not a zip") << "x" + zip << qint64(10) << QByteArray();
    }
    void extractZipStructure()
    {
        QFETCH(QByteArray, buffer);
        QFETCH(qint64, maxLength);
        QFETCH(QByteArray, expected);
        QCOMPARE(FTD::extractZipStructure(buffer, maxLength), expected);
    }

    // In these calls the estimate equals the buffer size, 777 and 0, regardless of the extension
    // passed.
    void estimateSizeIsBufferSize()
    {
        QCOMPARE(FTD::estimateSizeFromBuffer(QByteArray(777, 'x'), QStringLiteral("jpg")), qint64(777));
        QCOMPARE(FTD::estimateSizeFromBuffer(QByteArray(), QStringLiteral("zip")), qint64(0));
    }
};

// Generates a main() that needs no GUI. The .moc include is required because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestFileTypeDetector)
#include "tst_filetypedetector.moc"

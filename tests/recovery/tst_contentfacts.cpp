// Dates, titles, artists and camera models read from real files made here by
// Debian's tools (ffmpeg, exiftool, qpdf, python3): each row is one file with
// the facts its writer put in and the name a restored carved copy gets. Then
// every file cut short at many places: the reader never reads past what it is
// given (the sanitizer build checks that) and finds nothing it was not given.

#include "recovery/ContentFacts.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The child's stderr is forwarded to the test's own, so a tool's error shows in the log. Input,
// when given, is written and then the channel is closed, so the program sees the end of its input.
// Waits up to two minutes; missing programs and non-zero exits give false.
bool run(const QString &program, const QStringList &args, const QByteArray &input = QByteArray())
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!input.isEmpty()) {
        p.write(input);
        p.closeWriteChannel();
    }
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A file that cannot be opened gives an empty array, which facts() rejects instead of reading.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds files that python's standard library can write byte by byte.
const char *kPython = R"PY(
import sys, zipfile, zlib, struct
out = sys.argv[1]

def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 1, 1, 8, 0, 0, 0, 0))
png += chunk(b'tIME', struct.pack('>HBBBBB', 2021, 5, 6, 7, 8, 9))
png += chunk(b'IDAT', zlib.compress(b'\0\0')) + chunk(b'IEND', b'')
open(out + '/time.png', 'wb').write(png)

core = ('<?xml version="1.0" encoding="UTF-8"?><cp:coreProperties xmlns:cp="x" xmlns:dc="d" xmlns:dcterms="t">'
        '<dc:title>Budget &amp; Plan 2023</dc:title><dcterms:created xsi:type="dcterms:W3CDTF">2023-03-01T09:15:00Z</dcterms:created>'
        '</cp:coreProperties>')
with zipfile.ZipFile(out + '/budget.docx', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('[Content_Types].xml', '<Types/>')
    z.writestr('word/document.xml', '<w:document>' + 'x' * 5000 + '</w:document>')
    z.writestr('docProps/core.xml', core)

meta = ('<office:document-meta><office:meta><dc:title>Minutes &#8211; March</dc:title>'
        '<meta:creation-date>2022-03-15T14:05:30.120000000</meta:creation-date></office:meta></office:document-meta>')
with zipfile.ZipFile(out + '/minutes.odt', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr(zipfile.ZipInfo('mimetype'), 'application/vnd.oasis.opendocument.text', compress_type=zipfile.ZIP_STORED)
    z.writestr('content.xml', '<office:document-content/>')
    z.writestr('meta.xml', meta)

objs = [b'<< /Type /Catalog /Pages 2 0 R >>', b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
        b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>',
        b'<< /Title (Outline entry, not the title) >>',
        b'<< /Title (Annual \\(draft\\) Report) /CreationDate (D:20200102030405+01\'00\') /Producer (test) >>']
pdf = bytearray(b'%PDF-1.4\n')
offsets = []
for i, body in enumerate(objs, 1):
    offsets.append(len(pdf))
    pdf += b'%d 0 obj\n' % i + body + b'\nendobj\n'
xref = len(pdf)
pdf += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objs) + 1)
for o in offsets:
    pdf += b'%010d 00000 n \n' % o
pdf += b'trailer\n<< /Size %d /Root 1 0 R /Info 5 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objs) + 1, xref)
open(out + '/report.pdf', 'wb').write(pdf)
)PY";

struct Row {
    QString time; // "yyyy-MM-dd HH:mm:ss" as the file's own clock says
    QString title;
    QString artist;
    QString camera;
    QString name;
};

} // namespace

class TestContentFacts : public QObject {
    Q_OBJECT
private:
    // Holds every generated file for the whole run; path() names a file inside it.
    QTemporaryDir m_dir;
    QString path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }

private slots:
    // The python script writes time.png, budget.docx, minutes.odt and report.pdf into the folder
    // passed as its argument, and ffmpeg and exiftool make the rest. Every later test reads these
    // files, so a missing tool fails the run here.
    void initTestCase()
    {
        QVERIFY(run(QStringLiteral("python3"), {QStringLiteral("-c"), QLatin1String(kPython), m_dir.path()}));
        // -nostdin stops ffmpeg from reading its input, since run leaves stdin open when it is
        // given no input; -y overwrites existing files, and only errors are printed.
        const QStringList ff = {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-y")};
        // One second of a 440 Hz sine, the audio that every sound file below is encoded from.
        const QStringList tone = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=44100"), QStringLiteral("-t"), QStringLiteral("1")};
        auto ffmpeg = [&](const QStringList &args) { return run(QStringLiteral("ffmpeg"), ff + args); };
        // One 320x240 test frame; exiftool then sets the camera model and the original time,
        // written in the EXIF date form with colons.
        QVERIFY(ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=320x240:rate=1"), QStringLiteral("-frames:v"), QStringLiteral("1"), path("photo.jpg")}));
        QVERIFY(run(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-Model=Canon EOS 80D"),
                                                 QStringLiteral("-DateTimeOriginal=2024:07:14 10:30:00"), path("photo.jpg")}));
        // A TIFF image with a camera model and a time. The table reads it with the extension
        // "nef", so that reader must accept TIFF structure.
        QVERIFY(ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=64x48:rate=1"), QStringLiteral("-frames:v"), QStringLiteral("1"), path("raw.tif")}));
        QVERIFY(run(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-Model=NIKON D750"),
                                                 QStringLiteral("-DateTimeOriginal=2019:12:31 23:59:58"), path("raw.tif")}));
        QVERIFY(ffmpeg(tone + QStringList{QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-id3v2_version"), QStringLiteral("3"),
                                          QStringLiteral("-metadata"), QStringLiteral("title=Song Title"), QStringLiteral("-metadata"), QStringLiteral("artist=The Artist"), path("v23.mp3")}));
        // The title holds non-ASCII letters, which the ID3v2.4 tag carries as UTF-8, as the row
        // name says.
        QVERIFY(ffmpeg(tone + QStringList{QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-id3v2_version"), QStringLiteral("4"),
                                          QStringLiteral("-metadata"), QString::fromUtf8("title=Grüße aus Köln"), path("v24.mp3")}));
        QVERIFY(ffmpeg(tone + QStringList{QStringLiteral("-c:a"), QStringLiteral("flac"), QStringLiteral("-metadata"), QStringLiteral("title=Lossless"),
                                          QStringLiteral("-metadata"), QStringLiteral("artist=Quartet"), path("tune.flac")}));
        QVERIFY(ffmpeg(tone + QStringList{QStringLiteral("-c:a"), QStringLiteral("libvorbis"), QStringLiteral("-metadata"), QStringLiteral("title=Open Tune"),
                                          QStringLiteral("-metadata"), QStringLiteral("artist=Band"), path("tune.ogg")}));
        // creation_time is given in UTC, and the table expects the same clock time back: 18:00:00.
        QVERIFY(ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=160x120:rate=5"), QStringLiteral("-t"), QStringLiteral("1"),
                        QStringLiteral("-metadata"), QStringLiteral("creation_time=2022-12-24T18:00:00Z"), path("clip.mp4")}));
        // A title changed later: the new Info dictionary sits in an update at
        // the end of the file.
        QVERIFY(QFile::copy(path("report.pdf"), path("updated.pdf")));
        QVERIFY(run(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-PDF:Title=Renamed Later"), path("updated.pdf")}));
    }

    void facts_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("camera");
        QTest::addColumn<QString>("name");
        // A null string marks a fact the file does not carry and, in the last column, that no name
        // is suggested.
        const QString none;
        // A suggested name puts the time first, with its colons turned into dots, followed by the
        // camera model.
        QTest::newRow("jpg EXIF") << "photo.jpg" << "jpg" << "2024-07-14 10:30:00" << none << none << "Canon EOS 80D" << "2024-07-14 10.30.00 Canon EOS 80D";
        QTest::newRow("nef (TIFF)") << "raw.tif" << "nef" << "2019-12-31 23:59:58" << none << none << "NIKON D750" << "2019-12-31 23.59.58 NIKON D750";
        // A time alone is enough to name the PNG, while the MP4 row, which also has a time, gets
        // no name.
        QTest::newRow("png tIME") << "time.png" << "png" << "2021-05-06 07:08:09" << none << none << none << "2021-05-06 07.08.09";
        // Object 4, an outline entry, also has a /Title. Only the Info dictionary named by the
        // trailer counts, and its escaped parentheses come back unescaped.
        QTest::newRow("pdf Info, not an outline title") << "report.pdf" << "pdf" << "2020-01-02 03:04:05" << "Annual (draft) Report" << none << none << "Annual (draft) Report";
        QTest::newRow("pdf updated at its end") << "updated.pdf" << "pdf" << "2020-01-02 03:04:05" << "Renamed Later" << none << none << "Renamed Later";
        // The &amp; entity in core.xml comes back as a plain '&'.
        QTest::newRow("docx core properties") << "budget.docx" << "docx" << "2023-03-01 09:15:00" << "Budget & Plan 2023" << none << none << "Budget & Plan 2023";
        // The &#8211; reference in meta.xml comes back as an en dash, and the fractional seconds
        // of the creation date are dropped.
        QTest::newRow("odt meta") << "minutes.odt" << "odt" << "2022-03-15 14:05:30" << QString::fromUtf8("Minutes – March") << none << none << QString::fromUtf8("Minutes – March");
        QTest::newRow("mp4 movie header") << "clip.mp4" << "mp4" << "2022-12-24 18:00:00" << none << none << none << none;
        // When both are present, the name is the artist, a spaced hyphen, then the title.
        QTest::newRow("mp3 ID3v2.3") << "v23.mp3" << "mp3" << none << "Song Title" << "The Artist" << none << "The Artist - Song Title";
        QTest::newRow("mp3 ID3v2.4 UTF-8") << "v24.mp3" << "mp3" << none << QString::fromUtf8("Grüße aus Köln") << none << none << QString::fromUtf8("Grüße aus Köln");
        QTest::newRow("flac Vorbis comments") << "tune.flac" << "flac" << none << "Lossless" << "Quartet" << none << "Quartet - Lossless";
        QTest::newRow("ogg Vorbis comments") << "tune.ogg" << "ogg" << none << "Open Tune" << "Band" << none << "Band - Open Tune";
    }

    // Gives the reader the first kHeadBytes and, only for files longer than that, the last
    // kTailBytes, so a short file is not handed over twice.
    void facts()
    {
        QFETCH(QString, file);
        QFETCH(QString, extension);
        QFETCH(QString, time);
        QFETCH(QString, title);
        QFETCH(QString, artist);
        QFETCH(QString, camera);
        QFETCH(QString, name);
        const QByteArray bytes = readAll(m_dir.filePath(file));
        QVERIFY(!bytes.isEmpty());
        const QByteArray head = bytes.left(ContentFacts::kHeadBytes);
        const QByteArray tail = bytes.size() > ContentFacts::kHeadBytes ? bytes.right(ContentFacts::kTailBytes) : QByteArray();
        const ContentFacts::Facts facts = ContentFacts::read(extension, head, tail);
        // An invalid time becomes an empty string, so rows without a time expect none.
        QCOMPARE(facts.time.isValid() ? facts.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString(), time);
        QCOMPARE(facts.title, title);
        QCOMPARE(facts.artist, artist);
        QCOMPARE(facts.cameraModel, camera);
        QCOMPARE(ContentFacts::suggestedName(extension, facts), name);
    }

    // Reuses the same rows, but only the file, extension, title and artist are read.
    void cutShortFindsNothingFalse_data() { facts_data(); }

    void cutShortFindsNothingFalse()
    {
        QFETCH(QString, file);
        QFETCH(QString, extension);
        QFETCH(QString, title);
        QFETCH(QString, artist);
        const QByteArray bytes = readAll(m_dir.filePath(file));
        // The updated PDF held its first title before the update was appended.
        const QStringList titles = {title, file == QLatin1String("updated.pdf") ? QStringLiteral("Annual (draft) Report") : QString()};
        // Keeps the number of cuts near 997. A 99,700-byte file is cut every 100 bytes, and a file
        // under 1994 bytes is cut at every byte.
        const qsizetype step = qMax<qsizetype>(1, bytes.size() / 997);
        // Cuts stay below both kHeadBytes and the file's length, so the complete file is never
        // passed here.
        for (qsizetype cut = 0; cut < qMin<qsizetype>(bytes.size(), ContentFacts::kHeadBytes); cut += step) {
            // The reader gets a head only, with no tail, and only the title and the artist are
            // checked.
            const ContentFacts::Facts facts = ContentFacts::read(extension, bytes.left(cut));
            // A cut may lose a field, never invent or shorten one.
            if (!facts.title.isEmpty())
                QVERIFY2(titles.contains(facts.title), qPrintable(facts.title));
            if (!facts.artist.isEmpty())
                QCOMPARE(facts.artist, artist);
        }
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestContentFacts)
#include "tst_contentfacts.moc"

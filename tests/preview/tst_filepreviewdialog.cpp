/*
 * Tests the file preview dialog by handing showFile bytes and a file name, then checking what the
 * dialog shows. Inputs are sample files or are built in memory: PNG headers, WebP, PDFs with
 * hand-made cross-reference tables, and DOCX/PPTX zips. Checks cover label text and colour, scaled
 * pixmaps, read-only text editors, and the PDF page and zoom controls. PDF pages come from a
 * helper behind PdfPageRenderer, so PDF checks poll with the QTRY macros for up to kRenderWaitMs.
 * initTestCase sets the renderer's time limit to half that wait; stallingPdfs lowers it to two
 * seconds and then puts it back.
 */
#include "PreviewTestSupport.h"
#include "ZipBuilder.h"
#include "preview/PdfPageRenderer.h"

#include <QBuffer>
#include <QComboBox>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QVideoWidget>

#include <zlib.h>

using namespace previewtest;

// How long a test waits for the render helper before it gives up (a guard
// against a hang, not a speed requirement).
constexpr int kRenderWaitMs = 60000;
using ziptest::ZipPart;

namespace {

// Expected text for every picture that fails to decode, whether cut, random, over-declared or over
// the size limit; the messages test expects it in grey.
const QString kImageFailed =
    QStringLiteral("Image Preview Not Available\n\nThis image format may not be supported or the file may be corrupted.");
// Expected text when a DOCX gives no text runs: the real sample without runs, the zip bomb and
// random bytes all end here.
const QString kWordExplanation = QStringLiteral(
    "Microsoft Word Document (DOCX)\n\nFull document preview requires extraction.\nFor complete preview, please restore "
    "the file and open in Microsoft Word.");
// The PPTX counterpart of kWordExplanation, expected when no slide text is found.
const QString kSlidesExplanation = QStringLiteral(
    "Microsoft PowerPoint Presentation (PPTX)\n\nFull presentation preview requires extraction.\nFor complete preview, "
    "please restore the file and open in PowerPoint.");

// Builds one PNG chunk: a four-byte big-endian length of the body alone, then the type and body,
// then a CRC-32 over type plus body. An empty IEND body therefore gives 4 + 4 + 0 + 4 = 12 bytes.
QByteArray pngChunk(const char *type, const QByteArray &body)
{
    QByteArray chunk;
    // The length counts only the body, not the type or CRC.
    for (int shift : {24, 16, 8, 0})
        chunk.append(char((body.size() >> shift) & 0xFF));
    const QByteArray typed = QByteArray(type) + body;
    // zlib's crc32 with a starting value of 0 is the CRC that PNG chunks carry.
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.data()), uInt(typed.size())));
    chunk += typed;
    for (int shift : {24, 16, 8, 0})
        chunk.append(char((crc >> shift) & 0xFF));
    return chunk;
}

// A well-formed PNG header that declares width × height RGBA pixels, followed
// by a few bytes of picture data.
QByteArray pngDeclaring(quint32 width, quint32 height)
{
    QByteArray header;
    // Width first, then height, each as four big-endian bytes, so these two fields fill the first
    // 8 bytes of the header.
    for (quint32 v : {width, height})
        for (int shift : {24, 16, 8, 0})
            header.append(char((v >> shift) & 0xFF));
    header += QByteArray("\x08\x06\x00\x00\x00", 5);
    // The picture data is only 64 zero bytes deflated, far short of what the declared size needs;
    // the row using 100000 × 100000 expects the image to be refused.
    const QByteArray pixels = ziptest::rawDeflate(QByteArray(64, '\0'));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", pixels)
        + pngChunk("IEND", {});
}

// Re-encodes a decodable picture as WebP through Qt's image writer. The result of save is ignored,
// so the bytes are empty if decoding or the WEBP writer fails; the pictures test's non-empty check
// catches that.
QByteArray webpOf(const QByteArray &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImage::fromData(picture).save(&buffer, "WEBP");
    return bytes;
}

// Draws one line of text on each of two A5 pages at 72 dpi, so each page is about 420 × 595
// points. pdfPagesAndZoom expects exactly that size in pixels at 100%.
QByteArray twoPagePdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A5));
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.drawText(QPointF(40, 60), QStringLiteral("First page"));
    writer.newPage();
    painter.drawText(QPointF(40, 60), QStringLiteral("Second page"));
    painter.end();
    return bytes;
}

// A PDF of the objects 1, 2, ... (1 the catalog), with a correct
// cross-reference table.
QByteArray pdfOf(const QList<QByteArray> &objects)
{
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // Each object's byte offset is taken before the object is appended, so its cross-reference
        // entry points at its "N 0 obj" line.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The count includes entry 0, the free-list head, so three objects give "/Size 4" and "0 4".
    const QByteArray count = QByteArray::number(objects.size() + 1);
    pdf += "xref\n0 " + count + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // startxref holds the byte offset where "xref" begins, taken before the table was appended.
    pdf += "trailer\n<< /Size " + count + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// One empty page of width × height points.
QByteArray pdfWithPage(int width, int height)
{
    // Object 1 is the catalog, object 2 the page tree with one kid, and object 3 the page whose
    // MediaBox carries the given size.
    return pdfOf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(width) + " " + QByteArray::number(height)
            + "] >>",
    });
}

// A page tree whose node lists itself among its kids.
QByteArray pdfWithSelfContainingPageTree()
{
    // Node 2 lists itself as well as page 3, and /Count claims two pages where one leaf exists.
    // stallingPdfs expects this file to run into the time limit.
    return pdfOf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
    });
}

// A small file whose one page draws the same line `lines` times; the
// drawing deflates to a thousandth of its size.
QByteArray pdfWithHugeDrawing(int lines)
{
    // Each repetition is 18 bytes, so the 4,500,000 lines used by stallingPdfs_data make
    // 81,000,000 bytes of drawing.
    const QByteArray drawing = QByteArray("0 0 m 500 700 l S\n").repeated(lines);
    // compressBound gives the worst-case output size. compress2 writes the real size back into
    // size, and the buffer is then cut to that.
    uLongf size = compressBound(uLong(drawing.size()));
    QByteArray packed(qsizetype(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef *>(packed.data()), &size, reinterpret_cast<const Bytef *>(drawing.constData()),
              uLong(drawing.size()), 9);
    packed.truncate(qsizetype(size));
    return pdfOf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 500 700] /Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(packed.size()) + " /Filter /FlateDecode >>\nstream\n" + packed + "\nendstream",
    });
}

// Wraps runs in document and body elements, with the namespace prefixes left undeclared.
QByteArray wordXml(const QByteArray &body)
{
    return "<?xml version=\"1.0\"?><w:document><w:body>" + body + "</w:body></w:document>";
}

// Wraps runs in the slide, common slide data and shape tree elements, again without namespace
// declarations.
QByteArray slideXml(const QByteArray &body)
{
    return "<p:sld><p:cSld><p:spTree>" + body + "</p:spTree></p:cSld></p:sld>";
}

} // namespace

class TestFilePreviewDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The sample folder must contain a ".complete" marker; otherwise every test that reads
        // samples would fail for an unrelated reason.
        QVERIFY2(QFile::exists(samplesDir() + "/.complete"), qPrintable("sample files missing in " + samplesDir()));
        // A page of hundreds of megabytes takes a while on a busy machine;
        // the tests of the time limit set their own.
        PdfPageRenderer::setTimeLimitMs(kRenderWaitMs / 2);
    }

    // Checks the fixed title format "File Preview - " plus the file name, and the dialog, minimum
    // and label sizes, with no data loaded.
    void construction()
    {
        DeletedFileMetadata metadata;
        metadata.fileName = QStringLiteral("Holiday Photo.jpg");
        FilePreviewDialog dialog(metadata);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("File Preview - Holiday Photo.jpg"));
        QCOMPARE(dialog.size(), QSize(900, 650));
        QCOMPARE(dialog.minimumSize(), QSize(800, 600));
        QCOMPARE(centralLabel(dialog)->minimumSize(), QSize(700, 500));
    }

    // Bytes a handler cannot show end in its fixed message in the label, for
    // every handler; nothing else is added to the dialog.
    void messages_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("colour");

        // Each colour is matched as a substring after "color: " in the label's style sheet. The
        // black entry includes the semicolon, so it must end the declaration there.
        const QString grey = "#7f8c8d", red = "#e74c3c", green = "#16a085", orange = "#e67e22", black = "#000000;";
        QTest::newRow("empty jpg") << "a.jpg" << QByteArray() << "No image data available for preview" << grey;
        QTest::newRow("empty txt") << "a.txt" << QByteArray() << "No text data available for preview" << grey;
        QTest::newRow("empty docx") << "a.docx" << QByteArray() << "No document data available for preview" << grey;
        QTest::newRow("empty pptx") << "a.pptx" << QByteArray() << "No presentation data available for preview" << grey;
        QTest::newRow("empty pdf") << "a.pdf" << QByteArray() << "No PDF data available for preview" << grey;
        QTest::newRow("empty mp4") << "a.mp4" << QByteArray() << "No video data available for preview" << grey;

        const QByteArray jpeg = readSample("photo.jpg");
        QTest::newRow("jpeg cut in its header") << "cut.jpg" << jpeg.left(300) << kImageFailed << grey;
        QTest::newRow("random bytes as png") << "noise.png" << QByteArray(4096, '\x5a') << kImageFailed << grey;
        // 100000 × 100000 RGBA would need 4 × 10^10 bytes; the expected result is the plain image
        // failure, not an allocation.
        QTest::newRow("png declaring 100000x100000") << "huge.png" << pngDeclaring(100000, 100000) << kImageFailed << grey;
        // 52,428,801 is 50 MiB (52,428,800) plus one byte, the first size over the limit.
        QTest::newRow("over 50 MiB") << "big.bmp" << QByteArray(52428801, 'B') << kImageFailed << grey;
        QTest::newRow("malformed svg") << "bad.svg" << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect")
                                       << "Invalid SVG file format." << red;
        QTest::newRow("not svg at all") << "bad.svg" << QByteArray("\x00\x01\x02", 3) << "Invalid SVG file format." << red;
        QTest::newRow("broken webp") << "bad.webp" << QByteArray("RIFF\x10\x00\x00\x00WEBPVP8 ", 16)
                                     << "WEBP Preview Not Available\n\nThis WEBP image may be corrupted or unsupported."
                                     << orange;
        QTest::newRow("broken pdf") << "bad.pdf" << QByteArray("%PDF-1.4\n1 0 obj << /Type /Catalog >>\n%%EOF\n")
                                    << "Failed to load PDF document." << red;
        QTest::newRow("pdf cut in half") << "half.pdf" << readSample("plain.pdf").left(900)
                                         << "Failed to load PDF document." << red;
        // The same 50 MiB plus one byte, for video. The expected text holds the reason and then
        // the fixed closing line.
        QTest::newRow("video too large") << "big.mp4" << QByteArray(52428801, '\0')
                                         << "Video File\n\nVideo file is too large for preview. Please use an external "
                                            "player.\n\nPlease use an external player."
                                         << red;
        // "DOC" in upper case still reaches the legacy message, so extensions are matched without
        // regard to case.
        QTest::newRow("legacy doc") << "Old.DOC" << QByteArray("\xd0\xcf\x11\xe0", 4)
                                    << "DOC (legacy Word) preview is not supported.\n\nPlease restore and open in Microsoft Word."
                                    << green;
        QTest::newRow("legacy ppt") << "old.ppt" << QByteArray("\xd0\xcf\x11\xe0", 4)
                                    << "PPT (legacy PowerPoint) preview is not supported.\n\nPlease restore and open in "
                                       "PowerPoint."
                                    << green;
        // Unknown types get the generic text with the extension in upper case and the byte count:
        // 1234 bytes of 'x' gives "Size: 1234 bytes".
        QTest::newRow("xlsx") << "sheet.xlsx" << QByteArray(1234, 'x')
                              << "Preview not available for this file type.\n\nExtension: XLSX\nSize: 1234 bytes" << black;
        // Seven bytes cannot hold a zip end-of-central-directory record, which is at least 22
        // bytes long.
        QTest::newRow("zip that is none") << "a.zip" << QByteArray(7, 'z')
                                          << "The list of entries could not be read: the archive is damaged or cut." << red;
        QTest::newRow("empty mp3") << "a.mp3" << QByteArray() << "No audio data available for preview" << grey;
        // A name without a dot gives an empty extension line but the same generic message.
        QTest::newRow("no extension") << "README" << QByteArray()
                                      << "Preview not available for this file type.\n\nExtension: \nSize: 0 bytes" << black;
    }
    void messages()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, data);
        QFETCH(QString, message);
        QFETCH(QString, colour);
        const auto dialog = showFile(fileName, data);
        QLabel *label = centralLabel(*dialog);
        QVERIFY(!label->isHidden());
        // A PDF is loaded by a helper process: its message comes later.
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), message, kRenderWaitMs);
        // A failure shows text only, so any pixmap left on the label would fail the row.
        QVERIFY(label->pixmap().isNull());
        QVERIFY2(label->styleSheet().contains("color: " + colour), qPrintable(label->styleSheet()));
        // No other widgets may appear: no text editor and no page spin box. A video widget is
        // accepted only if it is hidden.
        QVERIFY(!editor(*dialog));
        QVERIFY(!dialog->findChild<QSpinBox *>());
        const auto *video = dialog->findChild<QVideoWidget *>();
        QVERIFY(!video || video->isHidden());
    }

    // Pictures are found by their bytes before their extension, and are
    // scaled to fit 600 by 400 with their proportions.
    void pictures_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QSize>("shown");
        // 533 × 400 means the height limits the scale: a picture of about 4:3 fills the height of
        // 400, and its width is 400 × 4 / 3 = 533.3, shown as 533.
        QTest::newRow("jpeg, upper-case extension") << "IMG.JPG" << readSample("photo.jpg") << QSize(533, 400);
        QTest::newRow("progressive jpeg") << "p.jpg" << readSample("photo_progressive.jpg") << QSize(533, 400);
        QTest::newRow("png") << "picture.png" << readSample("picture.png") << QSize(533, 400);
        // JPEG bytes under a .png name still decode, which shows that bytes are checked before the
        // extension.
        QTest::newRow("jpeg named png") << "photo.png" << readSample("photo.jpg") << QSize(533, 400);
        QTest::newRow("gif") << "a.gif" << readSample("animation.gif") << QSize(533, 400);
        // A 30 × 20 SVG has the same 3:2 ratio as 600 × 400, so it is scaled up to fill the box
        // exactly.
        QTest::newRow("svg") << "logo.svg"
                             << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"20\">"
                                           "<rect width=\"30\" height=\"20\" fill=\"red\"/></svg>")
                             << QSize(600, 400);
        QTest::newRow("webp") << "a.webp" << webpOf(readSample("photo.jpg")) << QSize(533, 400);
        // What was decoded before the cut shows; the rest stays grey.
        QTest::newRow("jpeg cut in its picture data") << "cut.jpg" << readSample("photo.jpg").left(20000) << QSize(533, 400);
    }
    void pictures()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, data);
        QFETCH(QSize, shown);
        // Guards against a row whose builder produced nothing, such as webpOf when the WEBP writer
        // fails.
        QVERIFY(!data.isEmpty());
        const auto dialog = showFile(fileName, data);
        const QPixmap pixmap = centralLabel(*dialog)->pixmap();
        QVERIFY(!pixmap.isNull());
        QCOMPARE(pixmap.size(), shown);
    }

    void text_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("shown");
        QTest::newRow("utf-8") << QByteArray("Größe\nzweite Zeile") << QString::fromUtf8("Größe\nzweite Zeile");
        // A single invalid byte makes the whole buffer decode as Latin-1. The valid two-byte UTF-8
        // sequences before it then also show as two characters each.
        QTest::newRow("one invalid byte: all Latin-1") << QByteArray("Gr\xc3\xb6\xc3\x9f" "e \xff") << QString::fromLatin1("Gr\xc3\xb6\xc3\x9f" "e \xff");
        QTest::newRow("10000 characters") << QByteArray(10000, 'a') << QString(10000, 'a');
        // The limit is 10000 characters: 10001 keeps 10000 and appends the truncation note.
        QTest::newRow("10001 characters") << QByteArray(10001, 'a') << QString(10000, 'a') + "\n\n... (truncated for preview)";
        // "é" is two bytes in UTF-8, so 20002 bytes hold 10001 characters. A cut at 10000 bytes
        // would keep only 5000 characters.
        QTest::newRow("cut counts characters, not bytes") << QByteArray("é").repeated(10001)
                                                          << QString(10000, QChar(0xe9)) + "\n\n... (truncated for preview)";
    }
    void text()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, shown);
        // The .log extension is expected to use the text path. The label is hidden and the text
        // sits in a read-only editor.
        const auto dialog = showFile("notes.log", data);
        QVERIFY(centralLabel(*dialog)->isHidden());
        QTextEdit *edit = editor(*dialog);
        QVERIFY(edit && edit->isReadOnly());
        QCOMPARE(edit->toPlainText(), shown);
    }

    void office_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("shown");
        // Two runs in one paragraph are expected to be joined with a single space; the xml:space
        // attribute does not change the result.
        const QByteArray helloWorld = wordXml("<w:p><w:r><w:t>Hello</w:t></w:r><w:r><w:t xml:space=\"preserve\">world</w:t></w:r></w:p>");
        QTest::newRow("docx, stored xml") << "a.docx" << ziptest::makeZip({{"word/document.xml", helloWorld, false}})
                                          << "Word Document Preview:\n\nHello world";
        QTest::newRow("docx, deflated xml") << "a.docx" << ziptest::makeZip({{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", helloWorld}})
                                            << "Word Document Preview:\n\nHello world";
        QTest::newRow("docx, no directory") << "a.docx" << ziptest::makeZip({{"word/document.xml", helloWorld}}, false)
                                            << "Word Document Preview:\n\nHello world";
        // 100 filler bytes and then bare XML with no zip structure; the runs are still expected in
        // the preview.
        QTest::newRow("docx fragment without zip headers") << "frag.docx" << QByteArray(100, '\x01') + helloWorld
                                                           << "Word Document Preview:\n\nHello world";
        // Whitespace-only runs are dropped, and both the named reference &amp; and the numeric
        // &#8364; are decoded.
        QTest::newRow("docx, blank runs skipped, references decoded")
            << "a.docx" << ziptest::makeZip({{"word/document.xml", wordXml("<w:t> </w:t><w:t>Fish &amp; chips</w:t><w:t>\t</w:t><w:t>&#8364;5</w:t>")}})
            << QString::fromUtf8("Word Document Preview:\n\nFish & chips €5");
        // 300 runs of 9 letters are joined with spaces. 200 pieces take 1999 characters, so
        // left(2000) ends with the separating space before "..." is appended. Any count over 200
        // would do; 223 pieces give 2229 characters.
        QTest::newRow("docx, cut at 2000 characters")
            << "a.docx" << ziptest::makeZip({{"word/document.xml", wordXml(QByteArray("<w:t>abcdefghi</w:t>").repeated(300))}})
            << "Word Document Preview:\n\n" + QStringList(223, "abcdefghi").join(' ').left(2000) + "...";
        QTest::newRow("docx without runs") << "report.docx" << readSample("report.docx") << kWordExplanation;
        // The entry is built from deflatedZeros of 2^28 (268,435,456) with that same size
        // declared. The preview is expected to give up and fall back to the explanation.
        QTest::newRow("zip bomb named docx")
            << "bomb.docx" << ziptest::makeZip({{"word/document.xml", {}, true, ziptest::deflatedZeros(qint64(1) << 28), 1u << 28}})
            << kWordExplanation;
        QTest::newRow("random bytes named docx") << "noise.docx" << QByteArray(5000, '\x17') << kWordExplanation;

        const QByteArray slide1 = slideXml("<a:t>Quarterly review</a:t><a:t>  </a:t><a:t>a &lt; b</a:t>");
        const QByteArray slide2 = slideXml("<a:t> Second slide </a:t>");
        const QByteArray slide10 = slideXml("<a:t>Tenth</a:t>");
        // Zip order is 10, 2, 1 and name order would put slide10 before slide2. The expected
        // result follows the slide numbers 1, 2, 10, with one line per run, blank runs dropped and
        // " Second slide " trimmed.
        QTest::newRow("pptx, slides in number order")
            << "talk.pptx" << ziptest::makeZip({{"ppt/slides/slide10.xml", slide10}, {"ppt/slides/slide2.xml", slide2}, {"ppt/slides/slide1.xml", slide1}})
            << "PowerPoint Slide Preview:\n\nQuarterly review\na < b\nSecond slide\nTenth";
        QStringList many;
        QByteArray manyXml;
        // Sixty runs p1 to p60 are written, but only p1 to p51 are expected in the preview.
        for (int i = 1; i <= 60; ++i) {
            manyXml += "<a:t>p" + QByteArray::number(i) + "</a:t>";
            if (i <= 51)
                many.append("p" + QString::number(i));
        }
        QTest::newRow("pptx, at most 51 pieces") << "many.pptx" << ziptest::makeZip({{"ppt/slides/slide1.xml", slideXml(manyXml)}})
                                                 << "PowerPoint Slide Preview:\n\n" + many.join('\n');
        QTest::newRow("pptx without runs") << "slides.pptx" << readSample("slides.pptx") << kSlidesExplanation;
        QTest::newRow("zip bomb named pptx")
            << "bomb.pptx" << ziptest::makeZip({{"ppt/slides/slide1.xml", {}, true, ziptest::deflatedZeros(qint64(1) << 28), 1u << 28}})
            << kSlidesExplanation;
    }
    void office()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, data);
        QFETCH(QString, shown);
        QVERIFY(!data.isEmpty());
        const auto dialog = showFile(fileName, data);
        QVERIFY(centralLabel(*dialog)->isHidden());
        QTextEdit *edit = editor(*dialog);
        QVERIFY(edit && edit->isReadOnly());
        QCOMPARE(edit->toPlainText(), shown);
    }

    // A page that claims to be huge is drawn within the image readers' limit
    // of 256 MiB, with its proportions, instead of allocating gigabytes.
    void hugePdfPageIsBounded()
    {
        const auto dialog = showFile("huge.pdf", pdfWithPage(14400, 7200));
        // The zoom combo box appearing marks a loaded document; the pixmap is awaited separately
        // below.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->findChild<QComboBox *>(), kRenderWaitMs);
        auto *zoom = dialog->findChild<QComboBox *>();
        QLabel *label = centralLabel(*dialog);
        QTRY_VERIFY_WITH_TIMEOUT(!label->pixmap().isNull(), kRenderWaitMs);
        // Both sizes exceed the bound: 14400 × 7200 × 4 is already about 415 MB at 100%. The size
        // may therefore not change, so cacheKey is used to detect the new render.
        const qint64 first = label->pixmap().cacheKey();
        zoom->setCurrentText("200%"); // 28800 x 14400 pixels unbounded: 1.5 GiB
        QTRY_VERIFY_WITH_TIMEOUT(label->pixmap().cacheKey() != first, kRenderWaitMs);
        const QSize size = label->pixmap().size();
        QVERIFY2(!size.isEmpty(), qPrintable(label->text()));
        // 256 MiB is 67,108,864 RGBA pixels. At 2:1 that gives about 11585 × 5792, so the width
        // check further down still holds.
        QVERIFY2(qint64(size.width()) * size.height() * 4 <= 256 * 1024 * 1024, qPrintable(QString::number(size.width())));
        // The 2:1 proportion is kept within two pixels of rounding.
        QVERIFY(qAbs(size.width() - 2 * size.height()) <= 2);
        // The page must not be shrunk far below the bound.
        QVERIFY(size.width() > 10000);
    }

    void pdfPagesAndZoom()
    {
        const QByteArray pdf = twoPagePdf();
        const auto dialog = showFile("two.pdf", pdf);
        QLabel *label = centralLabel(*dialog);
        const QSize a5(420, 595); // points
        // At 100%, one point becomes one pixel, so the A5 page renders at 420 × 595.
        QTRY_COMPARE_WITH_TIMEOUT(label->pixmap().size(), a5, kRenderWaitMs);
        auto *spin = dialog->findChild<QSpinBox *>();
        auto *zoom = dialog->findChild<QComboBox *>();
        const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
        QVERIFY(spin && zoom && buttons.size() == 2);
        QPushButton *previous = buttons[0]->text() == QStringLiteral("\u25C0") ? buttons[0] : buttons[1];
        QPushButton *next = previous == buttons[0] ? buttons[1] : buttons[0];
        QLabel *pageLabel = nullptr;
        // The page label is the one whose text begins "Page "; the last match wins.
        for (QLabel *l : dialog->findChildren<QLabel *>())
            if (l->text().startsWith("Page "))
                pageLabel = l;
        QVERIFY(pageLabel);

        QCOMPARE(pageLabel->text(), QStringLiteral("Page 1 of 2"));
        QCOMPARE(spin->minimum(), 1);
        QCOMPARE(spin->maximum(), 2);
        QCOMPARE(zoom->currentText(), QStringLiteral("100%"));
        QVERIFY(!previous->isEnabled());
        QVERIFY(next->isEnabled());

        const QImage firstPage = label->pixmap().toImage();
        // The page label and spin box change at once, without waiting, while the new pixmap
        // arrives later.
        next->click();
        QCOMPARE(pageLabel->text(), QStringLiteral("Page 2 of 2"));
        QCOMPARE(spin->value(), 2);
        QVERIFY(previous->isEnabled());
        QVERIFY(!next->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(label->pixmap().toImage() != firstPage, kRenderWaitMs);

        // 3 is past the maximum of 2, so the spin box clamps it and nothing changes.
        spin->setValue(3); // refused by the range
        QCOMPARE(spin->value(), 2);
        QCOMPARE(pageLabel->text(), QStringLiteral("Page 2 of 2"));

        // A page larger than the dialog scrolls; a small one needs no scrolling.
        auto *scroll = dialog->findChild<QScrollArea *>();
        QVERIFY(scroll);
        // The dialog is shown so that the scroll area has a real viewport before its scroll bar
        // ranges are read.
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        zoom->setCurrentText("200%");
        QTRY_COMPARE_WITH_TIMEOUT(label->pixmap().size(), a5 * 2, kRenderWaitMs);
        QCOMPARE(pageLabel->text(), QStringLiteral("Page 2 of 2"));
        // Lets the scroll area react to the new pixmap size before its bars are checked.
        QCoreApplication::processEvents();
        QVERIFY(scroll->verticalScrollBar()->maximum() >= a5.height() * 2 - scroll->viewport()->height());
        zoom->setCurrentText("25%");
        // 25% of 420 × 595 is 105 × 148.75, which renders as 105 × 149.
        QTRY_COMPARE_WITH_TIMEOUT(label->pixmap().size(), QSize(105, 149), kRenderWaitMs);
        QCoreApplication::processEvents();
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
        QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);

        const QImage secondPage = label->pixmap().toImage();
        previous->click();
        QCOMPARE(pageLabel->text(), QStringLiteral("Page 1 of 2"));
        QTRY_VERIFY_WITH_TIMEOUT(label->pixmap().toImage() != secondPage, kRenderWaitMs);
        // Changing the page keeps the 25% zoom, so page 1 has the same size as page 2.
        QCOMPARE(label->pixmap().size(), QSize(105, 149));
    }

    // Files that make the PDF module loop for ever or work for many seconds
    // with gigabytes: the window keeps handling events while the helper
    // works, and after the time limit the helper is ended and the dialog
    // says why.
    void stallingPdfs_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        QTest::newRow("page tree that contains itself") << pdfWithSelfContainingPageTree();
        QTest::newRow("huge compressed drawing") << pdfWithHugeDrawing(4500000); // 81 MB drawn, a file of about 100 KB
    }
    void stallingPdfs()
    {
        QFETCH(QByteArray, pdf);
        // The limit set in initTestCase is saved here so later tests get it back.
        const int before = PdfPageRenderer::timeLimitMs();
        PdfPageRenderer::setTimeLimitMs(2000);
        const auto dialog = showFile("stall.pdf", pdf);
        QLabel *label = centralLabel(*dialog);
        // A 50 ms timer counts ticks in the test's event loop. At least 10 ticks, about half a
        // second, show that the window kept handling events while the helper worked.
        int ticks = 0;
        QTimer clock;
        connect(&clock, &QTimer::timeout, this, [&ticks] { ++ticks; });
        clock.start(50);
        QTRY_VERIFY_WITH_TIMEOUT(label->text().startsWith(QLatin1String("Preview Error")), kRenderWaitMs);
        // The limit is restored right after the wait, before the checks below can fail.
        PdfPageRenderer::setTimeLimitMs(before);
        QVERIFY2(label->text().contains(QLatin1String("within 2 seconds")), qPrintable(label->text()));
        QVERIFY(label->pixmap().isNull());
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        // After the error, no page controls are created.
        QVERIFY(!dialog->findChild<QSpinBox *>());
    }
};

QTEST_MAIN(TestFilePreviewDialog)
#include "tst_filepreviewdialog.moc"

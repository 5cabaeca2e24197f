/*
 * Drives one helper process per render and reads the page it leaves in a file. setDocument() must
 * come first: it writes the PDF into the temporary directory and sets both paths, and render()
 * refuses to start without them. render() clears the old page file, starts the helper with page,
 * zoom and paths, and arms a single-shot timer. The helper's exit reaches onProcessFinished, which
 * combines the exit code, the timeout flag and the page file into one finished() signal.
 * writePixels and readPixels are the two ends of the page file.
 */
#include "preview/PdfPageRenderer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <atomic>
#include <cstring>

namespace {

// The limit is shared by every renderer and read when each render starts, so a change applies to
// the next render. It defaults to 10 seconds.
std::atomic<int> g_timeLimitMs{10000};

// Larger than any page the helper draws (it bounds pages to 256 MiB).
constexpr qint64 kMaxPixelBytes = 300LL * 1024 * 1024;
constexpr char kMagic[8] = {'D', 'R', 'P', 'I', 'X', 'E', 'L', '1'};

// The header is written and read byte for byte, so both ends depend on this exact field order and
// layout.
struct PixelHeader {
    char magic[8];
    qint32 width;
    qint32 height;
    qint32 bytesPerLine;
    qint32 format;
};

} // namespace

PdfPageRenderer::PdfPageRenderer(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &PdfPageRenderer::onTimeout);
    connect(&m_process, &QProcess::finished, this, &PdfPageRenderer::onProcessFinished);
    // Only a failed start is handled here. A helper that never started never emits finished, so
    // this is its only report.
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            m_timer.stop();
            emit finished(Outcome::HelperFailed, 0, {}, m_process.errorString());
        }
    });
    // The helper draws without a screen.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_process.setProcessEnvironment(env);
}

PdfPageRenderer::~PdfPageRenderer()
{
    // Disconnecting first keeps the kill from delivering finished to an object that is being
    // destroyed.
    m_process.disconnect(this);
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(1000);
    }
}

int PdfPageRenderer::timeLimitMs()
{
    return g_timeLimitMs.load();
}

void PdfPageRenderer::setTimeLimitMs(int ms)
{
    g_timeLimitMs.store(ms);
}

QString PdfPageRenderer::helperPath()
{
    const QDir dir(QCoreApplication::applicationDirPath());
    for (const QString &candidate : {dir.filePath(QStringLiteral("dataRecovery-render")),
                                     dir.filePath(QStringLiteral("../libexec/dataRecovery/dataRecovery-render"))}) {
        if (QFileInfo(candidate).isExecutable())
            return QFileInfo(candidate).absoluteFilePath();
    }
    return {};
}

bool PdfPageRenderer::setDocument(const QByteArray &data)
{
    if (!m_dir.isValid())
        return false;
    m_pdfPath = m_dir.filePath(QStringLiteral("document.pdf"));
    m_pagePath = m_dir.filePath(QStringLiteral("page.pixels"));
    QFile file(m_pdfPath);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size() && file.flush();
}

void PdfPageRenderer::render(int page, double zoom)
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.disconnect(this);
        m_process.kill();
        m_process.waitForFinished(1000);
        connect(&m_process, &QProcess::finished, this, &PdfPageRenderer::onProcessFinished);
    }
    const QString helper = helperPath();
    if (helper.isEmpty() || m_pdfPath.isEmpty()) {
        emit finished(Outcome::HelperFailed, 0, {}, QStringLiteral("The PDF renderer is missing."));
        return;
    }
    // A page file left by an earlier render is removed. Otherwise a helper that exits 0 without
    // writing one would show the old page instead of giving RenderFailed.
    QFile::remove(m_pagePath);
    m_timedOut = false;
    m_process.start(helper, {QStringLiteral("pdf-page"), m_pdfPath, QString::number(page), QString::number(zoom), m_pagePath});
    // The timer runs on the caller's event loop. When onTimeout kills the helper, that exit still
    // arrives through onProcessFinished.
    m_timer.start(timeLimitMs());
}

void PdfPageRenderer::onTimeout()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_timedOut = true;
    m_process.kill();
}

void PdfPageRenderer::onProcessFinished(int exitCode, QProcess::ExitStatus status)
{
    m_timer.stop();
    const QString out = QString::fromUtf8(m_process.readAllStandardOutput());
    int pageCount = 0;
    // The helper reports the page count as a "pages N" line on standard output. The last such line
    // wins, and with none the count stays 0.
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("pages ")))
            pageCount = line.mid(6).toInt();
    }
    // This is checked before the exit status because the kill in onTimeout makes the exit
    // abnormal. Testing it first keeps a timeout reported as TimedOut rather than HelperFailed.
    if (m_timedOut) {
        emit finished(Outcome::TimedOut, pageCount, {}, {});
        return;
    }
    if (status != QProcess::NormalExit) {
        emit finished(Outcome::HelperFailed, pageCount, {}, QStringLiteral("The PDF renderer stopped unexpectedly."));
        return;
    }
    // Exit code 2 means the document did not load, so no page count is passed on. Any other
    // non-zero code becomes RenderFailed through the null image below.
    if (exitCode == 2) {
        emit finished(Outcome::LoadFailed, 0, {}, {});
        return;
    }
    const QImage image = exitCode == 0 ? readPixels(m_pagePath, kMaxPixelBytes) : QImage();
    if (image.isNull()) {
        emit finished(Outcome::RenderFailed, pageCount, {}, {});
        return;
    }
    emit finished(Outcome::Rendered, pageCount, image, {});
}

bool PdfPageRenderer::writePixels(const QImage &image, const QString &path)
{
    // Converting first means the file always holds the one pixel format that readPixels accepts.
    const QImage page = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    PixelHeader header {};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.width = page.width();
    header.height = page.height();
    header.bytesPerLine = qint32(page.bytesPerLine());
    header.format = qint32(page.format());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(reinterpret_cast<const char *>(&header), sizeof header) == qint64(sizeof header)
        && file.write(reinterpret_cast<const char *>(page.constBits()), page.sizeInBytes()) == page.sizeInBytes() && file.flush();
}

QImage PdfPageRenderer::readPixels(const QString &path, qint64 maxBytes)
{
    QFile file(path);
    PixelHeader header {};
    if (!file.open(QIODevice::ReadOnly) || file.read(reinterpret_cast<char *>(&header), sizeof header) != qint64(sizeof header)
        || std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 || header.format != qint32(QImage::Format_ARGB32_Premultiplied)
        || header.width < 1 || header.height < 1 || header.bytesPerLine < qint64(header.width) * 4)
        return {};
    const qint64 bytes = qint64(header.bytesPerLine) * header.height;
    // For example, width 100, bytesPerLine 400 and height 50 give 20000 pixel bytes. The file must
    // then be exactly the header plus those bytes.
    if (bytes > maxBytes || file.size() != qint64(sizeof header) + bytes)
        return {};
    QImage image(header.width, header.height, QImage::Format_ARGB32_Premultiplied);
    // The rows are read in one block straight into the image's buffer, so its row length must
    // equal the file's. A row length with padding is refused.
    if (image.isNull() || image.bytesPerLine() != header.bytesPerLine)
        return {};
    if (file.read(reinterpret_cast<char *>(image.bits()), bytes) != bytes)
        return {};
    return image;
}

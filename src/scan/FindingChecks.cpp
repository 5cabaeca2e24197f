#include "scan/FindingChecks.h"

#include "core/Sha256.h"
#include "database/DatabaseManager.h"
#include "deepscan/FileTypeTable.h"
#include "drives/DevicePathUtils.h"
#include "platform/Platform.h"
#include "platform/RawDevice.h"
#include "preview/ZipEntryReader.h"
#include "quickscan/TskAdapter.h"
#include "recovery/ContentFacts.h"
#include "recovery/QuickFileReader.h"
#include "scan/FindingChecksImages.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QThread>

#include <zlib.h>

#include <chrono>
#include <map>
#include <thread>
#include <vector>
#include <memory>

namespace {

// How a type is decoded whole. A type missing here is not checked.
enum class Decoder { QtImage, ZipEntries, StructureWalk };

struct DecoderRow {
    QLatin1StringView extension;
    Decoder decoder;
};

constexpr DecoderRow kDecoders[] = {
    {QLatin1StringView("jpg"), Decoder::QtImage},        {QLatin1StringView("jpeg"), Decoder::QtImage},
    {QLatin1StringView("png"), Decoder::QtImage},        {QLatin1StringView("gif"), Decoder::QtImage},
    {QLatin1StringView("bmp"), Decoder::QtImage},        {QLatin1StringView("webp"), Decoder::QtImage},
    {QLatin1StringView("zip"), Decoder::ZipEntries},     {QLatin1StringView("docx"), Decoder::ZipEntries},
    {QLatin1StringView("xlsx"), Decoder::ZipEntries},    {QLatin1StringView("pptx"), Decoder::ZipEntries},
    {QLatin1StringView("odt"), Decoder::ZipEntries},     {QLatin1StringView("ods"), Decoder::ZipEntries},
    {QLatin1StringView("odp"), Decoder::ZipEntries},     {QLatin1StringView("epub"), Decoder::ZipEntries},
    {QLatin1StringView("jar"), Decoder::ZipEntries},     {QLatin1StringView("apk"), Decoder::ZipEntries},
    {QLatin1StringView("pdf"), Decoder::StructureWalk},  {QLatin1StringView("mp3"), Decoder::StructureWalk},
    {QLatin1StringView("aac"), Decoder::StructureWalk},  {QLatin1StringView("wav"), Decoder::StructureWalk},
    {QLatin1StringView("ogg"), Decoder::StructureWalk},  {QLatin1StringView("opus"), Decoder::StructureWalk},
    {QLatin1StringView("wma"), Decoder::StructureWalk},  {QLatin1StringView("flac"), Decoder::StructureWalk},
    {QLatin1StringView("mp4"), Decoder::StructureWalk},  {QLatin1StringView("mov"), Decoder::StructureWalk},
    {QLatin1StringView("avi"), Decoder::StructureWalk},  {QLatin1StringView("mkv"), Decoder::StructureWalk},
    {QLatin1StringView("webm"), Decoder::StructureWalk}, {QLatin1StringView("ogv"), Decoder::StructureWalk},
    {QLatin1StringView("wmv"), Decoder::StructureWalk},  {QLatin1StringView("mpg"), Decoder::StructureWalk},
    {QLatin1StringView("ts"), Decoder::StructureWalk},   {QLatin1StringView("mts"), Decoder::StructureWalk},
};

const DecoderRow *decoderOf(const QString &extension)
{
    for (const DecoderRow &row : kDecoders) {
        if (row.extension == extension)
            return &row;
    }
    return nullptr;
}

// The deep scan's walk of the type over the whole bytes: its checks pass and
// its end is the last byte. -1 when the type has no walk.
int walkVerdict(const QString &extension, const QByteArray &bytes)
{
    const FileTypeRow *row = FileTypeTable::byExtension(extension);
    if (!row || row->endRule != EndRule::StructureWalk || !row->makeWalker)
        return -1;
    const WalkResult result = row->walk(bytes, true);
    return result.plausible && result.endReached && !result.failReason && result.length == bytes.size() ? 1 : 0;
}

// The image decoder lives in a module of its own (FindingChecksImages.cpp),
// loaded on the first picture: QtGui and the libraries under it cost a
// program that never decodes one a quarter of its start-up. It is looked for
// beside the program (the build folder) and where the install rules put it.
struct ImageModule {
    DataRecoveryDecodeImageFunction decode = nullptr;
    QString problem; // why there is no decoder
};

const ImageModule &imageModule()
{
    static const ImageModule module = [] {
        ImageModule loaded;
        const QDir programDir = QFileInfo(platform::executablePath()).absoluteDir();
        QStringList tried;
        for (const QString &folder : {QStringLiteral("."), QStringLiteral(DR_IMAGE_MODULE_DIR_FROM_BIN)}) {
            const QString path = QDir::cleanPath(programDir.filePath(folder + QStringLiteral("/" DR_IMAGE_MODULE_FILE)));
            if (!QFileInfo::exists(path)) {
                tried << path;
                continue;
            }
            // Kept loaded for the process's life: decodes may run on any thread.
            QLibrary library(path);
            library.setLoadHints(QLibrary::PreventUnloadHint);
            loaded.decode = reinterpret_cast<DataRecoveryDecodeImageFunction>(library.resolve(kDecodeImageSymbol));
            if (loaded.decode)
                return loaded;
            loaded.problem = QStringLiteral("the image decoder %1 cannot be loaded: %2").arg(path, library.errorString());
            qWarning() << "[FindingChecks]" << loaded.problem;
            return loaded;
        }
        loaded.problem = QStringLiteral("the image decoder is missing (looked for %1)").arg(tried.join(QStringLiteral(", ")));
        qWarning() << "[FindingChecks]" << loaded.problem;
        return loaded;
    }();
    return module;
}

int decodeImage(const QString &extension, const QByteArray &bytes)
{
    const ImageModule &module = imageModule();
    // Without the decoder a picture is not checked: never called good.
    if (!module.decode)
        return -1;
    // A reader can hand out a picture whose lower part is grey filler; the
    // walk of the type still finds a broken structure then. A picture the
    // walk already finds broken needs no decode.
    if (walkVerdict(extension, bytes) == 0)
        return 0;
    return module.decode(extension.toLatin1().constData(), bytes.constData(), bytes.size()) == 1 ? 1 : 0;
}

int inflateEntries(const QByteArray &bytes)
{
    const ZipEntryReader zip(bytes);
    if (zip.entries().isEmpty())
        return 0;
    bool unchecked = false;
    for (const ZipEntryReader::Entry &entry : zip.entries()) {
        if (entry.method != 0 && entry.method != 8) {
            unchecked = true; // a method this reader cannot inflate
            continue;
        }
        bool complete = false;
        const QByteArray data = zip.read(entry, FindingChecks::kVerifyLimit, &complete);
        if (!complete)
            return 0;
        if (!entry.crcKnown) {
            unchecked = true;
            continue;
        }
        const uLong crc = ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()));
        if (quint32(crc) != entry.crc32)
            return 0;
    }
    return unchecked ? -1 : 1;
}

} // namespace

FindingChecks::FindingChecks(DatabaseManager *database, const QString &drivePath, QObject *parent)
    : QObject(parent), m_database(database), m_drivePath(drivePath)
{
}

QString FindingChecks::imageDecoderProblem()
{
    return imageModule().problem;
}

int FindingChecks::verifyFinding(const QString &extension, const QByteArray &bytes)
{
    const int verdict = verify(extension, bytes);
    if (verdict < 0 && !m_imagesUnchecked.load()) {
        const DecoderRow *row = decoderOf(extension);
        if (row && row->decoder == Decoder::QtImage)
            m_imagesUnchecked.store(true);
    }
    return verdict;
}

int FindingChecks::verify(const QString &extension, const QByteArray &bytes)
{
    const DecoderRow *row = decoderOf(extension);
    if (!row || bytes.isEmpty())
        return -1;
    switch (row->decoder) {
    case Decoder::QtImage:
        return decodeImage(extension, bytes);
    case Decoder::ZipEntries:
        return inflateEntries(bytes);
    case Decoder::StructureWalk:
        return walkVerdict(extension, bytes);
    }
    return -1;
}

int FindingChecks::countFindings() const
{
    int total = 0;
    for (const DatabaseManager::FileTypeCount &count : m_database->getDeletedFileTypeCounts())
        total += count.count;
    for (const DatabaseManager::FileTypeCount &count : m_database->getScannedFileTypeCounts())
        total += count.count;
    return total;
}

void FindingChecks::run()
{
    if (!m_database) {
        emit finished(false);
        return;
    }
    int total = countFindings();
    int done = 0;
    reportProgress(done, total, true);
    checkQuickFiles(done, total);
    if (!m_stop->load())
        checkCarvedFiles(done, total);
    reportProgress(done, qMax(total, done), true);
    if (m_imagesUnchecked)
        emit imagesNotDecoded(imageDecoderProblem());
    emit finished(m_stop->load());
}

void FindingChecks::reportProgress(int done, int total, bool force)
{
    // A million findings would be a million queued calls. Carved files are
    // checked on several threads, each of which reports.
    const QMutexLocker lock(&m_progressLock);
    if (!force && m_sinceProgress.isValid() && m_sinceProgress.elapsed() < 200)
        return;
    m_sinceProgress.start();
    emit progress(done, total);
}

void FindingChecks::checkQuickFiles(int &done, int total)
{
    // The disk that holds the drive, as the restore opens it: the records'
    // partition offsets count from its start.
    const PhysicalDriveMapping mapping = DevicePathUtils::getPhysicalDriveAndOffset(m_drivePath);
    const QString diskPath = mapping.ok ? mapping.physicalDrivePath : DevicePathUtils::toDevicePath(m_drivePath);
    QString why;
    tsk::ImagePtr image = diskPath.isEmpty() ? nullptr : tsk::openImage(diskPath, &why);
    if (!image)
        qWarning() << "[FindingChecks] Cannot open" << (diskPath.isEmpty() ? m_drivePath : diskPath) << why;
    std::map<qint64, tsk::FileSystemPtr> fileSystems;
    const auto fileSystemAt = [&](qint64 offset) -> TSK_FS_INFO * {
        auto it = fileSystems.find(offset);
        if (it == fileSystems.end())
            it = fileSystems.emplace(offset, image ? tsk::openFileSystem(image.get(), offset) : nullptr).first;
        return it->second.get();
    };

    qint64 after = -1;
    while (!m_stop->load()) {
        QList<DeletedFileMetadata> page = m_database->getDeletedFilesAfter(after, kBatchSize);
        if (page.isEmpty())
            return;
        after = page.last().id;
        for (DeletedFileMetadata &file : page) {
            if (m_stop->load())
                break;
            TSK_FS_INFO *fs = fileSystemAt(file.partitionOffset);
            if (fs) {
                {
                    QuickFileReader counter(fs, file, *m_stop);
                    file.overwrittenPercent = counter.overwrittenPercent();
                }
                // A count cut short by a stop is no share.
                if (m_stop->load()) {
                    file.overwrittenPercent = -1;
                    break;
                }
                // Only a file whose clusters are all its own can decode; the
                // reader refuses the others anyway.
                const QString extension = file.extension.toLower();
                if (file.overwrittenPercent == 0 && file.fileSize > 0 && qint64(file.fileSize) <= kVerifyLimit
                    && decoderOf(extension)) {
                    QuickFileReader reader(fs, file, *m_stop);
                    if (reader.open()) {
                        QByteArray bytes(qsizetype(file.fileSize), Qt::Uninitialized);
                        qint64 got = 0;
                        while (got < bytes.size()) {
                            const qint64 n = reader.read(bytes.data() + got, bytes.size() - got);
                            if (n <= 0)
                                break;
                            got += n;
                        }
                        if (!m_stop->load())
                            file.verified = got == bytes.size() ? verifyFinding(extension, bytes) : 0;
                    }
                }
            }
            reportProgress(++done, total);
        }
        if (m_database->storeDeletedFileChecks(page) < page.size() && !m_database->lastWriteError().isEmpty())
            qWarning() << "[FindingChecks] Storing the checks of quick records failed:" << m_database->lastWriteError();
    }
}

void FindingChecks::checkCarvedFiles(int &done, int &total)
{
    const QString devicePath = DevicePathUtils::toDevicePath(m_drivePath);
    QString why = QStringLiteral("no such drive or image");
    const std::unique_ptr<RawDevice> device =
        devicePath.isEmpty() || !QFileInfo::exists(devicePath) ? nullptr : RawDevice::open(devicePath, &why);
    if (!device) {
        qWarning() << "[FindingChecks] Cannot open" << (devicePath.isEmpty() ? m_drivePath : devicePath) << why;
        return;
    }
    qint64 after = -1;
    const int readers = m_readers > 0 ? m_readers : qMax(1, QThread::idealThreadCount());
    // While the scan runs, the checks only need to keep up with what it
    // stores; the processors are the scan's first.
    const int readersBesideScan = qMax(1, readers / 2);
    // Each reader's buffer, kept from file to file and from batch to batch:
    // a fresh one per file costs a page fault per page read into it.
    std::vector<QByteArray> buffers(static_cast<std::size_t>(readers));
    std::atomic<int> counted{done};
    bool following = scanRunning();
    while (!m_stop->load()) {
        // Looked at before the rows are read: once the scan has ended, every
        // row it stores is there to be read.
        const bool scanGoesOn = scanRunning();
        if (following && !scanGoesOn) {
            following = false;
            total = qMax(total, countFindings());
        }
        QList<ScannedFile> page = m_database->getScannedFilesAfter(after, kBatchSize);
        if (page.isEmpty()) {
            if (!scanGoesOn)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(kFollowPollMs));
            continue;
        }
        after = page.last().id;
        total = qMax(total, counted.load() + int(page.size()));
        // The page's files are taken in turn by the readers; each writes only
        // the record it took.
        ScannedFile *const files = page.data();
        const qsizetype count = page.size();
        std::atomic<qsizetype> next{0};
        const auto work = [&](std::size_t reader) {
            for (qsizetype i = next++; i < count && !m_stop->load(); i = next++) {
                checkCarvedFile(*device, files[i], buffers[reader]);
                if (m_stop->load())
                    break;
                reportProgress(++counted, total);
            }
        };
        const qsizetype threadCount = qMin<qsizetype>(scanGoesOn ? readersBesideScan : readers, count);
        std::vector<std::thread> threads;
        for (qsizetype t = 1; t < threadCount; ++t)
            threads.emplace_back(work, std::size_t(t));
        work(0);
        for (std::thread &thread : threads)
            thread.join();
        if (m_database->storeScannedFileChecks(page) < page.size() && !m_database->lastWriteError().isEmpty())
            qWarning() << "[FindingChecks] Storing the checks of carved files failed:" << m_database->lastWriteError();
    }
    done = counted.load();
}

void FindingChecks::checkCarvedFile(const RawDevice &device, ScannedFile &file, QByteArray &buffer)
{
    constexpr qint64 kChunk = 4 * 1024 * 1024;
    const qint64 start = carvedStartByte(file);
    const qint64 size = qint64(qMin<quint64>(file.size, quint64(FileTypeTable::kRestoreLimit)));
    // The whole file is kept for decoding when it is small enough;
    // otherwise only its ends, which is where the facts are.
    const bool keepWhole = size <= kVerifyLimit;
    // A whole file is read straight into the reader's buffer (one of its own
    // when it is larger than a buffer is kept); a larger one through one
    // piece at a time.
    QByteArray own;
    QByteArray &into = !keepWhole || size <= kKeptBuffer ? buffer : own;
    const qint64 room = keepWhole ? size : qMin(kChunk, size);
    if (into.size() < room)
        into = QByteArray(qsizetype(room), Qt::Uninitialized);
    char *const data = into.data();
    QByteArray head, tail;
    Sha256 hash;
    qint64 got = 0;
    bool readFailed = false;
    while (got < size && !m_stop->load()) {
        const qint64 want = qMin(kChunk, size - got);
        char *const to = keepWhole ? data + got : data;
        const qint64 n = device.readAt(start + got, to, want);
        if (n <= 0) {
            readFailed = true;
            break;
        }
        const QByteArrayView chunk(to, n);
        hash.addData(chunk);
        if (!keepWhole && head.size() < ContentFacts::kHeadBytes)
            head += chunk.first(qMin<qsizetype>(n, ContentFacts::kHeadBytes - head.size()));
        got += n;
    }
    if (m_stop->load())
        return;
    // The bytes read, seen in place: nothing below keeps them.
    const QByteArray whole = keepWhole ? QByteArray::fromRawData(data, qsizetype(got)) : QByteArray();
    if (!keepWhole && !readFailed) {
        const qint64 tailLength = qMin<qint64>(ContentFacts::kTailBytes, size);
        tail = device.read(start + size - tailLength, tailLength);
    } else if (keepWhole) {
        head = QByteArray::fromRawData(data, qMin<qsizetype>(whole.size(), ContentFacts::kHeadBytes));
        if (whole.size() > ContentFacts::kHeadBytes) {
            const qsizetype tailLength = qMin<qsizetype>(whole.size() - head.size(), ContentFacts::kTailBytes);
            tail = QByteArray::fromRawData(data + whole.size() - tailLength, tailLength);
        }
    }
    const QString extension = file.extension.toLower();
    if (!head.isEmpty()) {
        const ContentFacts::Facts facts = ContentFacts::read(extension, head, tail);
        if (facts.time.isValid()) {
            file.contentTime = facts.time;
            file.contentTimeSource = facts.timeSource;
        }
        file.contentName = ContentFacts::suggestedName(extension, facts);
    }
    if (!readFailed && got == size && size > 0)
        file.contentHash = QString::fromLatin1(hash.result().toHex());
    // A partial file cannot decode whole; a damaged one is known
    // not to.
    if (file.endFound && keepWhole && !readFailed && got == size)
        file.verified = verifyFinding(extension, whole);
}

// Runs every start, end and structure test of the detector, and the file type
// table's start detection, on one input. Besides the sanitizers it checks the
// promises callers rely on: the two forms of a start test agree, an end a
// test reports as inside the buffer is inside it, and a start test passes only
// where its row's start key holds.

#include "deepscan/FileTypeDetector.h"
#include "deepscan/FileTypeTable.h"

#include <cstddef>
#include <cstdint>

using FTD = FileTypeDetector;

namespace {

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

template<typename ArrayForm, typename ViewForm>
void startTest(ArrayForm arrayForm, ViewForm viewForm, const QByteArray &buffer)
{
    require(arrayForm(buffer) == viewForm(QByteArrayView(buffer)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray buffer(reinterpret_cast<const char *>(data), qsizetype(size));
    const qint64 n = buffer.size();

#define DR_START(fn) startTest(static_cast<bool (*)(const QByteArray &)>(&FTD::fn), \
                               static_cast<bool (*)(QByteArrayView)>(&FTD::fn), buffer)
    DR_START(isPNG); DR_START(isGIF); DR_START(isJPG); DR_START(isMP4); DR_START(isMOV); DR_START(isMP3);
    DR_START(isAAC); DR_START(isWAV); DR_START(isZIP); DR_START(isPDF); DR_START(isXLS); DR_START(isRAR);
#undef DR_START

    FTD::isPNGEnd(buffer);
    FTD::isGIFEnd(buffer);
    FTD::isJPGEnd(buffer);
    FTD::isAACEnd(buffer);
    qint64 end = 0;
    if (FTD::isPDFEnd(buffer, end))
        require(end > 0 && end <= n);
    FTD::isZIPEnd(buffer, end); // trusts the comment length by design
    if (FTD::isDOCXEnd(buffer, end))
        require(end < n);
    if (FTD::isXLSXEnd(buffer, end))
        require(end <= n);
    if (FTD::isRAREnd(buffer, end))
        require(end <= n);
    if (FTD::isMP4End(buffer, end))
        require(end > 0 && end <= n);
    if (FTD::isMP3End(buffer, end))
        require(end > 0 && end <= n);
    if (FTD::isWAVEnd(buffer, end))
        require(end <= n);
    if (FTD::isXLSEnd(buffer, end))
        require(end <= n + 511);
    if (FTD::isMP4Strict(buffer, end))
        require(end >= 1024 && end <= n);
    bool ftyp = false, moov = false, mdat = false;
    if (FTD::isMP4Partial(buffer, end, ftyp, moov, mdat))
        require(end > 0 && end <= n);

    require(FTD::extractZipStructure(buffer, 4096).size() <= 4096);
    for (const QByteArray &name : FTD::parseZipFileEntries(buffer))
        require(name.size() <= n);
    FTD::detectZipSubtype(buffer);
    require(FTD::estimateSizeFromBuffer(buffer, QString()) == n);

    // The scan tries only the rows whose start keys hold: a row whose test
    // passes where its key fails would never be found.
    const quint64 candidates = FileTypeTable::startCandidates(buffer);
    const std::span<const FileTypeRow> rows = FileTypeTable::rows();
    for (std::size_t i = 0; i < rows.size() && i < FileTypeTable::kKeyedRows && rows[i].startTest; ++i) {
        if (rows[i].startTest(buffer))
            require((candidates >> i) & 1);
    }

    if (const FileTypeRow *row = FileTypeTable::detectStart(buffer)) {
        if (row->refineExtension)
            FileTypeTable::byExtension(row->refineExtension(buffer));
    }
    return 0;
}

// Feeds one input to the preview's office-text reading, the part of the
// preview that parses bytes itself: the bounded ZIP reader over every entry,
// and the text runs of a word-processor file and of a presentation. Every
// entry must read within the limit it is given.

#include "preview/OfficeText.h"
#include "preview/ZipEntryReader.h"

#include <cstddef>
#include <cstdint>

namespace {

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    const ZipEntryReader zip(bytes);
    require(zip.entries().size() <= ZipEntryReader::kMaxEntries);
    for (const ZipEntryReader::Entry &entry : zip.entries()) {
        for (const qint64 limit : {qint64(1), qint64(4096), officetext::kMaxXmlBytes}) {
            bool complete = false;
            const QByteArray entryBytes = zip.read(entry, limit, &complete);
            require(entryBytes.size() <= limit);
            require(!complete || entry.method == 0 || entry.method == 8);
        }
    }

    const QStringList words = officetext::wordRuns(officetext::wordXml(bytes));
    require(!officetext::wordPreview(words).text.isEmpty());
    const QStringList slides = officetext::slideRuns(officetext::slidesXml(bytes));
    require(slides.size() <= officetext::kMaxSlidePieces + 1);
    require(!officetext::slidePreview(slides).text.isEmpty());
    return 0;
}

// Feeds one input to the exFAT entry reader as a folder's clusters of 512
// bytes, read one after the other with the set left open carried along, as
// the quick scan reads a deleted folder: every set it reports must lie
// where it says, hold a name of the length its stream entry gives, and what
// is left open must be a File entry and its secondaries, never a whole set.

#include "quickscan/ExfatEntrySets.h"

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
    constexpr qsizetype kCluster = 512;
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QByteArray open;
    for (qsizetype at = 0; at < input.size(); at += kCluster) {
        const QByteArray cluster = input.mid(at, kCluster);
        const int carried = int(open.size() / exfat::kEntrySize);
        const exfat::ParseResult r = exfat::parseEntries(cluster, &open, [&](const exfat::EntrySet &set) {
            require(set.index >= -carried && set.index < int(cluster.size() / exfat::kEntrySize));
            require(!set.name.isEmpty() && set.name.size() <= 255);
        });
        require(open.size() % exfat::kEntrySize == 0);
        if (!open.isEmpty()) {
            require((quint8(open.at(0)) | 0x80) == 0x85);
            require(open.size() < (quint8(open.at(1)) + 1) * exfat::kEntrySize);
        }
        require(r.openStart < 0 || !open.isEmpty());
        if (r.ended)
            open.clear();
    }
    return 0;
}

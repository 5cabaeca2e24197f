// Feeds one input to the ext3/ext4 journal reader as a journal of 1 KiB
// blocks: every copy it reports must be readable at its full block size and
// lie inside the journal, whatever the tags, revoke records and ring say.

#include "quickscan/Jbd2Journal.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    constexpr quint32 kBlock = 1024;
    const quint64 blocks = size / kBlock;
    const auto reader = [data, blocks](quint64 index, char *buffer, quint32 length) {
        if (index >= blocks || length != kBlock)
            return false;
        memcpy(buffer, data + index * kBlock, kBlock);
        return true;
    };
    jbd2::Journal journal;
    if (!journal.parse(reader, blocks, kBlock))
        return 0;
    for (auto it = journal.copies().cbegin(); it != journal.copies().cend(); ++it) {
        for (const jbd2::BlockCopy &copy : it.value()) {
            require(copy.fsBlock == it.key());
            require(copy.journalBlock > 0 && copy.journalBlock < blocks);
            require(journal.read(copy).size() == qsizetype(kBlock));
        }
    }
    return 0;
}

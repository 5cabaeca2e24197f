// Feeds one input to the reader of what files say about themselves: the first
// byte picks the type, the rest is both the file's head and (its second
// half) its tail. Nothing may be read outside them; the name made from the
// facts stays within its bound.

#include "recovery/ContentFacts.h"

#include <cstddef>
#include <cstdint>

namespace {

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

const char *const kTypes[] = {"jpg", "nef", "png", "pdf", "docx", "odt", "mp4", "mp3", "flac", "ogg"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QString type = QLatin1String(kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])]);
    const QByteArray head(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QByteArray tail = head.mid(head.size() / 2);
    const ContentFacts::Facts facts = ContentFacts::read(type, head, tail);
    require(facts.title.size() <= 512 && facts.artist.size() <= 512 && facts.cameraModel.size() <= 512);
    require(ContentFacts::suggestedName(type, facts).size() <= 120);
    return 0;
}

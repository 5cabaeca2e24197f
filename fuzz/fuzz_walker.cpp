// Walks one input with the structure walker of DR_FUZZ_EXTENSION three ways:
// as one buffer, cut into pieces of varying size, and by a reader that reads
// only where the walker asks next. All three must agree, with and without the
// source ending after the input, and a reported end must lie inside the input.
// The scan's walk on a device, which looks end records up in an index shared
// by the scan and goes by the TAR header chains, BZIP2 block chains and
// message body text other walks found, must find what the buffer walk finds,
// from the input's start and from later sectors, and with a cap inside the
// input what a walk of its own finds.

#include "deepscan/Carver.h"
#include "deepscan/FileTypeTable.h"
#include "platform/RawDevice.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool same(const WalkResult &a, const WalkResult &b)
{
    return a.plausible == b.plausible && a.endReached == b.endReached && a.length == b.length
        && a.nextOffset == b.nextOffset && a.accepted == b.accepted && a.vouchedToEnd == b.vouchedToEnd && a.damaged == b.damaged;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const FileTypeRow *row = FileTypeTable::byExtension(QStringLiteral(DR_FUZZ_EXTENSION));
    require(row && row->makeWalker);
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    for (const bool sourceEnds : {false, true}) {
        const WalkResult whole = row->walk(bytes, sourceEnds);
        require(!whole.endReached || (whole.length > 0 && whole.length <= bytes.size()));
        // What a walk accepts is never more than it was given, and an invalid
        // walk says why.
        require(whole.accepted >= 0 && (whole.endReached || whole.accepted <= bytes.size()));
        require(!whole.endReached || whole.accepted == whole.length);
        require(!whole.vouchedToEnd || whole.endReached);

        const std::unique_ptr<StructureWalker> pieces = row->makeWalker();
        quint32 cut = quint32(size) * 2654435761u + 1;
        for (qsizetype at = 0; at < bytes.size() && pieces->state() == WalkState::NeedMore;) {
            cut = cut * 1103515245u + 12345u;
            const qsizetype piece = std::min<qsizetype>(1 + (cut >> 16) % 700, bytes.size() - at);
            pieces->feed(bytes.sliced(at, piece));
            at += piece;
        }
        if (sourceEnds)
            pieces->finish();
        require(same(whole, pieces->result()));

        const std::unique_ptr<StructureWalker> seeking = row->makeWalker();
        while (seeking->state() == WalkState::NeedMore) {
            const qint64 at = seeking->nextOffset();
            if (at > bytes.size())
                break;
            seeking->feed(at, bytes.sliced(at, std::min<qint64>(512, bytes.size() - at)));
            if (at == bytes.size())
                break;
        }
        if (sourceEnds)
            seeking->finish();
        require(same(whole, seeking->result()));

        if (sourceEnds) {
            const MemoryRawDevice device(QByteArray(bytes.data(), bytes.size()));
            Carver::ZipEndIndex index;
            Carver::TarChainIndex chains;
            Carver::Bzip2ChainIndex blocks;
            Carver::MailBodyIndex bodies;
            Carver::ByteSource source(device);
            source.setZipEndIndex(&index);
            source.setTarChainIndex(&chains);
            source.setBzip2ChainIndex(&blocks);
            source.setMailBodyIndex(&bodies);
            const auto sameAs = [](const WalkResult &a, const WalkResult &b) {
                return a.plausible == b.plausible && a.endReached == b.endReached && a.length == b.length
                    && a.accepted == b.accepted && a.vouchedToEnd == b.vouchedToEnd && a.damaged == b.damaged;
            };
            // Walks from later sectors first fill the shared records that
            // the walk from the input's start then goes by.
            for (qint64 start = std::min<qint64>(bytes.size() - 1, 7 * 512) / 512 * 512; start > 0; start -= 512)
                require(sameAs(Carver::walkOnDevice(source, start, *row, row->sizeCap),
                               Carver::walkOnDevice(device, start, *row, row->sizeCap)));
            require(sameAs(Carver::walkOnDevice(source, 0, *row, row->sizeCap), whole));
            // Walks with a cap inside what the others have read stop at it
            // as a walk of their own does.
            const qint64 cap = std::max<qint64>(1, bytes.size() * 2 / 3);
            for (const qint64 start : {qint64(512), qint64(0)}) {
                if (start < bytes.size())
                    require(sameAs(Carver::walkOnDevice(source, start, *row, cap), Carver::walkOnDevice(device, start, *row, cap)));
            }
        }
    }
    return 0;
}

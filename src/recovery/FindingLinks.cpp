#include "recovery/FindingLinks.h"

#include <QHash>
#include <QSet>

#include <limits>

namespace FindingLinks {

qint64 firstByteOnDisk(const DeletedFileMetadata &file)
{
    if (file.runlist.isEmpty() || file.blockSize == 0 || file.partitionOffset < 0)
        return -1;
    const quint64 cluster = file.runlist.first().startCluster;
    // A damaged run can name a cluster no disk has; it matches nothing.
    if (cluster > quint64(std::numeric_limits<qint64>::max() - file.partitionOffset) / file.blockSize)
        return -1;
    return file.partitionOffset + qint64(cluster * file.blockSize);
}

void link(QList<ScannedFile> &deep, const QList<DeletedFileMetadata> &quick, qint64 deepBase)
{
    QMultiHash<qint64, qsizetype> byFirstByte;
    for (qsizetype i = 0; i < quick.size(); ++i) {
        const qint64 at = firstByteOnDisk(quick.at(i));
        if (at >= 0)
            byFirstByte.insert(at, i);
    }
    QSet<qsizetype> taken;
    for (ScannedFile &f : deep) {
        f.linkedQuickId = -1;
        if (!f.endFound || f.size == 0)
            continue;
        const qint64 at = deepBase + carvedStartByte(f);
        // The hash gives the records of one place latest first; the earliest
        // record of the same size wins, whatever order the scan stored them.
        qsizetype best = -1;
        for (auto it = byFirstByte.constFind(at); it != byFirstByte.constEnd() && it.key() == at; ++it) {
            const qsizetype i = it.value();
            if (quick.at(i).fileSize == f.size && !taken.contains(i) && (best < 0 || i < best))
                best = i;
        }
        if (best >= 0) {
            taken.insert(best);
            f.linkedQuickId = quick.at(best).id;
        }
    }
}

} // namespace FindingLinks

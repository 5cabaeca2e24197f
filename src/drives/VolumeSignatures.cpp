/*
 * Matches a volume's leading bytes against a table of fixed-offset signatures, and the first row
 * that matches names the file system. For the shared ext magic it reads the superblock's feature
 * flags to tell ext4, ext3 and ext2 apart. hasBitLockerSignature looks for the BitLocker text
 * anywhere in the bytes.
 */
#include "drives/VolumeSignatures.h"

#include <QtEndian>

namespace VolumeSignatures {

namespace {

struct Signature {
    int offset;
    QByteArrayView magic;
    const char *name;
};

// BitLocker first: its boot sector keeps FAT-like fields that must not win.
const Signature kSignatures[] = {
    {3, "-FVE-FS-", "BitLocker"},
    {3, "NTFS    ", "NTFS"},
    {3, "EXFAT   ", "exFAT"},
    {82, "FAT32   ", "FAT32"},
    {54, "FAT16   ", "FAT16"},
    {54, "FAT12   ", "FAT12"},
    {1080, "\x53\xEF", "ext"},
    {0, "XFSB", "xfs"},
    {0, "LUKS\xBA\xBE", "crypto_LUKS"},
    {1024, "H+", "hfsplus"},
    {32, "NXSB", "apfs"},
};

// ext2, ext3 and ext4 share a magic; their feature flags tell them apart.
QString extFlavour(const QByteArray &start)
{
    // The superblock starts at byte 1024, and both flag words end by byte 1024 + 0x64; shorter
    // input is named ext2.
    if (start.size() < 1024 + 0x64)
        return QStringLiteral("ext2");
    const quint32 compat = qFromLittleEndian<quint32>(start.constData() + 1024 + 0x5C);
    const quint32 incompat = qFromLittleEndian<quint32>(start.constData() + 1024 + 0x60);
    // Extents are checked before the journal, so a volume with both flags is ext4.
    if (incompat & 0x40) // extents
        return QStringLiteral("ext4");
    if (compat & 0x4) // journal
        return QStringLiteral("ext3");
    return QStringLiteral("ext2");
}

} // namespace

QString fileSystemOf(const QByteArray &start)
{
    for (const Signature &s : kSignatures) {
        // A row whose signature would run past the given bytes is skipped; 1000 bytes can never
        // match the ext row at 1080.
        if (start.size() < s.offset + s.magic.size())
            continue;
        if (QByteArrayView(start.constData() + s.offset, s.magic.size()) != s.magic)
            continue;
        if (qstrcmp(s.name, "ext") == 0)
            return extFlavour(start);
        return QString::fromLatin1(s.name);
    }
    return {};
}

bool hasBitLockerSignature(const QByteArray &start)
{
    return start.size() >= 8 && start.contains("-FVE-FS-");
}

} // namespace VolumeSignatures

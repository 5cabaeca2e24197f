#pragma once

// Recognises a file system (or an encryption container) by the signature in
// the first bytes of a volume, for volumes nobody has mounted. One table row
// per signature.

#include <QByteArray>
#include <QString>

namespace VolumeSignatures {

// How many leading bytes fileSystemOf needs to see every signature.
constexpr int kProbeBytes = 4096;

// "BitLocker", "NTFS", "exFAT", "FAT32", "FAT16", "FAT12", "ext4", "ext3",
// "ext2", "xfs", "crypto_LUKS", "hfsplus", "apfs"; empty when none matches.
QString fileSystemOf(const QByteArray &start);

// The BitLocker boot-sector signature "-FVE-FS-" anywhere in the bytes.
bool hasBitLockerSignature(const QByteArray &start);

} // namespace VolumeSignatures

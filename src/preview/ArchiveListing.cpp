/*
 * Turns the raw bytes of an archive into an ArchiveListing. read() picks the reader from the
 * leading bytes. Data that starts like a ZIP goes to ZipEntryReader. A 7-Zip signature is only
 * named. Anything else is walked as TAR, 512-byte header by header. The TAR walk checks each
 * header's checksum and size before trusting it, and stops at the first one that fails. A cut or
 * damaged archive therefore still lists what came before, with truncated set.
 */
#include "preview/ArchiveListing.h"

#include "preview/ZipEntryReader.h"

#include <algorithm>
#include <limits>

namespace {

constexpr qint64 kTarBlock = 512;

// A TAR number field: octal digits padded with spaces or NULs, or GNU's
// base-256 form (high bit of the first byte set) for sizes past 8 GiB.
qint64 tarNumber(const char *field, int length)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(field);
    if (bytes[0] & 0x80) {
        qint64 value = bytes[0] & 0x7f;
        for (int i = 1; i < length; ++i) {
            // Shifting left by 8 must not pass the qint64 maximum, so a base-256 field too large
            // to fit returns -1, which readTar treats as damage.
            if (value > (std::numeric_limits<qint64>::max() >> 8))
                return -1;
            value = (value << 8) | bytes[i];
        }
        return value;
    }
    qint64 value = 0;
    int i = 0;
    // Leading padding is skipped, and the digits end at the first byte that is not octal, such as
    // a trailing space or NUL; e.g. "00000001750 " gives 1*512 + 7*64 + 5*8 = 1000.
    while (i < length && (field[i] == ' ' || field[i] == '\0'))
        ++i;
    for (; i < length && field[i] >= '0' && field[i] <= '7'; ++i) {
        if (value > (std::numeric_limits<qint64>::max() >> 3))
            return -1;
        value = value * 8 + (field[i] - '0');
    }
    return value;
}

bool tarChecksumMatches(const char *header)
{
    // The stored sum is the sum of all 512 header bytes, with the 8 bytes of the checksum field
    // itself counted as spaces. Either total is accepted: bytes above 0x7F count as 128..255 in
    // one and as negative in the other.
    const qint64 stored = tarNumber(header + 148, 8);
    qint64 unsignedSum = 0;
    qint64 signedSum = 0;
    for (int i = 0; i < kTarBlock; ++i) {
        const bool inField = i >= 148 && i < 156;
        unsignedSum += inField ? ' ' : static_cast<unsigned char>(header[i]);
        signedSum += inField ? ' ' : static_cast<signed char>(header[i]);
    }
    return stored == unsignedSum || stored == signedSum;
}

QString tarText(const char *field, int length)
{
    // Fields are NUL-padded but may fill their whole width with no NUL, so the length bounds the
    // scan.
    return QString::fromUtf8(field, qstrnlen(field, uint(length)));
}

bool allZero(const char *block)
{
    return std::all_of(block, block + kTarBlock, [](char c) { return c == '\0'; });
}

} // namespace

// Bytes that match none of the signatures and do not pass as TAR come back with an empty format.
ArchiveListing ArchiveListing::read(const QByteArray &bytes)
{
    if (bytes.startsWith("PK\x03\x04") || bytes.startsWith("PK\x05\x06"))
        return readZip(bytes);
    if (bytes.startsWith(QByteArray("7z\xBC\xAF\x27\x1C", 6))) {
        ArchiveListing listing;
        listing.format = QStringLiteral("7-Zip");
        return listing;
    }
    return readTar(bytes);
}

ArchiveListing ArchiveListing::readZip(const QByteArray &bytes)
{
    ArchiveListing listing;
    const ZipEntryReader zip(bytes);
    if (zip.entries().isEmpty())
        return listing;
    listing.format = QStringLiteral("ZIP");
    for (const ZipEntryReader::Entry &entry : zip.entries()) {
        const bool folder = entry.name.endsWith(QLatin1Char('/'));
        listing.entries.append({folder ? entry.name.chopped(1) : entry.name, folder ? -1 : entry.size, folder});
    }
    // A listing of exactly kMaxEntries entries is reported as truncated too.
    listing.truncated = listing.entries.size() >= ZipEntryReader::kMaxEntries;
    return listing;
}

ArchiveListing ArchiveListing::readTar(const QByteArray &bytes)
{
    ArchiveListing listing;
    QString longName;
    qint64 at = 0;
    while (at + kTarBlock <= bytes.size()) {
        const char *header = bytes.constData() + at;
        if (allZero(header))
            break; // the end marker
        if (!tarChecksumMatches(header)) {
            // A bad first header means the bytes are not a TAR at all: the format stays empty and
            // nothing is flagged as cut.
            listing.truncated = !listing.entries.isEmpty();
            break;
        }
        const qint64 size = tarNumber(header + 124, 12);
        if (size < 0) {
            listing.truncated = true;
            break;
        }
        const char type = header[156];
        // The data is rounded up to whole blocks; e.g. size 1000 takes 2 blocks, so next = at +
        // 512 + 1024.
        const qint64 dataBlocks = (size + kTarBlock - 1) / kTarBlock;
        const qint64 next = at + kTarBlock + dataBlocks * kTarBlock;
        if (type == 'L') {
            // GNU: the next entry's whole name is this entry's data.
            const qint64 length = qMin<qint64>(size, bytes.size() - at - kTarBlock);
            longName = QString::fromUtf8(bytes.constData() + at + kTarBlock, qstrnlen(bytes.constData() + at + kTarBlock, uint(qMax<qint64>(0, length))));
        } else if (type == 'x' || type == 'g' || type == 'K') {
            // Extended headers describe the next entry; the plain name is kept.
        } else {
            QString name = tarText(header, 100);
            // A pending GNU long name wins over both the 100-byte name and the ustar prefix, and
            // it applies to one entry only.
            if (!longName.isEmpty()) {
                name = longName;
                longName.clear();
            } else if (std::equal(header + 257, header + 262, "ustar") && header[345] != '\0') {
                name = tarText(header + 345, 155) + QLatin1Char('/') + name;
            }
            const bool folder = type == '5' || name.endsWith(QLatin1Char('/'));
            if (name.endsWith(QLatin1Char('/')))
                name.chop(1);
            // The format is set only once a real entry is listed, so a buffer holding nothing but
            // long-name or extended headers stays unrecognised.
            listing.format = QStringLiteral("TAR");
            listing.entries.append({name, folder ? -1 : size, folder});
            if (listing.entries.size() >= kMaxEntries) {
                listing.truncated = true;
                break;
            }
        }
        // This check comes after the entry is listed, so an entry whose data is cut off still
        // appears.
        if (next > bytes.size()) {
            // The last entry's data runs past what was read: a cut archive.
            listing.truncated = true;
            break;
        }
        at = next;
    }
    return listing;
}

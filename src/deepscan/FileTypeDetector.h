#pragma once

// The carving vocabulary: stateless tests that look at bytes read from a raw
// device, where the first byte is taken as the first byte of a candidate file.
//
// Start tests say whether a file of a type begins here and look only at a few
// fixed offsets, because the deep scan runs them on every sector; each has a
// QByteArrayView form so that a sector can be tested in place in its block.
// End tests and structure tests look at a whole buffer read from a
// candidate's start and bound their work by that buffer. Nothing here reads a
// device, allocates per call on the start-test path or keeps state between
// calls, so every function may run on many threads at once. The few constant
// tables are built on first use under C++'s thread-safe static initialisation.
//
// These are the scan's and the restore's established rules, kept as they are
// because other code and records depend on them. Exact file lengths come from
// the structure walkers beside this class
// (StructureWalker.h); the file type table (FileTypeTable.h) says which of the
// two each type uses.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>

class FileTypeDetector {
public:
    FileTypeDetector() = delete;

    // Start tests.
    static bool isPNG(const QByteArray &buffer);
    static bool isGIF(const QByteArray &buffer);
    static bool isJPG(const QByteArray &buffer);
    static bool isMP4(const QByteArray &buffer);
    static bool isMOV(const QByteArray &buffer);
    static bool isMP3(const QByteArray &buffer);
    static bool isAAC(const QByteArray &buffer);
    static bool isWAV(const QByteArray &buffer);
    static bool isZIP(const QByteArray &buffer);
    static bool isPDF(const QByteArray &buffer);
    static bool isXLS(const QByteArray &buffer);
    static bool isRAR(const QByteArray &buffer);

    static bool isPNG(QByteArrayView buffer);
    static bool isGIF(QByteArrayView buffer);
    static bool isJPG(QByteArrayView buffer);
    static bool isMP4(QByteArrayView buffer);
    static bool isMOV(QByteArrayView buffer);
    static bool isMP3(QByteArrayView buffer);
    static bool isAAC(QByteArrayView buffer);
    static bool isWAV(QByteArrayView buffer);
    static bool isZIP(QByteArrayView buffer);
    static bool isPDF(QByteArrayView buffer);
    static bool isXLS(QByteArrayView buffer);
    static bool isRAR(QByteArrayView buffer);

    // End tests. Where a test reports an end offset it is the carved file's
    // length counted from the buffer's first byte.
    static bool isPNGEnd(const QByteArray &buffer);
    static bool isGIFEnd(const QByteArray &buffer);
    static bool isJPGEnd(const QByteArray &buffer);
    static bool isPDFEnd(const QByteArray &buffer, qint64 &endOffset);
    static bool isZIPEnd(const QByteArray &buffer, qint64 &endOffset);
    static bool isDOCXEnd(const QByteArray &buffer, qint64 &endOffset);
    static bool isXLSXEnd(const QByteArray &buffer, qint64 &endOffset);
    static bool isRAREnd(const QByteArray &buffer, qint64 &endOffset);
    static bool isMP4End(const QByteArray &buffer, qint64 &endOffset);
    static bool isMP3End(const QByteArray &buffer, qint64 &endOffset);
    static bool isAACEnd(const QByteArray &buffer);
    static bool isWAVEnd(const QByteArray &buffer, qint64 &endOffset);
    static bool isXLSEnd(const QByteArray &buffer, qint64 &endOffset);

    // Structure tests.
    static bool isMP4Partial(const QByteArray &buffer, qint64 &endOffset, bool &hasFtyp, bool &hasMoov,
                             bool &hasMdat);
    static bool isMP4Strict(const QByteArray &buffer, qint64 &endOffset);
    static QByteArray extractZipStructure(const QByteArray &buffer, qint64 maxLength);
    static QList<QByteArray> parseZipFileEntries(const QByteArray &buffer);
    static QString detectZipSubtype(const QByteArray &buffer);
    static qint64 estimateSizeFromBuffer(const QByteArray &buffer, const QString &extension);

private:
    static bool isValidFtyp(const QByteArray &buffer);
};

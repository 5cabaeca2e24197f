#pragma once

// Safe output paths for restored files. Names and type folders come from the
// scanned media and cannot be trusted: every component that goes into an
// output path passes through sanitizeFileName(), every path is checked to
// stay inside the chosen target, and one job never writes two files whose
// names differ only in case into one folder, since FAT, exFAT and NTFS
// targets would take them for the same file.

#include <QSet>
#include <QString>
#include <QStringList>

namespace OutputPaths {

// A single path component that names nothing but itself and that FAT, exFAT
// and NTFS accept and Windows opens: no separators, no control characters,
// none of "*:<>?|, not empty, no trailing dot or space (so not "." or ".."),
// not a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any extension
// and in any case: those get a leading "_"), at most 255 bytes of UTF-8.
QString sanitizeFileName(const QString &name);

// The folders of `path` (a file's path on the scanned file system, its name
// last) as safe components, outermost first: separators of either kind, and
// empty, "." and ".." parts dropped, so the result always stays below the
// folder it is made in.
QStringList folderParts(const QString &path);

// "name (n).ext": the n-th alternative to a name that is taken.
QString numberedName(const QString &name, int n);

// True when `path` lies strictly inside `folder` once both are normalised.
bool isInside(const QString &folder, const QString &path);

// Hands out output paths for one restore job; a name already handed out in
// the same folder, in any case, gets " (1)", " (2)"... before its extension.
class UniqueNamer {
public:
    QString claim(const QString &folder, const QString &fileName);

private:
    QSet<QString> m_taken;
};

} // namespace OutputPaths

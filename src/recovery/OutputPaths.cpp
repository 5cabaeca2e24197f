/*
 * Turns names taken from scanned media into path components and hands out names that do not
 * collide within one job. sanitizeFileName() replaces forbidden characters, fits a name to 255
 * UTF-8 bytes, strips trailing dots and spaces and guards device names. folderParts() and
 * numberedName() build on it and on fitLength(). UniqueNamer remembers each claimed name
 * case-folded, per folder.
 */
#include "recovery/OutputPaths.h"

#include <QDir>
#include <QFileInfo>

namespace OutputPaths {

namespace {

constexpr int kMaxNameBytes = 255;

// Splits "name.ext" into "name" and ".ext"; a leading dot is part of the stem.
void splitExtension(const QString &name, QString *stem, QString *suffix)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 keeps ".bashrc" whole, while "a.tar.gz" splits into "a.tar" and ".gz".
    if (dot <= 0) {
        *stem = name;
        suffix->clear();
    } else {
        *stem = name.left(dot);
        *suffix = name.mid(dot);
    }
}

QString fitLength(const QString &name)
{
    if (name.toUtf8().size() <= kMaxNameBytes)
        return name;
    QString stem, suffix;
    splitExtension(name, &stem, &suffix);
    // An extension over 32 bytes is dropped, so it cannot eat the whole stem.
    if (suffix.toUtf8().size() > 32)
        suffix.clear();
    while (!stem.isEmpty() && (stem + suffix).toUtf8().size() > kMaxNameBytes)
        stem.chop(stem.at(stem.size() - 1).isLowSurrogate() ? 2 : 1);
    return stem + suffix;
}

// Windows takes these for devices, whatever the extension and case: the
// part before the first dot, without trailing spaces, decides.
bool isReservedName(const QString &name)
{
    static const QStringList kDevices{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"), QStringLiteral("NUL")};
    // "con .txt" gives "CON" once the trailing space goes.
    QString base = name.section(QLatin1Char('.'), 0, 0);
    while (base.endsWith(QLatin1Char(' ')))
        base.chop(1);
    base = base.toUpper();
    if (kDevices.contains(base))
        return true;
    return base.size() == 4 && (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT")))
        && base.at(3) >= QLatin1Char('1') && base.at(3) <= QLatin1Char('9');
}

} // namespace

QString sanitizeFileName(const QString &name)
{
    QString clean;
    clean.reserve(name.size());
    for (const QChar c : name) {
        const ushort u = c.unicode();
        // Checked per UTF-16 unit; surrogates lie above 0x20 and pass through unchanged.
        if (u < 0x20 || u == 0x7f || QStringView(u"/\\\"*:<>?|").contains(c))
            clean.append(QLatin1Char('_'));
        else
            clean.append(c);
    }
    // Fitting comes before the trim, so a cut that ends on a dot or a space is trimmed as well.
    clean = fitLength(clean);
    // Windows drops trailing dots and spaces, so the name would not be
    // found again there; "." and ".." go with them.
    while (!clean.isEmpty() && (clean.endsWith(QLatin1Char('.')) || clean.endsWith(QLatin1Char(' '))))
        clean.chop(1);
    // "..", "   " and a name made only of dots all become "unnamed".
    if (clean.trimmed().isEmpty())
        return QStringLiteral("unnamed");
    if (isReservedName(clean))
        clean.prepend(QLatin1Char('_'));
    return clean;
}

QStringList folderParts(const QString &path)
{
    QString unified = path;
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // "C:\a\..\b\f.txt" gives C:, a, .., b, f.txt; the file name is dropped, ".." is skipped
    // rather than resolved, and "C:" becomes "C_", which leaves C_, a, b.
    QStringList parts = unified.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!parts.isEmpty())
        parts.removeLast(); // the file's own name
    QStringList clean;
    for (const QString &part : std::as_const(parts)) {
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            continue;
        clean << sanitizeFileName(part);
    }
    return clean;
}

bool isInside(const QString &folder, const QString &path)
{
    const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString full = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The separator keeps "/tx/a" from counting as inside "/t", and the size check excludes the
    // folder itself; the comparison is case-sensitive.
    return full.startsWith(base + QLatin1Char('/')) && full.size() > base.size() + 1;
}

QString numberedName(const QString &name, int n)
{
    QString stem, suffix;
    splitExtension(name, &stem, &suffix);
    // One step: a name may itself hold "%1".
    return fitLength(QStringLiteral("%1 (%2)%3").arg(stem, QString::number(n), suffix));
}

QString UniqueNamer::claim(const QString &folder, const QString &fileName)
{
    const QString dir = QDir::cleanPath(folder);
    const QString key = dir + QLatin1Char('/');
    QString name = fileName;
    // Each retry numbers the original name, not the last attempt: with "a.txt" taken twice, the
    // result is "a (1).txt" and then "a (2).txt".
    for (int n = 1; m_taken.contains(key + name.toCaseFolded()); ++n)
        name = numberedName(fileName, n);
    // Stored case-folded under the cleaned folder, so "Photo.JPG" and "photo.jpg" in one folder
    // collide, while the returned path keeps the case it was given.
    m_taken.insert(key + name.toCaseFolded());
    return dir + QLatin1Char('/') + name;
}

} // namespace OutputPaths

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
    if (suffix.toUtf8().size() > 32)
        suffix.clear();
    while (!stem.isEmpty() && (stem + suffix).toUtf8().size() > kMaxNameBytes)
        stem.chop(stem.at(stem.size() - 1).isLowSurrogate() ? 2 : 1);
    return stem + suffix;
}

} // namespace

QString sanitizeFileName(const QString &name)
{
    QString clean;
    clean.reserve(name.size());
    for (const QChar c : name) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7f || QStringView(u"/\\\"*:<>?|").contains(c))
            clean.append(QLatin1Char('_'));
        else
            clean.append(c);
    }
    if (clean.trimmed().isEmpty())
        return QStringLiteral("unnamed");
    bool onlyDots = true;
    for (const QChar c : clean)
        onlyDots = onlyDots && c == QLatin1Char('.');
    if (onlyDots)
        clean.prepend(QLatin1Char('_'));
    return fitLength(clean);
}

bool isInside(const QString &folder, const QString &path)
{
    const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString full = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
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
    for (int n = 1; m_taken.contains(key + name.toCaseFolded()); ++n)
        name = numberedName(fileName, n);
    m_taken.insert(key + name.toCaseFolded());
    return dir + QLatin1Char('/') + name;
}

} // namespace OutputPaths

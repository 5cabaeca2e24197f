#include "core/StateFolder.h"

#include "platform/Platform.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace StateFolder {

QString privateFolder(QString *error)
{
    QStringList candidates;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        candidates << QDir(runtime).filePath(QStringLiteral("dataRecovery"));
    if (QFileInfo(QStringLiteral("/dev/shm")).isDir())
        candidates << QStringLiteral("/dev/shm/dataRecovery-%1").arg(QString::number(platform::userId()));
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!appData.isEmpty())
        candidates << appData;

    QString why = QStringLiteral("no folder for the scan state");
    for (const QString &folder : std::as_const(candidates)) {
        if (folder == appData)
            QDir().mkpath(QFileInfo(folder).absolutePath());
        QString reason;
        if (platform::makePrivateFolder(folder, &reason))
            return folder;
        why = QStringLiteral("%1: %2").arg(folder, reason);
    }
    if (error)
        *error = why;
    return {};
}

} // namespace StateFolder

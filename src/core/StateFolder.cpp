/*
 * Builds this process's roots and returns the prepared scan-state folder for them. When that
 * folder is empty and the caller passed an error string, *error names the shared-memory and
 * application-data roots that were tried.
 */
#include "core/StateFolder.h"

#include "core/ScanStateFolder.h"

namespace StateFolder {

QString privateFolder(QString *error)
{
    const ScanStateRoots roots = currentScanStateRoots();
    const QString folder = prepareScanStateFolder(roots);
    if (folder.isEmpty() && error)
        *error = QStringLiteral("no private folder of this user could be made in $XDG_RUNTIME_DIR, %1 or %2")
                     .arg(roots.shmDir, roots.appDataDir);
    return folder;
}

} // namespace StateFolder

#include "core/ScanRecords.h"

#include <QFileInfo>

QString recordExtension(const QString &fileName)
{
    // QFileInfo parses the name as a path on every call, which cost the quick
    // scan more per record than the rest of its fields; a name without a
    // separator has no path to parse.
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')))
        return QFileInfo(fileName).suffix().toLower();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
}

void registerScanRecordTypes()
{
    qRegisterMetaType<FileRun>("FileRun");
    qRegisterMetaType<DeletedFileMetadata>("DeletedFileMetadata");
    qRegisterMetaType<QList<DeletedFileMetadata>>("QList<DeletedFileMetadata>");
    qRegisterMetaType<ScannedFile>("ScannedFile");
    qRegisterMetaType<QList<ScannedFile>>("QList<ScannedFile>");
    qRegisterMetaType<QSharedPointer<QList<ScannedFile>>>("QSharedPointer<QList<ScannedFile>>");
    qRegisterMetaType<RecoveryResult>("RecoveryResult");
}

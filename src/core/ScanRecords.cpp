#include "core/ScanRecords.h"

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

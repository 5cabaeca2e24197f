/*
 * Picks the raw folder reader for a file system, trying the FAT reader before the exFAT one.
 */
#include "quickscan/RawFolderReader.h"

#include "quickscan/ExfatDirectoryReader.h"
#include "quickscan/FatDirectoryReader.h"

std::unique_ptr<RawFolderReader> RawFolderReader::open(TSK_FS_INFO *fs)
{
    if (std::unique_ptr<RawFolderReader> fat = FatDirectoryReader::open(fs))
        return fat;
    // The exFAT reader's answer, null included, stands when the FAT reader declined.
    return ExfatDirectoryReader::open(fs);
}

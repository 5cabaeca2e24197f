<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
    <context>
        <name>DriveType</name>
        <message>
            <source>Internal HDD</source>
            <translation>Internal HDD</translation>
        </message>
        <message>
            <source>Internal SSD</source>
            <translation>Internal SSD</translation>
        </message>
        <message>
            <source>Internal NVMe SSD</source>
            <translation>Internal NVMe SSD</translation>
        </message>
        <message>
            <source>Internal BitLocker HDD</source>
            <translation>Internal BitLocker HDD</translation>
        </message>
        <message>
            <source>Internal BitLocker SSD</source>
            <translation>Internal BitLocker SSD</translation>
        </message>
        <message>
            <source>External HDD</source>
            <translation>External HDD</translation>
        </message>
        <message>
            <source>External SSD</source>
            <translation>External SSD</translation>
        </message>
        <message>
            <source>External NVMe SSD</source>
            <translation>External NVMe SSD</translation>
        </message>
        <message>
            <source>External USB</source>
            <translation>External USB</translation>
        </message>
        <message>
            <source>External SD Card</source>
            <translation>External SD Card</translation>
        </message>
        <message>
            <source>External Removable</source>
            <translation>External Removable</translation>
        </message>
        <message>
            <source>External BitLocker HDD</source>
            <translation>External BitLocker HDD</translation>
        </message>
        <message>
            <source>External BitLocker SSD</source>
            <translation>External BitLocker SSD</translation>
        </message>
        <message>
            <source>Virtual HDD</source>
            <translation>Virtual HDD</translation>
        </message>
        <message>
            <source>Virtual SSD</source>
            <translation>Virtual SSD</translation>
        </message>
        <message>
            <source>Network Network</source>
            <translation>Network Network</translation>
        </message>
        <message>
            <source>Internal Optical</source>
            <translation>Internal Optical</translation>
        </message>
        <message>
            <source>External Optical</source>
            <translation>External Optical</translation>
        </message>
    </context>
    <context>
        <name>CustomTitleBar</name>
        <message>
            <source>📂 Open Scan…</source>
            <translation>📂 Open Scan…</translation>
        </message>
        <message>
            <source>⏯ Resume scan…</source>
            <translation>⏯ Resume scan…</translation>
        </message>
        <message>
            <source>🌐 Language</source>
            <translation>🌐 Language</translation>
        </message>
        <message>
            <source>❓ Help</source>
            <translation>❓ Help</translation>
        </message>
        <message>
            <source>ℹ️ About</source>
            <translation>ℹ️ About</translation>
        </message>
        <message>
            <source>🔄 Check for Updates</source>
            <translation>🔄 Check for Updates</translation>
        </message>
        <message>
            <source>📹 Video Tutorial</source>
            <translation>📹 Video Tutorial</translation>
        </message>
        <message>
            <source>📧 Contact Technical Support</source>
            <translation>📧 Contact Technical Support</translation>
        </message>
        <message>
            <source>📖 Documentation</source>
            <translation>📖 Documentation</translation>
        </message>
        <message>
            <source>Minimize</source>
            <translation>Minimize</translation>
        </message>
        <message>
            <source>Maximize</source>
            <translation>Maximize</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>Close</translation>
        </message>
        <message>
            <source>Corvantis Tools - Data Recovery</source>
            <translation>Corvantis Tools - Data Recovery</translation>
        </message>
        <message>
            <source>About Corvantis Tools</source>
            <translation>About Corvantis Tools</translation>
        </message>
        <message>
            <source>Version %1</source>
            <translation>Version %1</translation>
        </message>
        <message>
            <source>Professional data recovery software</source>
            <translation>Professional data recovery software</translation>
        </message>
        <message>
            <source>Visit:</source>
            <translation>Visit:</translation>
        </message>
        <message>
            <source>Updates</source>
            <translation>Updates</translation>
        </message>
        <message>
            <source>Checking for updates...</source>
            <translation>Checking for updates...</translation>
        </message>
        <message>
            <source>Could not check for updates.
Please try again later.</source>
            <translation>Could not check for updates.
Please try again later.</translation>
        </message>
        <message>
            <source>Update Available</source>
            <translation>Update Available</translation>
        </message>
        <message>
            <source>&lt;b&gt;New version available: %1&lt;/b&gt;&lt;br&gt;&lt;br&gt;Current version: %2&lt;br&gt;&lt;br&gt;%3&lt;br&gt;&lt;br&gt;Would you like to download it now?</source>
            <translation>&lt;b&gt;New version available: %1&lt;/b&gt;&lt;br&gt;&lt;br&gt;Current version: %2&lt;br&gt;&lt;br&gt;%3&lt;br&gt;&lt;br&gt;Would you like to download it now?</translation>
        </message>
        <message>
            <source>You are using the latest version (%1).</source>
            <translation>You are using the latest version (%1).</translation>
        </message>
        <message>
            <source>Check for updates at start-up</source>
            <translation>Check for updates at start-up</translation>
        </message>
        <message>
            <source>New version available: %1

Current version: %2

%3

Would you like to download it now?</source>
            <translation>New version available: %1

Current version: %2

%3

Would you like to download it now?</translation>
        </message>
    </context>
    <context>
        <name>DriveCardWidget</name>
        <message>
            <source>Physical Disk %1</source>
            <translation>Physical Disk %1</translation>
        </message>
        <message>
            <source>RAW (Physical)</source>
            <translation>RAW (Physical)</translation>
        </message>
        <message>
            <source>Scan</source>
            <translation>Scan</translation>
        </message>
        <message>
            <source>%1 free of %2</source>
            <translation>%1 free of %2</translation>
        </message>
        <message>
            <source>🔒 Needs administrator rights</source>
            <translation>🔒 Needs administrator rights</translation>
        </message>
        <message>
            <source>Your user account cannot read this drive; scanning it needs administrator rights.</source>
            <translation>Your user account cannot read this drive; scanning it needs administrator rights.</translation>
        </message>
    </context>
    <context>
        <name>FileExplorerWidget</name>
        <message numerus="yes">
            <source>

%n file(s) are larger than the target's file system (%1) can hold (%2 at most) and are left out:
%3</source>
            <translation>
                <numerusform>

%n file is larger than the target's file system (%1) can hold (%2 at most) and is left out:
%3</numerusform>
                <numerusform>

%n files are larger than the target's file system (%1) can hold (%2 at most) and are left out:
%3</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>and %n more</source>
            <translation>
                <numerusform>and %n more</numerusform>
                <numerusform>and %n more</numerusform>
            </translation>
        </message>
        <message>
            <source>

Free space on the target: %1; the files need %2.</source>
            <translation>

Free space on the target: %1; the files need %2.</translation>
        </message>
        <message>
            <source>(in their original folders)</source>
            <translation>(in their original folders)</translation>
        </message>
        <message>
            <source>Restore What Fits</source>
            <translation>Restore What Fits</translation>
        </message>
        <message numerus="yes">
            <source>The selected files need %1, but the target has only %2 free.

%n of the files (%3) fit into the free space.</source>
            <translation>
                <numerusform>The selected files need %1, but the target has only %2 free.

%n of the files (%3) fits into the free space.</numerusform>
                <numerusform>The selected files need %1, but the target has only %2 free.

%n of the files (%3) fit into the free space.</numerusform>
            </translation>
        </message>
        <message>
            <source>Not Enough Space</source>
            <translation>Not Enough Space</translation>
        </message>
        <message>
            <source>Name deep-scan files by a photo's date and camera, a song's artist and title or a document's title; unchecked: by type and number</source>
            <translation>Name deep-scan files by a photo's date and camera, a song's artist and title or a document's title; unchecked: by type and number</translation>
        </message>
        <message>
            <source>Name carved files from their content</source>
            <translation>Name carved files from their content</translation>
        </message>
        <message>
            <source>Restore quick-scan files into their original folders; unchecked: a folder per file type</source>
            <translation>Restore quick-scan files into their original folders; unchecked: a folder per file type</translation>
        </message>
        <message>
            <source>Keep folder structure</source>
            <translation>Keep folder structure</translation>
        </message>
        <message>
            <source>Source Not Found</source>
            <translation>Source Not Found</translation>
        </message>
        <message>
            <source>By type</source>
            <translation>By type</translation>
        </message>
        <message>
            <source>By folder</source>
            <translation>By folder</translation>
        </message>
        <message>
            <source>The quick-scan files in the folders they were deleted from</source>
            <translation>The quick-scan files in the folders they were deleted from</translation>
        </message>
        <message>
            <source>Ready to scan...</source>
            <translation>Ready to scan...</translation>
        </message>
        <message>
            <source>No files selected</source>
            <translation>No files selected</translation>
        </message>
        <message>
            <source>Select All</source>
            <translation>Select All</translation>
        </message>
        <message>
            <source>Deselect All</source>
            <translation>Deselect All</translation>
        </message>
        <message>
            <source>Restore Selected</source>
            <translation>Restore Selected</translation>
        </message>
        <message>
            <source>Click to restore the selected files</source>
            <translation>Click to restore the selected files</translation>
        </message>
        <message>
            <source>✓</source>
            <translation>✓</translation>
        </message>
        <message>
            <source>Name</source>
            <translation>Name</translation>
        </message>
        <message>
            <source>Type</source>
            <translation>Type</translation>
        </message>
        <message>
            <source>Size</source>
            <translation>Size</translation>
        </message>
        <message>
            <source>Created</source>
            <translation>Created</translation>
        </message>
        <message>
            <source>Modified</source>
            <translation>Modified</translation>
        </message>
        <message>
            <source>Scanning for deleted files...</source>
            <translation>Scanning for deleted files...</translation>
        </message>
        <message>
            <source>Quick Scan Results</source>
            <translation>Quick Scan Results</translation>
        </message>
        <message>
            <source>Deep Scan Results</source>
            <translation>Deep Scan Results</translation>
        </message>
        <message>
            <source>Scan completed. Found %1 files organized by type (click folders to load)</source>
            <translation>Scan completed. Found %1 files organized by type (click folders to load)</translation>
        </message>
        <message>
            <source>Loading...</source>
            <translation>Loading...</translation>
        </message>
        <message>
            <source>Load More...</source>
            <translation>Load More...</translation>
        </message>
        <message>
            <source>Found by its deleted name in its folder</source>
            <translation>Found by its deleted name in its folder</translation>
        </message>
        <message>
            <source>Orphan: no folder entry left, found through its metadata entry</source>
            <translation>Orphan: no folder entry left, found through its metadata entry</translation>
        </message>
        <message>
            <source>Name read from a freed slot of its folder's index</source>
            <translation>Name read from a freed slot of its folder's index</translation>
        </message>
        <message>
            <source>Cluster size: %1 bytes</source>
            <translation>Cluster size: %1 bytes</translation>
        </message>
        <message>
            <source>Starts at sector %1</source>
            <translation>Starts at sector %1</translation>
        </message>
        <message>
            <source>Partial: the end of this file was not found</source>
            <translation>Partial: the end of this file was not found</translation>
        </message>
        <message>
            <source>Same file as quick-scan record %1</source>
            <translation>Same file as quick-scan record %1</translation>
        </message>
        <message>
            <source>Same file as %1 (quick scan)</source>
            <translation>Same file as %1 (quick scan)</translation>
        </message>
        <message>
            <source> (from %1 files only)</source>
            <translation> (from %1 files only)</translation>
        </message>
        <message>
            <source>%1 file(s) selected for recovery%2</source>
            <translation>%1 file(s) selected for recovery%2</translation>
        </message>
        <message>
            <source>No files selected - Click file type folders to load files</source>
            <translation>No files selected - Click file type folders to load files</translation>
        </message>
        <message>
            <source>%1 file(s) selected for recovery</source>
            <translation>%1 file(s) selected for recovery</translation>
        </message>
        <message>
            <source>Deep scanning... %1 (%2%)</source>
            <translation>Deep scanning... %1 (%2%)</translation>
        </message>
        <message>
            <source>Scan Paused</source>
            <translation>Scan Paused</translation>
        </message>
        <message>
            <source>Scan has been paused. You can now restore files.</source>
            <translation>Scan has been paused. You can now restore files.</translation>
        </message>
        <message>
            <source>No Files Selected</source>
            <translation>No Files Selected</translation>
        </message>
        <message>
            <source>No files were selected for recovery.</source>
            <translation>No files were selected for recovery.</translation>
        </message>
        <message>
            <source>Restore Running</source>
            <translation>Restore Running</translation>
        </message>
        <message>
            <source>A restore is already running. Wait for its report before you start another.</source>
            <translation>A restore is already running. Wait for its report before you start another.</translation>
        </message>
        <message>
            <source>Scan Not Paused</source>
            <translation>Scan Not Paused</translation>
        </message>
        <message>
            <source>The quick scan cannot be paused. Wait for the deep scan to start, or stop the scan.</source>
            <translation>The quick scan cannot be paused. Wait for the deep scan to start, or stop the scan.</translation>
        </message>
        <message>
            <source>Scan Not Stopped</source>
            <translation>Scan Not Stopped</translation>
        </message>
        <message>
            <source>The scan is still running.</source>
            <translation>The scan is still running.</translation>
        </message>
        <message numerus="yes">
            <source>

%n carved file(s) are the same as quick-scan files and are restored once, under their quick-scan names.</source>
            <translation>
                <numerusform>

%n carved file is the same as a quick-scan file and is restored once, under its quick-scan name.</numerusform>
                <numerusform>

%n carved files are the same as quick-scan files and are restored once, under their quick-scan names.</numerusform>
            </translation>
        </message>
        <message>
            <source>Recovery progress: %1 of %2 files
Currently processing: %3</source>
            <translation>Recovery progress: %1 of %2 files
Currently processing: %3</translation>
        </message>
        <message>
            <source>Recovery completed successfully! %1 files recovered.</source>
            <translation>Recovery completed successfully! %1 files recovered.</translation>
        </message>
        <message>
            <source>Recovery finished: %1 of %2 files recovered.</source>
            <translation>Recovery finished: %1 of %2 files recovered.</translation>
        </message>
        <message>
            <source>Reading %1 for its preview...</source>
            <translation>Reading %1 for its preview...</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Cancel</translation>
        </message>
        <message>
            <source>Preview</source>
            <translation>Preview</translation>
        </message>
        <message>
            <source>Preview Error</source>
            <translation>Preview Error</translation>
        </message>
        <message>
            <source>Invalid file data. Cannot preview this file.</source>
            <translation>Invalid file data. Cannot preview this file.</translation>
        </message>
        <message>
            <source>File is too large for preview (%1).
Please use an external viewer.</source>
            <translation>File is too large for preview (%1).
Please use an external viewer.</translation>
        </message>
        <message>
            <source>Failed to recover file data: %1</source>
            <translation>Failed to recover file data: %1</translation>
        </message>
        <message>
            <source>Failed to create preview dialog: %1</source>
            <translation>Failed to create preview dialog: %1</translation>
        </message>
        <message>
            <source>Failed to read file data from disk for preview. The file may be fragmented or unreadable.</source>
            <translation>Failed to read file data from disk for preview. The file may be fragmented or unreadable.</translation>
        </message>
    </context>
    <context>
        <name>MainWindow</name>
        <message>
            <source>Resume a Saved Scan</source>
            <translation>Resume a Saved Scan</translation>
        </message>
        <message>
            <source>Open a Saved Scan</source>
            <translation>Open a Saved Scan</translation>
        </message>
        <message>
            <source>Saved scans (*.drscan);;All files (*)</source>
            <translation>Saved scans (*.drscan);;All files (*)</translation>
        </message>
        <message>
            <source>Cannot Resume Scan</source>
            <translation>Cannot Resume Scan</translation>
        </message>
        <message>
            <source>Cannot Open Scan</source>
            <translation>Cannot Open Scan</translation>
        </message>
        <message>
            <source>Preview and restore need the drive this scan was made on: %1 (%2 bytes).</source>
            <translation>Preview and restore need the drive this scan was made on: %1 (%2 bytes).</translation>
        </message>
        <message>
            <source>The drive at this place now holds other data.</source>
            <translation>The drive at this place now holds other data.</translation>
        </message>
        <message>
            <source>The drive is not connected.</source>
            <translation>The drive is not connected.</translation>
        </message>
        <message>
            <source>Source not found: the results can be browsed, but not previewed or restored</source>
            <translation>Source not found: the results can be browsed, but not previewed or restored</translation>
        </message>
        <message>
            <source>The scan's drive %1 is now %2</source>
            <translation>The scan's drive %1 is now %2</translation>
        </message>
        <message>
            <source>Save Scan</source>
            <translation>Save Scan</translation>
        </message>
        <message>
            <source>Saved scans (*.drscan)</source>
            <translation>Saved scans (*.drscan)</translation>
        </message>
        <message>
            <source>Scan saved to %1</source>
            <translation>Scan saved to %1</translation>
        </message>
        <message>
            <source>MainWindow</source>
            <translation>MainWindow</translation>
        </message>
        <message>
            <source>Data Recovery</source>
            <translation>Data Recovery</translation>
        </message>
        <message>
            <source>Advanced Recovery</source>
            <translation>Advanced Recovery</translation>
        </message>
        <message>
            <source>Technical Assistance</source>
            <translation>Technical Assistance</translation>
        </message>
        <message>
            <source>  PC Recovery</source>
            <translation>  PC Recovery</translation>
        </message>
        <message>
            <source>  SD Card Recovery</source>
            <translation>  SD Card Recovery</translation>
        </message>
        <message>
            <source>  NAS Recovery</source>
            <translation>  NAS Recovery</translation>
        </message>
        <message>
            <source>  Phone Recovery</source>
            <translation>  Phone Recovery</translation>
        </message>
        <message>
            <source>  Crashed PC Recovery</source>
            <translation>  Crashed PC Recovery</translation>
        </message>
        <message>
            <source>  Help</source>
            <translation>  Help</translation>
        </message>
        <message>
            <source>Select a Drive to start recovering</source>
            <translation>Select a Drive to start recovering</translation>
        </message>
        <message>
            <source>Drives Detected</source>
            <translation>Drives Detected</translation>
        </message>
        <message>
            <source>Coming Soon!</source>
            <translation>Coming Soon!</translation>
        </message>
        <message>
            <source>Recycle Bin</source>
            <translation>Recycle Bin</translation>
        </message>
        <message>
            <source>Desktop</source>
            <translation>Desktop</translation>
        </message>
        <message>
            <source>Select Folder</source>
            <translation>Select Folder</translation>
        </message>
        <message>
            <source>Help &amp; Support</source>
            <translation>Help &amp; Support</translation>
        </message>
        <message>
            <source>Data Recovery Guidelines</source>
            <translation>Data Recovery Guidelines</translation>
        </message>
        <message>
            <source>• &lt;b&gt;Stop using the drive:&lt;/b&gt; To prevent overwriting deleted data, stop writing any new files to the affected drive immediately.&lt;br&gt;• &lt;b&gt;Scan First:&lt;/b&gt; Use the Quick Scan for recently deleted files and Deep Scan for formatted or corrupted drives.&lt;br&gt;• &lt;b&gt;Preview Files:&lt;/b&gt; If some files does not preview it means that its corrupted or some internal error recover it might work on the system when recovered.&lt;br&gt;• &lt;b&gt;Save to a different drive:&lt;/b&gt; Never recover files back to the same drive you are scanning from.</source>
            <translation>• &lt;b&gt;Stop using the drive:&lt;/b&gt; To prevent overwriting deleted data, stop writing any new files to the affected drive immediately.&lt;br&gt;• &lt;b&gt;Scan First:&lt;/b&gt; Use the Quick Scan for recently deleted files and Deep Scan for formatted or corrupted drives.&lt;br&gt;• &lt;b&gt;Preview Files:&lt;/b&gt; If some files does not preview it means that its corrupted or some internal error recover it might work on the system when recovered.&lt;br&gt;• &lt;b&gt;Save to a different drive:&lt;/b&gt; Never recover files back to the same drive you are scanning from.</translation>
        </message>
        <message>
            <source>Need more help?</source>
            <translation>Need more help?</translation>
        </message>
        <message>
            <source>If you encounter any issues or have questions, feel free to reach out to our support team.</source>
            <translation>If you encounter any issues or have questions, feel free to reach out to our support team.</translation>
        </message>
        <message>
            <source>Email:  </source>
            <translation>Email:  </translation>
        </message>
        <message>
            <source>Visit Contact Us Page</source>
            <translation>Visit Contact Us Page</translation>
        </message>
        <message>
            <source>Drive list updated.</source>
            <translation>Drive list updated.</translation>
        </message>
        <message>
            <source>External drives (%1)</source>
            <translation>External drives (%1)</translation>
        </message>
        <message>
            <source>No Drive Selected</source>
            <translation>No Drive Selected</translation>
        </message>
        <message>
            <source>Please select a drive to scan.</source>
            <translation>Please select a drive to scan.</translation>
        </message>
        <message>
            <source>Error</source>
            <translation>Error</translation>
        </message>
        <message>
            <source>Unable to resolve raw device path</source>
            <translation>Unable to resolve raw device path</translation>
        </message>
        <message>
            <source>Administrator Rights Needed</source>
            <translation>Administrator Rights Needed</translation>
        </message>
        <message>
            <source>Your user account cannot read %1. Scanning it needs administrator rights.

Start the program again as administrator? Image files and drives you can read need no such rights.</source>
            <translation>Your user account cannot read %1. Scanning it needs administrator rights.

Start the program again as administrator? Image files and drives you can read need no such rights.</translation>
        </message>
        <message>
            <source>Administrator rights were not granted.</source>
            <translation>Administrator rights were not granted.</translation>
        </message>
        <message>
            <source>The program could not be started with administrator rights (no password prompt could be shown).</source>
            <translation>The program could not be started with administrator rights (no password prompt could be shown).</translation>
        </message>
        <message>
            <source>%1 cannot be read; everything else works as before.</source>
            <translation>%1 cannot be read; everything else works as before.</translation>
        </message>
        <message>
            <source>The scan could not be started: %1</source>
            <translation>The scan could not be started: %1</translation>
        </message>
    </context>
    <context>
        <name>ScanWindow</name>
        <message>
            <source>&amp;Scan</source>
            <translation>&amp;Scan</translation>
        </message>
        <message>
            <source>Save Scan…</source>
            <translation>Save Scan…</translation>
        </message>
        <message>
            <source>File Recovery Scanner</source>
            <translation>File Recovery Scanner</translation>
        </message>
        <message>
            <source>Files found: 0</source>
            <translation>Files found: 0</translation>
        </message>
        <message>
            <source>Pause</source>
            <translation>Pause</translation>
        </message>
        <message>
            <source>Stop Scan</source>
            <translation>Stop Scan</translation>
        </message>
        <message>
            <source>Return to Home</source>
            <translation>Return to Home</translation>
        </message>
        <message>
            <source>File Recovery Scanner - %1</source>
            <translation>File Recovery Scanner - %1</translation>
        </message>
        <message>
            <source>Scan started at </source>
            <translation>Scan started at </translation>
        </message>
        <message>
            <source>Started: %1 | Elapsed: %2</source>
            <translation>Started: %1 | Elapsed: %2</translation>
        </message>
        <message>
            <source>Files found: %1</source>
            <translation>Files found: %1</translation>
        </message>
        <message>
            <source>Scan paused</source>
            <translation>Scan paused</translation>
        </message>
        <message>
            <source>Scan resumed</source>
            <translation>Scan resumed</translation>
        </message>
        <message>
            <source>Resume Scanning</source>
            <translation>Resume Scanning</translation>
        </message>
        <message>
            <source>Are you sure you want to stop the scan?</source>
            <translation>Are you sure you want to stop the scan?</translation>
        </message>
        <message>
            <source>Stopping scan...</source>
            <translation>Stopping scan...</translation>
        </message>
        <message>
            <source>Stopping...</source>
            <translation>Stopping...</translation>
        </message>
        <message>
            <source>Scan Completed</source>
            <translation>Scan Completed</translation>
        </message>
        <message>
            <source>Quick Scan completed. Advance Deep Scanning Started.</source>
            <translation>Quick Scan completed. Advance Deep Scanning Started.</translation>
        </message>
        <message numerus="yes">
            <source>%n areas could not be read</source>
            <translation>
                <numerusform>%n area could not be read</numerusform>
                <numerusform>%n areas could not be read</numerusform>
            </translation>
        </message>
        <message>
            <source>The scan stopped: the drive could not be read any more (%1).</source>
            <translation>The scan stopped: the drive could not be read any more (%1).</translation>
        </message>
        <message>
            <source>Scan finished. Total time: %1</source>
            <translation>Scan finished. Total time: %1</translation>
        </message>
        <message>
            <source>Close Window</source>
            <translation>Close Window</translation>
        </message>
        <message>
            <source>Scan is still running. Close anyway?</source>
            <translation>Scan is still running. Close anyway?</translation>
        </message>
        <message>
            <source>The scan could not be resumed</source>
            <translation>The scan could not be resumed</translation>
        </message>
        <message>
            <source>The scan could not be paused</source>
            <translation>The scan could not be paused</translation>
        </message>
        <message>
            <source>Scan stopped</source>
            <translation>Scan stopped</translation>
        </message>
        <message>
            <source>%1 areas could not be read</source>
            <translation>%1 areas could not be read</translation>
        </message>
        <message>
            <source>The scan stopped early: %1</source>
            <translation>The scan stopped early: %1</translation>
        </message>
        <message>
            <source>Stop Checks</source>
            <translation>Stop Checks</translation>
        </message>
        <message>
            <source>Checking the findings: %1 of %2</source>
            <translation>Checking the findings: %1 of %2</translation>
        </message>
        <message>
            <source>Checks stopped: conditions shown where known</source>
            <translation>Checks stopped: conditions shown where known</translation>
        </message>
        <message>
            <source>Checks finished: the condition of every file is shown</source>
            <translation>Checks finished: the condition of every file is shown</translation>
        </message>
    </context>
    <context>
        <name>ScanStateQuestion</name>
        <message>
            <source>No Folder in Memory</source>
            <translation>No Folder in Memory</translation>
        </message>
        <message>
            <source>The scan database cannot be kept in memory:
%1

It can be written to a folder on a disk instead. Writing to the drive you want to scan may overwrite the files you want back, so choose a folder on another drive.</source>
            <translation>The scan database cannot be kept in memory:
%1

It can be written to a folder on a disk instead. Writing to the drive you want to scan may overwrite the files you want back, so choose a folder on another drive.</translation>
        </message>
        <message>
            <source>Choose Folder...</source>
            <translation>Choose Folder...</translation>
        </message>
        <message>
            <source>Quit</source>
            <translation>Quit</translation>
        </message>
        <message>
            <source>Folder for the Scan Database</source>
            <translation>Folder for the Scan Database</translation>
        </message>
    </context>
    <context>
        <name>PdfPreviewHandler</name>
        <message>
            <source>Loading PDF...</source>
            <translation>Loading PDF...</translation>
        </message>
        <message>
            <source>Preview Error

The PDF could not be shown within %1 seconds and was given up. It may be damaged or made to stall a viewer; restore it and open it with care.</source>
            <translation>Preview Error

The PDF could not be shown within %1 seconds and was given up. It may be damaged or made to stall a viewer; restore it and open it with care.</translation>
        </message>
        <message>
            <source>Preview Error

%1</source>
            <translation>Preview Error

%1</translation>
        </message>
    </context>
    <context>
        <name>RestoreReportDialog</name>
        <message>
            <source>Left out (the target cannot take them): %1</source>
            <translation>Left out (the target cannot take them): %1</translation>
        </message>
        <message>
            <source>What was written, with each file's SHA-256: %1</source>
            <translation>What was written, with each file's SHA-256: %1</translation>
        </message>
        <message>
            <source>DFXML</source>
            <translation>DFXML</translation>
        </message>
        <message>
            <source>report (CSV)</source>
            <translation>report (CSV)</translation>
        </message>
        <message>
            <source>Data Recovery Complete</source>
            <translation>Data Recovery Complete</translation>
        </message>
        <message>
            <source>Data Recovery Stopped</source>
            <translation>Data Recovery Stopped</translation>
        </message>
        <message>
            <source>Data Recovery Finished</source>
            <translation>Data Recovery Finished</translation>
        </message>
        <message>
            <source>Show Details...</source>
            <translation>Show Details...</translation>
        </message>
        <message>
            <source>Hide Details...</source>
            <translation>Hide Details...</translation>
        </message>
        <message>
            <source>Open Recovery Folder</source>
            <translation>Open Recovery Folder</translation>
        </message>
        <message>
            <source>Data recovery process completed successfully! ✓</source>
            <translation>Data recovery process completed successfully! ✓</translation>
        </message>
        <message>
            <source>No files were restored.</source>
            <translation>No files were restored.</translation>
        </message>
        <message>
            <source>The restore was stopped before every file was restored.</source>
            <translation>The restore was stopped before every file was restored.</translation>
        </message>
        <message>
            <source>The restore could not be completed: %1</source>
            <translation>The restore could not be completed: %1</translation>
        </message>
        <message>
            <source>Some files could not be restored.</source>
            <translation>Some files could not be restored.</translation>
        </message>
        <message>
            <source>Restored: %1 of %2 files</source>
            <translation>Restored: %1 of %2 files</translation>
        </message>
        <message>
            <source>Verified before the restore (decoded whole): %1</source>
            <translation>Verified before the restore (decoded whole): %1</translation>
        </message>
        <message>
            <source>Failed: %1</source>
            <translation>Failed: %1</translation>
        </message>
        <message>
            <source>Restored in part: %1</source>
            <translation>Restored in part: %1</translation>
        </message>
        <message>
            <source>Not attempted: %1</source>
            <translation>Not attempted: %1</translation>
        </message>
        <message>
            <source>Skipped (empty files): %1</source>
            <translation>Skipped (empty files): %1</translation>
        </message>
        <message>
            <source>Files recovered to:</source>
            <translation>Files recovered to:</translation>
        </message>
        <message>
            <source>Failed:</source>
            <translation>Failed:</translation>
        </message>
        <message>
            <source>Not attempted:</source>
            <translation>Not attempted:</translation>
        </message>
        <message>
            <source>Restored in part:</source>
            <translation>Restored in part:</translation>
        </message>
        <message>
            <source>Skipped:</source>
            <translation>Skipped:</translation>
        </message>
    </context>
    <context>
        <name>DesktopOpener</name>
        <message>
            <source>Open Folder</source>
            <translation>Open Folder</translation>
        </message>
        <message>
            <source>Open Address</source>
            <translation>Open Address</translation>
        </message>
        <message>
            <source>No program to open folders was found. The folder is here:</source>
            <translation>No program to open folders was found. The folder is here:</translation>
        </message>
        <message>
            <source>No program to open this address was found. Copy it and open it yourself:</source>
            <translation>No program to open this address was found. Copy it and open it yourself:</translation>
        </message>
        <message>
            <source>Copy</source>
            <translation>Copy</translation>
        </message>
        <message>
            <source>Copied</source>
            <translation>Copied</translation>
        </message>
    </context>
    <context>
        <name>FolderChooser</name>
        <message>
            <source>The folder could not be made:</source>
            <translation>The folder could not be made:</translation>
        </message>
    </context>
    <context>
        <name>ScanResultsModel</name>
        <message>
            <source>Found by its deleted name in its folder</source>
            <translation>Found by its deleted name in its folder</translation>
        </message>
        <message>
            <source>Orphan: no folder entry left, found through its metadata entry</source>
            <translation>Orphan: no folder entry left, found through its metadata entry</translation>
        </message>
        <message>
            <source>Name read from a freed slot of its folder's index</source>
            <translation>Name read from a freed slot of its folder's index</translation>
        </message>
        <message>
            <source>Cluster size: %1 bytes</source>
            <translation>Cluster size: %1 bytes</translation>
        </message>
        <message>
            <source>Starts at sector %1</source>
            <translation>Starts at sector %1</translation>
        </message>
        <message>
            <source>Partial: the end of this file was not found</source>
            <translation>Partial: the end of this file was not found</translation>
        </message>
        <message>
            <source>Same file as %1 (quick scan)</source>
            <translation>Same file as %1 (quick scan)</translation>
        </message>
        <message>
            <source>Same file as quick-scan record %1</source>
            <translation>Same file as quick-scan record %1</translation>
        </message>
        <message>
            <source>Deep Scan Results</source>
            <translation>Deep Scan Results</translation>
        </message>
        <message>
            <source>Quick Scan Results</source>
            <translation>Quick Scan Results</translation>
        </message>
        <message>
            <source>%1 - loading...</source>
            <translation>%1 - loading...</translation>
        </message>
        <message>
            <source>✓</source>
            <translation>✓</translation>
        </message>
        <message>
            <source>Name</source>
            <translation>Name</translation>
        </message>
        <message>
            <source>Type</source>
            <translation>Type</translation>
        </message>
        <message>
            <source>Size</source>
            <translation>Size</translation>
        </message>
        <message>
            <source>Created</source>
            <translation>Created</translation>
        </message>
        <message>
            <source>Modified</source>
            <translation>Modified</translation>
        </message>
        <message>
            <location filename="../src/ui/ScanResultsModel.cpp" line="386" />
            <source>Found in the file system's journal: an earlier copy of its metadata</source>
            <translation>Found in the file system's journal: an earlier copy of its metadata</translation>
        </message>
        <message>
            <source>%1 % of its clusters now belong to other files</source>
            <translation>%1 % of its clusters now belong to other files</translation>
        </message>
        <message>
            <source>Verified: the whole file was read and decoded without error</source>
            <translation>Verified: the whole file was read and decoded without error</translation>
        </message>
        <message>
            <source>Damaged: decoding the file failed</source>
            <translation>Damaged: decoding the file failed</translation>
        </message>
        <message>
            <source>Time recorded in the file's content (%1): %2</source>
            <translation>Time recorded in the file's content (%1): %2</translation>
        </message>
        <message>
            <source>Its content suggests the name: %1</source>
            <translation>Its content suggests the name: %1</translation>
        </message>
        <message>
            <source>Damaged: its structure is broken inside</source>
            <translation>Damaged: its structure is broken inside</translation>
        </message>
        <message>
            <source>Overwritten %1 %</source>
            <translation>Overwritten %1 %</translation>
        </message>
        <message>
            <source>Verified</source>
            <translation>Verified</translation>
        </message>
        <message>
            <source>Damaged</source>
            <translation>Damaged</translation>
        </message>
        <message>
            <source>Good</source>
            <translation>Good</translation>
        </message>
        <message>
            <source>Partial</source>
            <translation>Partial</translation>
        </message>
        <message>
            <source>Complete</source>
            <translation>Complete</translation>
        </message>
        <message>
            <source>Accessed</source>
            <translation>Accessed</translation>
        </message>
        <message>
            <source>Condition</source>
            <translation>Condition</translation>
        </message>
    </context>
    <context>
        <name>DriveCardWidget</name>
        <message>
            <source>%1, free space unknown</source>
            <translation>%1, free space unknown</translation>
        </message>
    </context>
    <context>
        <name>ScanWindow</name>
        <message>
            <source>%1 s</source>
            <translation>%1 s</translation>
        </message>
        <message>
            <source>%1 min %2 s</source>
            <translation>%1 min %2 s</translation>
        </message>
        <message>
            <source>%1 h %2 min</source>
            <translation>%1 h %2 min</translation>
        </message>
        <message>
            <source>Scanned %1 of %2 (%3 %)</source>
            <translation>Scanned %1 of %2 (%3 %)</translation>
        </message>
        <message>
            <source>%1/s</source>
            <translation>%1/s</translation>
        </message>
        <message>
            <source>about %1 left</source>
            <translation>about %1 left</translation>
        </message>
        <message>
            <source>estimating time left…</source>
            <translation>estimating time left…</translation>
        </message>
        <message>
            <source>Quick scan: %1 %</source>
            <translation>Quick scan: %1 %</translation>
        </message>
    </context>
    <context>
        <name>FileExplorerWidget</name>
        <message>
            <source>Photo gallery</source>
            <translation>Photo gallery</translation>
        </message>
        <message>
            <source>Show the photos found as thumbnails</source>
            <translation>Show the photos found as thumbnails</translation>
        </message>
        <message>
            <source>Show as list</source>
            <translation>Show as list</translation>
        </message>
    </context>
    <context>
        <name>GalleryView</name>
        <message>
            <source>No photos found yet</source>
            <translation>No photos found yet</translation>
        </message>
        <message>
            <source>No photos match the filter</source>
            <translation>No photos match the filter</translation>
        </message>
        <message numerus="yes">
            <source>%n photo(s) — click one to preview it</source>
            <translation>
                <numerusform>%n photo — click it to preview it</numerusform>
                <numerusform>%n photos — click one to preview it</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>FilePreviewDialog</name>
        <message>
            <source>Damaged</source>
            <translation>Damaged</translation>
        </message>
        <message>
            <source>Partial</source>
            <translation>Partial</translation>
        </message>
        <message>
            <source>Complete</source>
            <translation>Complete</translation>
        </message>
        <message>
            <source>found at sector %1</source>
            <translation>found at sector %1</translation>
        </message>
        <message>
            <source>Size: %1</source>
            <translation>Size: %1</translation>
        </message>
        <message>
            <source>Created: %1</source>
            <translation>Created: %1</translation>
        </message>
        <message>
            <source>Modified: %1</source>
            <translation>Modified: %1</translation>
        </message>
        <message>
            <source>Accessed: %1</source>
            <translation>Accessed: %1</translation>
        </message>
        <message>
            <source>Content time: %1 (from %2)</source>
            <translation>Content time: %1 (from %2)</translation>
        </message>
        <message>
            <source>Condition: %1</source>
            <translation>Condition: %1</translation>
        </message>
        <message>
            <source>Path: %1</source>
            <translation>Path: %1</translation>
        </message>
    </context>
    <context>
        <name>ArchivePreviewHandler</name>
        <message>
            <source>No archive data available for preview</source>
            <translation>No archive data available for preview</translation>
        </message>
        <message>
            <source>Reading the list of entries…</source>
            <translation>Reading the list of entries…</translation>
        </message>
        <message>
            <source>The list of entries could not be read: the archive is damaged or cut.</source>
            <translation>The list of entries could not be read: the archive is damaged or cut.</translation>
        </message>
        <message>
            <source>%1 archive: its list of entries is packed and is not shown here.</source>
            <translation>%1 archive: its list of entries is packed and is not shown here.</translation>
        </message>
        <message numerus="yes">
            <source>%1 archive: %n entries</source>
            <translation>
                <numerusform>%1 archive: %n entry</numerusform>
                <numerusform>%1 archive: %n entries</numerusform>
            </translation>
        </message>
        <message>
            <source>(the list ends early: the archive is cut or damaged)</source>
            <translation>(the list ends early: the archive is cut or damaged)</translation>
        </message>
        <message>
            <source>Name</source>
            <translation>Name</translation>
        </message>
        <message>
            <source>Size</source>
            <translation>Size</translation>
        </message>
    </context>
    <context>
        <name>FolderResultsModel</name>
        <message>
            <source>Deleted folder</source>
            <translation>Deleted folder</translation>
        </message>
        <message>
            <source>Partition at %1</source>
            <translation>Partition at %1</translation>
        </message>
        <message>
            <source>Orphan files</source>
            <translation>Orphan files</translation>
        </message>
        <message>
            <source>Files whose folder entry is gone, found through their metadata entries</source>
            <translation>Files whose folder entry is gone, found through their metadata entries</translation>
        </message>
    </context>
    <context>
        <name>ResultsFilterBar</name>
        <message>
            <source>Type</source>
            <translation>Type</translation>
        </message>
        <message>
            <source>Type (%1)</source>
            <translation>Type (%1)</translation>
        </message>
        <message>
            <source>any</source>
            <translation>any</translation>
        </message>
        <message>
            <source>Search names (* and ? allowed)</source>
            <translation>Search names (* and ? allowed)</translation>
        </message>
        <message>
            <source>Size from</source>
            <translation>Size from</translation>
        </message>
        <message>
            <source>to</source>
            <translation>to</translation>
        </message>
        <message>
            <source>Dated from</source>
            <translation>Dated from</translation>
        </message>
        <message>
            <source>Quick-scan files by their modified time, carved files by the time their content records</source>
            <translation>Quick-scan files by their modified time, carved files by the time their content records</translation>
        </message>
        <message>
            <source>Condition</source>
            <translation>Condition</translation>
        </message>
        <message>
            <source>Good</source>
            <translation>Good</translation>
        </message>
        <message>
            <source>Overwritten</source>
            <translation>Overwritten</translation>
        </message>
        <message>
            <source>Complete</source>
            <translation>Complete</translation>
        </message>
        <message>
            <source>Partial</source>
            <translation>Partial</translation>
        </message>
        <message>
            <source>Damaged</source>
            <translation>Damaged</translation>
        </message>
        <message>
            <source>Verified</source>
            <translation>Verified</translation>
        </message>
        <message>
            <source>Hide files under</source>
            <translation>Hide files under</translation>
        </message>
        <message>
            <source>Hide carved copies of files found by name</source>
            <translation>Hide carved copies of files found by name</translation>
        </message>
        <message>
            <source>A carved file that starts where a quick-scan file starts and has its size is the same file</source>
            <translation>A carved file that starts where a quick-scan file starts and has its size is the same file</translation>
        </message>
        <message>
            <source>Hide exact duplicates</source>
            <translation>Hide exact duplicates</translation>
        </message>
        <message>
            <source>Of carved files with the same content, only the first is shown</source>
            <translation>Of carved files with the same content, only the first is shown</translation>
        </message>
        <message>
            <source>Clear Filter</source>
            <translation>Clear Filter</translation>
        </message>
        <message>
            <source>Condition (%1)</source>
            <translation>Condition (%1)</translation>
        </message>
    </context>
    <context>
        <name>FileType</name>
        <message>
            <source>JPEG Images</source>
            <translation>JPEG Images</translation>
        </message>
        <message>
            <source>PNG Images</source>
            <translation>PNG Images</translation>
        </message>
        <message>
            <source>GIF Images</source>
            <translation>GIF Images</translation>
        </message>
        <message>
            <source>Bitmap Images</source>
            <translation>Bitmap Images</translation>
        </message>
        <message>
            <source>WebP Images</source>
            <translation>WebP Images</translation>
        </message>
        <message>
            <source>MP3 Audio</source>
            <translation>MP3 Audio</translation>
        </message>
        <message>
            <source>WAV Audio</source>
            <translation>WAV Audio</translation>
        </message>
        <message>
            <source>FLAC Audio</source>
            <translation>FLAC Audio</translation>
        </message>
        <message>
            <source>OGG Audio</source>
            <translation>OGG Audio</translation>
        </message>
        <message>
            <source>M4A Audio</source>
            <translation>M4A Audio</translation>
        </message>
        <message>
            <source>MP4 Videos</source>
            <translation>MP4 Videos</translation>
        </message>
        <message>
            <source>AVI Videos</source>
            <translation>AVI Videos</translation>
        </message>
        <message>
            <source>MKV Videos</source>
            <translation>MKV Videos</translation>
        </message>
        <message>
            <source>MOV Videos</source>
            <translation>MOV Videos</translation>
        </message>
        <message>
            <source>WMV Videos</source>
            <translation>WMV Videos</translation>
        </message>
        <message>
            <source>PDF Documents</source>
            <translation>PDF Documents</translation>
        </message>
        <message>
            <source>Word Documents</source>
            <translation>Word Documents</translation>
        </message>
        <message>
            <source>Excel Spreadsheets</source>
            <translation>Excel Spreadsheets</translation>
        </message>
        <message>
            <source>PowerPoint Presentations</source>
            <translation>PowerPoint Presentations</translation>
        </message>
        <message>
            <source>Text Files</source>
            <translation>Text Files</translation>
        </message>
        <message>
            <source>RTF Documents</source>
            <translation>RTF Documents</translation>
        </message>
        <message>
            <source>Web Pages</source>
            <translation>Web Pages</translation>
        </message>
        <message>
            <source>SVG Images</source>
            <translation>SVG Images</translation>
        </message>
        <message>
            <source>Email Messages</source>
            <translation>Email Messages</translation>
        </message>
        <message>
            <source>Mailboxes</source>
            <translation>Mailboxes</translation>
        </message>
        <message>
            <source>ZIP Archives</source>
            <translation>ZIP Archives</translation>
        </message>
        <message>
            <source>RAR Archives</source>
            <translation>RAR Archives</translation>
        </message>
        <message>
            <source>7-Zip Archives</source>
            <translation>7-Zip Archives</translation>
        </message>
        <message>
            <source>TAR Archives</source>
            <translation>TAR Archives</translation>
        </message>
        <message>
            <source>GZip Archives</source>
            <translation>GZip Archives</translation>
        </message>
        <message>
            <source>Executables</source>
            <translation>Executables</translation>
        </message>
        <message>
            <source>Windows Installers</source>
            <translation>Windows Installers</translation>
        </message>
        <message>
            <source>HEIC Images</source>
            <translation>HEIC Images</translation>
        </message>
        <message>
            <source>AVIF Images</source>
            <translation>AVIF Images</translation>
        </message>
        <message>
            <source>Canon Raw Images</source>
            <translation>Canon Raw Images</translation>
        </message>
        <message>
            <source>Opus Audio</source>
            <translation>Opus Audio</translation>
        </message>
        <message>
            <source>WMA Audio</source>
            <translation>WMA Audio</translation>
        </message>
        <message>
            <source>OGG Videos</source>
            <translation>OGG Videos</translation>
        </message>
        <message>
            <source>WebM Videos</source>
            <translation>WebM Videos</translation>
        </message>
        <message>
            <source>MPEG Videos</source>
            <translation>MPEG Videos</translation>
        </message>
        <message>
            <source>MPEG-TS Videos</source>
            <translation>MPEG-TS Videos</translation>
        </message>
        <message>
            <source>AVCHD Videos</source>
            <translation>AVCHD Videos</translation>
        </message>
        <message>
            <source>XZ Archives</source>
            <translation>XZ Archives</translation>
        </message>
        <message>
            <source>BZip2 Archives</source>
            <translation>BZip2 Archives</translation>
        </message>
        <message>
            <source>SQLite Databases</source>
            <translation>SQLite Databases</translation>
        </message>
        <message>
            <source>Unknown Files</source>
            <translation>Unknown Files</translation>
        </message>
        <message>
            <source>%1 Files</source>
            <translation>%1 Files</translation>
        </message>
    </context>
</TS>

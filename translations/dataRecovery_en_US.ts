<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>CustomTitleBar</name>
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
</context>
<context>
    <name>DriveCardWidget</name>
    <message>
        <source>Scan</source>
        <translation>Scan</translation>
    </message>
    <message>
        <source>%1 free of %2</source>
        <translation>%1 free of %2</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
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
</context>
</TS>

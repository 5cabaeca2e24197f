<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CustomTitleBar</name>
    <message>
        <source>🌐 Language</source>
        <translation>🌐 Sprache</translation>
    </message>
    <message>
        <source>❓ Help</source>
        <translation>❓ Hilfe</translation>
    </message>
    <message>
        <source>ℹ️ About</source>
        <translation>ℹ️ Über</translation>
    </message>
    <message>
        <source>🔄 Check for Updates</source>
        <translation>🔄 Nach Updates suchen</translation>
    </message>
    <message>
        <source>📹 Video Tutorial</source>
        <translation>📹 Video-Anleitung</translation>
    </message>
    <message>
        <source>📧 Contact Technical Support</source>
        <translation>📧 Technischen Support kontaktieren</translation>
    </message>
    <message>
        <source>📖 Documentation</source>
        <translation>📖 Dokumentation</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>Minimieren</translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation>Maximieren</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Corvantis Tools - Data Recovery</source>
        <translation>Corvantis Tools - Datenrettung</translation>
    </message>
    <message>
        <source>About Corvantis Tools</source>
        <translation>Über Corvantis Tools</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Professional data recovery software</source>
        <translation>Professionelle Software zur Datenrettung</translation>
    </message>
    <message>
        <source>Visit:</source>
        <translation>Besuchen Sie uns:</translation>
    </message>
    <message>
        <source>Updates</source>
        <translation>Updates</translation>
    </message>
    <message>
        <source>Checking for updates...</source>
        <translation>Suche nach Updates …</translation>
    </message>
    <message>
        <source>Could not check for updates.
Please try again later.</source>
        <translation>Die Suche nach Updates ist fehlgeschlagen.
Bitte versuchen Sie es später erneut.</translation>
    </message>
    <message>
        <source>Update Available</source>
        <translation>Update verfügbar</translation>
    </message>
    <message>
        <source>&lt;b&gt;New version available: %1&lt;/b&gt;&lt;br&gt;&lt;br&gt;Current version: %2&lt;br&gt;&lt;br&gt;%3&lt;br&gt;&lt;br&gt;Would you like to download it now?</source>
        <translation>&lt;b&gt;Neue Version verfügbar: %1&lt;/b&gt;&lt;br&gt;&lt;br&gt;Installierte Version: %2&lt;br&gt;&lt;br&gt;%3&lt;br&gt;&lt;br&gt;Möchten Sie sie jetzt herunterladen?</translation>
    </message>
    <message>
        <source>You are using the latest version (%1).</source>
        <translation>Sie verwenden bereits die neueste Version (%1).</translation>
    </message>
</context>
<context>
    <name>DriveCardWidget</name>
    <message>
        <source>Scan</source>
        <translation>Scannen</translation>
    </message>
    <message>
        <source>%1 free of %2</source>
        <translation>%1 von %2 frei</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>MainWindow</source>
        <translation>Hauptfenster</translation>
    </message>
    <message>
        <source>Data Recovery</source>
        <translation>Datenrettung</translation>
    </message>
    <message>
        <source>Advanced Recovery</source>
        <translation>Erweiterte Wiederherstellung</translation>
    </message>
    <message>
        <source>Technical Assistance</source>
        <translation>Technische Hilfe</translation>
    </message>
    <message>
        <source>  PC Recovery</source>
        <translation>  PC-Datenrettung</translation>
    </message>
    <message>
        <source>  SD Card Recovery</source>
        <translation>  SD-Karten-Rettung</translation>
    </message>
    <message>
        <source>  NAS Recovery</source>
        <translation>  NAS-Datenrettung</translation>
    </message>
    <message>
        <source>  Phone Recovery</source>
        <translation>  Smartphone-Rettung</translation>
    </message>
    <message>
        <source>  Crashed PC Recovery</source>
        <translation>  Abgestürzten PC retten</translation>
    </message>
    <message>
        <source>  Help</source>
        <translation>  Hilfe</translation>
    </message>
    <message>
        <source>Select a Drive to start recovering</source>
        <translation>Wählen Sie ein Laufwerk, um die Wiederherstellung zu starten</translation>
    </message>
    <message>
        <source>Drives Detected</source>
        <translation>Erkannte Laufwerke</translation>
    </message>
    <message>
        <source>Coming Soon!</source>
        <translation>Demnächst verfügbar!</translation>
    </message>
    <message>
        <source>Recycle Bin</source>
        <translation>Papierkorb</translation>
    </message>
    <message>
        <source>Desktop</source>
        <translation>Desktop</translation>
    </message>
    <message>
        <source>Select Folder</source>
        <translation>Ordner wählen</translation>
    </message>
    <message>
        <source>Help &amp; Support</source>
        <translation>Hilfe &amp; Support</translation>
    </message>
    <message>
        <source>Data Recovery Guidelines</source>
        <translation>Hinweise zur Datenrettung</translation>
    </message>
    <message>
        <source>• &lt;b&gt;Stop using the drive:&lt;/b&gt; To prevent overwriting deleted data, stop writing any new files to the affected drive immediately.&lt;br&gt;• &lt;b&gt;Scan First:&lt;/b&gt; Use the Quick Scan for recently deleted files and Deep Scan for formatted or corrupted drives.&lt;br&gt;• &lt;b&gt;Preview Files:&lt;/b&gt; If some files does not preview it means that its corrupted or some internal error recover it might work on the system when recovered.&lt;br&gt;• &lt;b&gt;Save to a different drive:&lt;/b&gt; Never recover files back to the same drive you are scanning from.</source>
        <translation>• &lt;b&gt;Laufwerk nicht mehr benutzen:&lt;/b&gt; Damit gelöschte Daten nicht überschrieben werden, speichern Sie ab sofort keine neuen Dateien mehr auf dem betroffenen Laufwerk.&lt;br&gt;• &lt;b&gt;Zuerst scannen:&lt;/b&gt; Verwenden Sie den Schnellscan für kürzlich gelöschte Dateien und den Tiefenscan für formatierte oder beschädigte Laufwerke.&lt;br&gt;• &lt;b&gt;Vorschau:&lt;/b&gt; Lässt sich eine Datei nicht in der Vorschau anzeigen, ist sie möglicherweise beschädigt oder es ist ein interner Fehler aufgetreten – nach der Wiederherstellung lässt sie sich oft trotzdem öffnen.&lt;br&gt;• &lt;b&gt;Auf einem anderen Laufwerk speichern:&lt;/b&gt; Stellen Sie Dateien nie auf dem Laufwerk wieder her, das Sie gerade scannen.</translation>
    </message>
    <message>
        <source>Need more help?</source>
        <translation>Brauchen Sie weitere Hilfe?</translation>
    </message>
    <message>
        <source>If you encounter any issues or have questions, feel free to reach out to our support team.</source>
        <translation>Wenn Probleme auftreten oder Sie Fragen haben, wenden Sie sich gerne an unser Support-Team.</translation>
    </message>
    <message>
        <source>Email:  </source>
        <translation>E-Mail:  </translation>
    </message>
    <message>
        <source>Visit Contact Us Page</source>
        <translation>Zur Kontaktseite</translation>
    </message>
    <message>
        <source>Drive list updated.</source>
        <translation>Laufwerksliste aktualisiert.</translation>
    </message>
    <message>
        <source>External drives (%1)</source>
        <translation>Externe Laufwerke (%1)</translation>
    </message>
</context>
</TS>

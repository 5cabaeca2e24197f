<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
    <context>
        <name>DriveType</name>
        <message>
            <source>Internal HDD</source>
            <translation>Interne Festplatte</translation>
        </message>
        <message>
            <source>Internal SSD</source>
            <translation>Interne SSD</translation>
        </message>
        <message>
            <source>Internal NVMe SSD</source>
            <translation>Interne NVMe-SSD</translation>
        </message>
        <message>
            <source>Internal BitLocker HDD</source>
            <translation>Interne BitLocker-Festplatte</translation>
        </message>
        <message>
            <source>Internal BitLocker SSD</source>
            <translation>Interne BitLocker-SSD</translation>
        </message>
        <message>
            <source>External HDD</source>
            <translation>Externe Festplatte</translation>
        </message>
        <message>
            <source>External SSD</source>
            <translation>Externe SSD</translation>
        </message>
        <message>
            <source>External NVMe SSD</source>
            <translation>Externe NVMe-SSD</translation>
        </message>
        <message>
            <source>External USB</source>
            <translation>Externer USB-Datenträger</translation>
        </message>
        <message>
            <source>External SD Card</source>
            <translation>Externe SD-Karte</translation>
        </message>
        <message>
            <source>External Removable</source>
            <translation>Externer Wechseldatenträger</translation>
        </message>
        <message>
            <source>External BitLocker HDD</source>
            <translation>Externe BitLocker-Festplatte</translation>
        </message>
        <message>
            <source>External BitLocker SSD</source>
            <translation>Externe BitLocker-SSD</translation>
        </message>
        <message>
            <source>Virtual HDD</source>
            <translation>Virtuelle Festplatte</translation>
        </message>
        <message>
            <source>Virtual SSD</source>
            <translation>Virtuelle SSD</translation>
        </message>
        <message>
            <source>Network Network</source>
            <translation>Netzlaufwerk</translation>
        </message>
        <message>
            <source>Internal Optical</source>
            <translation>Internes optisches Laufwerk</translation>
        </message>
        <message>
            <source>External Optical</source>
            <translation>Externes optisches Laufwerk</translation>
        </message>
    </context>
    <context>
        <name>CustomTitleBar</name>
        <message>
            <source>📂 Open Scan…</source>
            <translation>📂 Scan öffnen…</translation>
        </message>
        <message>
            <source>⏯ Resume scan…</source>
            <translation>⏯ Scan fortsetzen…</translation>
        </message>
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
        <message>
            <source>Check for updates at start-up</source>
            <translation>Beim Start nach Updates suchen</translation>
        </message>
        <message>
            <source>New version available: %1

Current version: %2

%3

Would you like to download it now?</source>
            <translation>Neue Version verfügbar: %1

Installierte Version: %2

%3

Möchten Sie sie jetzt herunterladen?</translation>
        </message>
    </context>
    <context>
        <name>DriveCardWidget</name>
        <message>
            <source>Physical Disk %1</source>
            <translation>Datenträger %1</translation>
        </message>
        <message>
            <source>RAW (Physical)</source>
            <translation>RAW (physisch)</translation>
        </message>
        <message>
            <source>Scan</source>
            <translation>Scannen</translation>
        </message>
        <message>
            <source>%1 free of %2</source>
            <translation>%1 von %2 frei</translation>
        </message>
        <message>
            <source>🔒 Needs administrator rights</source>
            <translation>🔒 Administratorrechte nötig</translation>
        </message>
        <message>
            <source>Your user account cannot read this drive; scanning it needs administrator rights.</source>
            <translation>Ihr Benutzerkonto kann dieses Laufwerk nicht lesen; zum Durchsuchen sind Administratorrechte erforderlich.</translation>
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

%n Datei ist größer, als das Dateisystem des Ziels (%1) aufnehmen kann (höchstens %2), und wird ausgelassen:
%3</numerusform>
                <numerusform>

%n Dateien sind größer, als das Dateisystem des Ziels (%1) aufnehmen kann (höchstens %2), und werden ausgelassen:
%3</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>and %n more</source>
            <translation>
                <numerusform>und %n weitere</numerusform>
                <numerusform>und %n weitere</numerusform>
            </translation>
        </message>
        <message>
            <source>

Free space on the target: %1; the files need %2.</source>
            <translation>

Freier Speicherplatz am Ziel: %1; die Dateien benötigen %2.</translation>
        </message>
        <message>
            <source>(in their original folders)</source>
            <translation>(in ihren ursprünglichen Ordnern)</translation>
        </message>
        <message>
            <source>Restore What Fits</source>
            <translation>Wiederherstellen, was passt</translation>
        </message>
        <message numerus="yes">
            <source>The selected files need %1, but the target has only %2 free.

%n of the files (%3) fit into the free space.</source>
            <translation>
                <numerusform>Die ausgewählten Dateien benötigen %1, am Ziel sind aber nur %2 frei.

%n der Dateien (%3) passt in den freien Speicherplatz.</numerusform>
                <numerusform>Die ausgewählten Dateien benötigen %1, am Ziel sind aber nur %2 frei.

%n der Dateien (%3) passen in den freien Speicherplatz.</numerusform>
            </translation>
        </message>
        <message>
            <source>Not Enough Space</source>
            <translation>Nicht genug Speicherplatz</translation>
        </message>
        <message>
            <source>Name deep-scan files by a photo's date and camera, a song's artist and title or a document's title; unchecked: by type and number</source>
            <translation>Dateien des Tiefenscans nach Aufnahmedatum und Kamera eines Fotos, Interpret und Titel eines Liedes oder dem Titel eines Dokuments benennen; ohne Haken: nach Typ und Nummer</translation>
        </message>
        <message>
            <source>Name carved files from their content</source>
            <translation>Nach Inhalt benennen</translation>
        </message>
        <message>
            <source>Restore quick-scan files into their original folders; unchecked: a folder per file type</source>
            <translation>Dateien des Schnellscans in ihren ursprünglichen Ordnern wiederherstellen; ohne Haken: ein Ordner pro Dateityp</translation>
        </message>
        <message>
            <source>Keep folder structure</source>
            <translation>Ordnerstruktur beibehalten</translation>
        </message>
        <message>
            <source>Source Not Found</source>
            <translation>Quelle nicht gefunden</translation>
        </message>
        <message>
            <source>By type</source>
            <translation>Nach Typ</translation>
        </message>
        <message>
            <source>By folder</source>
            <translation>Nach Ordner</translation>
        </message>
        <message>
            <source>The quick-scan files in the folders they were deleted from</source>
            <translation>Die Dateien des Schnellscans in den Ordnern, aus denen sie gelöscht wurden</translation>
        </message>
        <message>
            <source>Ready to scan...</source>
            <translation>Bereit zum Scannen...</translation>
        </message>
        <message>
            <source>No files selected</source>
            <translation>Keine Dateien ausgewählt</translation>
        </message>
        <message>
            <source>Select All</source>
            <translation>Alle auswählen</translation>
        </message>
        <message>
            <source>Deselect All</source>
            <translation>Auswahl aufheben</translation>
        </message>
        <message>
            <source>Restore Selected</source>
            <translation>Auswahl wiederherstellen</translation>
        </message>
        <message>
            <source>Click to restore the selected files</source>
            <translation>Klicken, um die ausgewählten Dateien wiederherzustellen</translation>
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
            <translation>Typ</translation>
        </message>
        <message>
            <source>Size</source>
            <translation>Größe</translation>
        </message>
        <message>
            <source>Created</source>
            <translation>Erstellt</translation>
        </message>
        <message>
            <source>Modified</source>
            <translation>Geändert</translation>
        </message>
        <message>
            <source>Scanning for deleted files...</source>
            <translation>Suche nach gelöschten Dateien...</translation>
        </message>
        <message>
            <source>Quick Scan Results</source>
            <translation>Ergebnisse des Schnellscans</translation>
        </message>
        <message>
            <source>Deep Scan Results</source>
            <translation>Ergebnisse des Tiefenscans</translation>
        </message>
        <message>
            <source>Scan completed. Found %1 files organized by type (click folders to load)</source>
            <translation>Scan abgeschlossen. %1 Dateien nach Typ geordnet gefunden (Ordner anklicken zum Laden)</translation>
        </message>
        <message>
            <source>Loading...</source>
            <translation>Wird geladen...</translation>
        </message>
        <message>
            <source>Load More...</source>
            <translation>Mehr laden...</translation>
        </message>
        <message>
            <source>Found by its deleted name in its folder</source>
            <translation>Über seinen gelöschten Namen im Ordner gefunden</translation>
        </message>
        <message>
            <source>Orphan: no folder entry left, found through its metadata entry</source>
            <translation>Verwaist: kein Ordnereintrag mehr, über seinen Metadateneintrag gefunden</translation>
        </message>
        <message>
            <source>Name read from a freed slot of its folder's index</source>
            <translation>Name aus einem freigegebenen Platz im Index seines Ordners gelesen</translation>
        </message>
        <message>
            <source>Cluster size: %1 bytes</source>
            <translation>Clustergröße: %1 Bytes</translation>
        </message>
        <message>
            <source>Starts at sector %1</source>
            <translation>Beginnt bei Sektor %1</translation>
        </message>
        <message>
            <source>Partial: the end of this file was not found</source>
            <translation>Unvollständig: das Ende dieser Datei wurde nicht gefunden</translation>
        </message>
        <message>
            <source>Same file as quick-scan record %1</source>
            <translation>Dieselbe Datei wie Schnellscan-Eintrag %1</translation>
        </message>
        <message>
            <source>Same file as %1 (quick scan)</source>
            <translation>Dieselbe Datei wie %1 (Schnellscan)</translation>
        </message>
        <message>
            <source> (from %1 files only)</source>
            <translation> (nur aus %1-Dateien)</translation>
        </message>
        <message>
            <source>%1 file(s) selected for recovery%2</source>
            <translation>%1 Datei(en) zur Wiederherstellung ausgewählt%2</translation>
        </message>
        <message>
            <source>No files selected - Click file type folders to load files</source>
            <translation>Keine Dateien ausgewählt - Typ-Ordner anklicken, um Dateien zu laden</translation>
        </message>
        <message>
            <source>%1 file(s) selected for recovery</source>
            <translation>%1 Datei(en) zur Wiederherstellung ausgewählt</translation>
        </message>
        <message>
            <source>Deep scanning... %1 (%2%)</source>
            <translation>Tiefenscan... %1 (%2%)</translation>
        </message>
        <message>
            <source>Scan Paused</source>
            <translation>Scan angehalten</translation>
        </message>
        <message>
            <source>Scan has been paused. You can now restore files.</source>
            <translation>Der Scan wurde angehalten. Sie können jetzt Dateien wiederherstellen.</translation>
        </message>
        <message>
            <source>No Files Selected</source>
            <translation>Keine Dateien ausgewählt</translation>
        </message>
        <message>
            <source>No files were selected for recovery.</source>
            <translation>Es wurden keine Dateien zur Wiederherstellung ausgewählt.</translation>
        </message>
        <message>
            <source>Restore Running</source>
            <translation>Wiederherstellung läuft</translation>
        </message>
        <message>
            <source>A restore is already running. Wait for its report before you start another.</source>
            <translation>Eine Wiederherstellung läuft bereits. Warten Sie auf ihren Bericht, bevor Sie eine weitere starten.</translation>
        </message>
        <message>
            <source>Scan Not Paused</source>
            <translation>Scan nicht angehalten</translation>
        </message>
        <message>
            <source>The quick scan cannot be paused. Wait for the deep scan to start, or stop the scan.</source>
            <translation>Der Schnellscan kann nicht angehalten werden. Warten Sie, bis der Tiefenscan beginnt, oder beenden Sie den Scan.</translation>
        </message>
        <message>
            <source>Scan Not Stopped</source>
            <translation>Scan nicht beendet</translation>
        </message>
        <message>
            <source>The scan is still running.</source>
            <translation>Der Scan läuft weiter.</translation>
        </message>
        <message numerus="yes">
            <source>

%n carved file(s) are the same as quick-scan files and are restored once, under their quick-scan names.</source>
            <translation>
                <numerusform>

%n gefundene Datei ist dieselbe wie eine Datei des Schnellscans und wird einmal unter deren Namen wiederhergestellt.</numerusform>
                <numerusform>

%n gefundene Dateien sind dieselben wie Dateien des Schnellscans und werden einmal unter deren Namen wiederhergestellt.</numerusform>
            </translation>
        </message>
        <message>
            <source>Recovery progress: %1 of %2 files
Currently processing: %3</source>
            <translation>Wiederherstellung: %1 von %2 Dateien
Aktuell: %3</translation>
        </message>
        <message>
            <source>Recovery completed successfully! %1 files recovered.</source>
            <translation>Wiederherstellung erfolgreich abgeschlossen! %1 Dateien wiederhergestellt.</translation>
        </message>
        <message>
            <source>Recovery finished: %1 of %2 files recovered.</source>
            <translation>Wiederherstellung beendet: %1 von %2 Dateien wiederhergestellt.</translation>
        </message>
        <message>
            <source>Reading %1 for its preview...</source>
            <translation>%1 wird für die Vorschau gelesen...</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Abbrechen</translation>
        </message>
        <message>
            <source>Preview</source>
            <translation>Vorschau</translation>
        </message>
        <message>
            <source>Preview Error</source>
            <translation>Vorschaufehler</translation>
        </message>
        <message>
            <source>Invalid file data. Cannot preview this file.</source>
            <translation>Ungültige Dateidaten. Für diese Datei ist keine Vorschau möglich.</translation>
        </message>
        <message>
            <source>File is too large for preview (%1).
Please use an external viewer.</source>
            <translation>Die Datei ist für eine Vorschau zu groß (%1).
Bitte verwenden Sie ein externes Anzeigeprogramm.</translation>
        </message>
        <message>
            <source>Failed to recover file data: %1</source>
            <translation>Dateidaten konnten nicht gelesen werden: %1</translation>
        </message>
        <message>
            <source>Failed to create preview dialog: %1</source>
            <translation>Vorschaufenster konnte nicht erstellt werden: %1</translation>
        </message>
        <message>
            <source>Failed to read file data from disk for preview. The file may be fragmented or unreadable.</source>
            <translation>Die Dateidaten konnten für die Vorschau nicht vom Datenträger gelesen werden. Die Datei ist möglicherweise fragmentiert oder unlesbar.</translation>
        </message>
    </context>
    <context>
        <name>MainWindow</name>
        <message>
            <source>Resume a Saved Scan</source>
            <translation>Gespeicherten Scan fortsetzen</translation>
        </message>
        <message>
            <source>Open a Saved Scan</source>
            <translation>Gespeicherten Scan öffnen</translation>
        </message>
        <message>
            <source>Saved scans (*.drscan);;All files (*)</source>
            <translation>Gespeicherte Scans (*.drscan);;Alle Dateien (*)</translation>
        </message>
        <message>
            <source>Cannot Resume Scan</source>
            <translation>Scan kann nicht fortgesetzt werden</translation>
        </message>
        <message>
            <source>Cannot Open Scan</source>
            <translation>Scan kann nicht geöffnet werden</translation>
        </message>
        <message>
            <source>Preview and restore need the drive this scan was made on: %1 (%2 bytes).</source>
            <translation>Vorschau und Wiederherstellung brauchen das Laufwerk, auf dem dieser Scan gemacht wurde: %1 (%2 Bytes).</translation>
        </message>
        <message>
            <source>The drive at this place now holds other data.</source>
            <translation>Das Laufwerk an dieser Stelle enthält jetzt andere Daten.</translation>
        </message>
        <message>
            <source>The drive is not connected.</source>
            <translation>Das Laufwerk ist nicht angeschlossen.</translation>
        </message>
        <message>
            <source>Source not found: the results can be browsed, but not previewed or restored</source>
            <translation>Quelle nicht gefunden: Die Ergebnisse können durchsucht, aber weder angesehen noch wiederhergestellt werden</translation>
        </message>
        <message>
            <source>The scan's drive %1 is now %2</source>
            <translation>Das Laufwerk des Scans %1 ist jetzt %2</translation>
        </message>
        <message>
            <source>Save Scan</source>
            <translation>Scan speichern</translation>
        </message>
        <message>
            <source>Saved scans (*.drscan)</source>
            <translation>Gespeicherte Scans (*.drscan)</translation>
        </message>
        <message>
            <source>Scan saved to %1</source>
            <translation>Scan gespeichert in %1</translation>
        </message>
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
        <message>
            <source>No Drive Selected</source>
            <translation>Kein Laufwerk ausgewählt</translation>
        </message>
        <message>
            <source>Please select a drive to scan.</source>
            <translation>Bitte wählen Sie ein Laufwerk zum Scannen.</translation>
        </message>
        <message>
            <source>Error</source>
            <translation>Fehler</translation>
        </message>
        <message>
            <source>Unable to resolve raw device path</source>
            <translation>Gerätepfad kann nicht ermittelt werden</translation>
        </message>
        <message>
            <source>Administrator Rights Needed</source>
            <translation>Administratorrechte erforderlich</translation>
        </message>
        <message>
            <source>Your user account cannot read %1. Scanning it needs administrator rights.

Start the program again as administrator? Image files and drives you can read need no such rights.</source>
            <translation>Ihr Benutzerkonto kann %1 nicht lesen. Zum Durchsuchen sind Administratorrechte erforderlich.

Das Programm als Administrator neu starten? Abbilddateien und Laufwerke, die Sie lesen können, brauchen diese Rechte nicht.</translation>
        </message>
        <message>
            <source>Administrator rights were not granted.</source>
            <translation>Administratorrechte wurden nicht gewährt.</translation>
        </message>
        <message>
            <source>The program could not be started with administrator rights (no password prompt could be shown).</source>
            <translation>Das Programm konnte nicht mit Administratorrechten gestartet werden (es konnte keine Passwortabfrage angezeigt werden).</translation>
        </message>
        <message>
            <source>%1 cannot be read; everything else works as before.</source>
            <translation>%1 kann nicht gelesen werden; alles andere funktioniert wie bisher.</translation>
        </message>
        <message>
            <source>The scan could not be started: %1</source>
            <translation>Der Scan konnte nicht gestartet werden: %1</translation>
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
            <translation>Scan speichern…</translation>
        </message>
        <message>
            <source>File Recovery Scanner</source>
            <translation>Dateiwiederherstellungs-Scanner</translation>
        </message>
        <message>
            <source>Files found: 0</source>
            <translation>Gefundene Dateien: 0</translation>
        </message>
        <message>
            <source>Pause</source>
            <translation>Pause</translation>
        </message>
        <message>
            <source>Stop Scan</source>
            <translation>Scan stoppen</translation>
        </message>
        <message>
            <source>Return to Home</source>
            <translation>Zurück zur Startseite</translation>
        </message>
        <message>
            <source>File Recovery Scanner - %1</source>
            <translation>Dateiwiederherstellungs-Scanner - %1</translation>
        </message>
        <message>
            <source>Scan started at </source>
            <translation>Scan gestartet um </translation>
        </message>
        <message>
            <source>Started: %1 | Elapsed: %2</source>
            <translation>Gestartet: %1 | Vergangen: %2</translation>
        </message>
        <message>
            <source>Files found: %1</source>
            <translation>Gefundene Dateien: %1</translation>
        </message>
        <message>
            <source>Scan paused</source>
            <translation>Scan angehalten</translation>
        </message>
        <message>
            <source>Scan resumed</source>
            <translation>Scan fortgesetzt</translation>
        </message>
        <message>
            <source>Resume Scanning</source>
            <translation>Scan fortsetzen</translation>
        </message>
        <message>
            <source>Are you sure you want to stop the scan?</source>
            <translation>Möchten Sie den Scan wirklich stoppen?</translation>
        </message>
        <message>
            <source>Stopping scan...</source>
            <translation>Scan wird gestoppt...</translation>
        </message>
        <message>
            <source>Stopping...</source>
            <translation>Wird gestoppt...</translation>
        </message>
        <message>
            <source>Scan Completed</source>
            <translation>Scan abgeschlossen</translation>
        </message>
        <message>
            <source>Quick Scan completed. Advance Deep Scanning Started.</source>
            <translation>Schnellscan abgeschlossen. Tiefenscan gestartet.</translation>
        </message>
        <message numerus="yes">
            <source>%n areas could not be read</source>
            <translation>
                <numerusform>%n Bereich konnte nicht gelesen werden</numerusform>
                <numerusform>%n Bereiche konnten nicht gelesen werden</numerusform>
            </translation>
        </message>
        <message>
            <source>The scan stopped: the drive could not be read any more (%1).</source>
            <translation>Der Scan wurde beendet: Das Laufwerk konnte nicht mehr gelesen werden (%1).</translation>
        </message>
        <message>
            <source>Scan finished. Total time: %1</source>
            <translation>Scan beendet. Gesamtdauer: %1</translation>
        </message>
        <message>
            <source>Close Window</source>
            <translation>Fenster schließen</translation>
        </message>
        <message>
            <source>Scan is still running. Close anyway?</source>
            <translation>Der Scan läuft noch. Trotzdem schließen?</translation>
        </message>
        <message>
            <source>The scan could not be resumed</source>
            <translation>Der Scan konnte nicht fortgesetzt werden</translation>
        </message>
        <message>
            <source>The scan could not be paused</source>
            <translation>Der Scan konnte nicht angehalten werden</translation>
        </message>
        <message>
            <source>Scan stopped</source>
            <translation>Scan beendet</translation>
        </message>
        <message>
            <source>%1 areas could not be read</source>
            <translation>%1 Bereiche konnten nicht gelesen werden</translation>
        </message>
        <message>
            <source>The scan stopped early: %1</source>
            <translation>Der Scan wurde vorzeitig beendet: %1</translation>
        </message>
        <message>
            <source>Stop Checks</source>
            <translation>Prüfung anhalten</translation>
        </message>
        <message>
            <source>Checking the findings: %1 of %2</source>
            <translation>Funde werden geprüft: %1 von %2</translation>
        </message>
        <message>
            <source>Checks stopped: conditions shown where known</source>
            <translation>Prüfung angehalten: der Zustand wird angezeigt, wo er bekannt ist</translation>
        </message>
        <message>
            <source>Checks finished: the condition of every file is shown</source>
            <translation>Prüfung beendet: der Zustand jeder Datei wird angezeigt</translation>
        </message>
    </context>
    <context>
        <name>ScanStateQuestion</name>
        <message>
            <source>No Folder in Memory</source>
            <translation>Kein Ordner im Arbeitsspeicher</translation>
        </message>
        <message>
            <source>The scan database cannot be kept in memory:
%1

It can be written to a folder on a disk instead. Writing to the drive you want to scan may overwrite the files you want back, so choose a folder on another drive.</source>
            <translation>Die Scan-Datenbank kann nicht im Arbeitsspeicher gehalten werden:
%1

Sie kann stattdessen in einen Ordner auf einem Datenträger geschrieben werden. Schreibzugriffe auf das Laufwerk, das Sie scannen möchten, können die Dateien überschreiben, die Sie zurückholen wollen. Wählen Sie daher einen Ordner auf einem anderen Laufwerk.</translation>
        </message>
        <message>
            <source>Choose Folder...</source>
            <translation>Ordner wählen...</translation>
        </message>
        <message>
            <source>Quit</source>
            <translation>Beenden</translation>
        </message>
        <message>
            <source>Folder for the Scan Database</source>
            <translation>Ordner für die Scan-Datenbank</translation>
        </message>
    </context>
    <context>
        <name>PdfPreviewHandler</name>
        <message>
            <source>Loading PDF...</source>
            <translation>PDF wird geladen...</translation>
        </message>
        <message>
            <source>Preview Error

The PDF could not be shown within %1 seconds and was given up. It may be damaged or made to stall a viewer; restore it and open it with care.</source>
            <translation>Vorschaufehler

Die PDF-Datei konnte nicht innerhalb von %1 Sekunden angezeigt werden und wurde aufgegeben. Sie ist möglicherweise beschädigt oder darauf angelegt, einen Betrachter zu blockieren; stellen Sie sie wieder her und öffnen Sie sie mit Vorsicht.</translation>
        </message>
        <message>
            <source>Preview Error

%1</source>
            <translation>Vorschaufehler

%1</translation>
        </message>
    </context>
    <context>
        <name>RestoreReportDialog</name>
        <message>
            <source>Left out (the target cannot take them): %1</source>
            <translation>Ausgelassen (das Ziel kann sie nicht aufnehmen): %1</translation>
        </message>
        <message>
            <source>What was written, with each file's SHA-256: %1</source>
            <translation>Was geschrieben wurde, mit der SHA-256 jeder Datei: %1</translation>
        </message>
        <message>
            <source>DFXML</source>
            <translation>DFXML</translation>
        </message>
        <message>
            <source>report (CSV)</source>
            <translation>Bericht (CSV)</translation>
        </message>
        <message>
            <source>Data Recovery Complete</source>
            <translation>Datenwiederherstellung abgeschlossen</translation>
        </message>
        <message>
            <source>Data Recovery Stopped</source>
            <translation>Datenwiederherstellung angehalten</translation>
        </message>
        <message>
            <source>Data Recovery Finished</source>
            <translation>Datenwiederherstellung beendet</translation>
        </message>
        <message>
            <source>Show Details...</source>
            <translation>Details anzeigen...</translation>
        </message>
        <message>
            <source>Hide Details...</source>
            <translation>Details ausblenden...</translation>
        </message>
        <message>
            <source>Open Recovery Folder</source>
            <translation>Wiederherstellungsordner öffnen</translation>
        </message>
        <message>
            <source>Data recovery process completed successfully! ✓</source>
            <translation>Die Datenwiederherstellung wurde erfolgreich abgeschlossen! ✓</translation>
        </message>
        <message>
            <source>No files were restored.</source>
            <translation>Es wurden keine Dateien wiederhergestellt.</translation>
        </message>
        <message>
            <source>The restore was stopped before every file was restored.</source>
            <translation>Die Wiederherstellung wurde angehalten, bevor alle Dateien wiederhergestellt waren.</translation>
        </message>
        <message>
            <source>The restore could not be completed: %1</source>
            <translation>Die Wiederherstellung konnte nicht abgeschlossen werden: %1</translation>
        </message>
        <message>
            <source>Some files could not be restored.</source>
            <translation>Einige Dateien konnten nicht wiederhergestellt werden.</translation>
        </message>
        <message>
            <source>Restored: %1 of %2 files</source>
            <translation>Wiederhergestellt: %1 von %2 Dateien</translation>
        </message>
        <message>
            <source>Verified before the restore (decoded whole): %1</source>
            <translation>Vor dem Wiederherstellen geprüft (vollständig dekodiert): %1</translation>
        </message>
        <message>
            <source>Failed: %1</source>
            <translation>Fehlgeschlagen: %1</translation>
        </message>
        <message>
            <source>Restored in part: %1</source>
            <translation>Teilweise wiederhergestellt: %1</translation>
        </message>
        <message>
            <source>Not attempted: %1</source>
            <translation>Nicht versucht: %1</translation>
        </message>
        <message>
            <source>Skipped (empty files): %1</source>
            <translation>Übersprungen (leere Dateien): %1</translation>
        </message>
        <message>
            <source>Files recovered to:</source>
            <translation>Dateien wiederhergestellt nach:</translation>
        </message>
        <message>
            <source>Failed:</source>
            <translation>Fehlgeschlagen:</translation>
        </message>
        <message>
            <source>Not attempted:</source>
            <translation>Nicht versucht:</translation>
        </message>
        <message>
            <source>Restored in part:</source>
            <translation>Teilweise wiederhergestellt:</translation>
        </message>
        <message>
            <source>Skipped:</source>
            <translation>Übersprungen:</translation>
        </message>
    </context>
    <context>
        <name>DesktopOpener</name>
        <message>
            <source>Open Folder</source>
            <translation>Ordner öffnen</translation>
        </message>
        <message>
            <source>Open Address</source>
            <translation>Adresse öffnen</translation>
        </message>
        <message>
            <source>No program to open folders was found. The folder is here:</source>
            <translation>Es wurde kein Programm zum Öffnen von Ordnern gefunden. Der Ordner befindet sich hier:</translation>
        </message>
        <message>
            <source>No program to open this address was found. Copy it and open it yourself:</source>
            <translation>Es wurde kein Programm zum Öffnen dieser Adresse gefunden. Kopieren Sie sie und öffnen Sie sie selbst:</translation>
        </message>
        <message>
            <source>Copy</source>
            <translation>Kopieren</translation>
        </message>
        <message>
            <source>Copied</source>
            <translation>Kopiert</translation>
        </message>
    </context>
    <context>
        <name>FolderChooser</name>
        <message>
            <source>The folder could not be made:</source>
            <translation>Der Ordner konnte nicht angelegt werden:</translation>
        </message>
    </context>
    <context>
        <name>ScanResultsModel</name>
        <message>
            <source>Found by its deleted name in its folder</source>
            <translation>Über seinen gelöschten Namen im Ordner gefunden</translation>
        </message>
        <message>
            <source>Orphan: no folder entry left, found through its metadata entry</source>
            <translation>Verwaist: kein Ordnereintrag mehr, über seinen Metadateneintrag gefunden</translation>
        </message>
        <message>
            <source>Name read from a freed slot of its folder's index</source>
            <translation>Name aus einem freigegebenen Platz im Index seines Ordners gelesen</translation>
        </message>
        <message>
            <source>Cluster size: %1 bytes</source>
            <translation>Clustergröße: %1 Bytes</translation>
        </message>
        <message>
            <source>Starts at sector %1</source>
            <translation>Beginnt bei Sektor %1</translation>
        </message>
        <message>
            <source>Partial: the end of this file was not found</source>
            <translation>Unvollständig: das Ende dieser Datei wurde nicht gefunden</translation>
        </message>
        <message>
            <source>Same file as %1 (quick scan)</source>
            <translation>Dieselbe Datei wie %1 (Schnellscan)</translation>
        </message>
        <message>
            <source>Same file as quick-scan record %1</source>
            <translation>Dieselbe Datei wie Schnellscan-Eintrag %1</translation>
        </message>
        <message>
            <source>Deep Scan Results</source>
            <translation>Ergebnisse des Tiefenscans</translation>
        </message>
        <message>
            <source>Quick Scan Results</source>
            <translation>Ergebnisse des Schnellscans</translation>
        </message>
        <message>
            <source>%1 - loading...</source>
            <translation>%1 – wird geladen...</translation>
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
            <translation>Typ</translation>
        </message>
        <message>
            <source>Size</source>
            <translation>Größe</translation>
        </message>
        <message>
            <source>Created</source>
            <translation>Erstellt</translation>
        </message>
        <message>
            <source>Modified</source>
            <translation>Geändert</translation>
        </message>
        <message>
            <location filename="../src/ui/ScanResultsModel.cpp" line="386" />
            <source>Found in the file system's journal: an earlier copy of its metadata</source>
            <translation>Im Journal des Dateisystems gefunden: eine frühere Kopie seiner Metadaten</translation>
        </message>
        <message>
            <source>%1 % of its clusters now belong to other files</source>
            <translation>%1 % seiner Cluster gehören jetzt anderen Dateien</translation>
        </message>
        <message>
            <source>Verified: the whole file was read and decoded without error</source>
            <translation>Geprüft: die ganze Datei wurde fehlerfrei gelesen und dekodiert</translation>
        </message>
        <message>
            <source>Damaged: decoding the file failed</source>
            <translation>Beschädigt: die Datei ließ sich nicht dekodieren</translation>
        </message>
        <message>
            <source>Time recorded in the file's content (%1): %2</source>
            <translation>Im Inhalt der Datei vermerkte Zeit (%1): %2</translation>
        </message>
        <message>
            <source>Its content suggests the name: %1</source>
            <translation>Der Inhalt legt den Namen nahe: %1</translation>
        </message>
        <message>
            <source>Damaged: its structure is broken inside</source>
            <translation>Beschädigt: die Struktur ist im Inneren defekt</translation>
        </message>
        <message>
            <source>Overwritten %1 %</source>
            <translation>Zu %1 % überschrieben</translation>
        </message>
        <message>
            <source>Verified</source>
            <translation>Geprüft</translation>
        </message>
        <message>
            <source>Damaged</source>
            <translation>Beschädigt</translation>
        </message>
        <message>
            <source>Good</source>
            <translation>Intakt</translation>
        </message>
        <message>
            <source>Partial</source>
            <translation>Unvollständig</translation>
        </message>
        <message>
            <source>Complete</source>
            <translation>Vollständig</translation>
        </message>
        <message>
            <source>Accessed</source>
            <translation>Letzter Zugriff</translation>
        </message>
        <message>
            <source>Condition</source>
            <translation>Zustand</translation>
        </message>
    </context>
    <context>
        <name>DriveCardWidget</name>
        <message>
            <source>%1, free space unknown</source>
            <translation>%1, freier Speicher unbekannt</translation>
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
            <translation>%1 von %2 durchsucht (%3 %)</translation>
        </message>
        <message>
            <source>%1/s</source>
            <translation>%1/s</translation>
        </message>
        <message>
            <source>about %1 left</source>
            <translation>noch etwa %1</translation>
        </message>
        <message>
            <source>estimating time left…</source>
            <translation>Restzeit wird geschätzt…</translation>
        </message>
        <message>
            <source>Quick scan: %1 %</source>
            <translation>Schnellscan: %1 %</translation>
        </message>
    </context>
    <context>
        <name>FileExplorerWidget</name>
        <message>
            <source>Photo gallery</source>
            <translation>Fotogalerie</translation>
        </message>
        <message>
            <source>Show the photos found as thumbnails</source>
            <translation>Die gefundenen Fotos als Miniaturen zeigen</translation>
        </message>
        <message>
            <source>Show as list</source>
            <translation>Als Liste zeigen</translation>
        </message>
    </context>
    <context>
        <name>GalleryView</name>
        <message>
            <source>No photos found yet</source>
            <translation>Noch keine Fotos gefunden</translation>
        </message>
        <message>
            <source>No photos match the filter</source>
            <translation>Keine Fotos passen zum Filter</translation>
        </message>
        <message numerus="yes">
            <source>%n photo(s) — click one to preview it</source>
            <translation>
                <numerusform>%n Foto – zum Anzeigen anklicken</numerusform>
                <numerusform>%n Fotos – zum Anzeigen eines anklicken</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>FilePreviewDialog</name>
        <message>
            <source>Damaged</source>
            <translation>Beschädigt</translation>
        </message>
        <message>
            <source>Partial</source>
            <translation>Unvollständig</translation>
        </message>
        <message>
            <source>Complete</source>
            <translation>Vollständig</translation>
        </message>
        <message>
            <source>found at sector %1</source>
            <translation>gefunden bei Sektor %1</translation>
        </message>
        <message>
            <source>Size: %1</source>
            <translation>Größe: %1</translation>
        </message>
        <message>
            <source>Created: %1</source>
            <translation>Erstellt: %1</translation>
        </message>
        <message>
            <source>Modified: %1</source>
            <translation>Geändert: %1</translation>
        </message>
        <message>
            <source>Accessed: %1</source>
            <translation>Letzter Zugriff: %1</translation>
        </message>
        <message>
            <source>Content time: %1 (from %2)</source>
            <translation>Inhaltszeit: %1 (aus %2)</translation>
        </message>
        <message>
            <source>Condition: %1</source>
            <translation>Zustand: %1</translation>
        </message>
        <message>
            <source>Path: %1</source>
            <translation>Pfad: %1</translation>
        </message>
    </context>
    <context>
        <name>ArchivePreviewHandler</name>
        <message>
            <source>No archive data available for preview</source>
            <translation>Keine Archivdaten für die Vorschau vorhanden</translation>
        </message>
        <message>
            <source>Reading the list of entries…</source>
            <translation>Liste der Einträge wird gelesen…</translation>
        </message>
        <message>
            <source>The list of entries could not be read: the archive is damaged or cut.</source>
            <translation>Die Liste der Einträge konnte nicht gelesen werden: Das Archiv ist beschädigt oder abgeschnitten.</translation>
        </message>
        <message>
            <source>%1 archive: its list of entries is packed and is not shown here.</source>
            <translation>%1-Archiv: Die Liste der Einträge ist gepackt und wird hier nicht gezeigt.</translation>
        </message>
        <message numerus="yes">
            <source>%1 archive: %n entries</source>
            <translation>
                <numerusform>%1-Archiv: %n Eintrag</numerusform>
                <numerusform>%1-Archiv: %n Einträge</numerusform>
            </translation>
        </message>
        <message>
            <source>(the list ends early: the archive is cut or damaged)</source>
            <translation>(die Liste endet vorzeitig: Das Archiv ist abgeschnitten oder beschädigt)</translation>
        </message>
        <message>
            <source>Name</source>
            <translation>Name</translation>
        </message>
        <message>
            <source>Size</source>
            <translation>Größe</translation>
        </message>
    </context>
    <context>
        <name>FolderResultsModel</name>
        <message>
            <source>Deleted folder</source>
            <translation>Gelöschter Ordner</translation>
        </message>
        <message>
            <source>Partition at %1</source>
            <translation>Partition bei %1</translation>
        </message>
        <message>
            <source>Orphan files</source>
            <translation>Verwaiste Dateien</translation>
        </message>
        <message>
            <source>Files whose folder entry is gone, found through their metadata entries</source>
            <translation>Dateien ohne Ordnereintrag, über ihre Metadateneinträge gefunden</translation>
        </message>
    </context>
    <context>
        <name>ResultsFilterBar</name>
        <message>
            <source>Type</source>
            <translation>Typ</translation>
        </message>
        <message>
            <source>Type (%1)</source>
            <translation>Typ (%1)</translation>
        </message>
        <message>
            <source>any</source>
            <translation>beliebig</translation>
        </message>
        <message>
            <source>Search names (* and ? allowed)</source>
            <translation>Namen suchen (* und ? erlaubt)</translation>
        </message>
        <message>
            <source>Size from</source>
            <translation>Größe von</translation>
        </message>
        <message>
            <source>to</source>
            <translation>bis</translation>
        </message>
        <message>
            <source>Dated from</source>
            <translation>Datiert von</translation>
        </message>
        <message>
            <source>Quick-scan files by their modified time, carved files by the time their content records</source>
            <translation>Dateien des Schnellscans nach ihrer Änderungszeit, ausgeschnittene Dateien nach der Zeit, die ihr Inhalt angibt</translation>
        </message>
        <message>
            <source>Condition</source>
            <translation>Zustand</translation>
        </message>
        <message>
            <source>Good</source>
            <translation>Gut</translation>
        </message>
        <message>
            <source>Overwritten</source>
            <translation>Überschrieben</translation>
        </message>
        <message>
            <source>Complete</source>
            <translation>Vollständig</translation>
        </message>
        <message>
            <source>Partial</source>
            <translation>Unvollständig</translation>
        </message>
        <message>
            <source>Damaged</source>
            <translation>Beschädigt</translation>
        </message>
        <message>
            <source>Verified</source>
            <translation>Geprüft</translation>
        </message>
        <message>
            <source>Hide files under</source>
            <translation>Dateien ausblenden unter</translation>
        </message>
        <message>
            <source>Hide carved copies of files found by name</source>
            <translation>Ausgeschnittene Kopien namentlich gefundener Dateien ausblenden</translation>
        </message>
        <message>
            <source>A carved file that starts where a quick-scan file starts and has its size is the same file</source>
            <translation>Eine ausgeschnittene Datei, die dort beginnt, wo eine Datei des Schnellscans beginnt, und deren Größe hat, ist dieselbe Datei</translation>
        </message>
        <message>
            <source>Hide exact duplicates</source>
            <translation>Exakte Duplikate ausblenden</translation>
        </message>
        <message>
            <source>Of carved files with the same content, only the first is shown</source>
            <translation>Von ausgeschnittenen Dateien mit gleichem Inhalt wird nur die erste gezeigt</translation>
        </message>
        <message>
            <source>Clear Filter</source>
            <translation>Filter zurücksetzen</translation>
        </message>
        <message>
            <source>Condition (%1)</source>
            <translation>Zustand (%1)</translation>
        </message>
    </context>
    <context>
        <name>FileType</name>
        <message>
            <source>JPEG Images</source>
            <translation>JPEG-Bilder</translation>
        </message>
        <message>
            <source>PNG Images</source>
            <translation>PNG-Bilder</translation>
        </message>
        <message>
            <source>GIF Images</source>
            <translation>GIF-Bilder</translation>
        </message>
        <message>
            <source>Bitmap Images</source>
            <translation>Bitmap-Bilder</translation>
        </message>
        <message>
            <source>WebP Images</source>
            <translation>WebP-Bilder</translation>
        </message>
        <message>
            <source>MP3 Audio</source>
            <translation>MP3-Audio</translation>
        </message>
        <message>
            <source>WAV Audio</source>
            <translation>WAV-Audio</translation>
        </message>
        <message>
            <source>FLAC Audio</source>
            <translation>FLAC-Audio</translation>
        </message>
        <message>
            <source>OGG Audio</source>
            <translation>OGG-Audio</translation>
        </message>
        <message>
            <source>M4A Audio</source>
            <translation>M4A-Audio</translation>
        </message>
        <message>
            <source>MP4 Videos</source>
            <translation>MP4-Videos</translation>
        </message>
        <message>
            <source>AVI Videos</source>
            <translation>AVI-Videos</translation>
        </message>
        <message>
            <source>MKV Videos</source>
            <translation>MKV-Videos</translation>
        </message>
        <message>
            <source>MOV Videos</source>
            <translation>MOV-Videos</translation>
        </message>
        <message>
            <source>WMV Videos</source>
            <translation>WMV-Videos</translation>
        </message>
        <message>
            <source>PDF Documents</source>
            <translation>PDF-Dokumente</translation>
        </message>
        <message>
            <source>Word Documents</source>
            <translation>Word-Dokumente</translation>
        </message>
        <message>
            <source>Excel Spreadsheets</source>
            <translation>Excel-Tabellen</translation>
        </message>
        <message>
            <source>PowerPoint Presentations</source>
            <translation>PowerPoint-Präsentationen</translation>
        </message>
        <message>
            <source>Text Files</source>
            <translation>Textdateien</translation>
        </message>
        <message>
            <source>RTF Documents</source>
            <translation>RTF-Dokumente</translation>
        </message>
        <message>
            <source>Web Pages</source>
            <translation>Webseiten</translation>
        </message>
        <message>
            <source>SVG Images</source>
            <translation>SVG-Bilder</translation>
        </message>
        <message>
            <source>Email Messages</source>
            <translation>E-Mail-Nachrichten</translation>
        </message>
        <message>
            <source>Mailboxes</source>
            <translation>Postfächer</translation>
        </message>
        <message>
            <source>ZIP Archives</source>
            <translation>ZIP-Archive</translation>
        </message>
        <message>
            <source>RAR Archives</source>
            <translation>RAR-Archive</translation>
        </message>
        <message>
            <source>7-Zip Archives</source>
            <translation>7-Zip-Archive</translation>
        </message>
        <message>
            <source>TAR Archives</source>
            <translation>TAR-Archive</translation>
        </message>
        <message>
            <source>GZip Archives</source>
            <translation>GZip-Archive</translation>
        </message>
        <message>
            <source>Executables</source>
            <translation>Programmdateien</translation>
        </message>
        <message>
            <source>Windows Installers</source>
            <translation>Windows-Installationsprogramme</translation>
        </message>
        <message>
            <source>HEIC Images</source>
            <translation>HEIC-Bilder</translation>
        </message>
        <message>
            <source>AVIF Images</source>
            <translation>AVIF-Bilder</translation>
        </message>
        <message>
            <source>Canon Raw Images</source>
            <translation>Canon-RAW-Bilder</translation>
        </message>
        <message>
            <source>Opus Audio</source>
            <translation>Opus-Audio</translation>
        </message>
        <message>
            <source>WMA Audio</source>
            <translation>WMA-Audio</translation>
        </message>
        <message>
            <source>OGG Videos</source>
            <translation>OGG-Videos</translation>
        </message>
        <message>
            <source>WebM Videos</source>
            <translation>WebM-Videos</translation>
        </message>
        <message>
            <source>MPEG Videos</source>
            <translation>MPEG-Videos</translation>
        </message>
        <message>
            <source>MPEG-TS Videos</source>
            <translation>MPEG-TS-Videos</translation>
        </message>
        <message>
            <source>AVCHD Videos</source>
            <translation>AVCHD-Videos</translation>
        </message>
        <message>
            <source>XZ Archives</source>
            <translation>XZ-Archive</translation>
        </message>
        <message>
            <source>BZip2 Archives</source>
            <translation>BZip2-Archive</translation>
        </message>
        <message>
            <source>SQLite Databases</source>
            <translation>SQLite-Datenbanken</translation>
        </message>
        <message>
            <source>Unknown Files</source>
            <translation>Unbekannte Dateien</translation>
        </message>
        <message>
            <source>%1 Files</source>
            <translation>%1-Dateien</translation>
        </message>
    </context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
    <context>
        <name>DriveType</name>
        <message>
            <source>Internal HDD</source>
            <translation>Disque dur interne</translation>
        </message>
        <message>
            <source>Internal SSD</source>
            <translation>SSD interne</translation>
        </message>
        <message>
            <source>Internal NVMe SSD</source>
            <translation>SSD NVMe interne</translation>
        </message>
        <message>
            <source>Internal BitLocker HDD</source>
            <translation>Disque dur BitLocker interne</translation>
        </message>
        <message>
            <source>Internal BitLocker SSD</source>
            <translation>SSD BitLocker interne</translation>
        </message>
        <message>
            <source>External HDD</source>
            <translation>Disque dur externe</translation>
        </message>
        <message>
            <source>External SSD</source>
            <translation>SSD externe</translation>
        </message>
        <message>
            <source>External NVMe SSD</source>
            <translation>SSD NVMe externe</translation>
        </message>
        <message>
            <source>External USB</source>
            <translation>Support USB externe</translation>
        </message>
        <message>
            <source>External SD Card</source>
            <translation>Carte SD externe</translation>
        </message>
        <message>
            <source>External Removable</source>
            <translation>Support amovible externe</translation>
        </message>
        <message>
            <source>External BitLocker HDD</source>
            <translation>Disque dur BitLocker externe</translation>
        </message>
        <message>
            <source>External BitLocker SSD</source>
            <translation>SSD BitLocker externe</translation>
        </message>
        <message>
            <source>Virtual HDD</source>
            <translation>Disque dur virtuel</translation>
        </message>
        <message>
            <source>Virtual SSD</source>
            <translation>SSD virtuel</translation>
        </message>
        <message>
            <source>Network Network</source>
            <translation>Lecteur réseau</translation>
        </message>
        <message>
            <source>Internal Optical</source>
            <translation>Lecteur optique interne</translation>
        </message>
        <message>
            <source>External Optical</source>
            <translation>Lecteur optique externe</translation>
        </message>
    </context>
    <context>
        <name>CustomTitleBar</name>
        <message>
            <source>📂 Open Scan…</source>
            <translation>📂 Ouvrir une analyse…</translation>
        </message>
        <message>
            <source>⏯ Resume scan…</source>
            <translation>⏯ Reprendre l'analyse…</translation>
        </message>
        <message>
            <source>🌐 Language</source>
            <translation>🌐 Langue</translation>
        </message>
        <message>
            <source>❓ Help</source>
            <translation>❓ Aide</translation>
        </message>
        <message>
            <source>ℹ️ About</source>
            <translation>ℹ️ À propos</translation>
        </message>
        <message>
            <source>🔄 Check for Updates</source>
            <translation>🔄 Rechercher des mises à jour</translation>
        </message>
        <message>
            <source>📹 Video Tutorial</source>
            <translation>📹 Tutoriel vidéo</translation>
        </message>
        <message>
            <source>📧 Contact Technical Support</source>
            <translation>📧 Contacter l’assistance technique</translation>
        </message>
        <message>
            <source>📖 Documentation</source>
            <translation>📖 Documentation</translation>
        </message>
        <message>
            <source>Minimize</source>
            <translation>Réduire</translation>
        </message>
        <message>
            <source>Maximize</source>
            <translation>Agrandir</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>Fermer</translation>
        </message>
        <message>
            <source>Corvantis Tools - Data Recovery</source>
            <translation>Corvantis Tools - Récupération de données</translation>
        </message>
        <message>
            <source>About Corvantis Tools</source>
            <translation>À propos de Corvantis Tools</translation>
        </message>
        <message>
            <source>Version %1</source>
            <translation>Version %1</translation>
        </message>
        <message>
            <source>Professional data recovery software</source>
            <translation>Logiciel professionnel de récupération de données</translation>
        </message>
        <message>
            <source>Visit:</source>
            <translation>Rendez-vous sur :</translation>
        </message>
        <message>
            <source>Updates</source>
            <translation>Mises à jour</translation>
        </message>
        <message>
            <source>Checking for updates...</source>
            <translation>Recherche de mises à jour…</translation>
        </message>
        <message>
            <source>Could not check for updates.
Please try again later.</source>
            <translation>Impossible de rechercher des mises à jour.
Veuillez réessayer plus tard.</translation>
        </message>
        <message>
            <source>Update Available</source>
            <translation>Mise à jour disponible</translation>
        </message>
        <message>
            <source>&lt;b&gt;New version available: %1&lt;/b&gt;&lt;br&gt;&lt;br&gt;Current version: %2&lt;br&gt;&lt;br&gt;%3&lt;br&gt;&lt;br&gt;Would you like to download it now?</source>
            <translation>&lt;b&gt;Nouvelle version disponible : %1&lt;/b&gt;&lt;br&gt;&lt;br&gt;Version actuelle : %2&lt;br&gt;&lt;br&gt;%3&lt;br&gt;&lt;br&gt;Voulez-vous la télécharger maintenant ?</translation>
        </message>
        <message>
            <source>You are using the latest version (%1).</source>
            <translation>Vous utilisez la dernière version (%1).</translation>
        </message>
        <message>
            <source>Check for updates at start-up</source>
            <translation>Rechercher les mises à jour au démarrage</translation>
        </message>
        <message>
            <source>New version available: %1

Current version: %2

%3

Would you like to download it now?</source>
            <translation>Nouvelle version disponible : %1

Version actuelle : %2

%3

Voulez-vous la télécharger maintenant ?</translation>
        </message>
    </context>
    <context>
        <name>DriveCardWidget</name>
        <message>
            <source>Physical Disk %1</source>
            <translation>Disque physique %1</translation>
        </message>
        <message>
            <source>RAW (Physical)</source>
            <translation>RAW (physique)</translation>
        </message>
        <message>
            <source>Scan</source>
            <translation>Analyser</translation>
        </message>
        <message>
            <source>%1 free of %2</source>
            <translation>%1 libres sur %2</translation>
        </message>
        <message>
            <source>🔒 Needs administrator rights</source>
            <translation>🔒 Droits d’administrateur requis</translation>
        </message>
        <message>
            <source>Your user account cannot read this drive; scanning it needs administrator rights.</source>
            <translation>Votre compte utilisateur ne peut pas lire ce lecteur ; l’analyser nécessite des droits d’administrateur.</translation>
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

%n fichier dépasse la taille que le système de fichiers de la destination (%1) peut contenir (%2 au maximum) et est écarté :
%3</numerusform>
                <numerusform>

%n fichiers dépassent la taille que le système de fichiers de la destination (%1) peut contenir (%2 au maximum) et sont écartés :
%3</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>and %n more</source>
            <translation>
                <numerusform>et %n autre</numerusform>
                <numerusform>et %n autres</numerusform>
            </translation>
        </message>
        <message>
            <source>

Free space on the target: %1; the files need %2.</source>
            <translation>

Espace libre sur la destination : %1 ; les fichiers nécessitent %2.</translation>
        </message>
        <message>
            <source>(in their original folders)</source>
            <translation>(dans leurs dossiers d'origine)</translation>
        </message>
        <message>
            <source>Restore What Fits</source>
            <translation>Restaurer ce qui tient</translation>
        </message>
        <message numerus="yes">
            <source>The selected files need %1, but the target has only %2 free.

%n of the files (%3) fit into the free space.</source>
            <translation>
                <numerusform>Les fichiers sélectionnés nécessitent %1, mais la destination n'a que %2 de libre.

%n des fichiers (%3) tient dans l'espace libre.</numerusform>
                <numerusform>Les fichiers sélectionnés nécessitent %1, mais la destination n'a que %2 de libre.

%n des fichiers (%3) tiennent dans l'espace libre.</numerusform>
            </translation>
        </message>
        <message>
            <source>Not Enough Space</source>
            <translation>Espace insuffisant</translation>
        </message>
        <message>
            <source>Name deep-scan files by a photo's date and camera, a song's artist and title or a document's title; unchecked: by type and number</source>
            <translation>Nommer les fichiers de l'analyse approfondie d'après la date et l'appareil d'une photo, l'artiste et le titre d'une chanson ou le titre d'un document ; décoché : par type et numéro</translation>
        </message>
        <message>
            <source>Name carved files from their content</source>
            <translation>Noms d'après le contenu</translation>
        </message>
        <message>
            <source>Restore quick-scan files into their original folders; unchecked: a folder per file type</source>
            <translation>Restaurer les fichiers de l'analyse rapide dans leurs dossiers d'origine ; décoché : un dossier par type de fichier</translation>
        </message>
        <message>
            <source>Keep folder structure</source>
            <translation>Conserver les dossiers</translation>
        </message>
        <message>
            <source>Source Not Found</source>
            <translation>Source introuvable</translation>
        </message>
        <message>
            <source>By type</source>
            <translation>Par type</translation>
        </message>
        <message>
            <source>By folder</source>
            <translation>Par dossier</translation>
        </message>
        <message>
            <source>The quick-scan files in the folders they were deleted from</source>
            <translation>Les fichiers de l'analyse rapide dans les dossiers d'où ils ont été supprimés</translation>
        </message>
        <message>
            <source>Ready to scan...</source>
            <translation>Prêt à analyser...</translation>
        </message>
        <message>
            <source>No files selected</source>
            <translation>Aucun fichier sélectionné</translation>
        </message>
        <message>
            <source>Select All</source>
            <translation>Tout sélectionner</translation>
        </message>
        <message>
            <source>Deselect All</source>
            <translation>Tout désélectionner</translation>
        </message>
        <message>
            <source>Restore Selected</source>
            <translation>Restaurer la sélection</translation>
        </message>
        <message>
            <source>Click to restore the selected files</source>
            <translation>Cliquez pour restaurer les fichiers sélectionnés</translation>
        </message>
        <message>
            <source>✓</source>
            <translation>✓</translation>
        </message>
        <message>
            <source>Name</source>
            <translation>Nom</translation>
        </message>
        <message>
            <source>Type</source>
            <translation>Type</translation>
        </message>
        <message>
            <source>Size</source>
            <translation>Taille</translation>
        </message>
        <message>
            <source>Created</source>
            <translation>Créé</translation>
        </message>
        <message>
            <source>Modified</source>
            <translation>Modifié</translation>
        </message>
        <message>
            <source>Scanning for deleted files...</source>
            <translation>Recherche de fichiers supprimés...</translation>
        </message>
        <message>
            <source>Quick Scan Results</source>
            <translation>Résultats de l'analyse rapide</translation>
        </message>
        <message>
            <source>Deep Scan Results</source>
            <translation>Résultats de l'analyse approfondie</translation>
        </message>
        <message>
            <source>Scan completed. Found %1 files organized by type (click folders to load)</source>
            <translation>Analyse terminée. %1 fichiers trouvés, classés par type (cliquez sur les dossiers pour les charger)</translation>
        </message>
        <message>
            <source>Loading...</source>
            <translation>Chargement...</translation>
        </message>
        <message>
            <source>Load More...</source>
            <translation>Charger plus...</translation>
        </message>
        <message>
            <source>Found by its deleted name in its folder</source>
            <translation>Trouvé par son nom supprimé dans son dossier</translation>
        </message>
        <message>
            <source>Orphan: no folder entry left, found through its metadata entry</source>
            <translation>Orphelin : plus d'entrée de dossier, trouvé par son entrée de métadonnées</translation>
        </message>
        <message>
            <source>Name read from a freed slot of its folder's index</source>
            <translation>Nom lu dans un emplacement libéré de l'index de son dossier</translation>
        </message>
        <message>
            <source>Cluster size: %1 bytes</source>
            <translation>Taille de cluster : %1 octets</translation>
        </message>
        <message>
            <source>Starts at sector %1</source>
            <translation>Commence au secteur %1</translation>
        </message>
        <message>
            <source>Partial: the end of this file was not found</source>
            <translation>Partiel : la fin de ce fichier n'a pas été trouvée</translation>
        </message>
        <message>
            <source>Same file as quick-scan record %1</source>
            <translation>Même fichier que l'enregistrement %1 de l'analyse rapide</translation>
        </message>
        <message>
            <source>Same file as %1 (quick scan)</source>
            <translation>Même fichier que %1 (analyse rapide)</translation>
        </message>
        <message>
            <source> (from %1 files only)</source>
            <translation> (fichiers %1 uniquement)</translation>
        </message>
        <message>
            <source>%1 file(s) selected for recovery%2</source>
            <translation>%1 fichier(s) sélectionné(s) pour la récupération%2</translation>
        </message>
        <message>
            <source>No files selected - Click file type folders to load files</source>
            <translation>Aucun fichier sélectionné - Cliquez sur les dossiers de type pour charger les fichiers</translation>
        </message>
        <message>
            <source>%1 file(s) selected for recovery</source>
            <translation>%1 fichier(s) sélectionné(s) pour la récupération</translation>
        </message>
        <message>
            <source>Deep scanning... %1 (%2%)</source>
            <translation>Analyse approfondie... %1 (%2%)</translation>
        </message>
        <message>
            <source>Scan Paused</source>
            <translation>Analyse en pause</translation>
        </message>
        <message>
            <source>Scan has been paused. You can now restore files.</source>
            <translation>L'analyse est en pause. Vous pouvez maintenant restaurer des fichiers.</translation>
        </message>
        <message>
            <source>No Files Selected</source>
            <translation>Aucun fichier sélectionné</translation>
        </message>
        <message>
            <source>No files were selected for recovery.</source>
            <translation>Aucun fichier n'a été sélectionné pour la récupération.</translation>
        </message>
        <message>
            <source>Restore Running</source>
            <translation>Restauration en cours</translation>
        </message>
        <message>
            <source>A restore is already running. Wait for its report before you start another.</source>
            <translation>Une restauration est déjà en cours. Attendez son rapport avant d'en lancer une autre.</translation>
        </message>
        <message>
            <source>Scan Not Paused</source>
            <translation>Analyse non suspendue</translation>
        </message>
        <message>
            <source>The quick scan cannot be paused. Wait for the deep scan to start, or stop the scan.</source>
            <translation>L'analyse rapide ne peut pas être suspendue. Attendez le début de l'analyse approfondie ou arrêtez l'analyse.</translation>
        </message>
        <message>
            <source>Scan Not Stopped</source>
            <translation>Analyse non arrêtée</translation>
        </message>
        <message>
            <source>The scan is still running.</source>
            <translation>L'analyse est toujours en cours.</translation>
        </message>
        <message numerus="yes">
            <source>

%n carved file(s) are the same as quick-scan files and are restored once, under their quick-scan names.</source>
            <translation>
                <numerusform>

%n fichier extrait est identique à un fichier de l'analyse rapide et n'est restauré qu'une fois, sous son nom.</numerusform>
                <numerusform>

%n fichiers extraits sont identiques à des fichiers de l'analyse rapide et ne sont restaurés qu'une fois, sous leur nom.</numerusform>
            </translation>
        </message>
        <message>
            <source>Recovery progress: %1 of %2 files
Currently processing: %3</source>
            <translation>Progression de la récupération : %1 fichiers sur %2
En cours : %3</translation>
        </message>
        <message>
            <source>Recovery completed successfully! %1 files recovered.</source>
            <translation>Récupération terminée avec succès ! %1 fichiers récupérés.</translation>
        </message>
        <message>
            <source>Recovery finished: %1 of %2 files recovered.</source>
            <translation>Récupération terminée : %1 fichiers sur %2 récupérés.</translation>
        </message>
        <message>
            <source>Reading %1 for its preview...</source>
            <translation>Lecture de %1 pour l'aperçu...</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Annuler</translation>
        </message>
        <message>
            <source>Preview</source>
            <translation>Aperçu</translation>
        </message>
        <message>
            <source>Preview Error</source>
            <translation>Erreur d'aperçu</translation>
        </message>
        <message>
            <source>Invalid file data. Cannot preview this file.</source>
            <translation>Données de fichier non valides. Impossible d'afficher l'aperçu de ce fichier.</translation>
        </message>
        <message>
            <source>File is too large for preview (%1).
Please use an external viewer.</source>
            <translation>Le fichier est trop volumineux pour l'aperçu (%1).
Veuillez utiliser une visionneuse externe.</translation>
        </message>
        <message>
            <source>Failed to recover file data: %1</source>
            <translation>Impossible de récupérer les données du fichier : %1</translation>
        </message>
        <message>
            <source>Failed to create preview dialog: %1</source>
            <translation>Impossible de créer la fenêtre d'aperçu : %1</translation>
        </message>
        <message>
            <source>Failed to read file data from disk for preview. The file may be fragmented or unreadable.</source>
            <translation>Impossible de lire les données du fichier sur le disque pour l'aperçu. Le fichier est peut-être fragmenté ou illisible.</translation>
        </message>
    </context>
    <context>
        <name>MainWindow</name>
        <message>
            <source>Resume a Saved Scan</source>
            <translation>Reprendre une analyse enregistrée</translation>
        </message>
        <message>
            <source>Open a Saved Scan</source>
            <translation>Ouvrir une analyse enregistrée</translation>
        </message>
        <message>
            <source>Saved scans (*.drscan);;All files (*)</source>
            <translation>Analyses enregistrées (*.drscan);;Tous les fichiers (*)</translation>
        </message>
        <message>
            <source>Cannot Resume Scan</source>
            <translation>Impossible de reprendre l'analyse</translation>
        </message>
        <message>
            <source>Cannot Open Scan</source>
            <translation>Impossible d'ouvrir l'analyse</translation>
        </message>
        <message>
            <source>Preview and restore need the drive this scan was made on: %1 (%2 bytes).</source>
            <translation>L'aperçu et la restauration ont besoin du lecteur sur lequel cette analyse a été faite : %1 (%2 octets).</translation>
        </message>
        <message>
            <source>The drive at this place now holds other data.</source>
            <translation>Le lecteur à cet emplacement contient maintenant d'autres données.</translation>
        </message>
        <message>
            <source>The drive is not connected.</source>
            <translation>Le lecteur n'est pas connecté.</translation>
        </message>
        <message>
            <source>Source not found: the results can be browsed, but not previewed or restored</source>
            <translation>Source introuvable : les résultats peuvent être parcourus, mais pas prévisualisés ni restaurés</translation>
        </message>
        <message>
            <source>The scan's drive %1 is now %2</source>
            <translation>Le lecteur de l'analyse %1 est maintenant %2</translation>
        </message>
        <message>
            <source>Save Scan</source>
            <translation>Enregistrer l'analyse</translation>
        </message>
        <message>
            <source>Saved scans (*.drscan)</source>
            <translation>Analyses enregistrées (*.drscan)</translation>
        </message>
        <message>
            <source>Scan saved to %1</source>
            <translation>Analyse enregistrée dans %1</translation>
        </message>
        <message>
            <source>MainWindow</source>
            <translation>Fenêtre principale</translation>
        </message>
        <message>
            <source>Data Recovery</source>
            <translation>Récupération de données</translation>
        </message>
        <message>
            <source>Advanced Recovery</source>
            <translation>Récupération avancée</translation>
        </message>
        <message>
            <source>Technical Assistance</source>
            <translation>Assistance technique</translation>
        </message>
        <message>
            <source>  PC Recovery</source>
            <translation>  Récupération PC</translation>
        </message>
        <message>
            <source>  SD Card Recovery</source>
            <translation>  Récupération SD</translation>
        </message>
        <message>
            <source>  NAS Recovery</source>
            <translation>  Récupération NAS</translation>
        </message>
        <message>
            <source>  Phone Recovery</source>
            <translation>  Récupération mobile</translation>
        </message>
        <message>
            <source>  Crashed PC Recovery</source>
            <translation>  PC en panne</translation>
        </message>
        <message>
            <source>  Help</source>
            <translation>  Aide</translation>
        </message>
        <message>
            <source>Select a Drive to start recovering</source>
            <translation>Sélectionnez un lecteur pour lancer la récupération</translation>
        </message>
        <message>
            <source>Drives Detected</source>
            <translation>Lecteurs détectés</translation>
        </message>
        <message>
            <source>Coming Soon!</source>
            <translation>Bientôt disponible !</translation>
        </message>
        <message>
            <source>Recycle Bin</source>
            <translation>Corbeille</translation>
        </message>
        <message>
            <source>Desktop</source>
            <translation>Bureau</translation>
        </message>
        <message>
            <source>Select Folder</source>
            <translation>Choisir un dossier</translation>
        </message>
        <message>
            <source>Help &amp; Support</source>
            <translation>Aide et assistance</translation>
        </message>
        <message>
            <source>Data Recovery Guidelines</source>
            <translation>Conseils de récupération</translation>
        </message>
        <message>
            <source>• &lt;b&gt;Stop using the drive:&lt;/b&gt; To prevent overwriting deleted data, stop writing any new files to the affected drive immediately.&lt;br&gt;• &lt;b&gt;Scan First:&lt;/b&gt; Use the Quick Scan for recently deleted files and Deep Scan for formatted or corrupted drives.&lt;br&gt;• &lt;b&gt;Preview Files:&lt;/b&gt; If some files does not preview it means that its corrupted or some internal error recover it might work on the system when recovered.&lt;br&gt;• &lt;b&gt;Save to a different drive:&lt;/b&gt; Never recover files back to the same drive you are scanning from.</source>
            <translation>• &lt;b&gt;N’utilisez plus le lecteur :&lt;/b&gt; pour ne pas écraser les données supprimées, n’enregistrez plus aucun fichier sur le lecteur concerné.&lt;br&gt;• &lt;b&gt;Analysez d’abord :&lt;/b&gt; utilisez l’analyse rapide pour les fichiers supprimés récemment et l’analyse approfondie pour les lecteurs formatés ou endommagés.&lt;br&gt;• &lt;b&gt;Aperçu des fichiers :&lt;/b&gt; si un fichier ne s’affiche pas en aperçu, il est peut-être endommagé ou une erreur interne s’est produite ; il s’ouvrira peut-être malgré tout une fois récupéré.&lt;br&gt;• &lt;b&gt;Enregistrez sur un autre lecteur :&lt;/b&gt; ne récupérez jamais de fichiers sur le lecteur que vous analysez.</translation>
        </message>
        <message>
            <source>Need more help?</source>
            <translation>Besoin d’aide ?</translation>
        </message>
        <message>
            <source>If you encounter any issues or have questions, feel free to reach out to our support team.</source>
            <translation>Si vous rencontrez un problème ou avez une question, n’hésitez pas à contacter notre équipe d’assistance.</translation>
        </message>
        <message>
            <source>Email:  </source>
            <translation>E-mail :  </translation>
        </message>
        <message>
            <source>Visit Contact Us Page</source>
            <translation>Page de contact</translation>
        </message>
        <message>
            <source>Drive list updated.</source>
            <translation>Liste des lecteurs mise à jour.</translation>
        </message>
        <message>
            <source>External drives (%1)</source>
            <translation>Lecteurs externes (%1)</translation>
        </message>
        <message>
            <source>No Drive Selected</source>
            <translation>Aucun lecteur sélectionné</translation>
        </message>
        <message>
            <source>Please select a drive to scan.</source>
            <translation>Veuillez sélectionner un lecteur à analyser.</translation>
        </message>
        <message>
            <source>Error</source>
            <translation>Erreur</translation>
        </message>
        <message>
            <source>Unable to resolve raw device path</source>
            <translation>Impossible de déterminer le chemin du périphérique</translation>
        </message>
        <message>
            <source>Administrator Rights Needed</source>
            <translation>Droits d’administrateur nécessaires</translation>
        </message>
        <message>
            <source>Your user account cannot read %1. Scanning it needs administrator rights.

Start the program again as administrator? Image files and drives you can read need no such rights.</source>
            <translation>Votre compte utilisateur ne peut pas lire %1. L’analyser nécessite des droits d’administrateur.

Relancer le programme en tant qu’administrateur ? Les fichiers image et les lecteurs que vous pouvez lire n’en ont pas besoin.</translation>
        </message>
        <message>
            <source>Administrator rights were not granted.</source>
            <translation>Les droits d’administrateur n’ont pas été accordés.</translation>
        </message>
        <message>
            <source>The program could not be started with administrator rights (no password prompt could be shown).</source>
            <translation>Le programme n’a pas pu être lancé avec des droits d’administrateur (aucune demande de mot de passe n’a pu être affichée).</translation>
        </message>
        <message>
            <source>%1 cannot be read; everything else works as before.</source>
            <translation>%1 ne peut pas être lu ; tout le reste fonctionne comme avant.</translation>
        </message>
        <message>
            <source>The scan could not be started: %1</source>
            <translation>L'analyse n'a pas pu démarrer : %1</translation>
        </message>
    </context>
    <context>
        <name>ScanWindow</name>
        <message>
            <source>&amp;Scan</source>
            <translation>&amp;Analyse</translation>
        </message>
        <message>
            <source>Save Scan…</source>
            <translation>Enregistrer l'analyse…</translation>
        </message>
        <message>
            <source>File Recovery Scanner</source>
            <translation>Analyseur de récupération de fichiers</translation>
        </message>
        <message>
            <source>Files found: 0</source>
            <translation>Fichiers trouvés : 0</translation>
        </message>
        <message>
            <source>Pause</source>
            <translation>Pause</translation>
        </message>
        <message>
            <source>Stop Scan</source>
            <translation>Arrêter l'analyse</translation>
        </message>
        <message>
            <source>Return to Home</source>
            <translation>Retour à l'accueil</translation>
        </message>
        <message>
            <source>File Recovery Scanner - %1</source>
            <translation>Analyseur de récupération de fichiers - %1</translation>
        </message>
        <message>
            <source>Scan started at </source>
            <translation>Analyse commencée à </translation>
        </message>
        <message>
            <source>Started: %1 | Elapsed: %2</source>
            <translation>Début : %1 | Écoulé : %2</translation>
        </message>
        <message>
            <source>Files found: %1</source>
            <translation>Fichiers trouvés : %1</translation>
        </message>
        <message>
            <source>Scan paused</source>
            <translation>Analyse en pause</translation>
        </message>
        <message>
            <source>Scan resumed</source>
            <translation>Analyse reprise</translation>
        </message>
        <message>
            <source>Resume Scanning</source>
            <translation>Reprendre l'analyse</translation>
        </message>
        <message>
            <source>Are you sure you want to stop the scan?</source>
            <translation>Voulez-vous vraiment arrêter l'analyse ?</translation>
        </message>
        <message>
            <source>Stopping scan...</source>
            <translation>Arrêt de l'analyse...</translation>
        </message>
        <message>
            <source>Stopping...</source>
            <translation>Arrêt...</translation>
        </message>
        <message>
            <source>Scan Completed</source>
            <translation>Analyse terminée</translation>
        </message>
        <message>
            <source>Quick Scan completed. Advance Deep Scanning Started.</source>
            <translation>Analyse rapide terminée. Analyse approfondie lancée.</translation>
        </message>
        <message numerus="yes">
            <source>%n areas could not be read</source>
            <translation>
                <numerusform>%n zone n'a pas pu être lue</numerusform>
                <numerusform>%n zones n'ont pas pu être lues</numerusform>
            </translation>
        </message>
        <message>
            <source>The scan stopped: the drive could not be read any more (%1).</source>
            <translation>L'analyse s'est arrêtée : le lecteur ne pouvait plus être lu (%1).</translation>
        </message>
        <message>
            <source>Scan finished. Total time: %1</source>
            <translation>Analyse terminée. Durée totale : %1</translation>
        </message>
        <message>
            <source>Close Window</source>
            <translation>Fermer la fenêtre</translation>
        </message>
        <message>
            <source>Scan is still running. Close anyway?</source>
            <translation>L'analyse est toujours en cours. Fermer quand même ?</translation>
        </message>
        <message>
            <source>The scan could not be resumed</source>
            <translation>L'analyse n'a pas pu reprendre</translation>
        </message>
        <message>
            <source>The scan could not be paused</source>
            <translation>L'analyse n'a pas pu être suspendue</translation>
        </message>
        <message>
            <source>Scan stopped</source>
            <translation>Analyse arrêtée</translation>
        </message>
        <message>
            <source>%1 areas could not be read</source>
            <translation>%1 zones n'ont pas pu être lues</translation>
        </message>
        <message>
            <source>The scan stopped early: %1</source>
            <translation>L'analyse s'est arrêtée prématurément : %1</translation>
        </message>
        <message>
            <source>Stop Checks</source>
            <translation>Arrêter les vérifications</translation>
        </message>
        <message>
            <source>Checking the findings: %1 of %2</source>
            <translation>Vérification des fichiers trouvés : %1 sur %2</translation>
        </message>
        <message>
            <source>Checks stopped: conditions shown where known</source>
            <translation>Vérifications arrêtées : l'état est affiché là où il est connu</translation>
        </message>
        <message>
            <source>Checks finished: the condition of every file is shown</source>
            <translation>Vérifications terminées : l'état de chaque fichier est affiché</translation>
        </message>
    </context>
    <context>
        <name>ScanStateQuestion</name>
        <message>
            <source>No Folder in Memory</source>
            <translation>Aucun dossier en mémoire</translation>
        </message>
        <message>
            <source>The scan database cannot be kept in memory:
%1

It can be written to a folder on a disk instead. Writing to the drive you want to scan may overwrite the files you want back, so choose a folder on another drive.</source>
            <translation>La base de données de l'analyse ne peut pas être conservée en mémoire :
%1

Elle peut être écrite dans un dossier sur un disque. Écrire sur le lecteur que vous voulez analyser peut écraser les fichiers que vous voulez récupérer : choisissez donc un dossier sur un autre lecteur.</translation>
        </message>
        <message>
            <source>Choose Folder...</source>
            <translation>Choisir un dossier...</translation>
        </message>
        <message>
            <source>Quit</source>
            <translation>Quitter</translation>
        </message>
        <message>
            <source>Folder for the Scan Database</source>
            <translation>Dossier pour la base de données de l'analyse</translation>
        </message>
    </context>
    <context>
        <name>PdfPreviewHandler</name>
        <message>
            <source>Loading PDF...</source>
            <translation>Chargement du PDF...</translation>
        </message>
        <message>
            <source>Preview Error

The PDF could not be shown within %1 seconds and was given up. It may be damaged or made to stall a viewer; restore it and open it with care.</source>
            <translation>Erreur d'aperçu

Le PDF n'a pas pu être affiché en %1 secondes et a été abandonné. Il est peut-être endommagé ou conçu pour bloquer un lecteur ; restaurez-le et ouvrez-le avec prudence.</translation>
        </message>
        <message>
            <source>Preview Error

%1</source>
            <translation>Erreur d'aperçu

%1</translation>
        </message>
    </context>
    <context>
        <name>RestoreReportDialog</name>
        <message>
            <source>Left out (the target cannot take them): %1</source>
            <translation>Écartés (la destination ne peut pas les recevoir) : %1</translation>
        </message>
        <message>
            <source>What was written, with each file's SHA-256: %1</source>
            <translation>Ce qui a été écrit, avec le SHA-256 de chaque fichier : %1</translation>
        </message>
        <message>
            <source>DFXML</source>
            <translation>DFXML</translation>
        </message>
        <message>
            <source>report (CSV)</source>
            <translation>rapport (CSV)</translation>
        </message>
        <message>
            <source>Data Recovery Complete</source>
            <translation>Récupération des données terminée</translation>
        </message>
        <message>
            <source>Data Recovery Stopped</source>
            <translation>Récupération des données arrêtée</translation>
        </message>
        <message>
            <source>Data Recovery Finished</source>
            <translation>Récupération des données achevée</translation>
        </message>
        <message>
            <source>Show Details...</source>
            <translation>Afficher les détails...</translation>
        </message>
        <message>
            <source>Hide Details...</source>
            <translation>Masquer les détails...</translation>
        </message>
        <message>
            <source>Open Recovery Folder</source>
            <translation>Ouvrir le dossier de récupération</translation>
        </message>
        <message>
            <source>Data recovery process completed successfully! ✓</source>
            <translation>Le processus de récupération des données s'est terminé avec succès ! ✓</translation>
        </message>
        <message>
            <source>No files were restored.</source>
            <translation>Aucun fichier n'a été restauré.</translation>
        </message>
        <message>
            <source>The restore was stopped before every file was restored.</source>
            <translation>La restauration a été arrêtée avant que tous les fichiers soient restaurés.</translation>
        </message>
        <message>
            <source>The restore could not be completed: %1</source>
            <translation>La restauration n'a pas pu être terminée : %1</translation>
        </message>
        <message>
            <source>Some files could not be restored.</source>
            <translation>Certains fichiers n'ont pas pu être restaurés.</translation>
        </message>
        <message>
            <source>Restored: %1 of %2 files</source>
            <translation>Restaurés : %1 sur %2 fichiers</translation>
        </message>
        <message>
            <source>Verified before the restore (decoded whole): %1</source>
            <translation>Vérifiés avant la restauration (décodés en entier) : %1</translation>
        </message>
        <message>
            <source>Failed: %1</source>
            <translation>Échecs : %1</translation>
        </message>
        <message>
            <source>Restored in part: %1</source>
            <translation>Restaurés en partie : %1</translation>
        </message>
        <message>
            <source>Not attempted: %1</source>
            <translation>Non tentés : %1</translation>
        </message>
        <message>
            <source>Skipped (empty files): %1</source>
            <translation>Ignorés (fichiers vides) : %1</translation>
        </message>
        <message>
            <source>Files recovered to:</source>
            <translation>Fichiers récupérés dans :</translation>
        </message>
        <message>
            <source>Failed:</source>
            <translation>Échecs :</translation>
        </message>
        <message>
            <source>Not attempted:</source>
            <translation>Non tentés :</translation>
        </message>
        <message>
            <source>Restored in part:</source>
            <translation>Restaurés en partie :</translation>
        </message>
        <message>
            <source>Skipped:</source>
            <translation>Ignorés :</translation>
        </message>
    </context>
    <context>
        <name>DesktopOpener</name>
        <message>
            <source>Open Folder</source>
            <translation>Ouvrir le dossier</translation>
        </message>
        <message>
            <source>Open Address</source>
            <translation>Ouvrir l’adresse</translation>
        </message>
        <message>
            <source>No program to open folders was found. The folder is here:</source>
            <translation>Aucun programme pour ouvrir les dossiers n’a été trouvé. Le dossier se trouve ici :</translation>
        </message>
        <message>
            <source>No program to open this address was found. Copy it and open it yourself:</source>
            <translation>Aucun programme pour ouvrir cette adresse n’a été trouvé. Copiez-la et ouvrez-la vous-même :</translation>
        </message>
        <message>
            <source>Copy</source>
            <translation>Copier</translation>
        </message>
        <message>
            <source>Copied</source>
            <translation>Copié</translation>
        </message>
    </context>
    <context>
        <name>FolderChooser</name>
        <message>
            <source>The folder could not be made:</source>
            <translation>Le dossier n’a pas pu être créé :</translation>
        </message>
    </context>
    <context>
        <name>ScanResultsModel</name>
        <message>
            <source>Found by its deleted name in its folder</source>
            <translation>Trouvé par son nom supprimé dans son dossier</translation>
        </message>
        <message>
            <source>Orphan: no folder entry left, found through its metadata entry</source>
            <translation>Orphelin : plus d'entrée de dossier, trouvé par son entrée de métadonnées</translation>
        </message>
        <message>
            <source>Name read from a freed slot of its folder's index</source>
            <translation>Nom lu dans un emplacement libéré de l'index de son dossier</translation>
        </message>
        <message>
            <source>Cluster size: %1 bytes</source>
            <translation>Taille de cluster : %1 octets</translation>
        </message>
        <message>
            <source>Starts at sector %1</source>
            <translation>Commence au secteur %1</translation>
        </message>
        <message>
            <source>Partial: the end of this file was not found</source>
            <translation>Partiel : la fin de ce fichier n'a pas été trouvée</translation>
        </message>
        <message>
            <source>Same file as %1 (quick scan)</source>
            <translation>Même fichier que %1 (analyse rapide)</translation>
        </message>
        <message>
            <source>Same file as quick-scan record %1</source>
            <translation>Même fichier que l'enregistrement %1 de l'analyse rapide</translation>
        </message>
        <message>
            <source>Deep Scan Results</source>
            <translation>Résultats de l'analyse approfondie</translation>
        </message>
        <message>
            <source>Quick Scan Results</source>
            <translation>Résultats de l'analyse rapide</translation>
        </message>
        <message>
            <source>%1 - loading...</source>
            <translation>%1 – chargement...</translation>
        </message>
        <message>
            <source>✓</source>
            <translation>✓</translation>
        </message>
        <message>
            <source>Name</source>
            <translation>Nom</translation>
        </message>
        <message>
            <source>Type</source>
            <translation>Type</translation>
        </message>
        <message>
            <source>Size</source>
            <translation>Taille</translation>
        </message>
        <message>
            <source>Created</source>
            <translation>Créé</translation>
        </message>
        <message>
            <source>Modified</source>
            <translation>Modifié</translation>
        </message>
        <message>
            <location filename="../src/ui/ScanResultsModel.cpp" line="386" />
            <source>Found in the file system's journal: an earlier copy of its metadata</source>
            <translation>Trouvé dans le journal du système de fichiers : une copie antérieure de ses métadonnées</translation>
        </message>
        <message>
            <source>%1 % of its clusters now belong to other files</source>
            <translation>%1 % de ses clusters appartiennent désormais à d'autres fichiers</translation>
        </message>
        <message>
            <source>Verified: the whole file was read and decoded without error</source>
            <translation>Vérifié : le fichier entier a été lu et décodé sans erreur</translation>
        </message>
        <message>
            <source>Damaged: decoding the file failed</source>
            <translation>Endommagé : le décodage du fichier a échoué</translation>
        </message>
        <message>
            <source>Time recorded in the file's content (%1): %2</source>
            <translation>Date enregistrée dans le contenu du fichier (%1) : %2</translation>
        </message>
        <message>
            <source>Its content suggests the name: %1</source>
            <translation>Son contenu suggère le nom : %1</translation>
        </message>
        <message>
            <source>Damaged: its structure is broken inside</source>
            <translation>Endommagé : sa structure est rompue à l'intérieur</translation>
        </message>
        <message>
            <source>Overwritten %1 %</source>
            <translation>Écrasé à %1 %</translation>
        </message>
        <message>
            <source>Verified</source>
            <translation>Vérifié</translation>
        </message>
        <message>
            <source>Damaged</source>
            <translation>Endommagé</translation>
        </message>
        <message>
            <source>Good</source>
            <translation>Intact</translation>
        </message>
        <message>
            <source>Partial</source>
            <translation>Partiel</translation>
        </message>
        <message>
            <source>Complete</source>
            <translation>Complet</translation>
        </message>
        <message>
            <source>Accessed</source>
            <translation>Dernier accès</translation>
        </message>
        <message>
            <source>Condition</source>
            <translation>État</translation>
        </message>
    </context>
    <context>
        <name>DriveCardWidget</name>
        <message>
            <source>%1, free space unknown</source>
            <translation>%1, espace libre inconnu</translation>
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
            <translation>Analysé %1 sur %2 (%3 %)</translation>
        </message>
        <message>
            <source>%1/s</source>
            <translation>%1/s</translation>
        </message>
        <message>
            <source>about %1 left</source>
            <translation>encore environ %1</translation>
        </message>
        <message>
            <source>estimating time left…</source>
            <translation>estimation du temps restant…</translation>
        </message>
        <message>
            <source>Quick scan: %1 %</source>
            <translation>Analyse rapide : %1 %</translation>
        </message>
    </context>
    <context>
        <name>FileExplorerWidget</name>
        <message>
            <source>Photo gallery</source>
            <translation>Galerie de photos</translation>
        </message>
        <message>
            <source>Show the photos found as thumbnails</source>
            <translation>Afficher les photos trouvées sous forme de miniatures</translation>
        </message>
        <message>
            <source>Show as list</source>
            <translation>Afficher en liste</translation>
        </message>
    </context>
    <context>
        <name>GalleryView</name>
        <message>
            <source>No photos found yet</source>
            <translation>Aucune photo trouvée pour l’instant</translation>
        </message>
        <message>
            <source>No photos match the filter</source>
            <translation>Aucune photo ne correspond au filtre</translation>
        </message>
        <message numerus="yes">
            <source>%n photo(s) — click one to preview it</source>
            <translation>
                <numerusform>%n photo — cliquez dessus pour l’afficher</numerusform>
                <numerusform>%n photos — cliquez sur l’une d’elles pour l’afficher</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>FilePreviewDialog</name>
        <message>
            <source>Damaged</source>
            <translation>Endommagé</translation>
        </message>
        <message>
            <source>Partial</source>
            <translation>Partiel</translation>
        </message>
        <message>
            <source>Complete</source>
            <translation>Complet</translation>
        </message>
        <message>
            <source>found at sector %1</source>
            <translation>trouvé au secteur %1</translation>
        </message>
        <message>
            <source>Size: %1</source>
            <translation>Taille : %1</translation>
        </message>
        <message>
            <source>Created: %1</source>
            <translation>Créé : %1</translation>
        </message>
        <message>
            <source>Modified: %1</source>
            <translation>Modifié : %1</translation>
        </message>
        <message>
            <source>Accessed: %1</source>
            <translation>Dernier accès : %1</translation>
        </message>
        <message>
            <source>Content time: %1 (from %2)</source>
            <translation>Date du contenu : %1 (d’après %2)</translation>
        </message>
        <message>
            <source>Condition: %1</source>
            <translation>État : %1</translation>
        </message>
        <message>
            <source>Path: %1</source>
            <translation>Chemin : %1</translation>
        </message>
    </context>
    <context>
        <name>ArchivePreviewHandler</name>
        <message>
            <source>No archive data available for preview</source>
            <translation>Aucune donnée d’archive disponible pour l’aperçu</translation>
        </message>
        <message>
            <source>Reading the list of entries…</source>
            <translation>Lecture de la liste des entrées…</translation>
        </message>
        <message>
            <source>The list of entries could not be read: the archive is damaged or cut.</source>
            <translation>La liste des entrées n’a pas pu être lue : l’archive est endommagée ou tronquée.</translation>
        </message>
        <message>
            <source>%1 archive: its list of entries is packed and is not shown here.</source>
            <translation>Archive %1 : sa liste d’entrées est compressée et n’est pas affichée ici.</translation>
        </message>
        <message numerus="yes">
            <source>%1 archive: %n entries</source>
            <translation>
                <numerusform>Archive %1 : %n entrée</numerusform>
                <numerusform>Archive %1 : %n entrées</numerusform>
            </translation>
        </message>
        <message>
            <source>(the list ends early: the archive is cut or damaged)</source>
            <translation>(la liste s’arrête avant la fin : l’archive est tronquée ou endommagée)</translation>
        </message>
        <message>
            <source>Name</source>
            <translation>Nom</translation>
        </message>
        <message>
            <source>Size</source>
            <translation>Taille</translation>
        </message>
    </context>
    <context>
        <name>FolderResultsModel</name>
        <message>
            <source>Deleted folder</source>
            <translation>Dossier supprimé</translation>
        </message>
        <message>
            <source>Partition at %1</source>
            <translation>Partition à %1</translation>
        </message>
        <message>
            <source>Orphan files</source>
            <translation>Fichiers orphelins</translation>
        </message>
        <message>
            <source>Files whose folder entry is gone, found through their metadata entries</source>
            <translation>Fichiers sans entrée de dossier, trouvés par leurs entrées de métadonnées</translation>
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
            <translation>toutes</translation>
        </message>
        <message>
            <source>Search names (* and ? allowed)</source>
            <translation>Rechercher des noms (* et ? permis)</translation>
        </message>
        <message>
            <source>Size from</source>
            <translation>Taille de</translation>
        </message>
        <message>
            <source>to</source>
            <translation>à</translation>
        </message>
        <message>
            <source>Dated from</source>
            <translation>Daté du</translation>
        </message>
        <message>
            <source>Quick-scan files by their modified time, carved files by the time their content records</source>
            <translation>Fichiers de l'analyse rapide selon leur date de modification, fichiers extraits selon la date que leur contenu indique</translation>
        </message>
        <message>
            <source>Condition</source>
            <translation>État</translation>
        </message>
        <message>
            <source>Good</source>
            <translation>Bon</translation>
        </message>
        <message>
            <source>Overwritten</source>
            <translation>Écrasé</translation>
        </message>
        <message>
            <source>Complete</source>
            <translation>Complet</translation>
        </message>
        <message>
            <source>Partial</source>
            <translation>Partiel</translation>
        </message>
        <message>
            <source>Damaged</source>
            <translation>Endommagé</translation>
        </message>
        <message>
            <source>Verified</source>
            <translation>Vérifié</translation>
        </message>
        <message>
            <source>Hide files under</source>
            <translation>Masquer les fichiers de moins de</translation>
        </message>
        <message>
            <source>Hide carved copies of files found by name</source>
            <translation>Masquer les copies extraites des fichiers trouvés par leur nom</translation>
        </message>
        <message>
            <source>A carved file that starts where a quick-scan file starts and has its size is the same file</source>
            <translation>Un fichier extrait qui commence là où commence un fichier de l'analyse rapide et qui a sa taille est le même fichier</translation>
        </message>
        <message>
            <source>Hide exact duplicates</source>
            <translation>Masquer les doublons exacts</translation>
        </message>
        <message>
            <source>Of carved files with the same content, only the first is shown</source>
            <translation>Parmi les fichiers extraits au contenu identique, seul le premier est affiché</translation>
        </message>
        <message>
            <source>Clear Filter</source>
            <translation>Effacer le filtre</translation>
        </message>
        <message>
            <source>Condition (%1)</source>
            <translation>État (%1)</translation>
        </message>
    </context>
    <context>
        <name>FileType</name>
        <message>
            <source>JPEG Images</source>
            <translation>Images JPEG</translation>
        </message>
        <message>
            <source>PNG Images</source>
            <translation>Images PNG</translation>
        </message>
        <message>
            <source>GIF Images</source>
            <translation>Images GIF</translation>
        </message>
        <message>
            <source>Bitmap Images</source>
            <translation>Images bitmap</translation>
        </message>
        <message>
            <source>WebP Images</source>
            <translation>Images WebP</translation>
        </message>
        <message>
            <source>MP3 Audio</source>
            <translation>Audio MP3</translation>
        </message>
        <message>
            <source>WAV Audio</source>
            <translation>Audio WAV</translation>
        </message>
        <message>
            <source>FLAC Audio</source>
            <translation>Audio FLAC</translation>
        </message>
        <message>
            <source>OGG Audio</source>
            <translation>Audio OGG</translation>
        </message>
        <message>
            <source>M4A Audio</source>
            <translation>Audio M4A</translation>
        </message>
        <message>
            <source>MP4 Videos</source>
            <translation>Vidéos MP4</translation>
        </message>
        <message>
            <source>AVI Videos</source>
            <translation>Vidéos AVI</translation>
        </message>
        <message>
            <source>MKV Videos</source>
            <translation>Vidéos MKV</translation>
        </message>
        <message>
            <source>MOV Videos</source>
            <translation>Vidéos MOV</translation>
        </message>
        <message>
            <source>WMV Videos</source>
            <translation>Vidéos WMV</translation>
        </message>
        <message>
            <source>PDF Documents</source>
            <translation>Documents PDF</translation>
        </message>
        <message>
            <source>Word Documents</source>
            <translation>Documents Word</translation>
        </message>
        <message>
            <source>Excel Spreadsheets</source>
            <translation>Feuilles de calcul Excel</translation>
        </message>
        <message>
            <source>PowerPoint Presentations</source>
            <translation>Présentations PowerPoint</translation>
        </message>
        <message>
            <source>Text Files</source>
            <translation>Fichiers texte</translation>
        </message>
        <message>
            <source>RTF Documents</source>
            <translation>Documents RTF</translation>
        </message>
        <message>
            <source>Web Pages</source>
            <translation>Pages web</translation>
        </message>
        <message>
            <source>SVG Images</source>
            <translation>Images SVG</translation>
        </message>
        <message>
            <source>Email Messages</source>
            <translation>E-mails</translation>
        </message>
        <message>
            <source>Mailboxes</source>
            <translation>Boîtes aux lettres</translation>
        </message>
        <message>
            <source>ZIP Archives</source>
            <translation>Archives ZIP</translation>
        </message>
        <message>
            <source>RAR Archives</source>
            <translation>Archives RAR</translation>
        </message>
        <message>
            <source>7-Zip Archives</source>
            <translation>Archives 7-Zip</translation>
        </message>
        <message>
            <source>TAR Archives</source>
            <translation>Archives TAR</translation>
        </message>
        <message>
            <source>GZip Archives</source>
            <translation>Archives GZip</translation>
        </message>
        <message>
            <source>Executables</source>
            <translation>Exécutables</translation>
        </message>
        <message>
            <source>Windows Installers</source>
            <translation>Programmes d'installation Windows</translation>
        </message>
        <message>
            <source>HEIC Images</source>
            <translation>Images HEIC</translation>
        </message>
        <message>
            <source>AVIF Images</source>
            <translation>Images AVIF</translation>
        </message>
        <message>
            <source>Canon Raw Images</source>
            <translation>Images RAW Canon</translation>
        </message>
        <message>
            <source>Opus Audio</source>
            <translation>Audio Opus</translation>
        </message>
        <message>
            <source>WMA Audio</source>
            <translation>Audio WMA</translation>
        </message>
        <message>
            <source>OGG Videos</source>
            <translation>Vidéos OGG</translation>
        </message>
        <message>
            <source>WebM Videos</source>
            <translation>Vidéos WebM</translation>
        </message>
        <message>
            <source>MPEG Videos</source>
            <translation>Vidéos MPEG</translation>
        </message>
        <message>
            <source>MPEG-TS Videos</source>
            <translation>Vidéos MPEG-TS</translation>
        </message>
        <message>
            <source>AVCHD Videos</source>
            <translation>Vidéos AVCHD</translation>
        </message>
        <message>
            <source>XZ Archives</source>
            <translation>Archives XZ</translation>
        </message>
        <message>
            <source>BZip2 Archives</source>
            <translation>Archives BZip2</translation>
        </message>
        <message>
            <source>SQLite Databases</source>
            <translation>Bases de données SQLite</translation>
        </message>
        <message>
            <source>Unknown Files</source>
            <translation>Fichiers inconnus</translation>
        </message>
        <message>
            <source>%1 Files</source>
            <translation>Fichiers %1</translation>
        </message>
    </context>
</TS>

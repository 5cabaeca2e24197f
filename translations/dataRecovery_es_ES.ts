<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
    <context>
        <name>DriveType</name>
        <message>
            <source>Internal HDD</source>
            <translation>Disco duro interno</translation>
        </message>
        <message>
            <source>Internal SSD</source>
            <translation>SSD interno</translation>
        </message>
        <message>
            <source>Internal NVMe SSD</source>
            <translation>SSD NVMe interno</translation>
        </message>
        <message>
            <source>Internal BitLocker HDD</source>
            <translation>Disco duro BitLocker interno</translation>
        </message>
        <message>
            <source>Internal BitLocker SSD</source>
            <translation>SSD BitLocker interno</translation>
        </message>
        <message>
            <source>External HDD</source>
            <translation>Disco duro externo</translation>
        </message>
        <message>
            <source>External SSD</source>
            <translation>SSD externo</translation>
        </message>
        <message>
            <source>External NVMe SSD</source>
            <translation>SSD NVMe externo</translation>
        </message>
        <message>
            <source>External USB</source>
            <translation>Unidad USB externa</translation>
        </message>
        <message>
            <source>External SD Card</source>
            <translation>Tarjeta SD externa</translation>
        </message>
        <message>
            <source>External Removable</source>
            <translation>Unidad extraíble externa</translation>
        </message>
        <message>
            <source>External BitLocker HDD</source>
            <translation>Disco duro BitLocker externo</translation>
        </message>
        <message>
            <source>External BitLocker SSD</source>
            <translation>SSD BitLocker externo</translation>
        </message>
        <message>
            <source>Virtual HDD</source>
            <translation>Disco duro virtual</translation>
        </message>
        <message>
            <source>Virtual SSD</source>
            <translation>SSD virtual</translation>
        </message>
        <message>
            <source>Network Network</source>
            <translation>Unidad de red</translation>
        </message>
        <message>
            <source>Internal Optical</source>
            <translation>Unidad óptica interna</translation>
        </message>
        <message>
            <source>External Optical</source>
            <translation>Unidad óptica externa</translation>
        </message>
    </context>
    <context>
        <name>CustomTitleBar</name>
        <message>
            <source>📂 Open Scan…</source>
            <translation>📂 Abrir escaneo…</translation>
        </message>
        <message>
            <source>⏯ Resume scan…</source>
            <translation>⏯ Reanudar escaneo…</translation>
        </message>
        <message>
            <source>🌐 Language</source>
            <translation>🌐 Idioma</translation>
        </message>
        <message>
            <source>❓ Help</source>
            <translation>❓ Ayuda</translation>
        </message>
        <message>
            <source>ℹ️ About</source>
            <translation>ℹ️ Acerca de</translation>
        </message>
        <message>
            <source>🔄 Check for Updates</source>
            <translation>🔄 Buscar actualizaciones</translation>
        </message>
        <message>
            <source>📹 Video Tutorial</source>
            <translation>📹 Vídeo tutorial</translation>
        </message>
        <message>
            <source>📧 Contact Technical Support</source>
            <translation>📧 Contactar con el soporte técnico</translation>
        </message>
        <message>
            <source>📖 Documentation</source>
            <translation>📖 Documentación</translation>
        </message>
        <message>
            <source>Minimize</source>
            <translation>Minimizar</translation>
        </message>
        <message>
            <source>Maximize</source>
            <translation>Maximizar</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>Cerrar</translation>
        </message>
        <message>
            <source>Corvantis Tools - Data Recovery</source>
            <translation>Corvantis Tools - Recuperación de datos</translation>
        </message>
        <message>
            <source>About Corvantis Tools</source>
            <translation>Acerca de Corvantis Tools</translation>
        </message>
        <message>
            <source>Version %1</source>
            <translation>Versión %1</translation>
        </message>
        <message>
            <source>Professional data recovery software</source>
            <translation>Software profesional de recuperación de datos</translation>
        </message>
        <message>
            <source>Visit:</source>
            <translation>Visítenos:</translation>
        </message>
        <message>
            <source>Updates</source>
            <translation>Actualizaciones</translation>
        </message>
        <message>
            <source>Checking for updates...</source>
            <translation>Buscando actualizaciones...</translation>
        </message>
        <message>
            <source>Could not check for updates.
Please try again later.</source>
            <translation>No se ha podido comprobar si hay actualizaciones.
Inténtelo de nuevo más tarde.</translation>
        </message>
        <message>
            <source>Update Available</source>
            <translation>Actualización disponible</translation>
        </message>
        <message>
            <source>&lt;b&gt;New version available: %1&lt;/b&gt;&lt;br&gt;&lt;br&gt;Current version: %2&lt;br&gt;&lt;br&gt;%3&lt;br&gt;&lt;br&gt;Would you like to download it now?</source>
            <translation>&lt;b&gt;Nueva versión disponible: %1&lt;/b&gt;&lt;br&gt;&lt;br&gt;Versión actual: %2&lt;br&gt;&lt;br&gt;%3&lt;br&gt;&lt;br&gt;¿Desea descargarla ahora?</translation>
        </message>
        <message>
            <source>You are using the latest version (%1).</source>
            <translation>Ya tiene la versión más reciente (%1).</translation>
        </message>
        <message>
            <source>Check for updates at start-up</source>
            <translation>Buscar actualizaciones al iniciar</translation>
        </message>
        <message>
            <source>New version available: %1

Current version: %2

%3

Would you like to download it now?</source>
            <translation>Nueva versión disponible: %1

Versión actual: %2

%3

¿Desea descargarla ahora?</translation>
        </message>
    </context>
    <context>
        <name>DriveCardWidget</name>
        <message>
            <source>Physical Disk %1</source>
            <translation>Disco físico %1</translation>
        </message>
        <message>
            <source>RAW (Physical)</source>
            <translation>RAW (físico)</translation>
        </message>
        <message>
            <source>Scan</source>
            <translation>Analizar</translation>
        </message>
        <message>
            <source>%1 free of %2</source>
            <translation>%1 libres de %2</translation>
        </message>
        <message>
            <source>🔒 Needs administrator rights</source>
            <translation>🔒 Requiere derechos de administrador</translation>
        </message>
        <message>
            <source>Your user account cannot read this drive; scanning it needs administrator rights.</source>
            <translation>Su cuenta de usuario no puede leer esta unidad; para analizarla se necesitan derechos de administrador.</translation>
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

%n archivo es más grande de lo que admite el sistema de archivos del destino (%1) (%2 como máximo) y se omite:
%3</numerusform>
                <numerusform>

%n archivos son más grandes de lo que admite el sistema de archivos del destino (%1) (%2 como máximo) y se omiten:
%3</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>and %n more</source>
            <translation>
                <numerusform>y %n más</numerusform>
                <numerusform>y %n más</numerusform>
            </translation>
        </message>
        <message>
            <source>

Free space on the target: %1; the files need %2.</source>
            <translation>

Espacio libre en el destino: %1; los archivos necesitan %2.</translation>
        </message>
        <message>
            <source>(in their original folders)</source>
            <translation>(en sus carpetas originales)</translation>
        </message>
        <message>
            <source>Restore What Fits</source>
            <translation>Restaurar lo que cabe</translation>
        </message>
        <message numerus="yes">
            <source>The selected files need %1, but the target has only %2 free.

%n of the files (%3) fit into the free space.</source>
            <translation>
                <numerusform>Los archivos seleccionados necesitan %1, pero el destino solo tiene %2 libres.

%n de los archivos (%3) cabe en el espacio libre.</numerusform>
                <numerusform>Los archivos seleccionados necesitan %1, pero el destino solo tiene %2 libres.

%n de los archivos (%3) caben en el espacio libre.</numerusform>
            </translation>
        </message>
        <message>
            <source>Not Enough Space</source>
            <translation>Espacio insuficiente</translation>
        </message>
        <message>
            <source>Name deep-scan files by a photo's date and camera, a song's artist and title or a document's title; unchecked: by type and number</source>
            <translation>Nombrar los archivos del análisis profundo por la fecha y la cámara de una foto, el artista y el título de una canción o el título de un documento; sin marcar: por tipo y número</translation>
        </message>
        <message>
            <source>Name carved files from their content</source>
            <translation>Nombres según el contenido</translation>
        </message>
        <message>
            <source>Restore quick-scan files into their original folders; unchecked: a folder per file type</source>
            <translation>Restaurar los archivos del análisis rápido en sus carpetas originales; sin marcar: una carpeta por tipo de archivo</translation>
        </message>
        <message>
            <source>Keep folder structure</source>
            <translation>Conservar las carpetas</translation>
        </message>
        <message>
            <source>Source Not Found</source>
            <translation>Origen no encontrado</translation>
        </message>
        <message>
            <source>By type</source>
            <translation>Por tipo</translation>
        </message>
        <message>
            <source>By folder</source>
            <translation>Por carpeta</translation>
        </message>
        <message>
            <source>The quick-scan files in the folders they were deleted from</source>
            <translation>Los archivos del análisis rápido en las carpetas de las que se eliminaron</translation>
        </message>
        <message>
            <source>Ready to scan...</source>
            <translation>Listo para escanear...</translation>
        </message>
        <message>
            <source>No files selected</source>
            <translation>Ningún archivo seleccionado</translation>
        </message>
        <message>
            <source>Select All</source>
            <translation>Seleccionar todo</translation>
        </message>
        <message>
            <source>Deselect All</source>
            <translation>Deseleccionar todo</translation>
        </message>
        <message>
            <source>Restore Selected</source>
            <translation>Restaurar selección</translation>
        </message>
        <message>
            <source>Click to restore the selected files</source>
            <translation>Haga clic para restaurar los archivos seleccionados</translation>
        </message>
        <message>
            <source>✓</source>
            <translation>✓</translation>
        </message>
        <message>
            <source>Name</source>
            <translation>Nombre</translation>
        </message>
        <message>
            <source>Type</source>
            <translation>Tipo</translation>
        </message>
        <message>
            <source>Size</source>
            <translation>Tamaño</translation>
        </message>
        <message>
            <source>Created</source>
            <translation>Creado</translation>
        </message>
        <message>
            <source>Modified</source>
            <translation>Modificado</translation>
        </message>
        <message>
            <source>Scanning for deleted files...</source>
            <translation>Buscando archivos eliminados...</translation>
        </message>
        <message>
            <source>Quick Scan Results</source>
            <translation>Resultados del análisis rápido</translation>
        </message>
        <message>
            <source>Deep Scan Results</source>
            <translation>Resultados del análisis profundo</translation>
        </message>
        <message>
            <source>Scan completed. Found %1 files organized by type (click folders to load)</source>
            <translation>Análisis completado. Se encontraron %1 archivos organizados por tipo (haga clic en las carpetas para cargarlos)</translation>
        </message>
        <message>
            <source>Loading...</source>
            <translation>Cargando...</translation>
        </message>
        <message>
            <source>Load More...</source>
            <translation>Cargar más...</translation>
        </message>
        <message>
            <source>Found by its deleted name in its folder</source>
            <translation>Encontrado por su nombre eliminado en su carpeta</translation>
        </message>
        <message>
            <source>Orphan: no folder entry left, found through its metadata entry</source>
            <translation>Huérfano: sin entrada de carpeta, encontrado por su entrada de metadatos</translation>
        </message>
        <message>
            <source>Name read from a freed slot of its folder's index</source>
            <translation>Nombre leído de una ranura liberada del índice de su carpeta</translation>
        </message>
        <message>
            <source>Cluster size: %1 bytes</source>
            <translation>Tamaño de clúster: %1 bytes</translation>
        </message>
        <message>
            <source>Starts at sector %1</source>
            <translation>Empieza en el sector %1</translation>
        </message>
        <message>
            <source>Partial: the end of this file was not found</source>
            <translation>Parcial: no se encontró el final de este archivo</translation>
        </message>
        <message>
            <source>Same file as quick-scan record %1</source>
            <translation>Mismo archivo que el registro %1 del análisis rápido</translation>
        </message>
        <message>
            <source>Same file as %1 (quick scan)</source>
            <translation>Mismo archivo que %1 (análisis rápido)</translation>
        </message>
        <message>
            <source> (from %1 files only)</source>
            <translation> (solo de archivos %1)</translation>
        </message>
        <message>
            <source>%1 file(s) selected for recovery%2</source>
            <translation>%1 archivo(s) seleccionado(s) para recuperar%2</translation>
        </message>
        <message>
            <source>No files selected - Click file type folders to load files</source>
            <translation>Ningún archivo seleccionado - Haga clic en las carpetas de tipo para cargar archivos</translation>
        </message>
        <message>
            <source>%1 file(s) selected for recovery</source>
            <translation>%1 archivo(s) seleccionado(s) para recuperar</translation>
        </message>
        <message>
            <source>Deep scanning... %1 (%2%)</source>
            <translation>Análisis profundo... %1 (%2%)</translation>
        </message>
        <message>
            <source>Scan Paused</source>
            <translation>Análisis en pausa</translation>
        </message>
        <message>
            <source>Scan has been paused. You can now restore files.</source>
            <translation>El análisis está en pausa. Ya puede restaurar archivos.</translation>
        </message>
        <message>
            <source>No Files Selected</source>
            <translation>Ningún archivo seleccionado</translation>
        </message>
        <message>
            <source>No files were selected for recovery.</source>
            <translation>No se seleccionó ningún archivo para recuperar.</translation>
        </message>
        <message>
            <source>Restore Running</source>
            <translation>Restauración en curso</translation>
        </message>
        <message>
            <source>A restore is already running. Wait for its report before you start another.</source>
            <translation>Ya hay una restauración en curso. Espere a su informe antes de iniciar otra.</translation>
        </message>
        <message>
            <source>Scan Not Paused</source>
            <translation>Análisis no pausado</translation>
        </message>
        <message>
            <source>The quick scan cannot be paused. Wait for the deep scan to start, or stop the scan.</source>
            <translation>El análisis rápido no se puede pausar. Espere a que empiece el análisis profundo o detenga el análisis.</translation>
        </message>
        <message>
            <source>Scan Not Stopped</source>
            <translation>Análisis no detenido</translation>
        </message>
        <message>
            <source>The scan is still running.</source>
            <translation>El análisis sigue en curso.</translation>
        </message>
        <message numerus="yes">
            <source>

%n carved file(s) are the same as quick-scan files and are restored once, under their quick-scan names.</source>
            <translation>
                <numerusform>

%n archivo recuperado es el mismo que un archivo del análisis rápido y se restaura una vez, con su nombre.</numerusform>
                <numerusform>

%n archivos recuperados son los mismos que archivos del análisis rápido y se restauran una vez, con sus nombres.</numerusform>
            </translation>
        </message>
        <message>
            <source>Recovery progress: %1 of %2 files
Currently processing: %3</source>
            <translation>Progreso de la recuperación: %1 de %2 archivos
Procesando: %3</translation>
        </message>
        <message>
            <source>Recovery completed successfully! %1 files recovered.</source>
            <translation>¡Recuperación completada con éxito! %1 archivos recuperados.</translation>
        </message>
        <message>
            <source>Recovery finished: %1 of %2 files recovered.</source>
            <translation>Recuperación terminada: %1 de %2 archivos recuperados.</translation>
        </message>
        <message>
            <source>Reading %1 for its preview...</source>
            <translation>Leyendo %1 para la vista previa...</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Cancelar</translation>
        </message>
        <message>
            <source>Preview</source>
            <translation>Vista previa</translation>
        </message>
        <message>
            <source>Preview Error</source>
            <translation>Error de vista previa</translation>
        </message>
        <message>
            <source>Invalid file data. Cannot preview this file.</source>
            <translation>Datos de archivo no válidos. No se puede mostrar la vista previa de este archivo.</translation>
        </message>
        <message>
            <source>File is too large for preview (%1).
Please use an external viewer.</source>
            <translation>El archivo es demasiado grande para la vista previa (%1).
Utilice un visor externo.</translation>
        </message>
        <message>
            <source>Failed to recover file data: %1</source>
            <translation>No se pudieron recuperar los datos del archivo: %1</translation>
        </message>
        <message>
            <source>Failed to create preview dialog: %1</source>
            <translation>No se pudo crear la ventana de vista previa: %1</translation>
        </message>
        <message>
            <source>Failed to read file data from disk for preview. The file may be fragmented or unreadable.</source>
            <translation>No se pudieron leer los datos del archivo del disco para la vista previa. Es posible que el archivo esté fragmentado o sea ilegible.</translation>
        </message>
    </context>
    <context>
        <name>MainWindow</name>
        <message>
            <source>Resume a Saved Scan</source>
            <translation>Reanudar un escaneo guardado</translation>
        </message>
        <message>
            <source>Open a Saved Scan</source>
            <translation>Abrir un escaneo guardado</translation>
        </message>
        <message>
            <source>Saved scans (*.drscan);;All files (*)</source>
            <translation>Escaneos guardados (*.drscan);;Todos los archivos (*)</translation>
        </message>
        <message>
            <source>Cannot Resume Scan</source>
            <translation>No se puede reanudar el escaneo</translation>
        </message>
        <message>
            <source>Cannot Open Scan</source>
            <translation>No se puede abrir el escaneo</translation>
        </message>
        <message>
            <source>Preview and restore need the drive this scan was made on: %1 (%2 bytes).</source>
            <translation>La vista previa y la restauración necesitan la unidad en la que se hizo este escaneo: %1 (%2 bytes).</translation>
        </message>
        <message>
            <source>The drive at this place now holds other data.</source>
            <translation>La unidad en esta ubicación contiene ahora otros datos.</translation>
        </message>
        <message>
            <source>The drive is not connected.</source>
            <translation>La unidad no está conectada.</translation>
        </message>
        <message>
            <source>Source not found: the results can be browsed, but not previewed or restored</source>
            <translation>Origen no encontrado: los resultados se pueden examinar, pero no previsualizar ni restaurar</translation>
        </message>
        <message>
            <source>The scan's drive %1 is now %2</source>
            <translation>La unidad del escaneo %1 es ahora %2</translation>
        </message>
        <message>
            <source>Save Scan</source>
            <translation>Guardar escaneo</translation>
        </message>
        <message>
            <source>Saved scans (*.drscan)</source>
            <translation>Escaneos guardados (*.drscan)</translation>
        </message>
        <message>
            <source>Scan saved to %1</source>
            <translation>Escaneo guardado en %1</translation>
        </message>
        <message>
            <source>MainWindow</source>
            <translation>Ventana principal</translation>
        </message>
        <message>
            <source>Data Recovery</source>
            <translation>Recuperación de datos</translation>
        </message>
        <message>
            <source>Advanced Recovery</source>
            <translation>Recuperación avanzada</translation>
        </message>
        <message>
            <source>Technical Assistance</source>
            <translation>Asistencia técnica</translation>
        </message>
        <message>
            <source>  PC Recovery</source>
            <translation>  Recuperar PC</translation>
        </message>
        <message>
            <source>  SD Card Recovery</source>
            <translation>  Recuperar tarjeta SD</translation>
        </message>
        <message>
            <source>  NAS Recovery</source>
            <translation>  Recuperar NAS</translation>
        </message>
        <message>
            <source>  Phone Recovery</source>
            <translation>  Recuperar móvil</translation>
        </message>
        <message>
            <source>  Crashed PC Recovery</source>
            <translation>  PC averiado</translation>
        </message>
        <message>
            <source>  Help</source>
            <translation>  Ayuda</translation>
        </message>
        <message>
            <source>Select a Drive to start recovering</source>
            <translation>Seleccione una unidad para empezar la recuperación</translation>
        </message>
        <message>
            <source>Drives Detected</source>
            <translation>Unidades detectadas</translation>
        </message>
        <message>
            <source>Coming Soon!</source>
            <translation>¡Próximamente!</translation>
        </message>
        <message>
            <source>Recycle Bin</source>
            <translation>Papelera de reciclaje</translation>
        </message>
        <message>
            <source>Desktop</source>
            <translation>Escritorio</translation>
        </message>
        <message>
            <source>Select Folder</source>
            <translation>Elegir carpeta</translation>
        </message>
        <message>
            <source>Help &amp; Support</source>
            <translation>Ayuda y soporte</translation>
        </message>
        <message>
            <source>Data Recovery Guidelines</source>
            <translation>Consejos para recuperar datos</translation>
        </message>
        <message>
            <source>• &lt;b&gt;Stop using the drive:&lt;/b&gt; To prevent overwriting deleted data, stop writing any new files to the affected drive immediately.&lt;br&gt;• &lt;b&gt;Scan First:&lt;/b&gt; Use the Quick Scan for recently deleted files and Deep Scan for formatted or corrupted drives.&lt;br&gt;• &lt;b&gt;Preview Files:&lt;/b&gt; If some files does not preview it means that its corrupted or some internal error recover it might work on the system when recovered.&lt;br&gt;• &lt;b&gt;Save to a different drive:&lt;/b&gt; Never recover files back to the same drive you are scanning from.</source>
            <translation>• &lt;b&gt;Deje de usar la unidad:&lt;/b&gt; para no sobrescribir los datos eliminados, no guarde ningún archivo nuevo en la unidad afectada a partir de ahora.&lt;br&gt;• &lt;b&gt;Analice primero:&lt;/b&gt; use el análisis rápido para archivos eliminados hace poco y el análisis profundo para unidades formateadas o dañadas.&lt;br&gt;• &lt;b&gt;Vista previa:&lt;/b&gt; si un archivo no se puede previsualizar, puede que esté dañado o que se haya producido un error interno; aun así, es posible que se abra sin problemas una vez recuperado.&lt;br&gt;• &lt;b&gt;Guarde en otra unidad:&lt;/b&gt; nunca recupere archivos en la misma unidad que está analizando.</translation>
        </message>
        <message>
            <source>Need more help?</source>
            <translation>¿Necesita más ayuda?</translation>
        </message>
        <message>
            <source>If you encounter any issues or have questions, feel free to reach out to our support team.</source>
            <translation>Si tiene algún problema o alguna pregunta, no dude en ponerse en contacto con nuestro equipo de soporte.</translation>
        </message>
        <message>
            <source>Email:  </source>
            <translation>Correo:  </translation>
        </message>
        <message>
            <source>Visit Contact Us Page</source>
            <translation>Ir a la página de contacto</translation>
        </message>
        <message>
            <source>Drive list updated.</source>
            <translation>Lista de unidades actualizada.</translation>
        </message>
        <message>
            <source>External drives (%1)</source>
            <translation>Unidades externas (%1)</translation>
        </message>
        <message>
            <source>No Drive Selected</source>
            <translation>Ninguna unidad seleccionada</translation>
        </message>
        <message>
            <source>Please select a drive to scan.</source>
            <translation>Seleccione una unidad para analizar.</translation>
        </message>
        <message>
            <source>Error</source>
            <translation>Error</translation>
        </message>
        <message>
            <source>Unable to resolve raw device path</source>
            <translation>No se puede determinar la ruta del dispositivo</translation>
        </message>
        <message>
            <source>Administrator Rights Needed</source>
            <translation>Se necesitan derechos de administrador</translation>
        </message>
        <message>
            <source>Your user account cannot read %1. Scanning it needs administrator rights.

Start the program again as administrator? Image files and drives you can read need no such rights.</source>
            <translation>Su cuenta de usuario no puede leer %1. Para analizarla se necesitan derechos de administrador.

¿Reiniciar el programa como administrador? Los archivos de imagen y las unidades que puede leer no necesitan esos derechos.</translation>
        </message>
        <message>
            <source>Administrator rights were not granted.</source>
            <translation>No se concedieron los derechos de administrador.</translation>
        </message>
        <message>
            <source>The program could not be started with administrator rights (no password prompt could be shown).</source>
            <translation>No se pudo iniciar el programa con derechos de administrador (no se pudo mostrar la solicitud de contraseña).</translation>
        </message>
        <message>
            <source>%1 cannot be read; everything else works as before.</source>
            <translation>%1 no se puede leer; todo lo demás funciona como antes.</translation>
        </message>
        <message>
            <source>The scan could not be started: %1</source>
            <translation>No se pudo iniciar el análisis: %1</translation>
        </message>
    </context>
    <context>
        <name>ScanWindow</name>
        <message>
            <source>&amp;Scan</source>
            <translation>&amp;Escaneo</translation>
        </message>
        <message>
            <source>Save Scan…</source>
            <translation>Guardar escaneo…</translation>
        </message>
        <message>
            <source>File Recovery Scanner</source>
            <translation>Escáner de recuperación de archivos</translation>
        </message>
        <message>
            <source>Files found: 0</source>
            <translation>Archivos encontrados: 0</translation>
        </message>
        <message>
            <source>Pause</source>
            <translation>Pausa</translation>
        </message>
        <message>
            <source>Stop Scan</source>
            <translation>Detener análisis</translation>
        </message>
        <message>
            <source>Return to Home</source>
            <translation>Volver al inicio</translation>
        </message>
        <message>
            <source>File Recovery Scanner - %1</source>
            <translation>Escáner de recuperación de archivos - %1</translation>
        </message>
        <message>
            <source>Scan started at </source>
            <translation>Análisis iniciado a las </translation>
        </message>
        <message>
            <source>Started: %1 | Elapsed: %2</source>
            <translation>Inicio: %1 | Transcurrido: %2</translation>
        </message>
        <message>
            <source>Files found: %1</source>
            <translation>Archivos encontrados: %1</translation>
        </message>
        <message>
            <source>Scan paused</source>
            <translation>Análisis en pausa</translation>
        </message>
        <message>
            <source>Scan resumed</source>
            <translation>Análisis reanudado</translation>
        </message>
        <message>
            <source>Resume Scanning</source>
            <translation>Reanudar análisis</translation>
        </message>
        <message>
            <source>Are you sure you want to stop the scan?</source>
            <translation>¿Seguro que desea detener el análisis?</translation>
        </message>
        <message>
            <source>Stopping scan...</source>
            <translation>Deteniendo el análisis...</translation>
        </message>
        <message>
            <source>Stopping...</source>
            <translation>Deteniendo...</translation>
        </message>
        <message>
            <source>Scan Completed</source>
            <translation>Análisis completado</translation>
        </message>
        <message>
            <source>Quick Scan completed. Advance Deep Scanning Started.</source>
            <translation>Análisis rápido completado. Análisis profundo iniciado.</translation>
        </message>
        <message numerus="yes">
            <source>%n areas could not be read</source>
            <translation>
                <numerusform>No se pudo leer %n área</numerusform>
                <numerusform>No se pudieron leer %n áreas</numerusform>
            </translation>
        </message>
        <message>
            <source>The scan stopped: the drive could not be read any more (%1).</source>
            <translation>El análisis se detuvo: la unidad ya no se pudo leer (%1).</translation>
        </message>
        <message>
            <source>Scan finished. Total time: %1</source>
            <translation>Análisis terminado. Tiempo total: %1</translation>
        </message>
        <message>
            <source>Close Window</source>
            <translation>Cerrar ventana</translation>
        </message>
        <message>
            <source>Scan is still running. Close anyway?</source>
            <translation>El análisis sigue en curso. ¿Cerrar de todos modos?</translation>
        </message>
        <message>
            <source>The scan could not be resumed</source>
            <translation>No se pudo reanudar el análisis</translation>
        </message>
        <message>
            <source>The scan could not be paused</source>
            <translation>No se pudo pausar el análisis</translation>
        </message>
        <message>
            <source>Scan stopped</source>
            <translation>Análisis detenido</translation>
        </message>
        <message>
            <source>%1 areas could not be read</source>
            <translation>%1 zonas no se pudieron leer</translation>
        </message>
        <message>
            <source>The scan stopped early: %1</source>
            <translation>El análisis se detuvo antes de tiempo: %1</translation>
        </message>
        <message>
            <source>Stop Checks</source>
            <translation>Detener comprobaciones</translation>
        </message>
        <message>
            <source>Checking the findings: %1 of %2</source>
            <translation>Comprobando los hallazgos: %1 de %2</translation>
        </message>
        <message>
            <source>Checks stopped: conditions shown where known</source>
            <translation>Comprobaciones detenidas: se muestra el estado donde se conoce</translation>
        </message>
        <message>
            <source>Checks finished: the condition of every file is shown</source>
            <translation>Comprobaciones terminadas: se muestra el estado de cada archivo</translation>
        </message>
    </context>
    <context>
        <name>ScanStateQuestion</name>
        <message>
            <source>No Folder in Memory</source>
            <translation>Ninguna carpeta en memoria</translation>
        </message>
        <message>
            <source>The scan database cannot be kept in memory:
%1

It can be written to a folder on a disk instead. Writing to the drive you want to scan may overwrite the files you want back, so choose a folder on another drive.</source>
            <translation>La base de datos del análisis no se puede guardar en memoria:
%1

Puede escribirse en una carpeta de un disco. Escribir en la unidad que desea analizar puede sobrescribir los archivos que quiere recuperar, así que elija una carpeta en otra unidad.</translation>
        </message>
        <message>
            <source>Choose Folder...</source>
            <translation>Elegir carpeta...</translation>
        </message>
        <message>
            <source>Quit</source>
            <translation>Salir</translation>
        </message>
        <message>
            <source>Folder for the Scan Database</source>
            <translation>Carpeta para la base de datos del análisis</translation>
        </message>
    </context>
    <context>
        <name>PdfPreviewHandler</name>
        <message>
            <source>Loading PDF...</source>
            <translation>Cargando PDF...</translation>
        </message>
        <message>
            <source>Preview Error

The PDF could not be shown within %1 seconds and was given up. It may be damaged or made to stall a viewer; restore it and open it with care.</source>
            <translation>Error de vista previa

El PDF no se pudo mostrar en %1 segundos y se abandonó. Puede estar dañado o hecho para bloquear un visor; restáurelo y ábralo con cuidado.</translation>
        </message>
        <message>
            <source>Preview Error

%1</source>
            <translation>Error de vista previa

%1</translation>
        </message>
    </context>
    <context>
        <name>RestoreReportDialog</name>
        <message>
            <source>Left out (the target cannot take them): %1</source>
            <translation>Omitidos (el destino no puede admitirlos): %1</translation>
        </message>
        <message>
            <source>What was written, with each file's SHA-256: %1</source>
            <translation>Lo que se escribió, con el SHA-256 de cada archivo: %1</translation>
        </message>
        <message>
            <source>DFXML</source>
            <translation>DFXML</translation>
        </message>
        <message>
            <source>report (CSV)</source>
            <translation>informe (CSV)</translation>
        </message>
        <message>
            <source>Data Recovery Complete</source>
            <translation>Recuperación de datos completada</translation>
        </message>
        <message>
            <source>Data Recovery Stopped</source>
            <translation>Recuperación de datos detenida</translation>
        </message>
        <message>
            <source>Data Recovery Finished</source>
            <translation>Recuperación de datos finalizada</translation>
        </message>
        <message>
            <source>Show Details...</source>
            <translation>Mostrar detalles...</translation>
        </message>
        <message>
            <source>Hide Details...</source>
            <translation>Ocultar detalles...</translation>
        </message>
        <message>
            <source>Open Recovery Folder</source>
            <translation>Abrir carpeta de recuperación</translation>
        </message>
        <message>
            <source>Data recovery process completed successfully! ✓</source>
            <translation>¡El proceso de recuperación de datos se completó correctamente! ✓</translation>
        </message>
        <message>
            <source>No files were restored.</source>
            <translation>No se restauró ningún archivo.</translation>
        </message>
        <message>
            <source>The restore was stopped before every file was restored.</source>
            <translation>La restauración se detuvo antes de restaurar todos los archivos.</translation>
        </message>
        <message>
            <source>The restore could not be completed: %1</source>
            <translation>No se pudo completar la restauración: %1</translation>
        </message>
        <message>
            <source>Some files could not be restored.</source>
            <translation>Algunos archivos no se pudieron restaurar.</translation>
        </message>
        <message>
            <source>Restored: %1 of %2 files</source>
            <translation>Restaurados: %1 de %2 archivos</translation>
        </message>
        <message>
            <source>Verified before the restore (decoded whole): %1</source>
            <translation>Verificados antes de restaurar (decodificados por completo): %1</translation>
        </message>
        <message>
            <source>Failed: %1</source>
            <translation>Con error: %1</translation>
        </message>
        <message>
            <source>Restored in part: %1</source>
            <translation>Restaurados en parte: %1</translation>
        </message>
        <message>
            <source>Not attempted: %1</source>
            <translation>No intentados: %1</translation>
        </message>
        <message>
            <source>Skipped (empty files): %1</source>
            <translation>Omitidos (archivos vacíos): %1</translation>
        </message>
        <message>
            <source>Files recovered to:</source>
            <translation>Archivos recuperados en:</translation>
        </message>
        <message>
            <source>Failed:</source>
            <translation>Con error:</translation>
        </message>
        <message>
            <source>Not attempted:</source>
            <translation>No intentados:</translation>
        </message>
        <message>
            <source>Restored in part:</source>
            <translation>Restaurados en parte:</translation>
        </message>
        <message>
            <source>Skipped:</source>
            <translation>Omitidos:</translation>
        </message>
    </context>
    <context>
        <name>DesktopOpener</name>
        <message>
            <source>Open Folder</source>
            <translation>Abrir carpeta</translation>
        </message>
        <message>
            <source>Open Address</source>
            <translation>Abrir dirección</translation>
        </message>
        <message>
            <source>No program to open folders was found. The folder is here:</source>
            <translation>No se encontró ningún programa para abrir carpetas. La carpeta está aquí:</translation>
        </message>
        <message>
            <source>No program to open this address was found. Copy it and open it yourself:</source>
            <translation>No se encontró ningún programa para abrir esta dirección. Cópiela y ábrala usted mismo:</translation>
        </message>
        <message>
            <source>Copy</source>
            <translation>Copiar</translation>
        </message>
        <message>
            <source>Copied</source>
            <translation>Copiado</translation>
        </message>
    </context>
    <context>
        <name>FolderChooser</name>
        <message>
            <source>The folder could not be made:</source>
            <translation>No se pudo crear la carpeta:</translation>
        </message>
    </context>
    <context>
        <name>ScanResultsModel</name>
        <message>
            <source>Found by its deleted name in its folder</source>
            <translation>Encontrado por su nombre eliminado en su carpeta</translation>
        </message>
        <message>
            <source>Orphan: no folder entry left, found through its metadata entry</source>
            <translation>Huérfano: sin entrada de carpeta, encontrado por su entrada de metadatos</translation>
        </message>
        <message>
            <source>Name read from a freed slot of its folder's index</source>
            <translation>Nombre leído de una ranura liberada del índice de su carpeta</translation>
        </message>
        <message>
            <source>Cluster size: %1 bytes</source>
            <translation>Tamaño de clúster: %1 bytes</translation>
        </message>
        <message>
            <source>Starts at sector %1</source>
            <translation>Empieza en el sector %1</translation>
        </message>
        <message>
            <source>Partial: the end of this file was not found</source>
            <translation>Parcial: no se encontró el final de este archivo</translation>
        </message>
        <message>
            <source>Same file as %1 (quick scan)</source>
            <translation>Mismo archivo que %1 (análisis rápido)</translation>
        </message>
        <message>
            <source>Same file as quick-scan record %1</source>
            <translation>Mismo archivo que el registro %1 del análisis rápido</translation>
        </message>
        <message>
            <source>Deep Scan Results</source>
            <translation>Resultados del análisis profundo</translation>
        </message>
        <message>
            <source>Quick Scan Results</source>
            <translation>Resultados del análisis rápido</translation>
        </message>
        <message>
            <source>%1 - loading...</source>
            <translation>%1 – cargando...</translation>
        </message>
        <message>
            <source>✓</source>
            <translation>✓</translation>
        </message>
        <message>
            <source>Name</source>
            <translation>Nombre</translation>
        </message>
        <message>
            <source>Type</source>
            <translation>Tipo</translation>
        </message>
        <message>
            <source>Size</source>
            <translation>Tamaño</translation>
        </message>
        <message>
            <source>Created</source>
            <translation>Creado</translation>
        </message>
        <message>
            <source>Modified</source>
            <translation>Modificado</translation>
        </message>
        <message>
            <location filename="../src/ui/ScanResultsModel.cpp" line="386" />
            <source>Found in the file system's journal: an earlier copy of its metadata</source>
            <translation>Encontrado en el diario del sistema de archivos: una copia anterior de sus metadatos</translation>
        </message>
        <message>
            <source>%1 % of its clusters now belong to other files</source>
            <translation>%1 % de sus clústeres pertenecen ahora a otros archivos</translation>
        </message>
        <message>
            <source>Verified: the whole file was read and decoded without error</source>
            <translation>Verificado: el archivo completo se leyó y decodificó sin errores</translation>
        </message>
        <message>
            <source>Damaged: decoding the file failed</source>
            <translation>Dañado: no se pudo decodificar el archivo</translation>
        </message>
        <message>
            <source>Time recorded in the file's content (%1): %2</source>
            <translation>Fecha registrada en el contenido del archivo (%1): %2</translation>
        </message>
        <message>
            <source>Its content suggests the name: %1</source>
            <translation>Su contenido sugiere el nombre: %1</translation>
        </message>
        <message>
            <source>Damaged: its structure is broken inside</source>
            <translation>Dañado: su estructura está rota por dentro</translation>
        </message>
        <message>
            <source>Overwritten %1 %</source>
            <translation>Sobrescrito %1 %</translation>
        </message>
        <message>
            <source>Verified</source>
            <translation>Verificado</translation>
        </message>
        <message>
            <source>Damaged</source>
            <translation>Dañado</translation>
        </message>
        <message>
            <source>Good</source>
            <translation>Bueno</translation>
        </message>
        <message>
            <source>Partial</source>
            <translation>Parcial</translation>
        </message>
        <message>
            <source>Complete</source>
            <translation>Completo</translation>
        </message>
        <message>
            <source>Accessed</source>
            <translation>Último acceso</translation>
        </message>
        <message>
            <source>Condition</source>
            <translation>Estado</translation>
        </message>
    </context>
    <context>
        <name>DriveCardWidget</name>
        <message>
            <source>%1, free space unknown</source>
            <translation>%1, espacio libre desconocido</translation>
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
            <translation>Analizado %1 de %2 (%3 %)</translation>
        </message>
        <message>
            <source>%1/s</source>
            <translation>%1/s</translation>
        </message>
        <message>
            <source>about %1 left</source>
            <translation>quedan unos %1</translation>
        </message>
        <message>
            <source>estimating time left…</source>
            <translation>calculando el tiempo restante…</translation>
        </message>
        <message>
            <source>Quick scan: %1 %</source>
            <translation>Análisis rápido: %1 %</translation>
        </message>
    </context>
    <context>
        <name>FileExplorerWidget</name>
        <message>
            <source>Photo gallery</source>
            <translation>Galería de fotos</translation>
        </message>
        <message>
            <source>Show the photos found as thumbnails</source>
            <translation>Mostrar las fotos encontradas como miniaturas</translation>
        </message>
        <message>
            <source>Show as list</source>
            <translation>Mostrar como lista</translation>
        </message>
    </context>
    <context>
        <name>GalleryView</name>
        <message>
            <source>No photos found yet</source>
            <translation>Aún no se han encontrado fotos</translation>
        </message>
        <message>
            <source>No photos match the filter</source>
            <translation>Ninguna foto coincide con el filtro</translation>
        </message>
        <message numerus="yes">
            <source>%n photo(s) — click one to preview it</source>
            <translation>
                <numerusform>%n foto: haga clic en ella para verla</numerusform>
                <numerusform>%n fotos: haga clic en una para verla</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>FilePreviewDialog</name>
        <message>
            <source>Damaged</source>
            <translation>Dañado</translation>
        </message>
        <message>
            <source>Partial</source>
            <translation>Parcial</translation>
        </message>
        <message>
            <source>Complete</source>
            <translation>Completo</translation>
        </message>
        <message>
            <source>found at sector %1</source>
            <translation>encontrado en el sector %1</translation>
        </message>
        <message>
            <source>Size: %1</source>
            <translation>Tamaño: %1</translation>
        </message>
        <message>
            <source>Created: %1</source>
            <translation>Creado: %1</translation>
        </message>
        <message>
            <source>Modified: %1</source>
            <translation>Modificado: %1</translation>
        </message>
        <message>
            <source>Accessed: %1</source>
            <translation>Último acceso: %1</translation>
        </message>
        <message>
            <source>Content time: %1 (from %2)</source>
            <translation>Fecha del contenido: %1 (de %2)</translation>
        </message>
        <message>
            <source>Condition: %1</source>
            <translation>Estado: %1</translation>
        </message>
        <message>
            <source>Path: %1</source>
            <translation>Ruta: %1</translation>
        </message>
    </context>
    <context>
        <name>ArchivePreviewHandler</name>
        <message>
            <source>No archive data available for preview</source>
            <translation>No hay datos del archivo comprimido para la vista previa</translation>
        </message>
        <message>
            <source>Reading the list of entries…</source>
            <translation>Leyendo la lista de entradas…</translation>
        </message>
        <message>
            <source>The list of entries could not be read: the archive is damaged or cut.</source>
            <translation>No se pudo leer la lista de entradas: el archivo comprimido está dañado o cortado.</translation>
        </message>
        <message>
            <source>%1 archive: its list of entries is packed and is not shown here.</source>
            <translation>Archivo %1: su lista de entradas está comprimida y no se muestra aquí.</translation>
        </message>
        <message numerus="yes">
            <source>%1 archive: %n entries</source>
            <translation>
                <numerusform>Archivo %1: %n entrada</numerusform>
                <numerusform>Archivo %1: %n entradas</numerusform>
            </translation>
        </message>
        <message>
            <source>(the list ends early: the archive is cut or damaged)</source>
            <translation>(la lista termina antes: el archivo comprimido está cortado o dañado)</translation>
        </message>
        <message>
            <source>Name</source>
            <translation>Nombre</translation>
        </message>
        <message>
            <source>Size</source>
            <translation>Tamaño</translation>
        </message>
    </context>
    <context>
        <name>FolderResultsModel</name>
        <message>
            <source>Deleted folder</source>
            <translation>Carpeta eliminada</translation>
        </message>
        <message>
            <source>Partition at %1</source>
            <translation>Partición en %1</translation>
        </message>
        <message>
            <source>Orphan files</source>
            <translation>Archivos huérfanos</translation>
        </message>
        <message>
            <source>Files whose folder entry is gone, found through their metadata entries</source>
            <translation>Archivos sin entrada de carpeta, encontrados por sus entradas de metadatos</translation>
        </message>
    </context>
    <context>
        <name>ResultsFilterBar</name>
        <message>
            <source>Type</source>
            <translation>Tipo</translation>
        </message>
        <message>
            <source>Type (%1)</source>
            <translation>Tipo (%1)</translation>
        </message>
        <message>
            <source>any</source>
            <translation>cualquiera</translation>
        </message>
        <message>
            <source>Search names (* and ? allowed)</source>
            <translation>Buscar nombres (se admiten * y ?)</translation>
        </message>
        <message>
            <source>Size from</source>
            <translation>Tamaño de</translation>
        </message>
        <message>
            <source>to</source>
            <translation>a</translation>
        </message>
        <message>
            <source>Dated from</source>
            <translation>Con fecha del</translation>
        </message>
        <message>
            <source>Quick-scan files by their modified time, carved files by the time their content records</source>
            <translation>Archivos del análisis rápido por su fecha de modificación, archivos extraídos por la fecha que indica su contenido</translation>
        </message>
        <message>
            <source>Condition</source>
            <translation>Estado</translation>
        </message>
        <message>
            <source>Good</source>
            <translation>Bueno</translation>
        </message>
        <message>
            <source>Overwritten</source>
            <translation>Sobrescrito</translation>
        </message>
        <message>
            <source>Complete</source>
            <translation>Completo</translation>
        </message>
        <message>
            <source>Partial</source>
            <translation>Parcial</translation>
        </message>
        <message>
            <source>Damaged</source>
            <translation>Dañado</translation>
        </message>
        <message>
            <source>Verified</source>
            <translation>Verificado</translation>
        </message>
        <message>
            <source>Hide files under</source>
            <translation>Ocultar archivos de menos de</translation>
        </message>
        <message>
            <source>Hide carved copies of files found by name</source>
            <translation>Ocultar copias extraídas de archivos hallados por nombre</translation>
        </message>
        <message>
            <source>A carved file that starts where a quick-scan file starts and has its size is the same file</source>
            <translation>Un archivo extraído que empieza donde empieza un archivo del análisis rápido y tiene su tamaño es el mismo archivo</translation>
        </message>
        <message>
            <source>Hide exact duplicates</source>
            <translation>Ocultar duplicados exactos</translation>
        </message>
        <message>
            <source>Of carved files with the same content, only the first is shown</source>
            <translation>De los archivos extraídos con el mismo contenido solo se muestra el primero</translation>
        </message>
        <message>
            <source>Clear Filter</source>
            <translation>Borrar filtro</translation>
        </message>
        <message>
            <source>Condition (%1)</source>
            <translation>Estado (%1)</translation>
        </message>
    </context>
    <context>
        <name>FileType</name>
        <message>
            <source>JPEG Images</source>
            <translation>Imágenes JPEG</translation>
        </message>
        <message>
            <source>PNG Images</source>
            <translation>Imágenes PNG</translation>
        </message>
        <message>
            <source>GIF Images</source>
            <translation>Imágenes GIF</translation>
        </message>
        <message>
            <source>Bitmap Images</source>
            <translation>Imágenes de mapa de bits</translation>
        </message>
        <message>
            <source>WebP Images</source>
            <translation>Imágenes WebP</translation>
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
            <translation>Vídeos MP4</translation>
        </message>
        <message>
            <source>AVI Videos</source>
            <translation>Vídeos AVI</translation>
        </message>
        <message>
            <source>MKV Videos</source>
            <translation>Vídeos MKV</translation>
        </message>
        <message>
            <source>MOV Videos</source>
            <translation>Vídeos MOV</translation>
        </message>
        <message>
            <source>WMV Videos</source>
            <translation>Vídeos WMV</translation>
        </message>
        <message>
            <source>PDF Documents</source>
            <translation>Documentos PDF</translation>
        </message>
        <message>
            <source>Word Documents</source>
            <translation>Documentos de Word</translation>
        </message>
        <message>
            <source>Excel Spreadsheets</source>
            <translation>Hojas de cálculo de Excel</translation>
        </message>
        <message>
            <source>PowerPoint Presentations</source>
            <translation>Presentaciones de PowerPoint</translation>
        </message>
        <message>
            <source>Text Files</source>
            <translation>Archivos de texto</translation>
        </message>
        <message>
            <source>RTF Documents</source>
            <translation>Documentos RTF</translation>
        </message>
        <message>
            <source>Web Pages</source>
            <translation>Páginas web</translation>
        </message>
        <message>
            <source>SVG Images</source>
            <translation>Imágenes SVG</translation>
        </message>
        <message>
            <source>Email Messages</source>
            <translation>Mensajes de correo</translation>
        </message>
        <message>
            <source>Mailboxes</source>
            <translation>Buzones de correo</translation>
        </message>
        <message>
            <source>ZIP Archives</source>
            <translation>Archivos ZIP</translation>
        </message>
        <message>
            <source>RAR Archives</source>
            <translation>Archivos RAR</translation>
        </message>
        <message>
            <source>7-Zip Archives</source>
            <translation>Archivos 7-Zip</translation>
        </message>
        <message>
            <source>TAR Archives</source>
            <translation>Archivos TAR</translation>
        </message>
        <message>
            <source>GZip Archives</source>
            <translation>Archivos GZip</translation>
        </message>
        <message>
            <source>Executables</source>
            <translation>Ejecutables</translation>
        </message>
        <message>
            <source>Windows Installers</source>
            <translation>Instaladores de Windows</translation>
        </message>
        <message>
            <source>HEIC Images</source>
            <translation>Imágenes HEIC</translation>
        </message>
        <message>
            <source>AVIF Images</source>
            <translation>Imágenes AVIF</translation>
        </message>
        <message>
            <source>Canon Raw Images</source>
            <translation>Imágenes RAW de Canon</translation>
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
            <translation>Vídeos OGG</translation>
        </message>
        <message>
            <source>WebM Videos</source>
            <translation>Vídeos WebM</translation>
        </message>
        <message>
            <source>MPEG Videos</source>
            <translation>Vídeos MPEG</translation>
        </message>
        <message>
            <source>MPEG-TS Videos</source>
            <translation>Vídeos MPEG-TS</translation>
        </message>
        <message>
            <source>AVCHD Videos</source>
            <translation>Vídeos AVCHD</translation>
        </message>
        <message>
            <source>XZ Archives</source>
            <translation>Archivos XZ</translation>
        </message>
        <message>
            <source>BZip2 Archives</source>
            <translation>Archivos BZip2</translation>
        </message>
        <message>
            <source>SQLite Databases</source>
            <translation>Bases de datos SQLite</translation>
        </message>
        <message>
            <source>Unknown Files</source>
            <translation>Archivos desconocidos</translation>
        </message>
        <message>
            <source>%1 Files</source>
            <translation>Archivos %1</translation>
        </message>
    </context>
</TS>

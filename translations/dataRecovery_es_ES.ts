<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>CustomTitleBar</name>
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
</context>
<context>
    <name>DriveCardWidget</name>
    <message>
        <source>Scan</source>
        <translation>Analizar</translation>
    </message>
    <message>
        <source>%1 free of %2</source>
        <translation>%1 libres de %2</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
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
</context>
</TS>

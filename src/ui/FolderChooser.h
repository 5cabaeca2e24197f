#pragma once

// The folder a restore writes into, asked with Qt's own folder dialog. It
// starts in the folder chosen last time (remembered with QSettings) while that
// still exists, else in the user's home folder: the desktop user's home when
// the program runs elevated behind pkexec, never root's. A name typed that
// does not exist yet becomes a new folder inside the folder shown.

#include <QString>

class QWidget;

namespace FolderChooser {

// The dialog; returns the chosen folder (made when it was typed new), or an
// empty string when the user cancelled.
QString chooseRestoreFolder(QWidget *parent, const QString &title);

// Where the dialog starts.
QString startFolder();

// Remembers `folder` as the one to start in next time.
void rememberFolder(const QString &folder);

} // namespace FolderChooser

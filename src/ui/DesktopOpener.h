#pragma once

// Every web page, mail address and folder the program hands to the desktop
// goes through here. Running as the user, the desktop opens it
// (QDesktopServices). Running elevated behind pkexec, nothing is opened by
// the root process: the address is opened as the desktop user (runuser to
// PKEXEC_UID with that user's display and session bus, then xdg-open). Where
// nothing can open it (no program for folders, no xdg-open, the user's
// session out of reach), a small dialog shows the address with a Copy button.

#include <QString>
#include <QUrl>

class QWidget;

namespace DesktopOpener {

// Opens `url`; never blocks on the program that opens it.
void open(const QUrl &url, QWidget *parent);

// The dialog of last resort: the address (a local path for file URLs) in a
// read-only field, a Copy button and a Close button. Object name
// "addressDialog"; the Copy button is "copyAddressButton".
void showAddress(const QUrl &url, QWidget *parent);

// What is shown and copied for `url`: the local path of a file URL, else
// the URL itself.
QString addressText(const QUrl &url);

} // namespace DesktopOpener

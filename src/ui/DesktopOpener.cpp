/*
 * Chooses how to hand an address to the desktop. open() asks platform::elevatedDesktopUser()
 * whether the program runs elevated on behalf of a desktop user. If so, it runs xdg-open as that
 * user through runuser; otherwise it uses QDesktopServices. Every failure path ends in
 * showAddress(), a modal dialog. The runuser path reports its outcome later through the process's
 * signals, so open() returns before anything has opened.
 */
#include "ui/DesktopOpener.h"

#include "platform/Platform.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace DesktopOpener {

namespace {

// Starts xdg-open as the desktop user; calls `failed` when that cannot be
// done or xdg-open reports that nothing opened the address.
void openAsDesktopUser(const platform::DesktopUser &user, const QUrl &url, QWidget *parent)
{
    // A guarded pointer: if the window closes before the process reports, the dialog opens with no
    // parent instead of a dangling one.
    QPointer<QWidget> owner(parent);
    const auto fail = [owner, url] { showAddress(url, owner); };
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) {
        qWarning() << "[DesktopOpener] xdg-open is missing; showing the address instead";
        fail();
        return;
    }
    // The command is runuser -u <name> -- env <user.environment...> xdg-open <url>, with each
    // environment entry passed to env as it stands; the URL is fully percent-encoded so it reaches
    // xdg-open as one plain argument.
    QStringList arguments{QStringLiteral("-u"), user.name, QStringLiteral("--"), QStringLiteral("env")};
    arguments += user.environment;
    arguments << QStringLiteral("xdg-open") << url.toString(QUrl::FullyEncoded);
    auto *process = new QProcess;
    process->setStandardInputFile(QProcess::nullDevice());
    // Only FailedToStart is handled here, because QProcess emits no finished() in that case; other
    // errors are followed by finished(), handled below, so the dialog is not shown twice.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, fail](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        qWarning() << "[DesktopOpener] runuser could not be started:" << process->errorString();
        process->deleteLater();
        fail();
    });
    // A crash or any non-zero exit code is taken to mean nothing opened. deleteLater() only
    // schedules the deletion, so reading stderr afterwards in the same call is still valid.
    QObject::connect(process, &QProcess::finished, process, [process, fail](int exitCode, QProcess::ExitStatus status) {
        process->deleteLater();
        if (status == QProcess::NormalExit && exitCode == 0)
            return;
        qWarning() << "[DesktopOpener] Nothing opened the address as the desktop user; exit code" << exitCode
                   << process->readAllStandardError().trimmed();
        fail();
    });
    // Without a parent: a program that opens the address may keep xdg-open
    // waiting, and it must not be ended with this window.
    qInfo() << "[DesktopOpener] Opening as" << user.name << ":" << url.toString();
    process->start(QStringLiteral("runuser"), arguments);
}

} // namespace

QString addressText(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

// On the plain path, only a false result from openUrl() leads to the dialog.
void open(const QUrl &url, QWidget *parent)
{
    const platform::DesktopUser user = platform::elevatedDesktopUser();
    if (user.valid) {
        openAsDesktopUser(user, url, parent);
        return;
    }
    if (!QDesktopServices::openUrl(url)) {
        qWarning() << "[DesktopOpener] No program opened" << url.toString() << "; showing the address instead";
        showAddress(url, parent);
    }
}

// exec() runs the dialog's own event loop, so this returns only when the user closes it.
void showAddress(const QUrl &url, QWidget *parent)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("addressDialog"));
    const bool folder = url.isLocalFile();
    dialog.setWindowTitle(folder ? QApplication::translate("DesktopOpener", "Open Folder")
                                 : QApplication::translate("DesktopOpener", "Open Address"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *label = new QLabel(folder ? QApplication::translate("DesktopOpener",
                                                              "No program to open folders was found. The folder is here:")
                                    : QApplication::translate("DesktopOpener",
                                                              "No program to open this address was found. Copy it and "
                                                              "open it yourself:"),
                             &dialog);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto *field = new QLineEdit(addressText(url), &dialog);
    field->setObjectName(QStringLiteral("addressField"));
    field->setReadOnly(true);
    // Wide enough for the whole address plus room for the field's frame and margins.
    field->setMinimumWidth(field->fontMetrics().horizontalAdvance(field->text()) + 24);
    layout->addWidget(field);
    auto *buttons = new QDialogButtonBox(&dialog);
    QPushButton *copy = buttons->addButton(QApplication::translate("DesktopOpener", "Copy"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("copyAddressButton"));
    QPushButton *close = buttons->addButton(QDialogButtonBox::Close);
    close->setDefault(true);
    // Copying also selects the text and relabels the button, to show that something happened.
    QObject::connect(copy, &QPushButton::clicked, &dialog, [field, copy] {
        QGuiApplication::clipboard()->setText(field->text());
        field->selectAll();
        copy->setText(QApplication::translate("DesktopOpener", "Copied"));
    });
    // Close and Escape both arrive as rejected; the dialog has no accepted path.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.exec();
}

} // namespace DesktopOpener

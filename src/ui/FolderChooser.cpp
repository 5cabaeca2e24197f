#include "ui/FolderChooser.h"

#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

namespace FolderChooser {

namespace {

constexpr char kLastFolderKey[] = "restore/lastFolder";

// In the program's settings file (~/.config/dataRecovery/dataRecovery.conf).
QString lastFolder()
{
    const QSettings settings(QStringLiteral("dataRecovery"), QStringLiteral("dataRecovery"));
    return settings.value(QLatin1String(kLastFolderKey)).toString();
}

QString homeFolder()
{
    const platform::DesktopUser user = platform::elevatedDesktopUser();
    if (user.valid && QFileInfo(user.home).isDir())
        return user.home;
    return QDir::homePath();
}

} // namespace

QString startFolder()
{
    const QString last = lastFolder();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return homeFolder();
}

void rememberFolder(const QString &folder)
{
    QSettings settings(QStringLiteral("dataRecovery"), QStringLiteral("dataRecovery"));
    settings.setValue(QLatin1String(kLastFolderKey), folder);
}

namespace {

// Qt's folder dialog refuses a name that does not exist ("Directory not
// found"); this one makes it inside the folder shown, then accepts it.
class RestoreFolderDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        const QStringList selected = selectedFiles();
        if (!selected.isEmpty()) {
            const QFileInfo info(selected.first());
            if (!info.exists() && info.dir().exists()) {
                if (!QDir().mkdir(info.absoluteFilePath())) {
                    QMessageBox::warning(this, windowTitle(),
                                         QCoreApplication::translate("FolderChooser", "The folder could not be made:")
                                             + QLatin1Char('\n') + info.absoluteFilePath());
                    return;
                }
                qInfo() << "[FolderChooser] Made the folder" << info.absoluteFilePath();
            }
        }
        QFileDialog::accept();
    }

    // Qt greys out its accept button while the typed name does not exist;
    // a new name inside an existing folder is a choice here. This runs after
    // Qt's own update of the button, on every change of the typed name.
    void allowNewNames()
    {
        auto *edit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        auto *buttons = findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        if (!edit || !buttons)
            return;
        connect(edit, &QLineEdit::textChanged, this, [this, buttons](const QString &text) {
            QPushButton *acceptButton = buttons->button(QDialogButtonBox::Open);
            if (!acceptButton || acceptButton->isEnabled() || text.trimmed().isEmpty())
                return;
            const QFileInfo info(directory().absoluteFilePath(text));
            if (!info.exists() && info.dir().exists())
                acceptButton->setEnabled(true);
        });
    }
};

} // namespace

QString chooseRestoreFolder(QWidget *parent, const QString &title)
{
    RestoreFolderDialog dialog(parent, title, startFolder());
    dialog.setObjectName(QStringLiteral("restoreFolderDialog"));
    // Qt's own dialog, so a typed new name reaches accept() above.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontResolveSymlinks | QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.allowNewNames();
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString folder = QDir::cleanPath(dialog.selectedFiles().first());
    rememberFolder(folder);
    return folder;
}

} // namespace FolderChooser

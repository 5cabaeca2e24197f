/*
 * Builds one drive tile from a DriveInfo: an icon chosen by drive type, the display name and kind,
 * a usage bar with a capacity line, and a Scan button shown while the pointer is over the tile or
 * the tile is selected. A left press on the tile's container, caught by an event filter, and a
 * click on Scan both emit driveClicked() with the drive's path. The owner answers with
 * setSelected(), which restyles the tile. formatSize, usagePercent, usageColor, capacityText and
 * getIconForDriveType depend only on their arguments, and retranslateUi() resets every text from
 * m_drive and the administrator flag.
 */
#include "ui/DriveCardWidget.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// The kinds of drive the classification names (its category, then its type),
// listed so the translation tools know them; a tile shows each through the
// "DriveType" context, as a whole phrase, since word order and endings differ
// between languages.
[[maybe_unused]] const char *const kDriveKinds[] = {
    QT_TRANSLATE_NOOP("DriveType", "Internal HDD"),
    QT_TRANSLATE_NOOP("DriveType", "Internal SSD"),
    QT_TRANSLATE_NOOP("DriveType", "Internal NVMe SSD"),
    QT_TRANSLATE_NOOP("DriveType", "Internal BitLocker HDD"),
    QT_TRANSLATE_NOOP("DriveType", "Internal BitLocker SSD"),
    QT_TRANSLATE_NOOP("DriveType", "External HDD"),
    QT_TRANSLATE_NOOP("DriveType", "External SSD"),
    QT_TRANSLATE_NOOP("DriveType", "External NVMe SSD"),
    QT_TRANSLATE_NOOP("DriveType", "External USB"),
    QT_TRANSLATE_NOOP("DriveType", "External SD Card"),
    QT_TRANSLATE_NOOP("DriveType", "External Removable"),
    QT_TRANSLATE_NOOP("DriveType", "External BitLocker HDD"),
    QT_TRANSLATE_NOOP("DriveType", "External BitLocker SSD"),
    QT_TRANSLATE_NOOP("DriveType", "Virtual HDD"),
    QT_TRANSLATE_NOOP("DriveType", "Virtual SSD"),
    QT_TRANSLATE_NOOP("DriveType", "Network Network"),
    QT_TRANSLATE_NOOP("DriveType", "Internal Optical"),
    QT_TRANSLATE_NOOP("DriveType", "External Optical"),
};

// A one-line label that fits any width: a name longer than the tile (a deep
// mount point, a long image path) is shortened in the middle with an
// ellipsis and shown whole in the tooltip, instead of being cut off at the
// tile's edge. text() keeps the whole name.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // A minimum width of zero lets the layout squeeze the label below its text's width;
    // paintEvent() then elides the text instead of letting it overflow.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRect area = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width());
        // The tooltip is recomputed on every paint, so it follows resizes: empty when the whole
        // text fits, and the full text when it was shortened.
        setToolTip(shown == text() ? QString() : text());
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
};

// Raw device path of a drive name: Windows names keep their rule; a Linux
// device node or image path is opened as it stands.
QString rawPathOf(const QString &path)
{
    // Examples: 'PhysicalDrive3' becomes '\\.\PhysicalDrive3', 'E:\' becomes '\\.\E:', '/dev/sdb1'
    // and an image path stay as given, and any other form gives an empty string.
    if (path.startsWith(QLatin1String("PhysicalDrive")))
        return QStringLiteral("\\\\.\\") + path;
    if (path.startsWith(QLatin1String("\\\\.\\")))
        return path;
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':'))
        return QStringLiteral("\\\\.\\") + path.left(2);
    if (path.startsWith(QLatin1Char('/')))
        return path;
    return {};
}

// What goes into the parentheses after the label: the drive letter of a
// Windows root, the short name of a device node (sdb1), the file name of an
// image.
QString shortNameOf(const QString &path)
{
    // '/dev/sdb1' gives 'sdb1'; anything else gives its first two characters, as in 'E:' for
    // 'E:\'.
    if (path.startsWith(QLatin1Char('/')))
        return QFileInfo(path).fileName();
    return path.left(2);
}

// A drive type matches a rule by equality, or by starting with driveType when prefix is set.
struct IconRule {
    const char *driveType;
    bool prefix;
    const char *resource;
};

// Rules are checked in order and the first match wins. Only the BitLocker rule is a prefix rule,
// so 'BitLocker HDD' and 'BitLocker SSD' both get the BitLocker icon.
const IconRule kIconRules[] = {
    {"SSD", false, ":/icons/ssd.png"},
    {"NVMe SSD", false, ":/icons/ssd.png"},
    {"HDD", false, ":/icons/hdd.png"},
    {"USB", false, ":/icons/usb.png"},
    {"Removable", false, ":/icons/usb.png"},
    {"SD Card", false, ":/icons/sdcard.png"},
    {"Optical", false, ":/icons/cdrom.png"},
    {"Network", false, ":/icons/network.png"},
    {"RAW", false, ":/icons/raw.png"},
    {"BitLocker", true, ":/icons/bitlocker.png"},
};

// Placeholders in order: tile background, tile border, name colour, capacity colour, bar
// background and bar fill; updateStyle() fills them for the selected or unselected look.
const char *const kStyleTemplate =
    "QWidget#containerWidget { background-color: %1; border: %2; border-radius: 8px; }"
    "QLabel#driveNameLabel { font-size: 15px; font-weight: 600; color: %3; border: none; }"
    "QLabel#capacityLabel { font-size: 13px; color: %4; border: none; }"
    "QProgressBar#spaceProgressBar { background-color: %5; border: none; border-radius: 3px; }"
    "QProgressBar#spaceProgressBar::chunk { background-color: %6; border-radius: 3px; }"
    "QPushButton#scanButton { background-color: #0078FF; color: white; border: none; font-weight: 600; }"
    "QPushButton#scanButton:hover { background-color: #005FD1; color: white; }"
    // A page style such as "background-color: #f5f5f5;" reaches every child;
    // the labels sit on the white tile, not on the page.
    "QLabel { background-color: transparent; }";

// %1 is the bar's fill colour, taken from usageColor() or the unknown-space colour.
const char *const kBarStyle =
    "QProgressBar { border: none; border-radius: 4px; background-color: #e0e0e0; height: 8px; }"
    "QProgressBar::chunk { border-radius: 4px; background-color: %1; }";

} // namespace

DriveCardWidget::DriveCardWidget(const DriveInfo &drive, QWidget *parent)
    : QWidget(parent)
    , m_drive(drive)
{
    setupUI();
    updateStyle();
}

void DriveCardWidget::setupUI()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    // The visible tile is this inner container. The outer widget only holds it with zero margins,
    // so the style and the click filter apply to the container.
    m_container = new QWidget(this);
    m_container->setObjectName(QStringLiteral("containerWidget"));
    // Style sheets paint a plain QWidget's background only with this set.
    m_container->setAttribute(Qt::WA_StyledBackground, true);
    outer->addWidget(m_container);

    auto *layout = new QVBoxLayout(m_container);
    layout->setContentsMargins(15, 15, 15, 10);
    layout->setSpacing(8);

    auto *top = new QHBoxLayout;
    m_iconLabel = new QLabel(m_container);
    m_iconLabel->setFixedSize(52, 52);
    m_iconLabel->setAlignment(Qt::AlignCenter);
    // getIconForDriveType() always returns a resource path, falling back to the default icon; the
    // system's icon for the path is used only when that resource fails to load.
    const QPixmap resource(getIconForDriveType(m_drive.driveType));
    if (!resource.isNull()) {
        m_iconLabel->setPixmap(resource.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        const QPixmap system = createDriveIcon();
        if (!system.isNull())
            m_iconLabel->setPixmap(system.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    top->addWidget(m_iconLabel);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_nameLabel = new ElidedLabel(getDisplayName(), m_container);
    m_nameLabel->setObjectName(QStringLiteral("driveNameLabel"));
    m_nameLabel->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 600; color: #1b1f23; border: none;"));
    m_typeLabel = new QLabel(getDriveTypeLabel(), m_container);
    m_typeLabel->setStyleSheet(QStringLiteral("font-size: 12px; color: #666; border: none;"));
    texts->addWidget(m_nameLabel);
    texts->addWidget(m_typeLabel);
    top->addLayout(texts, 1);
    layout->addLayout(top);

    m_usageBar = new QProgressBar(m_container);
    m_usageBar->setObjectName(QStringLiteral("spaceProgressBar"));
    m_usageBar->setRange(0, 100);
    m_usageBar->setTextVisible(false);
    m_usageBar->setFixedHeight(8);
    // Unknown free space is no full drive: the bar stays empty and grey
    // instead of showing a red "0 B free".
    const int used = m_drive.freeSpaceKnown ? usagePercent(m_drive.totalBytes, m_drive.freeBytes) : 0;
    m_usageBar->setValue(used);
    m_usageBar->setStyleSheet(QString::fromLatin1(kBarStyle)
                                  .arg(m_drive.freeSpaceKnown ? usageColor(used) : QString::fromLatin1(kUnknownSpaceColor)));
    // A dynamic property recording whether the bar shows a real value.
    m_usageBar->setProperty("spaceKnown", m_drive.freeSpaceKnown);
    layout->addWidget(m_usageBar);

    m_capacityLabel = new QLabel(capacityText(m_drive), m_container);
    m_capacityLabel->setObjectName(QStringLiteral("capacityLabel"));
    m_capacityLabel->setStyleSheet(QStringLiteral("font-size: 11px; color: #888; border: none;"));
    layout->addWidget(m_capacityLabel);
    layout->addStretch();

    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 0, 0);
    m_scanButton = new QPushButton(tr("Scan"), m_container);
    m_scanButton->setObjectName(QStringLiteral("scanButton"));
    m_scanButton->setFixedHeight(36);
    m_scanButton->setCursor(Qt::PointingHandCursor);
    // Hidden until hover or selection; enterEvent(), leaveEvent() and setSelected() switch it.
    m_scanButton->hide();
    connect(m_scanButton, &QPushButton::clicked, this, [this] { emit driveClicked(m_drive.path); });
    buttonRow->addWidget(m_scanButton);
    layout->addLayout(buttonRow);

    setCursor(Qt::PointingHandCursor);
    setMinimumSize(280, 150);
    setMaximumSize(350, 180);
    // Presses on the container reach eventFilter() before the container handles them.
    m_container->installEventFilter(this);
}

QString DriveCardWidget::getDrivePath() const
{
    return rawPathOf(m_drive.path);
}

QString DriveCardWidget::getDriveType() const
{
    return m_drive.driveType;
}

// The drive list names a whole disk in English ("Physical Disk 3"); the tile
// says it in its own language.
static QString shownDiskName(const QString &name)
{
    // Static, so the pattern is compiled once. Only the exact form 'Physical Disk <number>' is
    // translated; anything else is returned unchanged.
    static const QRegularExpression physical(QStringLiteral("^Physical Disk (\\d+)$"));
    const QRegularExpressionMatch match = physical.match(name);
    return match.hasMatch() ? DriveCardWidget::tr("Physical Disk %1").arg(match.captured(1)) : name;
}

QString DriveCardWidget::getDisplayName() const
{
    QString text;
    const QString name = shownDiskName(m_drive.displayName);
    // The tests use the raw displayName, while the shown text uses the translated one. Examples:
    // path 'E:\' named 'Data' gives 'Data (E:)'; '/dev/sdb1' named 'USB' gives 'USB (sdb1)'; an
    // image '/tmp/disk.img' named 'disk.img' gives 'disk.img'; an empty name gives the path.
    if (m_drive.displayName.isEmpty() || m_drive.displayName == m_drive.path)
        text = m_drive.path;
    else if (m_drive.path.startsWith(QLatin1String("PhysicalDrive")))
        text = name;
    else if (m_drive.displayName == shortNameOf(m_drive.path)) // an image file named after itself
        text = name;
    else
        text = name + QStringLiteral(" (") + shortNameOf(m_drive.path) + QLatin1Char(')');
    if (m_drive.isSystem)
        text += QStringLiteral(" [System]");
    return text;
}

QString DriveCardWidget::getDriveTypeLabel() const
{
    // The kind is built in English and translated as a whole phrase: category 'External' with type
    // 'USB' looks up 'External USB', and an empty or 'Unknown' category leaves the type alone. A
    // phrase without a translation comes back unchanged. Any file system name other than RAW, in
    // any letter case, is then appended after a bullet as it stands.
    QString kind = m_drive.driveType;
    if (!m_drive.category.isEmpty() && m_drive.category != QLatin1String("Unknown"))
        kind = m_drive.category + QLatin1Char(' ') + kind;
    QString text = QCoreApplication::translate("DriveType", kind.toUtf8().constData());
    // A whole disk's "RAW (Physical)" is the drive list's word, shown translated.
    if (m_drive.fileSystem == QLatin1String("RAW (Physical)"))
        text += QStringLiteral(" • ") + tr("RAW (Physical)");
    else if (!m_drive.fileSystem.isEmpty() && m_drive.fileSystem.toUpper() != QLatin1String("RAW"))
        text += QStringLiteral(" • ") + m_drive.fileSystem;
    return text;
}

QString DriveCardWidget::getIconForDriveType(const QString &driveType)
{
    // A type that no rule matches, such as an empty one, gets the default icon.
    for (const IconRule &rule : kIconRules) {
        const QLatin1String name(rule.driveType);
        if (rule.prefix ? driveType.startsWith(name) : driveType == name)
            return QString::fromLatin1(rule.resource);
    }
    return QStringLiteral(":/icons/default_drive.png");
}

QString DriveCardWidget::formatSize(quint64 bytes)
{
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = 0;
    // Divides by 1024 until the value is under 1024 or the unit is TB: 1536 gives '1.5 KB', 500
    // gives '500 B' with no decimals, and 2^50 bytes stays at '1024.0 TB'.
    while (value >= 1024.0 && unit < 4) {
        value /= 1024.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(QString::number(value, 'f', unit == 0 ? 0 : 1), QLatin1String(units[unit]));
}

int DriveCardWidget::usagePercent(quint64 totalBytes, quint64 freeBytes)
{
    if (totalBytes == 0)
        return 0;
    // Whole percent of used space, rounded down by integer division: 1000 total with 1 free gives
    // 99, not 100; a zero total gives 0 instead of dividing by zero.
    return int((totalBytes - freeBytes) * 100 / totalBytes);
}

QString DriveCardWidget::usageColor(int percent)
{
    // The comparisons are strict: 91 and above is red, 76 to 90 orange, 51 to 75 blue, and 50 and
    // below green.
    if (percent > 90)
        return QStringLiteral("#d32f2f");
    if (percent > 75)
        return QStringLiteral("#ff9800");
    if (percent > 50)
        return QStringLiteral("#0078d4");
    return QStringLiteral("#4BB543");
}

QString DriveCardWidget::capacityText(const DriveInfo &drive)
{
    // When free space is unknown, only the total is printed.
    if (!drive.freeSpaceKnown)
        return tr("%1, free space unknown").arg(formatSize(drive.totalBytes));
    return tr("%1 free of %2").arg(formatSize(drive.freeBytes), formatSize(drive.totalBytes));
}

QPixmap DriveCardWidget::createDriveIcon() const
{
    QFileIconProvider provider;
    // Asks the platform for the icon of the drive's path. The result may be null, in which case
    // setupUI() leaves the icon without a pixmap.
    const QIcon icon = provider.icon(QFileInfo(m_drive.path));
    return icon.pixmap(48, 48);
}

void DriveCardWidget::setSelected(bool selected)
{
    // An unchanged selection returns early and skips the style sheet rebuild.
    if (m_selected == selected)
        return;
    m_selected = selected;
    m_scanButton->setVisible(selected);
    updateStyle();
}

void DriveCardWidget::updateStyle()
{
    // The whole sheet is rebuilt and reapplied on every change, which restyles the tile's children
    // too.
    const bool s = m_selected;
    setStyleSheet(QString::fromLatin1(kStyleTemplate)
                      .arg(QStringLiteral("#ffffffff"),
                           s ? QStringLiteral("2px solid #0078FF") : QStringLiteral("1px solid #E0E0E0"),
                           QStringLiteral("#000000"),
                           s ? QStringLiteral("#333333") : QStringLiteral("#ffffffff"),
                           s ? QStringLiteral("#DCEBFF") : QStringLiteral("#ffffffff"),
                           s ? QStringLiteral("#0078FF") : QStringLiteral("#4BB543")));
}

// Every text is rebuilt from m_drive and the administrator flag, so this serves both as the
// language switch and as the refresh after setNeedsAdministrator().
void DriveCardWidget::retranslateUi()
{
    m_nameLabel->setText(getDisplayName());
    // The mark takes the kind's place: both would not fit the tile's width.
    m_typeLabel->setText(m_needsAdministrator ? tr("🔒 Needs administrator rights") : getDriveTypeLabel());
    setToolTip(m_needsAdministrator ? tr("Your user account cannot read this drive; scanning it needs administrator rights.")
                                    : QString());
    m_capacityLabel->setText(capacityText(m_drive));
    m_scanButton->setText(tr("Scan"));
}

void DriveCardWidget::setNeedsAdministrator(bool needs)
{
    m_needsAdministrator = needs;
    retranslateUi();
}

bool DriveCardWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_container && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // Returning true consumes the press, so the container does nothing else with it; other
        // events and other widgets go to the base filter.
        emit driveClicked(m_drive.path);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DriveCardWidget::enterEvent(QEnterEvent *event)
{
    // A selected tile keeps its button visible, so hovering only shows or hides it on unselected
    // tiles.
    if (!m_selected)
        m_scanButton->show();
    QWidget::enterEvent(event);
}

void DriveCardWidget::leaveEvent(QEvent *event)
{
    if (!m_selected)
        m_scanButton->hide();
    QWidget::leaveEvent(event);
}

#pragma once

// The tile that stands for one drive on the drive page: icon by drive type,
// display name, type line, usage bar coloured by how full the drive is, a
// free-of-total line and a "Scan" button shown while hovered or selected. A
// left click on the tile or its button emits driveClicked with the drive's
// path. The tile keeps its own copy of the record and never updates it; the
// main window rebuilds the tiles when the drive list changes.

#include "drives/DriveInfo.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

class DriveCardWidget : public QWidget {
    Q_OBJECT
public:
    explicit DriveCardWidget(const DriveInfo &drive, QWidget *parent = nullptr);

    QString getDrivePath() const;
    QString getDriveType() const;
    QString getDisplayName() const;
    QString getDriveTypeLabel() const;
    const DriveInfo &driveInfo() const { return m_drive; }
    bool isSelected() const { return m_selected; }

    static QString getIconForDriveType(const QString &driveType);
    static QString formatSize(quint64 bytes);
    // Usage in whole percent and the colour of its band.
    static int usagePercent(quint64 totalBytes, quint64 freeBytes);
    static QString usageColor(int percent);
    // The line under the bar: free of total where the file system says how
    // much is free, else the size and that the free space is unknown (a
    // whole disk, an unmounted partition, an image file).
    static QString capacityText(const DriveInfo &drive);
    static constexpr const char *kUnknownSpaceColor = "#b0b7bf";

    QPixmap createDriveIcon() const;

    void setSelected(bool selected);
    void updateStyle();
    void retranslateUi();
    // Marks the tile of a drive this user cannot read after administrator
    // rights were refused or could not be had.
    void setNeedsAdministrator(bool needs);
    bool needsAdministrator() const { return m_needsAdministrator; }

signals:
    void driveClicked(const QString &drivePath);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setupUI();

    DriveInfo m_drive;
    bool m_selected = false;
    QWidget *m_container = nullptr;
    QLabel *m_iconLabel = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLabel *m_typeLabel = nullptr;
    bool m_needsAdministrator = false;
    QProgressBar *m_usageBar = nullptr;
    QLabel *m_capacityLabel = nullptr;
    QPushButton *m_scanButton = nullptr;
};

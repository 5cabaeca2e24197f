#pragma once

// Shows what a restore job did, as its report says it: how many files were
// restored, restored in part, failed, not attempted or skipped, and in the
// details each file that was not restored with its reason. It says the
// restore completed successfully only when every file was restored. It reads
// nothing from disk; "Open Recovery Folder" and the links to the job's
// report.csv and DFXML file hand them to the desktop.

#include "recovery/RestoreJob.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class RestoreReportDialog : public QDialog {
    Q_OBJECT
public:
    explicit RestoreReportDialog(const RestoreReport &report, QWidget *parent = nullptr);

    void setDetailsVisible(bool visible);
    bool detailsVisible() const;

    // What the dialog shows, for tests and screenshots.
    QString summaryText() const;
    QString detailsText() const;

private:
    QString headline(const RestoreReport &report) const;
    QString countsText(const RestoreReport &report) const;
    QString detailsFor(const RestoreReport &report) const;

    QLabel *m_headline = nullptr;
    QLabel *m_counts = nullptr;
    QLabel *m_records = nullptr; // links to report.csv and the DFXML file
    QPlainTextEdit *m_details = nullptr;
    QPushButton *m_detailsButton = nullptr;
};

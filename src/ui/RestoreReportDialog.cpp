/*
 * Builds a read-only summary of one restore from a RestoreReport. The constructor computes every
 * text once: a bold headline from headline(), a counts block from countsText(), links to whichever
 * record files exist, and a hidden details pane from detailsFor(). Nothing is refreshed after
 * construction. The details button toggles the pane through setDetailsVisible(), which also
 * resizes the dialog. summaryText() and detailsText() read back what the widgets hold.
 */
#include "ui/RestoreReportDialog.h"

#include "ui/DesktopOpener.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

RestoreReportDialog::RestoreReportDialog(const RestoreReport &report, QWidget *parent) : QDialog(parent)
{
    const bool success = report.allRestored();
    // The title is picked in the same order headline() uses. All restored gives "Complete",
    // otherwise a stopped job gives "Stopped", and anything else gives "Finished".
    setWindowTitle(success ? tr("Data Recovery Complete") : report.stopped ? tr("Data Recovery Stopped") : tr("Data Recovery Finished"));

    m_headline = new QLabel(headline(report), this);
    m_headline->setWordWrap(true);
    QFont bold = m_headline->font();
    bold.setBold(true);
    m_headline->setFont(bold);

    m_counts = new QLabel(countsText(report), this);
    m_counts->setWordWrap(true);
    m_counts->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // The record of what was written, with each file's SHA-256, opened by
    // the program the desktop has for it.
    QStringList links;
    // A record becomes a link only when its path is non-empty. The URL and label are HTML-escaped
    // because the label renders rich text. When both paths are empty, no link is built and the
    // label is hidden.
    const std::pair<QString, QString> records[] = {{report.csvPath, tr("report (CSV)")}, {report.dfxmlPath, tr("DFXML")}};
    for (const auto &[path, label] : records) {
        if (!path.isEmpty())
            links << QStringLiteral("<a href=\"%1\">%2</a>").arg(QUrl::fromLocalFile(path).toString().toHtmlEscaped(), label.toHtmlEscaped());
    }
    m_records = new QLabel(this);
    m_records->setObjectName(QStringLiteral("recordsLabel"));
    m_records->setTextFormat(Qt::RichText);
    m_records->setText(tr("What was written, with each file's SHA-256: %1").arg(links.join(QStringLiteral(" · "))));
    m_records->setVisible(!links.isEmpty());
    // The activated link is the file URL built above, so it is turned back into a QUrl as is.
    connect(m_records, &QLabel::linkActivated, this, [this](const QString &link) { DesktopOpener::open(QUrl(link), this); });

    m_details = new QPlainTextEdit(detailsFor(report), this);
    m_details->setReadOnly(true);
    m_details->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_details->setMinimumHeight(160);
    m_details->hide();

    auto *buttons = new QDialogButtonBox(this);
    m_detailsButton = buttons->addButton(tr("Show Details..."), QDialogButtonBox::ActionRole);
    // The button stays disabled when detailsFor() returns nothing. That is the case when no item
    // is Failed, NotAttempted, Partial or Skipped, since restored files are never listed.
    m_detailsButton->setEnabled(!m_details->toPlainText().isEmpty());
    connect(m_detailsButton, &QPushButton::clicked, this, [this] { setDetailsVisible(!detailsVisible()); });
    if (!report.recoveryFolder.isEmpty()) {
        QPushButton *open = buttons->addButton(tr("Open Recovery Folder"), QDialogButtonBox::ActionRole);
        // The folder is copied into the lambda so the button does not depend on the report
        // outliving the constructor.
        const QString folder = report.recoveryFolder;
        connect(open, &QPushButton::clicked, this, [this, folder] { DesktopOpener::open(QUrl::fromLocalFile(folder), this); });
    }
    QPushButton *ok = buttons->addButton(QDialogButtonBox::Ok);
    ok->setDefault(true);
    // Only the Ok button has an accepting role, so the two ActionRole buttons never close the
    // dialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_headline);
    layout->addWidget(m_counts);
    layout->addWidget(m_records);
    // The stretch factor of 1 gives the details pane all extra height when it is shown.
    layout->addWidget(m_details, 1);
    layout->addWidget(buttons);
    setMinimumWidth(460);
}

// Showing the details widens the dialog to at least 640 px and takes the layout's preferred
// height. Hiding them keeps the width and shrinks back to the minimum height, so no empty space is
// left where the pane was.
void RestoreReportDialog::setDetailsVisible(bool visible)
{
    m_details->setVisible(visible);
    m_detailsButton->setText(visible ? tr("Hide Details...") : tr("Show Details..."));
    if (visible)
        resize(qMax(width(), 640), sizeHint().height());
    else
        resize(width(), minimumSizeHint().height());
}

bool RestoreReportDialog::detailsVisible() const
{
    // isHidden() is used because it answers correctly before the dialog is shown, while
    // isVisible() would be false then.
    return !m_details->isHidden();
}

QString RestoreReportDialog::summaryText() const
{
    return m_headline->text() + QLatin1Char('\n') + m_counts->text();
}

QString RestoreReportDialog::detailsText() const
{
    return m_details->toPlainText();
}

// The checks run in order, so the first match wins. For example, a stopped job with 0 restored but
// a recovery folder set gets "stopped before every file", not "No files". report.error is only
// shown when the job was not stopped.
QString RestoreReportDialog::headline(const RestoreReport &report) const
{
    if (report.allRestored())
        return tr("Data recovery process completed successfully! ✓");
    if (report.stopped && report.count(RestoreOutcome::Restored) == 0 && report.recoveryFolder.isEmpty())
        return tr("No files were restored.");
    if (report.stopped)
        return tr("The restore was stopped before every file was restored.");
    if (!report.error.isEmpty())
        return tr("The restore could not be completed: %1").arg(report.error);
    return tr("Some files could not be restored.");
}

QString RestoreReportDialog::countsText(const RestoreReport &report) const
{
    QStringList lines;
    lines << tr("Restored: %1 of %2 files").arg(report.count(RestoreOutcome::Restored)).arg(report.items.size());
    // What the checks after the scan decoded whole; report.csv says it per file.
    const auto verified = std::count_if(report.items.cbegin(), report.items.cend(), [](const RestoreItem &item) {
        return item.verified && item.outcome == RestoreOutcome::Restored;
    });
    if (verified)
        lines << tr("Verified before the restore (decoded whole): %1").arg(verified);
    // Rows that would always read 0 are left out, except failures, which a
    // user looks for.
    lines << tr("Failed: %1").arg(report.count(RestoreOutcome::Failed));
    if (const int n = report.count(RestoreOutcome::Partial))
        lines << tr("Restored in part: %1").arg(n);
    if (const int n = report.count(RestoreOutcome::NotAttempted))
        lines << tr("Not attempted: %1").arg(n);
    // Skipped items are split by size: 0 bytes counts as an empty file, anything else as left out.
    // The conditional picks which counter the ++ increments.
    int empty = 0, leftOut = 0;
    for (const RestoreItem &item : report.items) {
        if (item.outcome == RestoreOutcome::Skipped)
            ++(item.bytes == 0 ? empty : leftOut);
    }
    if (leftOut)
        lines << tr("Left out (the target cannot take them): %1").arg(leftOut);
    if (empty)
        lines << tr("Skipped (empty files): %1").arg(empty);
    // The empty QString becomes a blank line between the counts and the folder path.
    if (!report.recoveryFolder.isEmpty())
        lines << QString() << tr("Files recovered to:") << report.recoveryFolder;
    return lines.join(QLatin1Char('\n'));
}

// Each outcome gets its own group. A group with no items is left out, and a blank line separates
// the groups that remain.
QString RestoreReportDialog::detailsFor(const RestoreReport &report) const
{
    // Failures first: they are what the user opens the details for.
    const struct {
        RestoreOutcome outcome;
        QString heading;
    } groups[] = {
        {RestoreOutcome::Failed, tr("Failed:")},
        {RestoreOutcome::NotAttempted, tr("Not attempted:")},
        {RestoreOutcome::Partial, tr("Restored in part:")},
        {RestoreOutcome::Skipped, tr("Skipped:")},
    };
    QStringList out;
    for (const auto &group : groups) {
        QStringList lines;
        for (const RestoreItem &item : report.items) {
            if (item.outcome != group.outcome)
                continue;
            // A quick file by its path; a carved one by its name and sector.
            QString where = item.location.isEmpty() ? item.name : item.location;
            if (!item.fromQuick && !item.location.isEmpty())
                where = QStringLiteral("%1 (%2)").arg(item.name, item.location);
            // When a reason is present it follows after a dash, e.g. "  a.jpg — read error".
            lines << (item.reason.isEmpty() ? QStringLiteral("  %1").arg(where) : QStringLiteral("  %1 — %2").arg(where, item.reason));
        }
        if (lines.isEmpty())
            continue;
        if (!out.isEmpty())
            out << QString();
        out << group.heading << lines;
    }
    return out.join(QLatin1Char('\n'));
}

// The restore report as a user reads it: success only when every file came
// back, the counts as the report gives them, the reasons in the details.

#include "ui/RestoreReportDialog.h"

#include <QTest>

namespace {

// Builds one report entry whose name is the last path section, so "/Photos/a.jpg" gives the name
// "a.jpg"; the reason is left empty unless one is given.
RestoreItem item(RestoreOutcome outcome, const QString &location, const QString &reason = {})
{
    RestoreItem i;
    i.name = location.section(QLatin1Char('/'), -1);
    i.location = location;
    i.outcome = outcome;
    i.reason = reason;
    return i;
}

// The test compares the presence of this exact line in the summary with the row's success column,
// so it must be absent from every report expected to fail.
const QString kSuccess = QStringLiteral("Data recovery process completed successfully! ✓");

} // namespace

class TestRestoreReportDialog : public QObject {
    Q_OBJECT
private slots:
    void showsTheReport_data()
    {
        QTest::addColumn<RestoreReport>("report");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QStringList>("inSummary");
        QTest::addColumn<QStringList>("inDetails");

        const RestoreItem ok = item(RestoreOutcome::Restored, QStringLiteral("/Photos/a.jpg"));
        RestoreReport all;
        all.recoveryFolder = QStringLiteral("/media/backup/DataRecovery_2026-12-15_02-00-00");
        // Two restored entries and one skipped empty file still expect success, so a skip does not
        // count against it; the summary is expected to read "2 of 3".
        all.items = {ok, ok, item(RestoreOutcome::Skipped, QStringLiteral("/empty.txt"), QStringLiteral("0 bytes"))};
        QTest::newRow("all restored, an empty file skipped")
            << all << true << QStringList{QStringLiteral("Restored: 2 of 3 files"), QStringLiteral("Skipped (empty files): 1"), all.recoveryFolder}
            << QStringList{QStringLiteral("/empty.txt — 0 bytes")};

        // Only restored files count as verified: one failed after its check.
        RestoreReport checked = all;
        checked.items[0].verified = true;
        RestoreItem brokenAfterCheck = item(RestoreOutcome::Failed, QStringLiteral("/b.jpg"), QStringLiteral("read error"));
        brokenAfterCheck.verified = true;
        // The file that failed after its check makes this row fail, and the verified count is
        // expected to be 1, not 2.
        checked.items << brokenAfterCheck;
        QTest::newRow("one restored file was verified")
            << checked << false << QStringList{QStringLiteral("Verified before the restore (decoded whole): 1")}
            << QStringList{QStringLiteral("/b.jpg — read error")};

        RestoreReport failed = all;
        // Builds on all, so the report holds four entries, and one failure alone turns success
        // off.
        failed.items << item(RestoreOutcome::Failed, QStringLiteral("/big.bin"), QStringLiteral("No space left on device"));
        QTest::newRow("a file failed")
            << failed << false << QStringList{QStringLiteral("Some files could not be restored."), QStringLiteral("Failed: 1")}
            << QStringList{QStringLiteral("Failed:"), QStringLiteral("/big.bin — No space left on device")};

        RestoreReport stopped = all;
        stopped.stopped = true;
        // A report marked as stopped, with one entry never tried, is expected to show "stopped"
        // and a not-attempted count of 1.
        stopped.items << item(RestoreOutcome::NotAttempted, QStringLiteral("/late.jpg"), QStringLiteral("Stopped before the file was restored"));
        QTest::newRow("stopped")
            << stopped << false << QStringList{QStringLiteral("stopped"), QStringLiteral("Not attempted: 1")}
            << QStringList{QStringLiteral("Not attempted:"), QStringLiteral("/late.jpg — Stopped before the file was restored")};

        RestoreReport noDisk;
        noDisk.recoveryFolder = all.recoveryFolder;
        noDisk.error = QStringLiteral("Unable to open disk /dev/sdz");
        // The report-wide error is expected in the summary, and is also the reason of the failed
        // entry; the carved file still counts, giving "1 of 2".
        noDisk.items = {item(RestoreOutcome::Failed, QStringLiteral("/a.doc"), noDisk.error), ok};
        QTest::newRow("the disk could not be opened, the carved file came back")
            << noDisk << false << QStringList{noDisk.error, QStringLiteral("Restored: 1 of 2 files")}
            << QStringList{QStringLiteral("/a.doc — Unable to open disk /dev/sdz")};
    }

    void showsTheReport()
    {
        QFETCH(RestoreReport, report);
        QFETCH(bool, success);
        QFETCH(QStringList, inSummary);
        QFETCH(QStringList, inDetails);

        RestoreReportDialog dialog(report);
        // Checks both ways: the success line must be there when success is expected and absent
        // otherwise.
        QCOMPARE(dialog.summaryText().contains(kSuccess), success);
        for (const QString &text : inSummary)
            QVERIFY2(dialog.summaryText().contains(text), qPrintable(dialog.summaryText()));
        for (const QString &text : inDetails)
            QVERIFY2(dialog.detailsText().contains(text), qPrintable(dialog.detailsText()));
        // A restored file is never listed as a problem.
        QVERIFY(!dialog.detailsText().contains(QStringLiteral("/Photos/a.jpg")));

        dialog.show();
        // The details are expected to stay hidden after the dialog is shown, until they are turned
        // on.
        QVERIFY(!dialog.detailsVisible());
        dialog.setDetailsVisible(true);
        QVERIFY(dialog.detailsVisible());
    }
};

QTEST_MAIN(TestRestoreReportDialog)
#include "tst_restorereportdialog.moc"

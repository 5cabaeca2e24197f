// Rate and time left of the deep scan from synthetic progress reports, and
// the texts the scan window makes of them.

#include "ui/ProgressEstimator.h"
#include "ui/ScanWindow.h"

#include <QTest>

namespace {

// "6000@10e6,2000@0" : 6 s at 10 MB/s, then 2 s standing still; a report
// every 250 ms. "|" restarts the rate (a pause) at that point; "<" sends one
// report from behind the furthest point (a slower parallel reader).
void feed(ProgressEstimator &estimate, const QString &plan)
{
    // The clock and the byte count run on across every step of the plan, so a pause or a report
    // from behind never rewinds them; an empty plan sends no report at all.
    qint64 ms = 0;
    double bytes = 0;
    for (const QString &step : plan.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (step == QLatin1String("|")) {
            estimate.discontinue();
            continue;
        }
        // Half the bytes reached so far, stamped with the current time, gives the estimator a
        // report that lags its furthest point.
        if (step == QLatin1String("<")) {
            estimate.addSample(ms, qint64(bytes / 2));
            continue;
        }
        // For "6000@10e6" this gives 6000 ms and 1e7 bytes per second.
        const qint64 duration = step.section(QLatin1Char('@'), 0, 0).toLongLong();
        const double rate = step.section(QLatin1Char('@'), 1, 1).toDouble();
        // Each 250 ms report adds a quarter of the per-second rate: 24 reports of 2.5e6 bytes
        // reach 60e6 bytes at 6000 ms.
        for (qint64 t = 250; t <= duration; t += 250) {
            bytes += rate / 4;
            estimate.addSample(ms + t, qint64(bytes));
        }
        ms += duration;
    }
}

} // namespace

class TestProgressEstimator : public QObject {
    Q_OBJECT
private slots:
    // Time left in the table follows from the bytes still to go at the expected rate: 60e6 of 1e9
    // done at 10e6 per second leaves 94 s.
    void estimates_data()
    {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<double>("rate");  // bytes per second, 0 = none shown
        QTest::addColumn<qint64>("left");  // -1 = hidden
        const qint64 GB = 1000000000;
        QTest::newRow("steady 10 MB/s for 6 s") << "6000@10e6" << GB << 10e6 << qint64(94);
        QTest::newRow("steady but only 4 s known") << "4000@10e6" << GB << 10e6 << qint64(-1);
        QTest::newRow("under one second") << "750@10e6" << GB << 0.0 << qint64(-1);
        QTest::newRow("rate swings") << "1000@2e6,1000@20e6,1000@2e6,1000@20e6,1000@2e6,1000@20e6,1000@2e6" << GB << 10e6 << qint64(-1);
        QTest::newRow("stalled") << "8000@0" << GB << 0.0 << qint64(-1);
        QTest::newRow("finished") << "10000@100e6" << GB << 100e6 << qint64(0);
        QTest::newRow("after a pause, measured anew") << "10000@10e6,|,2000@10e6" << GB << 10e6 << qint64(-1);
        // Only the stretch after the pause counts: 10 s at 10e6 then 6 s at 20e6 makes 220e6
        // bytes, and 780e6 left at 20e6 per second is 39 s.
        QTest::newRow("pause, then 6 s again") << "10000@10e6,|,6000@20e6" << GB << 20e6 << qint64(39);
        QTest::newRow("a report from behind is ignored") << "3000@10e6,<,3000@10e6" << GB << 10e6 << qint64(94);
        // The window holds the last 30 s: an old faster stretch is forgotten.
        QTest::newRow("slowed down long ago") << "60000@20e6,40000@5e6" << 10 * GB << 5e6 << qint64(1720);
        QTest::newRow("no total known") << "6000@10e6" << qint64(0) << 10e6 << qint64(-1);
    }
    void estimates()
    {
        QFETCH(QString, plan);
        QFETCH(qint64, total);
        QFETCH(double, rate);
        QFETCH(qint64, left);
        ProgressEstimator estimate;
        estimate.reset(total);
        feed(estimate, plan);
        // Rates must land within 2 % plus one byte per second, so an expected rate of 0 allows at
        // most 1.
        QVERIFY2(qAbs(estimate.bytesPerSecond() - rate) <= rate * 0.02 + 1, qPrintable(QString::number(estimate.bytesPerSecond())));
        QCOMPARE(estimate.timeLeftSeconds(), left);
        // Steadiness is checked only when a total is known and the scan has not finished; it must
        // hold exactly when a time left is shown.
        if (total > 0 && left != 0)
            QCOMPARE(estimate.isSteady(), left > 0);
    }

    void durations_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0 shows 1 s") << qint64(0) << "1 s";
        QTest::newRow("45 s") << qint64(45) << "45 s";
        QTest::newRow("3 min 20 s") << qint64(200) << "3 min 20 s";
        // 3725 s is 1 h 2 min 5 s, and the leftover seconds push the minutes up to 03.
        QTest::newRow("minutes round up past an hour") << qint64(3725) << "1 h 03 min";
        QTest::newRow("a day") << qint64(86400) << "24 h 00 min";
    }
    void durations()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(ScanWindow::durationText(seconds), text);
    }

    void progressLine_data()
    {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QString>("text");
        QTest::newRow("rate known, time left not yet") << "2000@10485760" << "Scanned 20.0 MB of 1.0 GB (1 %) · 10.0 MB/s · estimating time left…";
        // 60 MiB of 1024 MiB at 10 MiB per second leaves 96.4 s, which is shown as 1 min 37 s.
        QTest::newRow("steady") << "6000@10485760" << "Scanned 60.0 MB of 1.0 GB (5 %) · 10.0 MB/s · about 1 min 37 s left";
        QTest::newRow("nothing yet") << "" << "Scanned 0 B of 1.0 GB (0 %)";
    }
    void progressLine()
    {
        QFETCH(QString, plan);
        QFETCH(QString, text);
        ProgressEstimator estimate;
        // The total is 1 GiB, so 20 MiB is 1.95 % and appears as 1 % in the expected text.
        estimate.reset(qint64(1) << 30);
        feed(estimate, plan);
        QCOMPARE(ScanWindow::deepProgressText(estimate), text);
    }
};

QTEST_MAIN(TestProgressEstimator)
#include "tst_progressestimator.moc"

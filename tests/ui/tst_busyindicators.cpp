/*
 * Checks the busy spinner and the loader dialog that holds it. For the spinner it covers the 62 px
 * size, the running 60 ms timer, twelve steps of 30 degrees and how the dots are drawn around the
 * ring. For the loader it checks that it is a 180×120 frameless modal box with no buttons, one
 * empty label and the spinner as its child.
 */
#include "ui/CircularSpinner.h"
#include "ui/LoaderDialog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QtMath>

#include <cmath>

class TestBusyIndicators : public QObject {
    Q_OBJECT
private slots:
    void spinnerTurnsInTwelveSteps()
    {
        CircularSpinner spinner;
        QCOMPARE(spinner.size(), QSize(62, 62));
        QCOMPARE(spinner.spinTimer()->interval(), 60);
        QVERIFY(spinner.spinTimer()->isActive());
        QList<int> angles;
        for (int i = 0; i < 12; ++i) {
            spinner.advance();
            angles << spinner.angle();
        }
        // Twelve steps of 30 degrees add up to 360, so the last advance wraps back to 0.
        QCOMPARE(angles, (QList<int>{30, 60, 90, 120, 150, 180, 210, 240, 270, 300, 330, 0}));
    }

    void spinnerTurnsWhileEventsRun()
    {
        CircularSpinner spinner;
        // QTRY_VERIFY keeps the event loop running until its timeout, so the spinner's own timer
        // has to move the angle.
        QTRY_VERIFY(spinner.angle() != 0);
    }

    // Twelve dots of 8 px at the edge, faint to full: the first one drawn sits
    // at 0 degrees (right of the centre), each next one 30 degrees further
    // clockwise, so the full one ends up at 330 degrees.
    void dotsFadeAroundTheRing()
    {
        CircularSpinner spinner;
        // The timer is stopped so the render shows angle 0 and not some later step.
        spinner.spinTimer()->stop();
        QImage image(62, 62, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        spinner.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        auto dotAt = [&](double degrees) {
            const double a = qDegreesToRadians(degrees);
            // The centre is pixel 31 and the dot centres lie 27 px out (31 − half of an 8 px dot).
            // At 0 degrees that is pixel (58, 31).
            return image.pixelColor(31 + qRound(27 * std::cos(a)), 31 + qRound(27 * std::sin(a)));
        };
        QCOMPARE(dotAt(330).alpha(), 255);
        QCOMPARE(dotAt(330).red(), QColor(Qt::gray).red());
        const int faintest = dotAt(0).alpha();
        QVERIFY2(faintest > 60 && faintest < 75, qPrintable(QString::number(faintest))); // 0.2 + 0.8 / 12
        QVERIFY(dotAt(150).alpha() > faintest && dotAt(150).alpha() < 255);
        QCOMPARE(image.pixelColor(31, 31).alpha(), 0); // the middle stays empty
        QCOMPARE(image.pixelColor(61, 31).alpha() > 0, true); // the outer edge touches the border
    }

    void loaderIsFramelessModalAndSmall()
    {
        QWidget main;
        main.show();
        LoaderDialog dialog(&main);
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(dialog.isModal());
        QCOMPARE(dialog.size(), QSize(180, 120));
        QVERIFY(dialog.findChildren<QPushButton *>().isEmpty());
        const QList<QLabel *> labels = dialog.findChildren<QLabel *>();
        QCOMPARE(labels.size(), 1);
        QVERIFY(labels.first()->text().isEmpty());
        // The spinner is owned by the dialog, so it is deleted with it.
        QCOMPARE(dialog.spinner()->parent(), &dialog);

        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // While shown, the dialog is the active modal widget; once closed, none is left.
        QCOMPARE(QApplication::activeModalWidget(), &dialog);
        dialog.close();
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }
};

QTEST_MAIN(TestBusyIndicators)
#include "tst_busyindicators.moc"

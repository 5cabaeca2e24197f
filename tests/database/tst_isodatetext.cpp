// The scan database's hand-written time text must be Qt's ISO text to the
// character: readers parse it back with QDateTime::fromString.

#include "database/IsoDateText.h"

#include <QTimeZone>
#include <QtTest>

class TestIsoDateText : public QObject {
    Q_OBJECT
private slots:
    void sameAsQt_data();
    void sameAsQt();
};

// The rows cover both ways of naming UTC, the edges of four-digit years, fixed offsets, a named
// zone, local time and an invalid value. Each row is compared against Qt's own text in sameAsQt.
void TestIsoDateText::sameAsQt_data()
{
    QTest::addColumn<QDateTime>("time");
    const qint64 nov2023 = 1700000000123LL;
    // Qt::ISODate writes whole seconds, so the 123 ms of this value must not show up in the text.
    QTest::newRow("utc zone, milliseconds dropped") << QDateTime::fromMSecsSinceEpoch(nov2023, QTimeZone::utc());
    QTest::newRow("utc") << QDateTime::fromMSecsSinceEpoch(nov2023, Qt::UTC);
    QTest::newRow("epoch") << QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc());
    // Before 1970 the seconds round down, not toward zero.
    QTest::newRow("before 1970 with milliseconds") << QDateTime::fromMSecsSinceEpoch(-1500, QTimeZone::utc());
    QTest::newRow("1601, the NTFS epoch") << QDateTime::fromMSecsSinceEpoch(-11644473600000LL, QTimeZone::utc());
    QTest::newRow("leap day") << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999), Qt::UTC);
    QTest::newRow("year 1") << QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    QTest::newRow("year 9999") << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC);
    // Qt gives an empty string for a year outside four digits, so format must give no bytes here
    // either, not a five-digit year.
    QTest::newRow("year 10000: no text") << QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC);
    QTest::newRow("year before 1: no text") << QDateTime(QDate(-5, 6, 1), QTime(0, 0), Qt::UTC);
    QTest::newRow("positive offset") << QDateTime::fromMSecsSinceEpoch(nov2023, Qt::OffsetFromUTC, 5 * 3600 + 30 * 60);
    // 0 ms at UTC-3 is 21:00 on the last day of 1969, so the date written must come from the
    // shifted time, not from the UTC one.
    QTest::newRow("negative offset across midnight") << QDateTime::fromMSecsSinceEpoch(0, Qt::OffsetFromUTC, -3 * 3600);
    // -(3600 + 61) is -3661 s, which is not a whole minute. The expected text is whatever Qt
    // writes for such an offset.
    QTest::newRow("offset with seconds") << QDateTime::fromMSecsSinceEpoch(nov2023, Qt::OffsetFromUTC, -(3600 + 61));
    QTest::newRow("named zone") << QDateTime::fromMSecsSinceEpoch(nov2023, QTimeZone("Europe/Berlin"));
    // The expected text comes from the same value, so this row holds whatever zone the machine
    // running it is in.
    QTest::newRow("local time") << QDateTime::fromMSecsSinceEpoch(nov2023, Qt::LocalTime);
    QTest::newRow("invalid") << QDateTime();
}

void TestIsoDateText::sameAsQt()
{
    QFETCH(QDateTime, time);
    // The expected side is turned into UTF-8 bytes, so the two are compared byte for byte.
    QCOMPARE(IsoDateText::format(time), time.toString(Qt::ISODate).toUtf8());
}

QTEST_GUILESS_MAIN(TestIsoDateText)
#include "tst_isodatetext.moc"

/*
 * Turns a QDateTime into the same ISO-8601 text Qt::ISODate gives. UTC and fixed-offset times are
 * written digit by digit, and every other case is handed to Qt. write() does the work into a
 * caller's buffer and returns the length; format() wraps that in a byte array.
 */
#include "database/IsoDateText.h"

#include <cstdlib>
#include <cstring>

namespace {

// Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's
// civil_from_days).
void civilFromDays(qint64 days, qint64 *year, int *month, int *day)
{
    // Days are counted from a March 1 so the leap day falls at the end of each year; an era is 400
    // Gregorian years of 146097 days.
    days += 719468;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 dayOfEra = days - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 mp = (5 * dayOfYear + 2) / 153;
    *day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
    *month = int(mp < 10 ? mp + 3 : mp - 9);
    *year = yearOfEra + era * 400 + (*month <= 2 ? 1 : 0);
}

// Writes exactly width digits of a non-negative value, right to left and zero-padded: 7 with width
// 2 gives "07".
char *digits(char *out, qint64 value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

// Rounds toward negative infinity: floorDiv(-1500, 1000) is -2, not -1, so 1.5 s before the epoch
// is second -2, which is 1969-12-31T23:59:58.
qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

} // namespace

namespace {

qsizetype qtText(const QDateTime &time, char *out)
{
    const QByteArray text = time.toString(Qt::ISODate).toUtf8();
    // Capped at kMaxSize, the room the caller's buffer has.
    const qsizetype size = qMin(text.size(), IsoDateText::kMaxSize);
    std::memcpy(out, text.constData(), size_t(size));
    return size;
}

} // namespace

QByteArray IsoDateText::format(const QDateTime &time)
{
    char text[kMaxSize];
    return QByteArray(text, write(time, text));
}

qsizetype IsoDateText::write(const QDateTime &time, char *text)
{
    if (!time.isValid())
        return 0;
    const Qt::TimeSpec zoneKind = time.timeSpec();
    if (zoneKind != Qt::UTC && zoneKind != Qt::OffsetFromUTC && zoneKind != Qt::TimeZone)
        return qtText(time, text);
    const int offset = zoneKind == Qt::UTC ? 0 : time.offsetFromUtc();
    const qint64 seconds = floorDiv(time.toMSecsSinceEpoch(), 1000) + offset;
    const qint64 days = floorDiv(seconds, 86400);
    // Always 0 to 86399 because days was floored; 45296 becomes 12:34:56.
    const qint64 secondOfDay = seconds - days * 86400;
    qint64 year = 0;
    int month = 0, day = 0;
    civilFromDays(days, &year, &month, &day);
    if (year < 1 || year > 9999)
        return qtText(time, text);

    char *p = digits(text, year, 4);
    *p++ = '-';
    p = digits(p, month, 2);
    *p++ = '-';
    p = digits(p, day, 2);
    *p++ = 'T';
    p = digits(p, secondOfDay / 3600, 2);
    *p++ = ':';
    p = digits(p, secondOfDay / 60 % 60, 2);
    *p++ = ':';
    p = digits(p, secondOfDay % 60, 2);
    if (zoneKind == Qt::UTC) {
        *p++ = 'Z';
    } else {
        // Hours and minutes of the offset; seconds of it are dropped, as Qt does.
        const int magnitude = std::abs(offset);
        *p++ = offset >= 0 ? '+' : '-';
        p = digits(p, magnitude / 3600, 2);
        *p++ = ':';
        p = digits(p, magnitude / 60 % 60, 2);
    }
    return qsizetype(p - text);
}

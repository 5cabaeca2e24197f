/*
 * Turns a ResultsFilter into SQL text to append after a WHERE, plus the named values it binds.
 * quickTerms() and carvedTerms() each add their own name test. They hand the rest to
 * commonTerms(), which writes the size, date, type and condition tests over the table's own column
 * names. Only carvedTerms() adds the duplicate and linked-copy tests.
 */
#include "database/ResultsFilter.h"

#include <QStringList>

#include <limits>

namespace {

// One condition and the SQL that tests it on each table; an empty text
// where the condition does not apply to the table's rows.
struct ConditionTerm {
    int condition;
    const char *quick;
    const char *carved;
};
// commonTerms() looks up each chosen condition here; a null text means that table's rows never
// have the condition, so it adds no alternative.
const ConditionTerm kConditionTerms[] = {
    {ResultsFilter::Good, "overwrittenPercent = 0", nullptr},
    {ResultsFilter::Overwritten, "overwrittenPercent > 0", nullptr},
    {ResultsFilter::Complete, nullptr, "(endFound = 1 AND damaged = 0)"},
    {ResultsFilter::Partial, nullptr, "endFound = 0"},
    {ResultsFilter::Damaged, nullptr, "damaged = 1"},
    {ResultsFilter::Verified, "verified = 1", "verified = 1"},
};

// Sizes go into signed 64-bit bindings; anything above the largest qint64, such as 2^64-1, is
// clamped to it rather than wrapping negative.
qint64 boundSize(quint64 size)
{
    return size > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(size);
}

// The terms both tables share, over their own column names.
void commonTerms(const ResultsFilter &f, ResultsFilter::Sql &sql, const QString &sizeColumn, const QString &timeColumn,
                 bool carved)
{
    QStringList terms;
    // The stricter of the two lower bounds wins, and a negative hideUnderKiB counts as 0: minSize
    // 1000 with hideUnderKiB 4 gives 4096.
    const quint64 smallest = qMax(f.minSize, quint64(qMax(0, f.hideUnderKiB)) * 1024);
    if (smallest > 0) {
        terms << sizeColumn + QStringLiteral(" >= :f_min");
        sql.bindings.insert(QStringLiteral(":f_min"), boundSize(smallest));
    }
    if (f.maxSize > 0) {
        terms << sizeColumn + QStringLiteral(" <= :f_max");
        sql.bindings.insert(QStringLiteral(":f_max"), boundSize(f.maxSize));
    }
    if (f.from.isValid() || f.to.isValid()) {
        // The empty string and NULL stand for an unknown time: outside any range.
        terms << timeColumn + QStringLiteral(" > ''");
        if (f.from.isValid()) {
            terms << timeColumn + QStringLiteral(" >= :f_from");
            sql.bindings.insert(QStringLiteral(":f_from"), ResultsFilter::timeText(f.from));
        }
        if (f.to.isValid()) {
            terms << timeColumn + QStringLiteral(" <= :f_to");
            sql.bindings.insert(QStringLiteral(":f_to"), ResultsFilter::timeText(f.to));
        }
    }
    if (!f.types.isEmpty()) {
        QStringList names;
        int i = 0;
        // Sorted so the same set always gets the same placeholder numbering: {"png","jpg"} binds
        // :f_t0 = jpg and :f_t1 = png under LOWER(extension) IN (:f_t0,:f_t1).
        QStringList sorted(f.types.cbegin(), f.types.cend());
        sorted.sort();
        for (const QString &type : std::as_const(sorted)) {
            const QString name = QStringLiteral(":f_t%1").arg(i++);
            names << name;
            sql.bindings.insert(name, type.toLower());
        }
        terms << QStringLiteral("LOWER(extension) IN (%1)").arg(names.join(QLatin1Char(',')));
    }
    if (f.conditions != 0) {
        QStringList any;
        // Conditions the table cannot have are skipped. If every chosen one is skipped, "0" makes
        // the whole WHERE false, so a quick table filtered to Complete shows nothing.
        for (const ConditionTerm &row : kConditionTerms) {
            const char *term = carved ? row.carved : row.quick;
            if ((f.conditions & row.condition) && term)
                any << QLatin1String(term);
        }
        // None of the chosen conditions is one these rows can have.
        terms << (any.isEmpty() ? QStringLiteral("0") : QStringLiteral("(%1)").arg(any.join(QStringLiteral(" OR "))));
    }
    for (const QString &term : std::as_const(terms))
        sql.terms += QStringLiteral(" AND ") + term;
}

} // namespace

// Empty means every field equals a default-built filter, so any set field, even hideDuplicates
// alone, makes it non-empty.
bool ResultsFilter::isEmpty() const
{
    return *this == ResultsFilter();
}

bool ResultsFilter::operator==(const ResultsFilter &o) const
{
    return name == o.name && minSize == o.minSize && maxSize == o.maxSize && from == o.from && to == o.to
        && from.isValid() == o.from.isValid() && to.isValid() == o.to.isValid() && types == o.types
        && conditions == o.conditions && hideUnderKiB == o.hideUnderKiB && hideLinkedCopies == o.hideLinkedCopies
        && hideDuplicates == o.hideDuplicates;
}

QString ResultsFilter::likePattern(const QString &typed)
{
    // The backslash is escaped like the LIKE specials since it is the ESCAPE character. "a_b" has
    // no wildcard, so it becomes %a\_b% and matches anywhere in a name; "IMG?1*" becomes IMG_1%
    // and must match from the first character.
    const bool wildcard = typed.contains(QLatin1Char('*')) || typed.contains(QLatin1Char('?'));
    QString pattern;
    pattern.reserve(typed.size() + 2);
    for (const QChar c : typed) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            pattern += QLatin1Char('\\') + QString(c);
        else if (c == QLatin1Char('*'))
            pattern += QLatin1Char('%');
        else if (c == QLatin1Char('?'))
            pattern += QLatin1Char('_');
        else
            pattern += c;
    }
    return wildcard ? pattern : QLatin1Char('%') + pattern + QLatin1Char('%');
}

QString ResultsFilter::timeText(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODate);
}

ResultsFilter::Sql ResultsFilter::quickTerms() const
{
    Sql sql;
    // Trimmed, so a name of only spaces adds no term, and leading or trailing spaces never need to
    // match.
    const QString typed = name.trimmed();
    if (!typed.isEmpty()) {
        sql.terms += QStringLiteral(" AND fileName LIKE :f_name ESCAPE '\\'");
        sql.bindings.insert(QStringLiteral(":f_name"), likePattern(typed));
    }
    commonTerms(*this, sql, QStringLiteral("fileSize"), QStringLiteral("modified"), false);
    return sql;
}

ResultsFilter::Sql ResultsFilter::carvedTerms(const QString &linkTable) const
{
    Sql sql;
    const QString typed = name.trimmed();
    if (!typed.isEmpty()) {
        // A carved file is named by the scan and, where its content says, by
        // the name its content suggests.
        sql.terms += QStringLiteral(" AND (description LIKE :f_name ESCAPE '\\' OR contentName LIKE :f_name2 ESCAPE '\\')");
        // The same pattern is bound under two names, one per placeholder.
        sql.bindings.insert(QStringLiteral(":f_name"), likePattern(typed));
        sql.bindings.insert(QStringLiteral(":f_name2"), likePattern(typed));
    }
    commonTerms(*this, sql, QStringLiteral("size"), QStringLiteral("contentTime"), true);
    // Rows with a NULL or empty hash count as their own content and are never hidden by this test.
    if (hideDuplicates) {
        // The first carved file of each content stays.
        sql.terms += QStringLiteral(
            " AND (contentHash IS NULL OR contentHash = '' OR NOT EXISTS (SELECT 1 FROM scanned_files AS earlier "
            "WHERE earlier.contentHash = scanned_files.contentHash AND earlier.id < scanned_files.id))");
    }
    // With no link table no copy is hidden. A sectorSize below 1 is taken as 512, so sector 100 at
    // byte 0 starts at byte 51200.
    if (hideLinkedCopies && !linkTable.isEmpty()) {
        // The rule of the links: a whole carved file whose first byte is where
        // a quick record's data begins and whose length is the record's size.
        sql.terms += QStringLiteral(
                         " AND NOT (endFound = 1 AND size > 0 AND EXISTS (SELECT 1 FROM %1 AS q WHERE q.firstByte = "
                         "sectorNumber * (CASE WHEN sectorSize < 1 THEN 512 ELSE sectorSize END) + byteInSector "
                         "AND q.fileSize = size))")
                         .arg(linkTable);
    }
    return sql;
}

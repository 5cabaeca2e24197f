#pragma once

// The condition of a finding as the results and the command line show it,
// worked out from what the scan and the checks after it stored: a quick
// record is Good or Overwritten (a share of its clusters now belongs to other
// files), a carved file Complete, Partial (its end was not found) or Damaged
// (its structure is broken inside); either is Verified once the whole file
// decoded without error, and Damaged when decoding it failed. Unknown until
// the checks have looked at a quick record.

#include "core/ScanRecords.h"

#include <QLatin1StringView>

enum class FindingCondition { Unknown, Good, Overwritten, Complete, Partial, Damaged, Verified };

inline FindingCondition conditionOf(const DeletedFileMetadata &file)
{
    if (file.overwrittenPercent < 0)
        return FindingCondition::Unknown;
    if (file.overwrittenPercent > 0)
        return FindingCondition::Overwritten;
    if (file.verified == 1)
        return FindingCondition::Verified;
    return file.verified == 0 ? FindingCondition::Damaged : FindingCondition::Good;
}

inline FindingCondition conditionOf(const ScannedFile &file)
{
    if (file.damaged)
        return FindingCondition::Damaged;
    if (!file.endFound)
        return FindingCondition::Partial;
    if (file.verified == 1)
        return FindingCondition::Verified;
    return file.verified == 0 ? FindingCondition::Damaged : FindingCondition::Complete;
}

// The word for scripts ("good", "overwritten", ...); empty for Unknown.
inline QLatin1StringView conditionKey(FindingCondition condition)
{
    switch (condition) {
    case FindingCondition::Unknown:
        return {};
    case FindingCondition::Good:
        return QLatin1StringView("good");
    case FindingCondition::Overwritten:
        return QLatin1StringView("overwritten");
    case FindingCondition::Complete:
        return QLatin1StringView("complete");
    case FindingCondition::Partial:
        return QLatin1StringView("partial");
    case FindingCondition::Damaged:
        return QLatin1StringView("damaged");
    case FindingCondition::Verified:
        return QLatin1StringView("verified");
    }
    return {};
}

#include "recovery/RestoreJob.h"

#include <atomic>

namespace {
std::atomic<int> g_running{0};
}

bool RestoreSelection::isEmpty() const
{
    return quickIds.isEmpty() && deepIds.isEmpty() && quickTypes.isEmpty() && deepTypes.isEmpty();
}

int RestoreReport::count(RestoreOutcome outcome) const
{
    int n = 0;
    for (const RestoreItem &item : items)
        n += item.outcome == outcome ? 1 : 0;
    return n;
}

bool RestoreReport::allRestored() const
{
    return error.isEmpty() && !stopped && count(RestoreOutcome::Restored) == items.size();
}

class RestoreJobRunner {
};

RestoreJob::RestoreJob(const Options &, const RestoreSelection &, QObject *parent)
    : QObject(parent)
{
}

RestoreJob::~RestoreJob() = default;

void RestoreJob::resolve() { emit resolved(RestoreSummary{}); }
void RestoreJob::start() { emit finished(RestoreReport{}); }
void RestoreJob::cancel() { emit finished(RestoreReport{}); }
void RestoreJob::stop() {}
bool RestoreJob::isRunning() const { return false; }
bool RestoreJob::isAnyRunning() { return g_running.load() > 0; }

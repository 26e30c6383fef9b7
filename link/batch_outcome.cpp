/*
 * Collects what went wrong in a batch and turns it into text for the user. Problems are kept in
 * the order they arrive, capped per fault kind, and the first one names the batch's failure.
 * Operation owners get their numbers here too.
 */
#include "link/batch_outcome.h"

#include <algorithm>
#include <atomic>

namespace {
constexpr int C_Problems_PerFault = 4;
} // namespace

TOperationOwner NewOperationOwner()
{
    // One atomic counter for all threads; the first call returns 1, so 0 stays free for the device
    // list's own commands.
    static std::atomic<TOperationOwner> last{0};
    return ++last;
}

bool TBatchOutcome::has(TBatchFault fault) const
{
    return std::any_of(problems.begin(), problems.end(),
                       [fault](const TBatchProblem &p) { return p.fault == fault; });
}

bool TBatchOutcome::lostAdapter() const
{
    // These faults mean the adapter or detector could not be reached, as opposed to one command
    // failing.
    return has(TBatchFault::GaveUp) || has(TBatchFault::NotAccepting) ||
           has(TBatchFault::OpenFailed) || has(TBatchFault::NotListed) || has(TBatchFault::Stopped);
}

std::string TBatchOutcome::describe() const
{
    if (problems.empty())
        return {};
    // Only the first problem is described: a NotListed followed by a Dropped reads as the
    // NotListed text alone.
    const TBatchProblem &p = problems.front();
    std::string text = batchFaultText(p.fault);
    if (!p.reason.empty())
        text += ": " + p.reason;
    return text;
}

void TBatchOutcome::add(TBatchFault fault, uint8_t command, std::string reason)
{
    const auto same = std::count_if(problems.begin(), problems.end(),
                                    [fault](const TBatchProblem &p) { return p.fault == fault; });
    // Once four problems of this fault are kept, a fifth of the same kind is ignored; other kinds
    // still enter.
    if (same >= C_Problems_PerFault)
        return;
    problems.push_back({fault, command, std::move(reason)});
}

TBatchOutcome failedOutcome(TBatchFault fault, std::string reason)
{
    TBatchOutcome o;
    o.add(fault, 0, std::move(reason));
    return o;
}

std::string batchFaultText(TBatchFault fault)
{
    switch (fault) {
    case TBatchFault::NotListed:
        return "газоанализатор не подключен";
    case TBatchFault::NotAccepting:
        return "нет связи с газоанализатором";
    case TBatchFault::OpenFailed:
        return "адаптер не открывается";
    case TBatchFault::GaveUp:
        return "газоанализатор не отвечает";
    case TBatchFault::Dropped:
        return "ответ газоанализатора не принят";
    case TBatchFault::RefusedByDetector:
        return "газоанализатор отказал в команде";
    case TBatchFault::RefusedByBuilder:
        return "команда не может быть отправлена";
    case TBatchFault::Skipped:
        return "запись не разрешена газоанализатором";
    case TBatchFault::ShortReply:
        return "газоанализатор передал не все данные";
    case TBatchFault::Stopped:
        return "обмен остановлен";
    case TBatchFault::Busy:
        return "газоанализатор занят другой операцией";
    case TBatchFault::Unconfirmed:
        return "ответ искажён (выполнена ли команда, неизвестно)";
    case TBatchFault::NotRead:
        return "не прочитано из газоанализатора";
    case TBatchFault::InLoader:
        return "газоанализатор в режиме программирования";
    case TBatchFault::Unknown:
        break;
    }
    // Unknown, and any value the switch does not name, falls through to this generic text.
    return "результат обмена неизвестен";
}

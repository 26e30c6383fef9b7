#include "link/detector_state.h"

#include <algorithm>
#include <utility>

#include "link/exchange_log.h"

namespace {

// Sends of the switch into the loader in one batch: the first, and two more after the firmware
// answered the status query that followed a lost or spoilt reply.
constexpr int C_Switch_Sends = 3;
// Tries of the loader's status query after an unanswered identification read: a loader answers
// the first, and every further one would only keep a silent adapter's search waiting.
constexpr int C_LoaderAfter_Tries = 2;

void logProblem(const char *text)
{
    if (TDebugLog *log = DLog.get())
        log->AddMessageProblem(text);
}

} // namespace

bool closesWriteBracket(uint8_t command)
{
    return command == Write_command_Disable || command == Write_command_Restart ||
           command == WriteComand_CtreateRestore_SystemGA;
}

TDetectorState::TDetectorState(std::shared_ptr<TUnlockedDetectors> registry)
    : m_registry(registry ? std::move(registry) : std::make_shared<TUnlockedDetectors>())
{}

void TDetectorState::setRegistry(std::shared_ptr<TUnlockedDetectors> registry)
{
    if (registry)
        m_registry = std::move(registry);
}

bool TDetectorState::leftOpen(const TTypeDevaseStructure &record) const
{
    TDetectorIdentity id;
    return m_unlocked || (identityOf(record, id) && m_registry->contains(id));
}

void TDetectorState::restart()
{
    m_loader = TLoaderBelief::Firmware;
    m_unlocked = false;
    m_lockRefused = false;
}

void TDetectorState::anotherDetector(const TTypeDevaseStructure &old)
{
    if (m_bracket != TBracketState::Closed)
        markLeftOpen(old);
    m_bracket = TBracketState::Closed;
    m_named.clear();
    m_leftMarked = false;
    m_loader = TLoaderBelief::Firmware;
    m_unlocked = false;
    m_lockRefused = false;
}

TTypeCommand TDetectorState::identification() const
{
    return inLoader() ? Read_command_statusProgramm : Read_command_reg_VersionDevise;
}

void TDetectorState::identificationQueued(TTypeCommand command)
{
    // Each search tries the lock of a detector left write-enabled again.
    m_lockRefused = false;
    m_identifying =
        command == Read_command_statusProgramm ? Identifying::LoaderBefore : Identifying::Identity;
}

bool TDetectorState::asksLoaderAfterGiveUp(uint8_t command) const
{
    return m_identifying == Identifying::Identity && command == Read_command_reg_VersionDevise;
}

int TDetectorState::tries(uint8_t command) const
{
    return m_identifying == Identifying::LoaderAfter && command == Read_command_statusProgramm
               ? C_LoaderAfter_Tries
               : 0;
}

void TDetectorState::sending(uint8_t command, const TTypeDevaseStructure &record,
                             const TTypeDevaseStructure *staged)
{
    TDetectorIdentity id;
    if (command == Write_command_Enable) {
        // The detector may take writes from the moment it has the frame, reply or none.
        if (m_bracket == TBracketState::Closed)
            m_bracket = TBracketState::MayBeOpen;
        m_leftMarked = false;
        if (identityOf(record, id) &&
            std::find(m_named.begin(), m_named.end(), id) == m_named.end()) {
            m_named.push_back(id);
            m_registry->noteOpened(id);
        }
        return;
    }
    // A write that gives the detector another identity: either may answer next, so both are
    // named until its reply tells.
    if (m_bracket == TBracketState::Closed || !staged || !identityOf(*staged, id))
        return;
    if (std::find(m_named.begin(), m_named.end(), id) == m_named.end()) {
        m_named.push_back(id);
        m_registry->noteOpened(id);
    }
}

void TDetectorState::markLeftOpen(const TTypeDevaseStructure &record)
{
    if (std::exchange(m_leftMarked, true))
        return;
    TDetectorIdentity id;
    if (m_named.empty() && identityOf(record, id))
        m_named.push_back(id);
    for (const TDetectorIdentity &named : m_named)
        m_registry->noteLeftOpen(named);
    if (m_named.empty())
        m_unlocked = true;
    logProblem("Газоанализатор оставлен с разрешённой записью: запрет записи будет отправлен, как "
               "только он ответит");
}

void TDetectorState::clearLeftOpen(const TTypeDevaseStructure &record)
{
    const bool was = leftOpen(record);
    m_unlocked = false;
    m_lockRefused = false;
    TDetectorIdentity id;
    if (identityOf(record, id))
        m_registry->noteRemoved(id);
    for (const TDetectorIdentity &named : m_named)
        m_registry->noteRemoved(named);
    m_named.clear();
    if (was)
        logProblem("Газоанализатор снова закрыт для записи");
}

void TDetectorState::followBracket(uint8_t command, TCommandOutcome outcome,
                                   const TTypeDevaseStructure &record)
{
    const bool answered = outcome == TCommandOutcome::Answered;
    // A refused disable leaves the detector as open as a lost one.
    const bool disableNotDone =
        command == Write_command_Disable &&
        (outcome == TCommandOutcome::Lost || outcome == TCommandOutcome::Refused);
    if (disableNotDone && !m_lockRefused) {
        m_lockRefused = true;
        logProblem("Газоанализатор не принял запрет записи: запрет будет отправлен снова при "
                   "следующем поиске газоанализаторов или в конце следующей записи");
    }
    if (command == Write_command_Enable) {
        if (answered) {
            m_bracket = TBracketState::Open;
        } else if (outcome == TCommandOutcome::Refused) {
            // The detector answered that it did not take it.
            for (const TDetectorIdentity &named : m_named)
                m_registry->noteNotOpened(named);
            m_named.clear();
            m_bracket = TBracketState::Closed;
        }
        // Otherwise its fate is unknown: named until the batch ends, then left write-enabled.
    } else if (answered && closesWriteBracket(command)) {
        m_bracket = TBracketState::Closed;
    }
    if (m_bracket == TBracketState::Closed)
        return;
    TDetectorIdentity now;
    if (answered && command != Write_command_Enable && identityOf(record, now) &&
        !m_named.empty() && !(m_named.size() == 1 && m_named.front() == now)) {
        // The write is confirmed: the detector answers by its new identity alone from now on.
        for (const TDetectorIdentity &named : m_named)
            if (!(named == now))
                m_registry->noteNotOpened(named);
        m_named.assign(1, now);
        m_registry->noteOpened(now);
        logProblem("Запись изменила заводской номер газоанализатора: в списке газоанализаторов с "
                   "разрешённой записью он назван по новому");
    }
    const bool cut = outcome == TCommandOutcome::GivenUp || outcome == TCommandOutcome::Stopped;
    if (cut || disableNotDone)
        markLeftOpen(record);
}

void TDetectorState::followAnswer(uint8_t command, TCommandOutcome outcome,
                                  const TTypeDevaseStructure &record, TStateActions &actions)
{
    if (outcome == TCommandOutcome::Answered) {
        if (command == Write_command_Goto_programming) {
            m_loader = TLoaderBelief::Known;
            m_switchSends = 0;
        } else if (command == Read_command_statusProgramm) {
            // The firmware answers 0 (no loader runs); a loader answers its state.
            m_loader = record.SystemParametr.statusProgramm != 0 ? TLoaderBelief::Known
                                                                 : TLoaderBelief::Firmware;
        } else if (command == Programm_flash_reset) {
            m_loader = TLoaderBelief::Firmware;
        }
        // A loader takes no writes, and the firmware it starts begins locked.
        if (inLoader() || command == Programm_flash_reset || closesWriteBracket(command)) {
            clearLeftOpen(record);
            return;
        }
    }
    // Inside a bracket of this batch the detector is locked by that bracket's closing command.
    // One try a batch, and none after a disable it did not take until the next search (a
    // window's own bracket still ends with its own disable).
    if (inLoader() || m_bracket != TBracketState::Closed || m_lockTried || m_lockRefused ||
        !leftOpen(record))
        return;
    m_lockTried = true;
    if (actions.putLockFirst())
        logProblem("Запрет записи вне очереди: газоанализатор был оставлен с разрешённой записью");
}

void TDetectorState::followIdentity(uint8_t command, TCommandOutcome outcome,
                                    TStateActions &actions)
{
    const bool answered = outcome == TCommandOutcome::Answered;
    const Identifying step = m_identifying;
    if (step == Identifying::Identity && command == Read_command_reg_VersionDevise) {
        m_identifying = Identifying::None;
        if (outcome != TCommandOutcome::GivenUp)
            return;
        // A loader leaves every other frame unanswered (replies that fail their checks come from
        // something that does answer): it is asked once, and the adapter counts as searching
        // until that query is settled.
        if (actions.putFirst(Read_command_statusProgramm))
            m_identifying = Identifying::LoaderAfter;
        else
            actions.adapterStatus(FT_dev_errorConnect, true);
        return;
    }
    if (command != Read_command_statusProgramm ||
        (step != Identifying::LoaderAfter && step != Identifying::LoaderBefore))
        return;
    m_identifying = Identifying::None;
    if (step == Identifying::LoaderBefore) {
        if (!answered || inLoader())
            return;
        // The detector is identified only once its identification read is answered.
        actions.adapterStatus(FT_dev_connecting, false);
        actions.putFirst(Read_command_reg_VersionDevise);
        return;
    }
    // Its own give-up has already said the adapter failed.
    if (outcome == TCommandOutcome::GivenUp)
        return;
    if (answered && inLoader()) {
        // Listed as a loader; it takes nothing else.
        actions.adapterStatus(FT_dev_connect, true);
        return;
    }
    // The firmware answers, only not its identification (or nothing that passes): the search
    // ends as it did without the query.
    actions.adapterStatus(FT_dev_errorConnect, true);
}

void TDetectorState::followSwitch(uint8_t command, TCommandOutcome outcome, TStateActions &actions)
{
    if (command == Write_command_Goto_programming && outcome == TCommandOutcome::Lost) {
        // The loader the switch may have started answers no register frame: until the status
        // query says otherwise, only loader frames go to the detector.
        if (m_loader == TLoaderBelief::Firmware)
            m_loader = TLoaderBelief::Believed;
        ++m_switchSends;
        if (!actions.putFirst(Read_command_statusProgramm)) {
            m_switchSends = 0;
            actions.fault(TBatchFault::Unconfirmed, command);
        }
        return;
    }
    if (m_switchSends == 0 || command != Read_command_statusProgramm)
        return;
    const int sends = std::exchange(m_switchSends, 0);
    // The loader answered (followAnswer took its word): the switch did its work. No answer at
    // all leaves the detector counted as in its loader, the batch failed by the query.
    if (outcome != TCommandOutcome::Answered || inLoader())
        return;
    // The firmware answered: the switch never reached it, so it may go again.
    if (sends < C_Switch_Sends && actions.putFirst(Write_command_Goto_programming)) {
        m_switchSends = sends;
        return;
    }
    actions.fault(TBatchFault::Dropped, Write_command_Goto_programming);
    actions.skipRestOfBracket();
}

void TDetectorState::finished(uint8_t command, TCommandOutcome outcome,
                              const TTypeDevaseStructure &record, TStateActions &actions)
{
    followBracket(command, outcome, record);
    // A loader restart with a spoilt reply: the status query tells whether the loader still runs.
    if (outcome == TCommandOutcome::Spoilt && command == Programm_flash_reset)
        actions.putFirst(Read_command_statusProgramm);
    if (outcome == TCommandOutcome::Answered || outcome == TCommandOutcome::Refused)
        followAnswer(command, outcome, record, actions);
    followIdentity(command, outcome, actions);
    followSwitch(command, outcome, actions);
}

void TDetectorState::batchEnded(const TTypeDevaseStructure &record, bool stopped)
{
    if (m_bracket == TBracketState::MayBeOpen || (stopped && m_bracket == TBracketState::Open))
        markLeftOpen(record);
    // A bracket left without its closing command (the board test's) stays named in the file
    // for the next run; it ends here for this one.
    m_bracket = TBracketState::Closed;
    m_named.clear();
    m_leftMarked = false;
    m_lockTried = false;
    m_switchSends = 0;
}

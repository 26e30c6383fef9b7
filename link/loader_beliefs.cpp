#include "link/loader_beliefs.h"

#include <algorithm>
#include <utility>

#include "link/command_set.h"

uint64_t TLoaderBeliefs::believe(uint64_t key, const std::string &serial, const std::string &name,
                                 const TDetectorIdentity *identity)
{
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(m_loaders.begin(), m_loaders.end(),
                           [&](const TBelievedLoader &l) { return key != 0 && l.key == key; });
    if (it == m_loaders.end())
        it = std::find_if(m_loaders.begin(), m_loaders.end(), [&](const TBelievedLoader &l) {
            return l.serial == serial &&
                   (identity ? l.identified && l.identity == *identity : !l.identified);
        });
    if (it == m_loaders.end()) {
        TBelievedLoader l;
        l.serial = serial;
        l.name = name;
        l.identified = identity != nullptr;
        if (identity)
            l.identity = *identity;
        l.key = ++m_lastKey;
        m_loaders.push_back(std::move(l));
        return m_loaders.back().key;
    }
    if (!name.empty())
        it->name = name;
    return it->key;
}

void TLoaderBeliefs::forget(uint64_t key)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_loaders, [&](const TBelievedLoader &l) { return l.key == key; });
}

void TLoaderBeliefs::toldInFirmware(const TDetectorIdentity &identity)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_loaders,
                  [&](const TBelievedLoader &l) { return l.identified && l.identity == identity; });
}

bool TLoaderBeliefs::holds(uint64_t key) const
{
    std::lock_guard lock(m_mutex);
    return key != 0 && std::any_of(m_loaders.begin(), m_loaders.end(),
                                   [&](const TBelievedLoader &l) { return l.key == key; });
}

std::optional<TBelievedLoader> TLoaderBeliefs::find(uint64_t key) const
{
    std::lock_guard lock(m_mutex);
    for (const TBelievedLoader &l : m_loaders)
        if (l.key == key)
            return l;
    return std::nullopt;
}

std::vector<uint64_t> TLoaderBeliefs::behind(const std::string &serial) const
{
    std::lock_guard lock(m_mutex);
    std::vector<uint64_t> keys;
    for (const TBelievedLoader &l : m_loaders)
        if (l.serial == serial)
            keys.push_back(l.key);
    return keys;
}

std::vector<TBelievedLoader> TLoaderBeliefs::all() const
{
    std::lock_guard lock(m_mutex);
    return m_loaders;
}

void TLoaderBeliefFollower::setBeliefs(std::shared_ptr<TLoaderBeliefs> beliefs)
{
    if (!beliefs)
        return;
    m_beliefs = std::move(beliefs);
    m_followed = 0;
    m_notThis.clear();
}

void TLoaderBeliefFollower::bind(const std::string &serial)
{
    m_serial = serial;
    m_followed = 0;
    m_notThis.clear();
    m_identifying = m_switchedThisBatch = m_restartUnanswered = false;
    m_switchedBy = 0;
}

uint64_t TLoaderBeliefFollower::takeableKey() const
{
    if (m_identifying)
        return 0;
    if (m_beliefs->holds(m_followed))
        return m_followed;
    // The newest: a detector put in its loader behind this adapter after another was is the
    // likelier one behind it now.
    const std::vector<uint64_t> keys = m_beliefs->behind(m_serial);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
        if (std::find(m_notThis.begin(), m_notThis.end(), *it) == m_notThis.end())
            return *it;
    return 0;
}

bool TLoaderBeliefFollower::believed() const
{
    return !m_serial.empty() && takeableKey() != 0;
}

bool TLoaderBeliefFollower::follow()
{
    if (m_serial.empty())
        return false;
    m_followed = takeableKey();
    return m_followed != 0;
}

uint64_t TLoaderBeliefFollower::followedKey() const
{
    if (m_serial.empty())
        return 0;
    // While its identification is under way the detector here is still taken for it.
    if (m_identifying && m_beliefs->holds(m_followed))
        return m_followed;
    return takeableKey();
}

std::string TLoaderBeliefFollower::followedName() const
{
    const std::optional<TBelievedLoader> l = m_beliefs->find(followedKey());
    return l ? l->name : std::string();
}

void TLoaderBeliefFollower::identified(const TTypeDevaseStructure &record)
{
    TDetectorIdentity id;
    if (!identityOf(record, id))
        return;
    // The firmware a restart started answers: a belief that never had an identity was of it.
    if (m_restartUnanswered) {
        const std::optional<TBelievedLoader> l = m_beliefs->find(m_followed);
        if (l && !l->identified)
            m_beliefs->forget(m_followed);
    }
    m_restartUnanswered = false;
    m_beliefs->toldInFirmware(id);
    for (uint64_t key : m_beliefs->behind(m_serial))
        if (std::find(m_notThis.begin(), m_notThis.end(), key) == m_notThis.end())
            m_notThis.push_back(key);
    m_followed = 0;
}

bool TLoaderBeliefFollower::finished(uint8_t command, TCommandOutcome outcome, TLoaderBelief loader,
                                     const TTypeDevaseStructure &record, TOperationOwner holder)
{
    const bool answered = outcome == TCommandOutcome::Answered;
    if (command == Read_command_reg_VersionDevise)
        m_identifying = false;
    if (command == Write_command_Goto_programming) {
        m_switchedThisBatch = true;
        m_switchedBy = holder;
    }
    // Within the operation of the switch nothing else reaches the detector: it is still the one
    // that operation began with.
    const bool sameOperation = m_switchedThisBatch || (m_switchedBy != 0 && m_switchedBy == holder);
    if (command == Programm_flash_reset)
        m_restartUnanswered =
            !answered && outcome != TCommandOutcome::Refused && outcome != TCommandOutcome::Stopped;
    if (loader != TLoaderBelief::Firmware) {
        if (loader == TLoaderBelief::Known && answered)
            m_restartUnanswered = false; // its loader still runs
        // The state's word (its loader answered, or this batch's switch went out) makes the
        // belief; a belief only taken over is not made anew once it has ended.
        if (loader == TLoaderBelief::Known || m_switchedThisBatch || m_beliefs->holds(m_followed)) {
            TDetectorIdentity id;
            const bool known = identityOf(record, id);
            m_followed =
                m_beliefs->believe(m_followed, m_serial, record.nameGA, known ? &id : nullptr);
        }
        return false;
    }
    if (!answered || !m_beliefs->holds(m_followed))
        return false;
    const std::optional<TBelievedLoader> belief = m_beliefs->find(m_followed);
    // Its loader's own answer; the detector the switch's operation began with; or the firmware
    // that a restart sent to a detector known by its loader alone started.
    if (command == Programm_flash_reset || sameOperation ||
        (command == Read_command_statusProgramm && m_restartUnanswered && belief &&
         !belief->identified)) {
        m_beliefs->forget(std::exchange(m_followed, 0));
        m_restartUnanswered = false;
        return false;
    }
    if (command != Read_command_statusProgramm)
        return false;
    m_identifying = true;
    return true;
}

void TLoaderBeliefFollower::batchEnded()
{
    m_identifying = false;
    m_switchedThisBatch = false;
}

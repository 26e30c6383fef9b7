#pragma once
// The detectors the link believes in their loaders, for the whole run, each with the serial
// number of the adapter it was behind, its name and, when it had told one, its identity
// (TLoaderBeliefs); and what one worker makes of them for the detector in front of its adapter
// (TLoaderBeliefFollower).
//
// A belief belongs to its detector. It is kept when the adapter gives up, is closed or opened
// again, gets a new worker or is left out of a new search, and when another detector answers
// behind that adapter or under its serial number (clone adapters sharing one serial are lettered
// in port order, so another one may take the letter): nothing of that is the detector's own word.
// Only its own answer ends it: its identification read naming it, or, behind the adapter it is
// believed behind, its loader answering a restart, or its firmware answering within the
// operation that switched it into its loader (nothing else reaches the detector meanwhile). A
// belief whose detector never told its identity cannot be told from another detector by its
// identification: it ends by its loader's restart, or by the firmware that answers the same
// worker after that restart went out unanswered.
//
// Any thread; the beliefs' lock is taken after a worker's lock, never before it. The follower
// has no lock, thread, port or timer: its worker calls it under its own lock.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "data/detector_record.h"
#include "link/detector_state.h"
#include "link/unlocked_detectors.h"

struct TBelievedLoader
{
    std::string serial;      // of the adapter it was believed behind, as the search lists it
    std::string name;        // the detector's name when it had told one, else empty
    bool identified = false; // its identity is known
    TDetectorIdentity identity;
    uint64_t key = 0; // names it for the workers; never 0, never reused within a run
};

class TLoaderBeliefs
{
public:
    // The detector behind `serial` is believed in its loader: the belief `key` when it still
    // holds, else the one of the same adapter and identity (`identity` null: one that has none),
    // else a new one. A non-empty `name` replaces the one kept (a loader tells no name); an
    // identity is kept as the belief began with it. Its key.
    uint64_t believe(uint64_t key, const std::string &serial, const std::string &name,
                     const TDetectorIdentity *identity);
    void forget(uint64_t key);
    // The detector `identity` told it in its firmware: every belief in it ends, wherever.
    void toldInFirmware(const TDetectorIdentity &identity);
    bool holds(uint64_t key) const;
    std::optional<TBelievedLoader> find(uint64_t key) const;
    // The beliefs behind `serial`, oldest first.
    std::vector<uint64_t> behind(const std::string &serial) const;
    // Oldest first.
    std::vector<TBelievedLoader> all() const;

private:
    mutable std::mutex m_mutex;
    std::vector<TBelievedLoader> m_loaders;
    uint64_t m_lastKey = 0;
};

// The run's beliefs as one worker follows them for the detector in front of its adapter: which
// belief, if any, it takes that detector for; which beliefs its detector has shown itself not to
// be; and, on each command's outcome, what the belief makes of it.
class TLoaderBeliefFollower
{
public:
    // The run's beliefs: those of the device list, so they outlive the worker.
    void setBeliefs(std::shared_ptr<TLoaderBeliefs> beliefs);
    const std::shared_ptr<TLoaderBeliefs> &beliefs() const { return m_beliefs; }
    // A worker bound to its adapter anew: nothing is known yet of the detector behind it.
    void bind(const std::string &serial);

    // Whether the run believes the detector here in its loader: a belief behind this adapter
    // that it has not shown itself not to be. Not while the identification read asked for by
    // finished() is still to tell who it is.
    bool believed() const;
    // The same, the detector here taken for that belief from now on.
    bool follow();
    // The belief the detector here is taken for, or the one it would be taken for; 0 when none.
    uint64_t followedKey() const;
    std::string followedName() const;

    // The identification read was answered with `record`'s identity (always by the firmware: a
    // loader answers no register frame). Its own beliefs end; the detector here is none of the
    // others behind this adapter. Called under the same lock hold as the record takes the
    // reply, so nothing sees the record of another detector still taken for the belief.
    void identified(const TTypeDevaseStructure &record);
    // A command is over; `loader`: what the detector's state says now, `record` as the outcome
    // left it, `holder` the operation that holds the detector (0: none). True when the
    // identification read must go next: the firmware answered the loader's status query, and
    // only the identification tells whether it is the believed detector's.
    bool finished(uint8_t command, TCommandOutcome outcome, TLoaderBelief loader,
                  const TTypeDevaseStructure &record, TOperationOwner holder);
    void batchEnded();

private:
    uint64_t takeableKey() const;

    std::shared_ptr<TLoaderBeliefs> m_beliefs = std::make_shared<TLoaderBeliefs>();
    std::string m_serial;
    uint64_t m_followed = 0;
    std::vector<uint64_t> m_notThis; // beliefs the detector here has shown itself not to be
    bool m_identifying = false;      // the identification asked for has still to answer
    bool m_switchedThisBatch = false;
    TOperationOwner m_switchedBy = 0; // the operation that held the detector at its switch
    // A loader restart went out to the detector here and no answer told what became of it: the
    // firmware that answers next is the one it started.
    bool m_restartUnanswered = false;
};

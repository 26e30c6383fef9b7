#pragma once
// What the link knows of the detector behind one adapter: its write bracket, where it runs (its
// firmware or its loader) and the identity the file of write-enabled detectors names it by. It
// has no thread, port or timer: the worker tells it each command before the frame goes out and
// how each one ended, and it says what must go next (the write disable, the loader's status
// query, the identification read, the switch again) through the worker's actions. The worker
// calls it under its own lock; the registry's changes reach the disk when the worker flushes it,
// outside that lock, before its next frame.

#include <cstdint>
#include <memory>
#include <vector>

#include "data/detector_record.h"
#include "link/adapter_record.h"
#include "link/batch_outcome.h"
#include "link/command_set.h"
#include "link/unlocked_detectors.h"

enum class TBracketState
{
    Closed,
    MayBeOpen, // an enable went out and its reply did not tell whether the detector took it
    Open,      // the enable was answered and no closing command since
};

enum class TLoaderBelief
{
    Firmware,
    Believed, // the list knew it there before, or a switch into it went out unanswered
    Known,    // the switch or the loader's status query answered so
};

// How a command ended, as far as the detector's state goes.
enum class TCommandOutcome
{
    Answered, // a reply that passed its checks (a short bulk reply too)
    Refused,  // the detector's refusal
    Spoilt,   // a command sent only once got a reply that failed its checks
    Lost,     // no valid reply: dropped after rejected replies, or a switch left unanswered
    GivenUp,  // repeated transport failures ended the batch
    Stopped,  // the worker was stopped in the middle of it
};

// What the worker does when the state says so.
class TStateActions
{
public:
    virtual ~TStateActions() = default;
    // Puts the command's frame first in the queue; false when it could not be built.
    virtual bool putFirst(TTypeCommand command) = 0;
    // Puts the write disable of a detector left write-enabled first in the queue. It is the
    // link's own frame, not the batch's: how it ends is the detector's state alone and fails
    // nothing of the batch it goes out in. False when it could not be built.
    virtual bool putLockFirst() = 0;
    virtual void fault(TBatchFault fault, uint8_t command) = 0;
    // A switch into the loader that went out three times in vain: the rest of its bracket is not
    // sent, and the bracket is closed with the write disable.
    virtual void skipRestOfBracket() = 0;
    // What the adapter search sees of the adapter once its identification is settled;
    // `refusing`: the adapter takes no more commands.
    virtual void adapterStatus(TFT_status_connect status, bool refusing) = 0;
};

// Whether the command ends a write bracket when it is answered.
bool closesWriteBracket(uint8_t command);

class TDetectorState
{
public:
    explicit TDetectorState(
        std::shared_ptr<TUnlockedDetectors> registry = std::make_shared<TUnlockedDetectors>());

    void setRegistry(std::shared_ptr<TUnlockedDetectors> registry);
    const std::shared_ptr<TUnlockedDetectors> &registry() const { return m_registry; }

    TBracketState bracket() const { return m_bracket; }
    TLoaderBelief loader() const { return m_loader; }
    // Only loader frames go to it.
    bool inLoader() const { return m_loader != TLoaderBelief::Firmware; }
    // The identities the file names for the bracket under way (more than one while a write that
    // changes the identity is unconfirmed).
    const std::vector<TDetectorIdentity> &bracketNames() const { return m_named; }
    // It may take writes and is to be locked the first time it answers.
    bool leftOpen(const TTypeDevaseStructure &record) const;

    // A worker bound to its adapter anew: nothing is known of the detector yet.
    void restart();
    // Another detector answered the identification: one still open to writes behind the
    // adapter is named as left write-enabled, and nothing of it holds for the new one.
    void anotherDetector(const TTypeDevaseStructure &old);
    void believeInLoader() { m_loader = TLoaderBelief::Believed; }

    // The identification the device list asks for: the identification read, or the loader's
    // status query of a detector believed in its loader.
    TTypeCommand identification() const;
    // A search asks again: a detector left write-enabled that did not take its last disable is
    // sent the lock once more at its first answer.
    void identificationQueued(TTypeCommand command);
    // A batch given up on this command leaves the adapter searching: the loader is asked next.
    bool asksLoaderAfterGiveUp(uint8_t command) const;
    // The attempts the command gets in all, whatever its replies; 0: the worker's usual rules.
    int tries(uint8_t command) const;

    // The command is about to go out, built from `record` (and from the window's `staged` copy,
    // when it writes one). An enable names the detector before it is sent; a write that would
    // give it another identity names that one as well.
    void sending(uint8_t command, const TTypeDevaseStructure &record,
                 const TTypeDevaseStructure *staged);
    // The command is over; `record` is as its outcome left it.
    void finished(uint8_t command, TCommandOutcome outcome, const TTypeDevaseStructure &record,
                  TStateActions &actions);
    // The batch is over (`stopped`: the worker was asked to stop). An enable whose fate is
    // unknown, or a bracket the stop cut, leaves the detector named as left write-enabled.
    void batchEnded(const TTypeDevaseStructure &record, bool stopped);

private:
    void markLeftOpen(const TTypeDevaseStructure &record);
    void clearLeftOpen(const TTypeDevaseStructure &record);
    void followAnswer(uint8_t command, TCommandOutcome outcome, const TTypeDevaseStructure &record,
                      TStateActions &actions);
    void followIdentity(uint8_t command, TCommandOutcome outcome, TStateActions &actions);
    void followSwitch(uint8_t command, TCommandOutcome outcome, TStateActions &actions);
    void followBracket(uint8_t command, TCommandOutcome outcome,
                       const TTypeDevaseStructure &record);

    enum class Identifying
    {
        None,
        Identity,     // the identification read; the loader is asked when it gets no reply
        LoaderAfter,  // the status query after an unanswered identification read
        LoaderBefore, // the status query of a detector believed in its loader
    };

    std::shared_ptr<TUnlockedDetectors> m_registry;
    TBracketState m_bracket = TBracketState::Closed;
    std::vector<TDetectorIdentity> m_named;
    TLoaderBelief m_loader = TLoaderBelief::Firmware;
    Identifying m_identifying = Identifying::None;
    // Sends of the switch into the loader in this batch whose replies were lost or spoilt, while
    // the status query after the last one has still to tell where the detector is; 0 otherwise.
    int m_switchSends = 0;
    bool m_leftMarked = false; // the bracket under way is already named as left write-enabled
    bool m_unlocked = false;   // left write-enabled, and its identity was not known then
    bool m_lockTried = false;  // this batch has had its write disable for a left-open detector
    // The detector did not take a write disable (it refused it, or no valid reply came): the
    // lock waits for the next identification or for a bracket of a window's own, so that one
    // that keeps refusing does not get a disable before every poll.
    bool m_lockRefused = false;
};

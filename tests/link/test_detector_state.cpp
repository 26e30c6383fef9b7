// What the link knows of its detector, as a table: from a starting state, the commands the
// worker sends and how each ended, to the state, the frames it puts next, the faults and adapter
// status it reports, and what the file of write-enabled detectors names.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "link/detector_state.h"

namespace {

using O = TCommandOutcome;

// The two identities differ only in serial (0x457 and 0x999), so sorting by serial puts A before
// B, the order the rows list them in.
const TDetectorIdentity A{0x457, 0x0F0607E5, {0x12AB34, 1, 2}};
const TDetectorIdentity B{0x999, 0x0F0607E5, {0x12AB34, 1, 2}};

// Builds the record a reply leaves behind. With an identity, it marks the identity as read and
// fills the serial, DataMake and the three UID words; with nullopt the identity stays unread, as
// when the detector does not answer its identification. In the rows, statusProgramm 1 moves the
// belief to Known and 0 to Firmware.
TTypeDevaseStructure recordOf(std::optional<TDetectorIdentity> id, int statusProgramm = 0)
{
    TTypeDevaseStructure r;
    if (id) {
        r.readState.identity = true;
        r.SerialMake = id->serial;
        r.DataMake = id->dataMake;
        for (int i = 0; i < 3; ++i)
            r.UID[i] = id->uid[std::size_t(i)];
    }
    r.SystemParametr.statusProgramm = statusProgramm;
    return r;
}

// Records every action the state asks for instead of sending anything, so a row can compare them;
// buildable decides what the put calls report back.
class RecordingActions final : public TStateActions
{
public:
    bool putFirst(TTypeCommand command) override
    {
        // The return value tells the state whether the frame could be built; with buildable false,
        // it is told the frame could not.
        frames.push_back(command);
        return buildable;
    }
    bool putLockFirst() override
    {
        // The lock is recorded both as a Disable frame and in locks, so the test can check that
        // every Disable it sees came this way.
        frames.push_back(Write_command_Disable);
        ++locks;
        return buildable;
    }
    void fault(TBatchFault f, uint8_t command) override { faults.push_back({f, command}); }
    void skipRestOfBracket() override { ++skips; }
    // Each status is kept together with its refusing flag, so a row can expect the two as one
    // pair.
    void adapterStatus(TFT_status_connect status, bool refusing) override
    {
        statuses.push_back({status, refusing});
    }

    bool buildable = true;
    std::vector<TTypeCommand> frames;
    std::vector<std::pair<TBatchFault, uint8_t>> faults;
    int skips = 0;
    int locks = 0; // of the frames, the link's own locks
    std::vector<std::pair<TFT_status_connect, bool>> statuses;
};

// One thing the worker tells the state.
struct Step
{
    enum Kind
    {
        Command,      // sent, then finished with `outcome` (none: sent only)
        Identify,     // the device list's identification is queued
        BatchEnd,     // the batch is over
        BatchStopped, // the worker was stopped
    } kind = Command;
    TTypeCommand command = none_command;
    std::optional<O> outcome;
    // The identity the detector answers with afterwards (none: not known), and its loader state.
    std::optional<TDetectorIdentity> identity = A;
    // Goes into every record this step produces; only status-query steps set it to anything but
    // zero.
    int statusProgramm = 0;
    // The window's copy a write is built from gives the detector this identity.
    std::optional<TDetectorIdentity> staged;
};

// A command step; id defaults to A, and nullopt stands for a detector whose identity was not read.
Step cmd(TTypeCommand c, std::optional<O> o, std::optional<TDetectorIdentity> id = A)
{
    Step s;
    s.command = c;
    s.outcome = o;
    s.identity = id;
    return s;
}
// A status query whose reply reports status.
Step loaderStatus(O o, int status)
{
    Step s = cmd(Read_command_statusProgramm, o);
    s.statusProgramm = status;
    return s;
}
// A system write whose frame carries staged's identity while the reply leaves after. Staged B with
// after A is a write still in flight or given up; staged B with after B is one the detector took.
Step systemWrite(std::optional<O> o, TDetectorIdentity staged, TDetectorIdentity after)
{
    Step s = cmd(Write_command_gasAlertSys, o, after);
    s.staged = staged;
    return s;
}
Step end()
{
    Step s;
    s.kind = Step::BatchEnd;
    return s;
}
Step stopped()
{
    Step s;
    s.kind = Step::BatchStopped;
    return s;
}
// An identification step; id is what the detector answers with afterwards, nullopt when it did not
// answer.
Step identify(std::optional<TDetectorIdentity> id = A)
{
    Step s;
    s.kind = Step::Identify;
    s.identity = id;
    return s;
}

// One scenario: the state before, the steps fed in order, and everything the state and the
// recording actions should show afterwards.
struct Row
{
    const char *what;
    // Before: the detector named as left write-enabled, believed in its loader.
    bool leftOpenBefore;
    // Applied through believeInLoader before the first step.
    bool believedInLoader;
    // Fed in order; each step replaces the record the state sees.
    std::vector<Step> steps;
    // After.
    TBracketState bracket;
    // The loader belief expected once every step has run.
    TLoaderBelief loader;
    std::vector<TTypeCommand> frames; // put first, in the order they were asked for
    // The identities the registry names afterwards, sorted by serial.
    std::vector<TDetectorIdentity> named;
    bool leftOpen; // to be locked the first time it answers
    // These members are defaulted, so rows that expect no statuses, faults or skips can leave them
    // out.
    std::vector<std::pair<TFT_status_connect, bool>> statuses = {};
    std::vector<std::pair<TBatchFault, uint8_t>> faults = {};
    // The number of skipRestOfBracket calls expected.
    int skips = 0;
};

using Bs = TBracketState;
using L = TLoaderBelief;
using Ids = std::vector<TDetectorIdentity>;
using Fs = std::vector<TTypeCommand>;

// Worked row, "three lost switches close the bracket": each lost switch makes the state put a
// status query first, and each firmware answer (0) puts the switch again, which happens twice.
// After the third loss and answer, the state reports a Dropped fault for the switch and skips the
// rest of the bracket once instead of switching again, so five frames go out in all.
const Row kRows[] = {
    // The write bracket.
    {"an enable going out names the detector",
     false,
     false,
     {cmd(Write_command_Enable, std::nullopt)},
     Bs::MayBeOpen,
     L::Firmware,
     {},
     {A},
     false},
    {"an answered enable opens the bracket",
     false,
     false,
     {cmd(Write_command_Enable, O::Answered)},
     Bs::Open,
     L::Firmware,
     {},
     {A},
     false},
    {"a refused enable names it no more",
     false,
     false,
     {cmd(Write_command_Enable, O::Refused)},
     Bs::Closed,
     L::Firmware,
     {},
     {},
     false},
    {"an enable without a valid reply: named until the batch ends",
     false,
     false,
     {cmd(Write_command_Enable, O::Lost), cmd(Read_command_reg_Servese_parametr, O::Answered)},
     Bs::MayBeOpen,
     L::Firmware,
     {},
     {A},
     false},
    {"an enable without a valid reply: left write-enabled after its batch",
     false,
     false,
     {cmd(Write_command_Enable, O::Lost), end()},
     Bs::Closed,
     L::Firmware,
     {},
     {A},
     true},
    {"an enable without a valid reply: the next batch's first answer gets the disable",
     false,
     false,
     {cmd(Write_command_Enable, O::Lost), end(),
      cmd(Read_command_reg_Servese_parametr, O::Answered), cmd(Read_Scan_parametr, O::Answered)},
     Bs::Closed,
     L::Firmware,
     {Write_command_Disable},
     {A},
     true},
    {"an enable given up: locked at the next identification",
     false,
     false,
     {cmd(Write_command_Enable, O::GivenUp), end(), identify(),
      cmd(Read_command_reg_VersionDevise, O::Answered)},
     Bs::Closed,
     L::Firmware,
     {Write_command_Disable},
     {A},
     true},
    {"an enable cut by a stop",
     false,
     false,
     {cmd(Write_command_Enable, O::Stopped), stopped()},
     Bs::Closed,
     L::Firmware,
     {},
     {A},
     true},
    {"an answered bracket cut by a stop between commands",
     false,
     false,
     {cmd(Write_command_Enable, O::Answered), stopped()},
     Bs::Closed,
     L::Firmware,
     {},
     {A},
     true},
    {"an enable of a detector not yet identified, given up",
     false,
     false,
     {cmd(Write_command_Enable, O::GivenUp, std::nullopt), end(),
      cmd(Read_command_reg_Servese_parametr, O::Answered, std::nullopt)},
     Bs::Closed,
     L::Firmware,
     {Write_command_Disable},
     {},
     true},
    {"closed by the disable",
     false,
     false,
     {cmd(Write_command_Enable, O::Answered), cmd(Write_command_Disable, O::Answered)},
     Bs::Closed,
     L::Firmware,
     {},
     {},
     false},
    {"closed by a restart",
     false,
     false,
     {cmd(Write_command_Enable, O::Answered), cmd(Write_command_Restart, O::Answered)},
     Bs::Closed,
     L::Firmware,
     {},
     {},
     false},
    {"a disable without a valid reply",
     false,
     false,
     {cmd(Write_command_Enable, O::Answered), cmd(Write_command_Disable, O::Lost)},
     Bs::Open,
     L::Firmware,
     {},
     {A},
     true},
    {"a refused disable leaves it write-enabled, not tried again in its batch",
     false,
     false,
     {cmd(Write_command_Enable, O::Answered), cmd(Write_command_Disable, O::Refused),
      cmd(Read_command_reg_Servese_parametr, O::Answered)},
     Bs::Open,
     L::Firmware,
     {},
     {A},
     true},
    {"a refused disable is not sent again before the next batch's reads",
     false,
     false,
     {cmd(Write_command_Enable, O::Answered), cmd(Write_command_Disable, O::Refused), end(),
      cmd(Read_command_reg_Servese_parametr, O::Answered), cmd(Read_Scan_parametr, O::Answered)},
     Bs::Closed,
     L::Firmware,
     {},
     {A},
     true},
    {"a refused disable goes again at a new search, and answered it is named no more",
     false,
     false,
     {cmd(Write_command_Enable, O::Answered), cmd(Write_command_Disable, O::Refused), end(),
      identify(), cmd(Read_command_reg_VersionDevise, O::Answered),
      cmd(Write_command_Disable, O::Answered)},
     Bs::Closed,
     L::Firmware,
     {Write_command_Disable},
     {},
     false},
    {"a batch given up inside the bracket",
     false,
     false,
     {cmd(Write_command_Enable, O::Answered), cmd(Write_command_gasAlertSys, O::GivenUp), end()},
     Bs::Closed,
     L::Firmware,
     {},
     {A},
     true},
    {"a bracket with no closing command stays named for the next run",
     false,
     false,
     {cmd(Write_command_Enable, O::Answered), cmd(Write_Correct_TestPSB, O::Answered), end()},
     Bs::Closed,
     L::Firmware,
     {},
     {A},
     false},
    // An identity changed inside the bracket.
    {"a write giving a new serial names both while it is in flight",
     false,
     false,
     {cmd(Write_command_Enable, O::Answered), systemWrite(std::nullopt, B, A)},
     Bs::Open,
     L::Firmware,
     {},
     {A, B},
     false},
    {"a confirmed new serial moves the entry",
     false,
     false,
     {cmd(Write_command_Enable, O::Answered), systemWrite(O::Answered, B, B)},
     Bs::Open,
     L::Firmware,
     {},
     {B},
     false},
    {"the disable after a new serial leaves no line",
     false,
     false,
     {cmd(Write_command_Enable, O::Answered), systemWrite(O::Answered, B, B),
      cmd(Write_command_Disable, O::Answered, B)},
     Bs::Closed,
     L::Firmware,
     {},
     {},
     false},
    {"a new serial whose write was given up leaves both to be locked",
     false,
     false,
     {cmd(Write_command_Enable, O::Answered), systemWrite(O::GivenUp, B, A), end()},
     Bs::Closed,
     L::Firmware,
     {},
     {A, B},
     true},
    {"a write of the same identity names nothing more",
     false,
     false,
     {cmd(Write_command_Enable, O::Answered), systemWrite(O::Answered, A, A)},
     Bs::Open,
     L::Firmware,
     {},
     {A},
     false},
    // A detector left write-enabled before.
    {"its first answer gets the disable, once a batch",
     true,
     false,
     {cmd(Read_command_reg_VersionDevise, O::Answered),
      cmd(Read_command_reg_Servese_parametr, O::Answered)},
     Bs::Closed,
     L::Firmware,
     {Write_command_Disable},
     {A},
     true},
    {"a refusal is an answer too",
     true,
     false,
     {cmd(Read_command_reg_Servese_parametr, O::Refused)},
     Bs::Closed,
     L::Firmware,
     {Write_command_Disable},
     {A},
     true},
    {"a lock it refuses is not sent before every later batch",
     true,
     false,
     {cmd(Read_command_reg_VersionDevise, O::Answered), cmd(Write_command_Disable, O::Refused),
      end(), cmd(Read_Scan_parametr, O::Answered), end(), cmd(Read_Scan_parametr, O::Answered),
      end()},
     Bs::Closed,
     L::Firmware,
     {Write_command_Disable},
     {A},
     true},
    {"a lock without a valid reply is not sent before every later batch either",
     true,
     false,
     {cmd(Read_command_reg_VersionDevise, O::Answered), cmd(Write_command_Disable, O::Lost), end(),
      cmd(Read_Scan_parametr, O::Answered), end()},
     Bs::Closed,
     L::Firmware,
     {Write_command_Disable},
     {A},
     true},
    {"a lock given up goes again at the next answer",
     true,
     false,
     {cmd(Read_command_reg_VersionDevise, O::Answered), cmd(Write_command_Disable, O::GivenUp),
      end(), cmd(Read_Scan_parametr, O::Answered)},
     Bs::Closed,
     L::Firmware,
     {Write_command_Disable, Write_command_Disable},
     {A},
     true},
    {"a refused lock goes again at the next search, and answered it is named no more",
     true,
     false,
     {cmd(Read_command_reg_VersionDevise, O::Answered), cmd(Write_command_Disable, O::Refused),
      end(), cmd(Read_Scan_parametr, O::Answered), end(), identify(),
      cmd(Read_command_reg_VersionDevise, O::Answered), cmd(Write_command_Disable, O::Answered)},
     Bs::Closed,
     L::Firmware,
     {Write_command_Disable, Write_command_Disable},
     {},
     false},
    {"after a refused lock a bracket of its own is closed by its own disable",
     true,
     false,
     {cmd(Read_command_reg_VersionDevise, O::Answered), cmd(Write_command_Disable, O::Refused),
      end(), cmd(Write_command_Enable, O::Answered), cmd(Write_command_gasAlertSys, O::Answered),
      cmd(Write_command_Disable, O::Answered), cmd(Read_Scan_parametr, O::Answered)},
     Bs::Closed,
     L::Firmware,
     {Write_command_Disable},
     {},
     false},
    {"the answered disable locks it",
     true,
     false,
     {cmd(Read_command_reg_VersionDevise, O::Answered), cmd(Write_command_Disable, O::Answered)},
     Bs::Closed,
     L::Firmware,
     {Write_command_Disable},
     {},
     false},
    {"a silent detector gets nothing",
     true,
     false,
     {cmd(Read_command_reg_VersionDevise, O::GivenUp)},
     Bs::Closed,
     L::Firmware,
     {},
     {A},
     true},
    {"found in its loader it is locked already",
     true,
     false,
     {loaderStatus(O::Answered, 1)},
     Bs::Closed,
     L::Known,
     {},
     {},
     false},
    {"a bracket of its own closes it",
     true,
     false,
     {cmd(Write_command_Enable, O::Answered), cmd(Write_command_Disable, O::Answered)},
     Bs::Closed,
     L::Firmware,
     {},
     {},
     false},
    // The loader.
    {"an answered switch",
     false,
     false,
     {cmd(Write_command_Goto_programming, O::Answered)},
     Bs::Closed,
     L::Known,
     {},
     {},
     false},
    {"a switch without a valid reply is asked after",
     false,
     false,
     {cmd(Write_command_Goto_programming, O::Lost)},
     Bs::Closed,
     L::Believed,
     {Read_command_statusProgramm},
     {},
     false},
    {"the loader answers after a lost switch",
     false,
     false,
     {cmd(Write_command_Goto_programming, O::Lost), loaderStatus(O::Answered, 1)},
     Bs::Closed,
     L::Known,
     {Read_command_statusProgramm},
     {},
     false},
    {"the firmware answers after a lost switch: it goes again",
     false,
     false,
     {cmd(Write_command_Goto_programming, O::Lost), loaderStatus(O::Answered, 0)},
     Bs::Closed,
     L::Firmware,
     {Read_command_statusProgramm, Write_command_Goto_programming},
     {},
     false},
    {"three lost switches close the bracket",
     false,
     false,
     {cmd(Write_command_Goto_programming, O::Lost), loaderStatus(O::Answered, 0),
      cmd(Write_command_Goto_programming, O::Lost), loaderStatus(O::Answered, 0),
      cmd(Write_command_Goto_programming, O::Lost), loaderStatus(O::Answered, 0)},
     Bs::Closed,
     L::Firmware,
     {Read_command_statusProgramm, Write_command_Goto_programming, Read_command_statusProgramm,
      Write_command_Goto_programming, Read_command_statusProgramm},
     {},
     false,
     {},
     {{TBatchFault::Dropped, Write_command_Goto_programming}},
     1},
    {"no answer after a lost switch: still counted in its loader",
     false,
     false,
     {cmd(Write_command_Goto_programming, O::Lost), loaderStatus(O::GivenUp, 0)},
     Bs::Closed,
     L::Believed,
     {Read_command_statusProgramm},
     {},
     false},
    {"a loader restart answered",
     false,
     true,
     {cmd(Programm_flash_reset, O::Answered)},
     Bs::Closed,
     L::Firmware,
     {},
     {},
     false},
    {"a loader restart spoilt is asked after",
     false,
     true,
     {cmd(Programm_flash_reset, O::Spoilt)},
     Bs::Closed,
     L::Believed,
     {Read_command_statusProgramm},
     {},
     false},
    // The identification.
    {"an answered identification",
     false,
     false,
     {identify(), cmd(Read_command_reg_VersionDevise, O::Answered)},
     Bs::Closed,
     L::Firmware,
     {},
     {},
     false},
    {"an unanswered identification asks the loader and still searches",
     false,
     false,
     {identify(std::nullopt), cmd(Read_command_reg_VersionDevise, O::GivenUp, std::nullopt)},
     Bs::Closed,
     L::Firmware,
     {Read_command_statusProgramm},
     {},
     false},
    {"the loader answers after an unanswered identification",
     false,
     false,
     {identify(std::nullopt), cmd(Read_command_reg_VersionDevise, O::GivenUp, std::nullopt),
      loaderStatus(O::Answered, 1)},
     Bs::Closed,
     L::Known,
     {Read_command_statusProgramm},
     {},
     false,
     {{FT_dev_connect, true}}},
    {"the firmware answers the query but not the identification",
     false,
     false,
     {identify(std::nullopt), cmd(Read_command_reg_VersionDevise, O::GivenUp, std::nullopt),
      loaderStatus(O::Answered, 0)},
     Bs::Closed,
     L::Firmware,
     {Read_command_statusProgramm},
     {},
     false,
     {{FT_dev_errorConnect, true}}},
    {"the query after the identification given up too: its own give-up says so",
     false,
     false,
     {identify(std::nullopt), cmd(Read_command_reg_VersionDevise, O::GivenUp, std::nullopt),
      loaderStatus(O::GivenUp, 0)},
     Bs::Closed,
     L::Firmware,
     {Read_command_statusProgramm},
     {},
     false},
    {"spoilt identification replies ask nothing more",
     false,
     false,
     {identify(std::nullopt), cmd(Read_command_reg_VersionDevise, O::Lost, std::nullopt)},
     Bs::Closed,
     L::Firmware,
     {},
     {},
     false},
    {"believed in its loader, still there",
     false,
     true,
     {identify(std::nullopt), loaderStatus(O::Answered, 1)},
     Bs::Closed,
     L::Known,
     {},
     {},
     false},
    {"believed in its loader, restarted meanwhile",
     false,
     true,
     {identify(std::nullopt), loaderStatus(O::Answered, 0)},
     Bs::Closed,
     L::Firmware,
     {Read_command_reg_VersionDevise},
     {},
     false,
     {{FT_dev_connecting, false}}},
};

// Parameterised over kRows, so each row runs as its own test.
class DetectorStateTable : public testing::TestWithParam<Row>
{
};

// Replays a row's steps on a fresh state and compares every observable: bracket, loader belief,
// frames, the registry's names, leftOpen, statuses, faults and skips.
TEST_P(DetectorStateTable, Transition)
{
    const Row &row = GetParam();
    // The registry is shared with the state, so the test can read what it names after the steps.
    auto registry = std::make_shared<TUnlockedDetectors>();
    // A row that starts with a detector left write-enabled begins with A in the registry.
    if (row.leftOpenBefore)
        registry->add(A);
    TDetectorState state(registry);
    if (row.believedInLoader)
        state.believeInLoader();
    RecordingActions actions;
    // The record before any step holds A; each step then replaces it with what that step's reply
    // leaves.
    TTypeDevaseStructure record = recordOf(A);
    for (const Step &s : row.steps) {
        // The record is built before the switch, so sending, finishing and batch ends all see the
        // identity the detector answers with after this step.
        record = recordOf(s.identity, s.statusProgramm);
        switch (s.kind) {
        case Step::Identify:
            // The state is handed back the command it names as its identification.
            state.identificationQueued(state.identification());
            break;
        case Step::BatchEnd:
        case Step::BatchStopped:
            // Both kinds end the batch; only the flag tells a stop from a normal end.
            state.batchEnded(record, s.kind == Step::BatchStopped);
            break;
        case Step::Command: {
            // The frame is built from the record as it was before the reply: a write of a new
            // identity goes to the detector that still has the old one.
            const TTypeDevaseStructure before = s.staged ? recordOf(A) : record;
            // Without staged, staged simply copies before and is not passed on.
            const TTypeDevaseStructure staged = s.staged ? recordOf(s.staged) : before;
            // The staged record goes only with identity-changing writes; every other command
            // passes null.
            state.sending(uint8_t(s.command), before, s.staged ? &staged : nullptr);
            // A step without an outcome leaves its command in flight, which is how rows check what
            // is named while a write is pending.
            if (s.outcome)
                state.finished(uint8_t(s.command), *s.outcome, record, actions);
            break;
        }
        }
    }
    EXPECT_EQ(state.bracket(), row.bracket);
    EXPECT_EQ(state.loader(), row.loader);
    EXPECT_EQ(actions.frames, row.frames);
    // The rows do not fix the order named() returns, so the names are sorted by serial before
    // comparing.
    Ids named = registry->named();
    std::sort(
        named.begin(), named.end(),
        [](const TDetectorIdentity &a, const TDetectorIdentity &b) { return a.serial < b.serial; });
    EXPECT_EQ(named, row.named);
    // leftOpen is asked of the last step's record.
    EXPECT_EQ(state.leftOpen(record), row.leftOpen);
    EXPECT_EQ(actions.statuses, row.statuses);
    EXPECT_EQ(actions.faults, row.faults);
    EXPECT_EQ(actions.skips, row.skips);
    // The only disable the state puts first is the link's own lock, whose outcome is no batch's.
    EXPECT_EQ(actions.locks,
              std::count(actions.frames.begin(), actions.frames.end(), Write_command_Disable));
}

// Names each instance from its description: every character that is not alphanumeric becomes '_',
// and the index is appended so names stay unique. The cast to unsigned char keeps isalnum defined
// for bytes above 127.
INSTANTIATE_TEST_SUITE_P(Rows, DetectorStateTable, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row> &info) {
                             std::string name;
                             for (const char *c = info.param.what; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name + "_" + std::to_string(info.index);
                         });

// The identification's give-up leaves the adapter searching only while its loader query is to
// come: once that query is under way, its own give-up fails the adapter.
TEST(DetectorState, OnlyTheIdentificationGivenUpLeavesTheAdapterSearching)
{
    TDetectorState state;
    RecordingActions actions;
    // Before any identification is queued, the identification command asks no loader after giving
    // up.
    EXPECT_FALSE(state.asksLoaderAfterGiveUp(Read_command_reg_VersionDevise));
    state.identificationQueued(state.identification());
    // Once it is queued, the identification command falls in that window, while other reads do
    // not.
    EXPECT_TRUE(state.asksLoaderAfterGiveUp(Read_command_reg_VersionDevise));
    EXPECT_FALSE(state.asksLoaderAfterGiveUp(Read_command_reg_Servese_parametr));
    // Once the identification has given up, the window closes for it, and the status query that
    // follows is not in it either.
    state.finished(Read_command_reg_VersionDevise, O::GivenUp, recordOf(std::nullopt), actions);
    EXPECT_FALSE(state.asksLoaderAfterGiveUp(Read_command_reg_VersionDevise));
    EXPECT_FALSE(state.asksLoaderAfterGiveUp(Read_command_statusProgramm));
    // A query that cannot be built fails the adapter at once.
    TDetectorState unbuildable;
    RecordingActions none;
    // With putFirst failing, the status query cannot go out, so the state reports
    // FT_dev_errorConnect with refusing set straight away.
    none.buildable = false;
    unbuildable.identificationQueued(unbuildable.identification());
    unbuildable.finished(Read_command_reg_VersionDevise, O::GivenUp, recordOf(std::nullopt), none);
    EXPECT_EQ(none.statuses,
              (std::vector<std::pair<TFT_status_connect, bool>>{{FT_dev_errorConnect, true}}));
}

// Only the status query after an unanswered identification read has tries of its own (a
// switched-off detector's search waits for no more); the query of a detector believed in its
// loader, and the one after a lost switch, keep the usual retry rules.
TEST(DetectorState, OnlyTheQueryAfterAnUnansweredIdentificationHasTwoTries)
{
    const TTypeDevaseStructure none = recordOf(std::nullopt);
    RecordingActions actions;
    TDetectorState after;
    after.identificationQueued(after.identification());
    // Zero means the command keeps the usual retry rules.
    EXPECT_EQ(after.tries(Read_command_reg_VersionDevise), 0);
    after.finished(Read_command_reg_VersionDevise, O::GivenUp, none, actions);
    // After the identification gives up, the status query that follows gets two tries.
    EXPECT_EQ(after.tries(Read_command_statusProgramm), 2);
    after.finished(Read_command_statusProgramm, O::GivenUp, none, actions);
    EXPECT_EQ(after.tries(Read_command_statusProgramm), 0) << "settled: no longer that query";

    TDetectorState believed;
    believed.believeInLoader();
    believed.identificationQueued(believed.identification());
    // A detector believed in its loader gets its query under the usual rules.
    EXPECT_EQ(believed.tries(Read_command_statusProgramm), 0);

    TDetectorState switched;
    // The query that follows a lost switch likewise keeps the usual rules.
    switched.finished(Write_command_Goto_programming, O::Lost, recordOf(A), actions);
    EXPECT_EQ(switched.tries(Read_command_statusProgramm), 0);
}

// Another detector behind the adapter inside a bracket: the one that was there stays named as
// left write-enabled, and nothing of it holds for the new one.
TEST(DetectorState, AnotherDetectorLeavesTheOldOneToBeLocked)
{
    auto registry = std::make_shared<TUnlockedDetectors>();
    TDetectorState state(registry);
    RecordingActions actions;
    state.sending(Write_command_Enable, recordOf(A), nullptr);
    state.finished(Write_command_Enable, O::Answered, recordOf(A), actions);
    // Another detector arriving while the bracket is open closes the bracket and leaves A in the
    // registry; leftOpen for B stays false, so B gets no lock at its first answer.
    state.anotherDetector(recordOf(A));
    EXPECT_EQ(state.bracket(), TBracketState::Closed);
    EXPECT_TRUE(registry->contains(A));
    EXPECT_FALSE(state.leftOpen(recordOf(B)));
}

} // namespace

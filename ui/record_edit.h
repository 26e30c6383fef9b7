#pragma once
// A writing window's own copy of its detector's record, and the rule every write follows:
//
//     RecordEdit edit(run);                  // the window's copy, of its BatchRun's pair
//     edit.reload();                         // taken from the record after each read
//     page.store(edit.copy());               // edits go into the copy, never into the record
//     run.startWrite(commands, edit.snapshot());
//     ... onFinished: edit.reload();         // shows what the detector now holds
//
// Every frame of a write batch is built from the snapshot, and the record takes over a block only
// when the detector confirmed its write. A write the detector refused, or one never sent because
// an earlier write of the batch failed, leaves the record as it was read; a write sent without a
// valid reply marks its block not read (the detector may or may not hold it), so views say
// "не прочитано" and writes of it are refused until it is read again. Views bound to the pair
// hear of every change through DetectorLink::recordEvents().

#include <cstdint>
#include <memory>

#include "ui/batch_run.h"

class RecordEdit
{
public:
    // The copy of the record of whatever pair `run` is bound to, through its link; the run
    // outlives the copy (both are members of one window, the run declared first).
    explicit RecordEdit(const BatchRun &run) : m_run(&run) {}

    const TDevicePair &pair() const { return m_run->pair(); }

    // Takes the whole record again; false (the copy kept) when the pair is not listed.
    bool reload();
    // Takes these groups (TRecordGroup) again from the record and keeps the copy's others, so
    // edits of one page survive another page's write.
    bool reload(uint32_t groups);

    TTypeDevaseStructure &copy() { return m_copy; }
    const TTypeDevaseStructure &copy() const { return m_copy; }
    // A frozen copy for one batch; the window's later edits do not reach its frames.
    std::shared_ptr<const TTypeDevaseStructure> snapshot() const
    {
        return std::make_shared<const TTypeDevaseStructure>(m_copy);
    }

private:
    const BatchRun *m_run;
    TTypeDevaseStructure m_copy;
};

// Copies the groups (TRecordGroup) of `from` into `to`, read flags with them.
void copyRecordGroups(const TTypeDevaseStructure &from, TTypeDevaseStructure &to, uint32_t groups);

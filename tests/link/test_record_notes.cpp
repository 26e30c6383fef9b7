// What the program notes in a record itself, and which groups the windows are told changed: a
// group is told only when a value they show moved, so a window that follows its record and asks
// for a note again on hearing of it hears nothing more.

#include <gtest/gtest.h>

#include "link/command_set.h"
#include "link/record_notes.h"

namespace {

// A first-family detector, serial 123 of 2021, identified and wholly read.
TTypeDevaseStructure readDetector()
{
    TTypeDevaseStructure r;
    r.TypeDev = 0x10000002;
    r.SerialMake = 123;
    r.DataMake = (15 << 24) | (6 << 16) | 2021;
    r.UID[0] = 0x12AB34;
    r.SystemParametr.AKBType = 3;
    TRecordReadState &s = r.readState;
    s.identity = s.system = s.live = s.supplementary = true;
    for (bool &c : s.cell)
        c = true;
    return r;
}

} // namespace

TEST(RecordNotes, SynchronisationStartNamesIdentifiesAndMarksWhatItReads)
{
    TTypeDevaseStructure r = readDetector();
    EXPECT_EQ(noteSynchronisationStart(r), RG_Name | RG_Identity | RG_System | RG_Cells | RG_Live);
    EXPECT_EQ(r.nameGA, "СЕЛВОР-17Т5 №210123");
    EXPECT_EQ(r.UID_str, makeUidString(r));
    EXPECT_FALSE(r.readState.system);
    EXPECT_FALSE(r.readState.live);
    for (bool c : r.readState.cell)
        EXPECT_FALSE(c);
    // What the synchronisation does not read stays as it was.
    EXPECT_TRUE(r.readState.identity);
    EXPECT_TRUE(r.readState.supplementary);
    // Again: nothing shown moves, nobody is told.
    EXPECT_EQ(noteSynchronisationStart(r), 0u);

    // A code no model row matches keeps its name.
    TTypeDevaseStructure unknown = readDetector();
    unknown.TypeDev = 0x10000063;
    unknown.nameGA = "как было";
    unknown.UID_str = makeUidString(unknown);
    EXPECT_EQ(noteSynchronisationStart(unknown), RG_System | RG_Cells | RG_Live);
    EXPECT_EQ(unknown.nameGA, "как было");
}

TEST(RecordNotes, SynchronisationEndNamesTheDetectorAndMakesTheClockCheckDue)
{
    struct Case
    {
        bool systemRead, wholeRead;
        uint32_t groups;
        const char *name;
        int32_t timeOnOff;
    } cases[] = {
        {true, true, RG_Name, "СЕЛВОР-17Т5-02 №210123", 0},
        {true, false, RG_Name, "СЕЛВОР-17Т5-02 №210123", 1},
        {false, false, 0, "СЕЛВОР-17Т5 №210123", 1}, // no battery kind: the provisional name stays
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TTypeDevaseStructure r = readDetector();
        noteSynchronisationStart(r);
        r.readState.system = c.systemRead;
        r.SystemParametr.TimeOnOff = 7;
        EXPECT_EQ(noteSynchronisationEnd(r, c.wholeRead), c.groups);
        EXPECT_EQ(r.nameGA, c.name);
        EXPECT_EQ(r.SystemParametr.TimeOnOff, c.timeOnOff);
        EXPECT_EQ(noteSynchronisationEnd(r, c.wholeRead), 0u);
    }
}

TEST(RecordNotes, ExecutionNumberAndClockCheck)
{
    TTypeDevaseStructure r = readDetector();
    EXPECT_EQ(noteModelExecution(r), RG_Identity);
    EXPECT_EQ(r.isp, 2);
    EXPECT_EQ(noteModelExecution(r), 0u);

    r.SystemParametr.TimeOnOff = 0;
    EXPECT_TRUE(takeClockCheck(r));
    EXPECT_FALSE(takeClockCheck(r)) << "taken once per synchronisation";
}

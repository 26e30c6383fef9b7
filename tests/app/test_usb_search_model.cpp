/*
 * Checks the USB search model's helpers against tables. detectorLineFor turns an adapter search
 * state into the line's text, colour, accept change and whether the search goes on; nextSearchDots
 * and searchCaption animate the caption; selectionButtons and connectOrder derive button states
 * and connection numbering from a selection of panels. expectLine builds one TAdapterSearchState
 * per case with a fixed shown serial, so the found texts can be compared in full.
 */
#include <gtest/gtest.h>

#include "app/usb_search_model.h"

namespace {

using C = TDetectorLineColour;
using A = TAcceptChange;

struct LineCase
{
    const char *what;
    TFT_status_new conn;
    TFT_status_connect status;
    int32_t typeDev;
    bool accepting;
    bool changed;
    const char *text; // when changed
    C colour;
    A accept;
    bool searching;
    // Defaults to false, so most cases need not list it; expectLine sets workerIdle to its
    // negation.
    bool busy = false; // the worker still runs the identification
};

// The serial in both strings equals the serialShown that expectLine sets, 210123.
const std::string kFound17 = "  обнаружен  СЕЛВОР-17Т5 №210123";
const std::string kFound174 = "  обнаружен  СЕЛВОР-17Т5.4 №210123";

// The line shown for the case's adapter state, the detector known in its loader or not.
void expectLine(const LineCase &c, bool inLoader)
{
    SCOPED_TRACE(c.what);
    TAdapterSearchState s;
    s.ftStatusConn = c.conn;
    s.ftStatus = c.status;
    s.typeDev = c.typeDev;
    s.serialShown = 210123;
    s.acceptsCommands = c.accepting;
    s.workerIdle = !c.busy;
    s.inLoader = inLoader;
    const TDetectorLine line = detectorLineFor(s);
    EXPECT_EQ(line.changed, c.changed);
    // Text and colour are checked only for changed lines, which is why the unchanged cases give an
    // empty text.
    if (c.changed) {
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(line.colour, c.colour);
    }
    EXPECT_EQ(line.accept, c.accept);
    EXPECT_EQ(line.stillSearching, c.searching);
}

} // namespace

TEST(UsbSearchSteps, DetectorLineTable)
{
    // Cases with the same connection and status differ in model, accepting or busy flags. For
    // example, new, connecting, model 0 stays searching while the worker runs, turns to the
    // no-link text with Clear once it is idle and accepting, and keeps Unchanged when the adapter
    // cannot take commands. Model -1 gives the undefined text with Set on a new adapter, but the
    // no-link text with Clear on an old one.
    const LineCase cases[] = {
        {"new, model -1", FT_dev_new, FT_dev_connect, -1, true, true, C_Text_Undefined, C::Failed,
         A::Set, false},
        {"new, first family", FT_dev_new, FT_dev_connect, 0x10000102, true, true, kFound17.c_str(),
         C::Found, A::Set, false},
        {"new, second family", FT_dev_new, FT_dev_connect, 0x30000019, true, true,
         kFound174.c_str(), C::Found, A::Set, false},
        {"new, second family, execution 0", FT_dev_new, FT_dev_connect, 0x30000000, true, true,
         kFound17.c_str(), C::Found, A::Set, false},
        {"new, model 0", FT_dev_new, FT_dev_connect, 0, true, true, C_Text_Undefined, C::Failed,
         A::Unchanged, false},
        {"new, unknown family", FT_dev_new, FT_dev_connect, 0x20000001, true, true,
         C_Text_Undefined, C::Failed, A::Unchanged, false},
        {"new, identifying", FT_dev_new, FT_dev_connecting, 0, true, false, "", C::Searching,
         A::Unchanged, true, true},
        {"new, identification over, nothing accepted", FT_dev_new, FT_dev_connecting, 0, true, true,
         C_Text_NoLink, C::Failed, A::Clear, false},
        {"new, cannot be opened", FT_dev_new, FT_dev_connecting, 0, false, true, C_Text_NoLink,
         C::Failed, A::Unchanged, false},
        {"new, gave up", FT_dev_new, FT_dev_errorConnect, 0, false, true, C_Text_NoLink, C::Failed,
         A::Clear, false},
        {"old, model -1", FT_dev_old, FT_dev_connect, -1, true, true, C_Text_NoLink, C::Failed,
         A::Clear, false},
        {"old, first family", FT_dev_old, FT_dev_connect, 0x10000002, true, true, kFound17.c_str(),
         C::Found, A::Set, false},
        {"old, second family", FT_dev_old, FT_dev_connect, 0x30000014, true, true,
         kFound174.c_str(), C::Found, A::Set, false},
        {"old, model 0", FT_dev_old, FT_dev_connect, 0, true, true, C_Text_Undefined, C::Failed,
         A::Unchanged, false},
        {"old, identifying", FT_dev_old, FT_dev_connecting, 0x10000002, true, false, "",
         C::Searching, A::Unchanged, true, true},
        // Its identification was given up, and the loader's status query is still out.
        {"new, gave up, its loader being asked", FT_dev_new, FT_dev_errorConnect, 0, false, false,
         "", C::Searching, A::Unchanged, true, true},
        {"old, gave up", FT_dev_old, FT_dev_errorConnect, 0x10000002, false, true, C_Text_NoLink,
         C::Failed, A::Clear, false},
    };
    // Every case here runs with inLoader false; the loader cases have their own test below.
    for (const auto &c : cases)
        expectLine(c, false);
}

// A detector the link knows in its loader: listed as in programming mode once its loader
// answered (the adapter takes commands again after the silent identification gave it up), still
// searched while its status query runs, also after a give-up, and failed like any other when
// nothing answered.
TEST(UsbSearchSteps, ADetectorInItsLoaderIsListedInProgrammingMode)
{
    // With the connect status the loader text, Found and Set are shown even when the adapter does
    // not take commands, as in the first case; while the worker is busy the line stays searching,
    // also after a give-up.
    const LineCase cases[] = {
        {"its loader answered", FT_dev_new, FT_dev_connect, 0, false, true, C_Text_InLoader,
         C::Found, A::Set, false},
        {"known adapter, its loader answered", FT_dev_old, FT_dev_connect, 0x10000002, true, true,
         C_Text_InLoader, C::Found, A::Set, false},
        {"believed there, being asked", FT_dev_old, FT_dev_connecting, 0, true, false, "",
         C::Searching, A::Unchanged, true, true},
        {"believed there, gave up, being asked", FT_dev_old, FT_dev_errorConnect, 0, false, false,
         "", C::Searching, A::Unchanged, true, true},
        {"believed there, nothing answered", FT_dev_old, FT_dev_errorConnect, 0, false, true,
         C_Text_NoLink, C::Failed, A::Clear, false},
    };
    for (const auto &c : cases)
        expectLine(c, true);
}

TEST(UsbSearchSteps, CaptionCyclesThroughSixDotGroups)
{
    // Six groups wrap back to one, so eight steps from 1 give 1 to 6 and then 1 and 2 again.
    int dots = 1;
    std::vector<int> seen;
    for (int i = 0; i < 8; ++i) {
        seen.push_back(dots);
        dots = nextSearchDots(dots);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 1, 2}));
    // Each dot is followed by a space, so three dots end the caption with three dot-space pairs.
    EXPECT_EQ(searchCaption(1), " Ожидайте, идет поиск подключенных устройств . ");
    EXPECT_EQ(searchCaption(3), " Ожидайте, идет поиск подключенных устройств . . . ");
}

TEST(UsbSearchSteps, SelectionEnablesButtons)
{
    // connect and clear need at least one selected panel; selectAll stays enabled until every
    // panel is selected.
    auto b = selectionButtons({false, false, false});
    EXPECT_FALSE(b.connect);
    EXPECT_FALSE(b.clear);
    EXPECT_TRUE(b.selectAll);
    b = selectionButtons({false, true, false});
    EXPECT_TRUE(b.connect);
    EXPECT_TRUE(b.clear);
    EXPECT_TRUE(b.selectAll);
    b = selectionButtons({true, true, true});
    EXPECT_TRUE(b.connect);
    EXPECT_FALSE(b.selectAll);
}

TEST(UsbSearchSteps, ConnectOrderNumbersSelectedPanelsOnly)
{
    // Selected panels are numbered from 0 in their order, unselected ones get -1, and an empty
    // selection gives an empty order.
    EXPECT_EQ(connectOrder({false, true, true}), (std::vector<int32_t>{-1, 0, 1}));
    EXPECT_EQ(connectOrder({true, false, true, true}), (std::vector<int32_t>{0, -1, 1, 2}));
    EXPECT_EQ(connectOrder({}), (std::vector<int32_t>{}));
}

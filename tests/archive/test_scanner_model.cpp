// The scanner's texts and rules without a window or link: scaling, the table's column 0, the
// period box, chart channel colours past the table and the saved files' names.

#include <gtest/gtest.h>

#include "archive/scanner_model.h"
#include "tests/support/fake_detector_link.h"

namespace {

// A link whose polls all end accepted at once; whether a live reply came is up to the test.
class AcceptingLink final : public testsupport::FakeDetectorLink
{
public:
    bool liveReplyComes = true;

    TQueueResult queue(const TDevicePair &pair, TTypeCommand command,
                       TOperationOwner owner = 0) override
    {
        TTypeDevaseStructure *record = recordOf(pair);
        if (liveReplyComes && record) {
            record->MeasurParametr.Conc[17] += 100;
            ++record->readState.liveReplies;
        }
        return FakeDetectorLink::queue(pair, command, owner);
    }
};

} // namespace

TEST(ScannerModel, ScalesEachParameterAsShown)
{
    struct Case
    {
        int row;
        float conc;
        float shown;
        const char *text;
    } cases[] = {
        {17, 1000.0f, 750.0f, "750"},    // pressure
        {18, 2.5f, 0.0025f, "0.00250"},  // first of the divided rows
        {21, -50.0f, -0.05f, "-0.0500"}, // last of them
        {16, 23.5f, 23.5f, "23.5"},      // the row before pressure is as it is
        {22, 0.125f, 0.125f, "0.125"},   // the row after the divided ones too
        {0, 1234.0f, 1234.0f, "1234"},   // a concentration
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_FLOAT_EQ(scanScaled(c.row, c.conc), c.shown);
        EXPECT_EQ(scanValueText(c.row, c.conc), QString::fromLatin1(c.text));
    }
}

TEST(ScannerModel, TableOffsetsPeriodsAndColours)
{
    EXPECT_EQ(scanAddrText(0), QStringLiteral("     +00"));
    EXPECT_EQ(scanAddrText(1), QStringLiteral("     +02"));
    EXPECT_EQ(scanAddrText(listScanCount), QStringLiteral("     +46"));
    EXPECT_TRUE(scanAddrText(listScanCount + 1).isEmpty());

    EXPECT_EQ(scanPeriodText(0), QStringLiteral("1 c"));
    EXPECT_EQ(scanPeriodText(9), QStringLiteral("10 c"));
    EXPECT_EQ(scanPeriodMs(0), 1000);
    EXPECT_EQ(scanPeriodMs(9), 10000);
    EXPECT_EQ(scanPeriodMs(-1), 2000); // nothing chosen: the default
    EXPECT_EQ(scanPeriodMs(10), 2000);

    const TScanChannel first = scanChannelFor(17, 0);
    EXPECT_EQ(first.name, QStringLiteral("P"));
    EXPECT_EQ(first.max, 1200);
    EXPECT_EQ(first.min, 0);
    EXPECT_EQ(first.colour, Const_Color_G[0]);
    // The 16th and 17th channels take the first colours again.
    EXPECT_EQ(scanChannelFor(0, 15).colour, Const_Color_G[0]);
    EXPECT_EQ(scanChannelFor(0, 16).colour, Const_Color_G[1]);
    EXPECT_EQ(scanChannelFor(18, 3).min, -0.0001f);
}

TEST(ScannerModel, SavedFileNames)
{
    const QDateTime t(QDate(2024, 5, 5), QTime(12, 3, 7));
    EXPECT_EQ(scanTextFileName("СЕЛВОР-17 №5", "007B0012AB34", t),
              QStringLiteral("СЕЛВОР-17 №5_007B0012AB34_20240505120307.arch"));
    EXPECT_EQ(scanPictureFileName("СЕЛВОР-17 №5", t),
              QStringLiteral("СЕЛВОР-17 №5__20240505120307.jpg"));
    // A name from the detector cannot lead the file out of the folder.
    EXPECT_FALSE(scanTextFileName("../../etc/x", "1", t).contains('/'));
}

// Without a detector nothing is polled and the toggle says so.
TEST(ScannerModel, UnboundPollsNothing)
{
    TScanPoller poller(nullptr, TDevicePair{});
    EXPECT_FALSE(poller.bound());
    EXPECT_FALSE(poller.setScanning(true));
    EXPECT_FALSE(poller.scanning());
    poller.tick();
    EXPECT_EQ(poller.counters().started, 0);
    EXPECT_EQ(poller.statusText(), QString::fromUtf8(C_Scan_LinkError));
}

// A batch that ended without a fault but brought no live reply (the count in the record did not
// move) shows nothing: the values in the record are the old ones.
TEST(ScannerModel, ShowsOnlyPollsThatBroughtALiveReply)
{
    AcceptingLink link;
    const TDevicePair pair = link.addOwned();
    TScanPoller poller(&link, pair);
    std::vector<float> pressures;
    poller.onValues = [&](const TScanValues &v) {
        pressures.push_back(v[17]);
    };
    ASSERT_TRUE(poller.setScanning(true));
    poller.tick();
    link.liveReplyComes = false;
    poller.tick();
    poller.tick();
    link.liveReplyComes = true;
    poller.tick();
    poller.tick();
    EXPECT_EQ(pressures, (std::vector<float>{100, 200, 300}));
    EXPECT_EQ(poller.counters().accepted, 5);
    EXPECT_EQ(poller.counters().shown, 3);
    poller.run().stopTicking();
}

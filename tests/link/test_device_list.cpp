#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/device_connect_model.h"
#include "link/device_list.h"
#include "link/exchange_log.h"
#include "link/memory_frames.h"
#include "link/unlocked_detectors.h"
#include "platform/serial_adapter_bus.h"
#include "sim/wire_layouts.h"
#include "tests/link/test_adapter_worker_support.h"
#include "tests/support/dialog_script.h"
#include "tests/support/record_setup.h"

namespace {

using sim::CommandClass;
using sim::FaultKind;

// A detector told apart from the sim's default one by its identity (serial number and UID), as
// two real detectors always are.
sim::DetectorConfig anotherDetector(uint32_t serial)
{
    sim::DetectorConfig c;
    c.serialMake = serial;
    c.uid[0] = 0x00200000 + serial;
    return c;
}

struct ListBench : linktest::SimBench
{
    ListBench()
    {
        list.SetMessageSink([this](const QString &text) {
            std::lock_guard lock(mutex);
            messages.push_back(text);
        });
    }

    // The adapter as the adapter search hands it over: from a scan.
    TDeviseParam scanned(const std::string &serial)
    {
        TFtdiSelect select;
        select.ScanListingDevise();
        for (const TDeviseParam &p : select.Dev)
            if (p.Dev.SerialNumber == serial)
                return p;
        ADD_FAILURE() << "not listed: " << serial;
        return {};
    }

    bool idle(const TDevicePair &pair)
    {
        return linktest::waitUntil([&] { return list.GetFreeThereadAD(pair); });
    }

    // Connects the adapter and waits for its identification to end.
    TDevicePair connect(const std::string &serial)
    {
        int index = list.ConnectFTDI(scanned(serial));
        if (index < 0)
            index = list.Count() - 1;
        EXPECT_TRUE(linktest::waitUntil([&] { return linktest::allIdle(list); }));
        return list.GetPair(index);
    }

    // A copy of the record with a gas-mixture correction of channel 1 in it, as the correction
    // window stages one.
    std::shared_ptr<const TTypeDevaseStructure> correction(const TDevicePair &pair) const
    {
        auto staged = std::make_shared<TTypeDevaseStructure>();
        EXPECT_TRUE(list.ReadRecord(pair, [&](const TTypeDevaseStructure &r) { *staged = r; }));
        staged->CorrectParametr.ch = 1;
        staged->CorrectParametr.SetDataPgs = 2.0f;
        return staged;
    }

    TListDevice list;
    std::mutex mutex;
    std::vector<QString> messages;
};

TEST(AdapterSelect, AScanListsEveryAdapterAndNothingOfAnEarlierScan)
{
    ListBench b;
    b.bus->addDetector("A1");
    b.bus->addDetector("B2");
    sim::SimAdapter &third = b.bus->addDetector("C3");
    TFtdiSelect select;
    EXPECT_EQ(select.FT_Dev_Count(), 0u);
    select.ScanListingDevise();
    ASSERT_EQ(select.FT_Dev_Count(), 3u);
    const char *serials[] = {"A1", "B2", "C3"};
    for (uint32_t i = 0; i < 3; ++i) {
        const TDeviseParam *p = select.GetDevPointer(i);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->Dev.SerialNumber, serials[i]);
        EXPECT_EQ(p->posIndex, -1);
        EXPECT_EQ(p->ftStatus, FT_dev_connecting);
        EXPECT_EQ(p->Dev.ID, 0x04036015u);
    }
    EXPECT_EQ(select.GetDevPointer(3), nullptr);
    third.unplug();
    select.ScanListingDevise();
    EXPECT_EQ(select.FT_Dev_Count(), 2u);
    EXPECT_EQ(select.Dev.size(), 2u);
    EXPECT_EQ(select.GetDevPointer(2), nullptr);
}

TEST(DeviceList, ConnectAppendsANewAdapterAndRestartsAKnownOne)
{
    ListBench b;
    b.bus->addDetector("A1");
    b.bus->addDetector("B2");
    EXPECT_EQ(b.list.ConnectFTDI(b.scanned("A1")), -1);
    EXPECT_EQ(b.list.ConnectFTDI(b.scanned("B2")), -1);
    ASSERT_TRUE(linktest::waitUntil([&] { return linktest::allIdle(b.list); }));
    EXPECT_EQ(b.list.Count(), 2);
    EXPECT_EQ(b.list.GetDevStatus(0), FT_dev_connect);
    EXPECT_EQ(b.list.GetDevStatusConn(0), FT_dev_new);
    EXPECT_EQ(b.list.GetDevType(0), 0x30000019);
    EXPECT_EQ(b.list.GetIndexDev(0), 0x0457);
    EXPECT_EQ(b.list.GetIndexDevData(0), int32_t((5u << 24) | (3u << 16) | 2021u));

    EXPECT_EQ(b.list.ConnectFTDI(b.scanned("B2")), 1);
    ASSERT_TRUE(linktest::waitUntil([&] { return linktest::allIdle(b.list); }));
    EXPECT_EQ(b.list.Count(), 2);
    EXPECT_EQ(b.list.GetDevStatusConn(1), FT_dev_old);
    EXPECT_EQ(b.bus->adapter("B2")->handler()->count(CommandClass::Identity), 2);

    // Another adapter that reports the same place and ids is still another adapter.
    TDeviseParam twin = b.scanned("A1");
    twin.Dev.SerialNumber = "B2-TWIN";
    EXPECT_EQ(b.list.ConnectFTDI(twin), -1);
    EXPECT_EQ(b.list.Count(), 3);
}

TEST(DeviceList, ARestartAfterAGiveUpCountsAsNew)
{
    ListBench b;
    sim::SimAdapter &a = b.bus->addDetector("A1");
    const TDevicePair pair = b.connect("A1");
    sim::Fault silence;
    silence.kind = FaultKind::Silence;
    a.handler()->addFault(silence);
    ASSERT_TRUE(b.list.StartCommada_ThereaD(pair, Read_command_reg_Servese_parametr));
    ASSERT_TRUE(b.list.StartCommada_ThereaD_exe(pair));
    ASSERT_TRUE(b.idle(pair));
    EXPECT_EQ(b.list.GetDevStatus(0), FT_dev_errorConnect);
    a.handler()->clearFaults();
    EXPECT_EQ(b.list.ConnectFTDI(b.scanned("A1")), 0);
    ASSERT_TRUE(b.idle(pair));
    EXPECT_EQ(b.list.GetDevStatusConn(0), FT_dev_new);
    EXPECT_EQ(b.list.GetDevStatus(0), FT_dev_connect);
}

TEST(DeviceList, TheWindowsPollingPatternFollowsABatch)
{
    ListBench b;
    b.bus->addDetector("A1");
    const TDevicePair pair = b.connect("A1");
    for (TTypeCommand c :
         {Read_command_reg_Servese_parametr, Read_command_reg_Channal1, Read_command_reg_Channal2})
        ASSERT_TRUE(b.list.StartCommada_ThereaD(pair, c));
    const int maximum = b.list.GetFreeThereadProgress(pair);
    EXPECT_EQ(maximum, 3);
    const TBatchId id = b.list.StartCommada_ThereaD_exe(pair);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(b.idle(pair));
    EXPECT_EQ(b.list.GetFreeThereadProgress(pair), 0);
    const std::optional<TBatchOutcome> outcome = b.list.TakeBatchOutcome(pair, id);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->failed()) << outcome->describe();
    bool read = false;
    EXPECT_TRUE(b.list.ReadRecord(pair, [&](const TTypeDevaseStructure &r) {
        read = r.readState.system && r.readState.cell[0] && r.readState.cell[1];
    }));
    EXPECT_TRUE(read);
}

// A detector whose identification replies arrive whole but fail their checks: after four
// rejected replies the identification is dropped, and the adapter reads as failed (not as still
// connecting), so its search ends; the detector beside it connects as usual.
TEST(DeviceList, AnIdentificationWhoseRepliesFailTheirChecksEndsAsFailed)
{
    struct Case
    {
        const char *name;
        FaultKind kind;
        int value;
    };
    const Case cases[] = {
        {"crc_in_standard_order", FaultKind::CrcStandardOrder, 0},
        {"spoiled_crc", FaultKind::BadCrc, 0},
        {"every_reply_cut_to_8_bytes", FaultKind::Truncate, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ListBench b;
        sim::SimAdapter &bad = b.bus->addDetector("A1");
        b.bus->addDetector("B2");
        sim::Fault f;
        f.kind = c.kind;
        f.value = c.value;
        bad.handler()->addFault(f);
        b.list.ConnectFTDI(b.scanned("A1"));
        b.list.ConnectFTDI(b.scanned("B2"));
        ASSERT_TRUE(linktest::waitUntil([&] { return linktest::allIdle(b.list); }));

        // Dropped after four rejected replies (a batch given up on would have asked eight
        // times), and nothing else asked: as a window sees it, the adapter reads as failed and
        // accepts nothing.
        EXPECT_EQ(bad.handler()->count(CommandClass::Identity), 4);
        EXPECT_EQ(bad.handler()->log().size(), 4u);
        EXPECT_EQ(b.list.GetDevStatus(0), FT_dev_errorConnect);
        EXPECT_FALSE(b.list.GetStatusConnectIndex(0));
        EXPECT_EQ(b.list.GetDevType(0), 0);
        const TDevicePair pair = b.list.GetPair(0);

        EXPECT_EQ(b.list.GetDevStatus(1), FT_dev_connect);
        EXPECT_TRUE(b.list.GetStatusConnectIndex(1));
        EXPECT_EQ(b.bus->adapter("B2")->handler()->count(CommandClass::Identity), 1);

        // Once the detector answers well, a new search finds it, as a new adapter.
        bad.handler()->clearFaults();
        EXPECT_EQ(b.list.ConnectFTDI(b.scanned("A1")), 0);
        ASSERT_TRUE(b.idle(pair));
        EXPECT_EQ(b.list.GetDevStatus(0), FT_dev_connect);
        EXPECT_EQ(b.list.GetDevStatusConn(0), FT_dev_new);
        EXPECT_EQ(bad.handler()->count(CommandClass::Identity), 5);
    }
}

TEST(DeviceList, AnAdapterThatGaveUpRefusesCommandsAndReportsAnError)
{
    ListBench b;
    sim::SimAdapter &a = b.bus->addDetector("A1");
    const TDevicePair pair = b.connect("A1");
    a.unplug();
    ASSERT_TRUE(b.list.StartCommada_ThereaD(pair, Read_command_reg_Servese_parametr));
    const TBatchId id = b.list.StartCommada_ThereaD_exe(pair);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(b.idle(pair));
    EXPECT_TRUE(b.list.TakeBatchOutcome(pair, id)->has(TBatchFault::OpenFailed));
    EXPECT_FALSE(b.list.GetStatusConnectGA(pair));

    const TQueueResult queued = b.list.StartCommada_ThereaD(pair, Read_command_reg_VersionDevise);
    EXPECT_EQ(queued.kind, TQueueResult::Refused);
    EXPECT_EQ(queued.reason, batchFaultText(TBatchFault::NotAccepting));
    EXPECT_FALSE(b.list.StartCommada_ThereaFlash(pair, flash_commanda_read_data, BulkAddress(0),
                                                 BulkCount(16), nullptr));
    EXPECT_EQ(b.list.GetFreeThereadProgress(pair), 0);
    EXPECT_EQ(b.list.StartCommada_ThereaD_exe(pair), 0u);
    EXPECT_TRUE(b.list.GetFreeThereadAD(pair));
    EXPECT_TRUE(b.list.TakeBatchOutcome(pair, 0)->has(TBatchFault::NotAccepting));
}

TEST(DeviceList, QueriesByIndexOutOfRangeGiveEmptyValues)
{
    ListBench b;
    b.bus->addDetector("A1");
    b.connect("A1");
    for (int index : {-1, 1, 7}) {
        EXPECT_FALSE(b.list.GetPair(index)) << index;
        EXPECT_EQ(b.list.GetDevStatus(index), FT_dev_none);
        EXPECT_EQ(b.list.GetDevStatusConn(index), FT_dev_new);
        EXPECT_EQ(b.list.GetDevType(index), 0);
        EXPECT_EQ(b.list.GetIndexDev(index), 0);
        EXPECT_EQ(b.list.GetIndexDevData(index), 0);
        EXPECT_EQ(b.list.GetNameDevise(index), "");
        EXPECT_FALSE(b.list.GetStatusConnectIndex(index));
        EXPECT_FALSE(b.list.SetStatusConnectIndex(index, true));
        b.list.CreateForm_note(index); // harmless
    }
    EXPECT_TRUE(b.list.GetPair(0));
}

TEST(DeviceList, APairOfARebuiltListNeitherDanglesNorActs)
{
    ListBench b;
    b.bus->addDetector("A1");
    const TDevicePair old = b.connect("A1");
    int notified = 0;
    b.list.Procedure_BeforeClear = [&] {
        ++notified;
        EXPECT_EQ(b.list.Count(), 1); // told before anything is freed
    };
    b.list.ClearConnectDevice();
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(b.list.Count(), 0);
    // A new list at the same adapter: a new detector record, never the old one again.
    const TDevicePair now = b.connect("A1");
    EXPECT_NE(now.dev, old.dev);
    EXPECT_NE(now.adapter, old.adapter);
    EXPECT_FALSE(b.list.IsListed(old));
    EXPECT_EQ(b.list.IndexOf(old), -1);
    EXPECT_EQ(b.list.IndexOf(now), 0);

    EXPECT_EQ(old.dev->SerialMake, 0x0457); // still readable
    EXPECT_TRUE(b.list.GetFreeThereadAD(old));
    EXPECT_EQ(b.list.GetFreeThereadProgress(old), 0);
    EXPECT_TRUE(b.list.TakeBatchOutcome(old, 1)->has(TBatchFault::NotListed));
    EXPECT_FALSE(b.list.StartCommada_ThereaD(old, Read_command_reg_VersionDevise));
    EXPECT_FALSE(b.list.StartCommada_ThereaFlash(old, flash_commanda_read_data, BulkAddress(0),
                                                 BulkCount(16), nullptr));
    EXPECT_FALSE(b.list.StartCommada_ThereaD_exe(old));
    EXPECT_FALSE(b.list.SetSpeedBreakTime(old, 2000));
    EXPECT_FALSE(b.list.ReadRecord(old, [](const TTypeDevaseStructure &) { ADD_FAILURE(); }));
    EXPECT_FALSE(b.list.ChangeRecord(old, [](TTypeDevaseStructure &) {
        ADD_FAILURE();
        return 0u;
    }));
    EXPECT_EQ(b.list.GetFreeThereadProgress(now), 0);
    EXPECT_EQ(b.bus->adapter("A1")->handler()->count(CommandClass::Identity), 2);
}

TEST(DeviceList, ARestartThatFindsAnotherDetectorGivesItAFreshRecord)
{
    ListBench b;
    sim::SimAdapter &a = b.bus->addDetector("A1");
    const TDevicePair first = b.connect("A1");
    ASSERT_TRUE(testsupport::arrangeRecord(b.list, first,
                                           [](TTypeDevaseStructure &r) { r.nameGA = "first"; }));

    // The same detector again keeps its record and what was noted in it.
    b.list.ConnectFTDI(b.scanned("A1"));
    ASSERT_TRUE(b.idle(first));
    EXPECT_TRUE(b.list.IsListed(first));
    EXPECT_EQ(b.list.GetNameDevise(0), "first");

    // Another detector behind the same adapter.
    a.detector().version().setWord("SerialMake", 0x0999);
    b.list.ConnectFTDI(b.scanned("A1"));
    ASSERT_TRUE(linktest::waitUntil([&] { return linktest::allIdle(b.list); }));
    const TDevicePair second = b.list.GetPair(0);
    EXPECT_NE(second.dev, first.dev);
    EXPECT_FALSE(b.list.IsListed(first));
    EXPECT_EQ(second.dev->SerialMake, 0x0999);
    EXPECT_EQ(second.dev->nameGA, "");
    EXPECT_EQ(first.dev->SerialMake, 0x0457);
}

TEST(DeviceList, SynchronisationOpensOnlyForAnAcceptingConnectedAdapter)
{
    ListBench b;
    b.bus->addDetector("A1");
    sim::SimAdapter &empty = b.bus->addEmptyAdapter("E2");
    std::vector<TDevicePair> opened;
    b.list.Procedure_CreateFormGasAlert = [&](const TDevicePair &p) {
        opened.push_back(p);
    };
    const TDevicePair pair = b.connect("A1");
    b.list.ConnectFTDI(b.scanned("E2"));
    ASSERT_TRUE(linktest::waitUntil([&] { return linktest::allIdle(b.list); }));
    EXPECT_GT(empty.counters().writes, 0);

    b.list.CreateForm_note(0);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], pair);
    b.list.CreateForm_note(1); // nothing answered there
    EXPECT_EQ(opened.size(), 1u);
    b.list.SetStatusConnectIndex(0, false);
    b.list.CreateForm_note(0);
    EXPECT_EQ(opened.size(), 1u);

    int sheets = 0;
    b.list.CreateForm_note_ga_Data(pair); // no callback installed: nothing happens
    b.list.Procedure_CreateForm_note_ga_Data = [&](const TDevicePair &p) {
        sheets += p == pair;
    };
    b.list.CreateForm_note_ga_Data(pair);
    EXPECT_EQ(sheets, 1);
}

// A correction or board test that never reached the detector (the adapter cannot be opened, or
// stops answering) reads as not answered, never as the success code 0 of an earlier one.
TEST(DeviceList, AResultNeverAnsweredNeverReadsAsSuccess)
{
    for (bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "gives up" : "failed open");
        for (TTypeCommand command : {Write_Correct_PGS2, Write_Correct_TestPSB}) {
            ListBench b;
            sim::SimAdapter &a = b.bus->addDetector("A1");
            const TDevicePair pair = b.connect("A1");
            // An earlier correction that succeeded.
            ASSERT_TRUE(b.list.StartCommada_ThereaD(pair, Write_Correct_PGS1, b.correction(pair)));
            ASSERT_TRUE(b.list.StartCommada_ThereaD_exe(pair));
            ASSERT_TRUE(b.idle(pair));
            ASSERT_EQ(pair.dev->CorrectParametr.resultError, 0);
            const TRecordReadState before = pair.dev->readState;

            if (silent) {
                sim::Fault silence;
                silence.kind = FaultKind::Silence;
                a.handler()->addFault(silence);
            } else {
                a.failOpens(-1);
            }
            ASSERT_TRUE(b.list.StartCommada_ThereaD(
                pair, command, command == Write_Correct_TestPSB ? nullptr : b.correction(pair)));
            const TBatchId id = b.list.StartCommada_ThereaD_exe(pair);
            ASSERT_TRUE(b.idle(pair));
            EXPECT_TRUE(b.list.TakeBatchOutcome(pair, id)->failed());
            TRecordReadState after;
            uint8_t result = 0;
            ASSERT_TRUE(b.list.ReadRecord(pair, [&](const TTypeDevaseStructure &r) {
                after = r.readState;
                result = r.CorrectParametr.resultError;
            }));
            EXPECT_EQ(result, C_Result_NotAnswered) << int(command);
            EXPECT_EQ(after.correctionReplies, before.correctionReplies);
            EXPECT_EQ(after.boardTestReplies, before.boardTestReplies);
        }
    }
}

TEST(DeviceList, RebuildingDuringBatchesStopsEveryWorkerPromptly)
{
    ListBench b;
    for (const char *s : {"A1", "B2", "C3"}) {
        sim::SimAdapter &a = b.bus->addDetector(s);
        sim::Fault silence;
        silence.kind = FaultKind::Silence;
        silence.skip = 1; // identification answers, everything after is silent
        a.handler()->addFault(silence);
    }
    std::vector<TDevicePair> pairs;
    for (const char *s : {"A1", "B2", "C3"})
        pairs.push_back(b.connect(s));
    // Each silent batch would take 8.5 s; slow the virtual clock down so the rebuild lands in
    // the middle of them.
    std::atomic<int> sleeps{0};
    b.time->setSleepHook([&](int64_t) {
        ++sleeps;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    for (const TDevicePair &p : pairs) {
        ASSERT_TRUE(b.list.SetSpeedBreakTime(p, 2000));
        ASSERT_TRUE(b.list.StartCommada_ThereaD(p, Read_command_reg_Servese_parametr));
        ASSERT_TRUE(b.list.StartCommada_ThereaD_exe(p));
    }
    ASSERT_TRUE(linktest::waitUntil([&] { return sleeps > 30; }));
    b.list.ClearConnectDevice();
    b.time->setSleepHook(nullptr);
    EXPECT_EQ(b.list.Count(), 0);
    for (const char *s : {"A1", "B2", "C3"}) {
        const sim::AdapterCounters c = b.bus->adapter(s)->counters();
        EXPECT_EQ(c.opens, c.closes) << s;
        // Stopped inside the first attempt of the silent command, or before it was sent when
        // that worker was still in its pause: never a second attempt.
        EXPECT_LE(b.bus->adapter(s)->handler()->count(CommandClass::SystemRead), 1) << s;
    }
}

TEST(DeviceList, AFailedOpenIsShownOnTheUserInterfaceThread)
{
    linktest::SimBench bench;
    testsupport::DialogScript dialogs;
    dialogs->expectMessage("Connect00000000 adapter A1");
    TListDevice list; // with its own message sink: a message box on this thread
    sim::SimAdapter &a = bench.bus->addDetector("A1");
    a.failOpens(-1);
    TFtdiSelect select;
    select.ScanListingDevise();
    list.ConnectFTDI(select.Dev.at(0));
    ASSERT_TRUE(linktest::waitUntil([&] { return linktest::allIdle(list); }));
    // Nothing was sent: every open was refused.
    EXPECT_EQ(a.counters().opens, 0);
    EXPECT_GT(a.counters().failedOpens, 0);
    EXPECT_TRUE(a.handler()->log().empty());
    EXPECT_TRUE(dialogs->shown().empty()); // not shown by the worker itself
    ASSERT_TRUE(linktest::waitUntil([&] {
        QCoreApplication::processEvents();
        return !dialogs->shown().empty();
    }));
    EXPECT_EQ(list.GetDevStatus(0), FT_dev_errorConnect);
}

// An adapter that cannot be opened is told once per thing the engineer does: further batches of
// that thing which find it so (the status query after a restart, a search's new worker) tell it
// no more. It is told again once it has opened since, once "Проверить соединение" asks for it,
// or once the engineer starts something new; another adapter is told on its own.
TEST(DeviceList, AnAdapterThatCannotBeOpenedIsToldOncePerThingTheEngineerDoes)
{
    ListBench b;
    sim::SimAdapter &a = b.bus->addDetector("A1");
    sim::SimAdapter &other = b.bus->addDetector("B2");
    b.connect("A1");
    b.connect("B2");
    // The pair of the adapter as the list holds it now (a search gives it a new worker).
    const auto pairOf = [&](const std::string &serial) {
        for (int i = 0; i < b.list.Count(); ++i)
            if (b.list.GetPair(i).adapter->Dev.SerialNumber == serial)
                return b.list.GetPair(i);
        ADD_FAILURE() << "not listed: " << serial;
        return TDevicePair{};
    };
    // A batch tried again on the adapter, as a restart or the exit's status query is.
    const auto tryAgain = [&](const std::string &serial) {
        const TDevicePair pair = pairOf(serial);
        b.list.SetStatusConnectGA(pair, true);
        b.list.StartCommada_ThereaD(pair, Read_command_reg_Servese_parametr);
        const TBatchId id = b.list.StartCommada_ThereaD_exe(pair);
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(b.idle(pair));
        b.list.TakeBatchOutcome(pair, id);
    };
    const auto told = [&](const std::string &serial) {
        std::lock_guard lock(b.mutex);
        return int(std::count(b.messages.begin(), b.messages.end(),
                              QString::fromStdString("Connect00000000 adapter " + serial)));
    };
    const struct
    {
        const char *what;
        std::function<void()> step;
        int toldA1, toldB2; // in all, after the step
    } steps[] = {
        {"the first batch that cannot open it",
         [&] {
             a.failOpens(-1);
             tryAgain("A1");
         },
         1, 0},
        {"another batch of the same thing", [&] { tryAgain("A1"); }, 1, 0},
        {"a search's new worker for it",
         [&] {
             b.list.ClearConnectDevice();
             b.connect("A1");
             b.connect("B2");
         },
         1, 0},
        {"another adapter that cannot be opened",
         [&] {
             other.failOpens(-1);
             tryAgain("B2");
             tryAgain("A1");
         },
         1, 1},
        {"something new",
         [&] {
             b.list.SayAdapterFailuresAgain();
             tryAgain("A1");
             tryAgain("A1");
             tryAgain("B2");
         },
         2, 2},
        {"\"Проверить соединение\"",
         [&] {
             const TDevicePair pair = pairOf("A1");
             ASSERT_TRUE(b.list.PrepareRecheck(pair));
             b.list.StartCommada_ThereaD(pair, Read_command_reg_VersionDevise);
             ASSERT_NE(b.list.StartCommada_ThereaD_exe(pair), 0u);
             ASSERT_TRUE(b.idle(pair));
             tryAgain("A1");
         },
         3, 2},
        {"opened since, then no more",
         [&] {
             a.failOpens(0);
             tryAgain("A1");
             a.failOpens(-1);
             tryAgain("A1");
             tryAgain("A1");
             tryAgain("B2");
         },
         4, 2},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        s.step();
        EXPECT_EQ(told("A1"), s.toldA1);
        EXPECT_EQ(told("B2"), s.toldB2);
    }
}

TEST(DeviceList, StartClassAndDestroyClassOwnTheThreeSingletons)
{
    StartClass();
    EXPECT_NE(ListDevice, nullptr);
    EXPECT_NE(DLog, nullptr);
    EXPECT_NE(Ftdi, nullptr);
    DestroyClass();
    EXPECT_EQ(ListDevice, nullptr);
    EXPECT_EQ(DLog, nullptr);
    EXPECT_EQ(Ftdi, nullptr);
}

TEST(DeviceList, ABulkBufferOutlivesTheWindowThatQueuedIt)
{
    ListBench b;
    b.bus->addDetector("A1");
    const TDevicePair pair = b.connect("A1");
    constexpr uint16_t kLength = 16384;
    const uint32_t addr = sim::kSettingsBase + 0x100;

    // A window that stays: the bytes land in its buffer.
    auto kept = std::make_shared<std::vector<uint8_t>>(kLength);
    ASSERT_TRUE(b.list.StartCommada_ThereaFlash(pair, flash_commanda_read_data, BulkAddress(addr),
                                                BulkCount(kLength),
                                                std::make_shared<TByteBulkTarget>(kept)));
    // A window that closes while its read is queued: its buffer stays alive for the batch.
    auto dropped = std::make_shared<std::vector<uint8_t>>(kLength);
    const std::weak_ptr<std::vector<uint8_t>> watch = dropped;
    ASSERT_TRUE(b.list.StartCommada_ThereaFlash(pair, flash_commanda_read_data, BulkAddress(addr),
                                                BulkCount(kLength),
                                                std::make_shared<TByteBulkTarget>(dropped)));
    dropped.reset();
    EXPECT_FALSE(watch.expired());
    const TBatchId id = b.list.StartCommada_ThereaD_exe(pair);
    ASSERT_TRUE(b.idle(pair));
    const std::optional<TBatchOutcome> outcome = b.list.TakeBatchOutcome(pair, id);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->failed()) << outcome->describe();
    EXPECT_TRUE(watch.expired()); // released once its batch was over
    const std::vector<uint8_t> &memory = b.bus->adapter("A1")->detector().settingsMemory();
    const std::size_t at = addr - sim::kSettingsBase;
    EXPECT_TRUE(std::equal(kept->begin(), kept->end(), memory.begin() + long(at)));
}

// The settings image is 131072 bytes: a count that passes the 16-bit field is refused, never
// queued as a wrapped 0-byte read.
TEST(DeviceList, ABulkCountBeyondSixteenBitsIsRefused)
{
    ListBench b;
    b.bus->addDetector("A1");
    const TDevicePair pair = b.connect("A1");
    auto image = std::make_shared<std::vector<uint8_t>>(131072);
    EXPECT_FALSE(b.list.StartCommada_ThereaFlash(pair, flash_commanda_read_data,
                                                 BulkAddress(sim::kSettingsBase), BulkCount(131072),
                                                 std::make_shared<TByteBulkTarget>(image)));
    EXPECT_EQ(b.list.GetFreeThereadProgress(pair), 0);
}

} // namespace

// Each batch keeps its own outcome: another window's later batch on the same adapter, which
// goes well, cannot make a failed one read as done.
TEST(BatchOutcome, AFailedBatchStaysFailedWhateverRunsAfterIt)
{
    ListBench b;
    sim::SimAdapter &a = b.bus->addDetector("A1");
    const TDevicePair pair = b.connect("A1");
    sim::Fault refusal;
    refusal.kind = FaultKind::Exception;
    refusal.value = 2;
    refusal.count = 1;
    refusal.scope.cls = CommandClass::SystemRead;
    a.handler()->addFault(refusal);

    ASSERT_TRUE(b.list.StartCommada_ThereaD(pair, Read_command_reg_Servese_parametr));
    const TBatchId failed = b.list.StartCommada_ThereaD_exe(pair);
    ASSERT_NE(failed, 0u);
    ASSERT_TRUE(b.idle(pair));
    // A poll of another window on the same adapter, answered.
    ASSERT_TRUE(b.list.StartCommada_ThereaD(pair, Read_Scan_parametr));
    const TBatchId poll = b.list.StartCommada_ThereaD_exe(pair);
    ASSERT_NE(poll, failed);
    ASSERT_TRUE(b.idle(pair));

    const std::optional<TBatchOutcome> first = b.list.TakeBatchOutcome(pair, failed);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->failed());
    EXPECT_TRUE(first->has(TBatchFault::RefusedByDetector));
    EXPECT_EQ(first->problems.front().command, Read_command_reg_Servese_parametr);
    const std::optional<TBatchOutcome> second = b.list.TakeBatchOutcome(pair, poll);
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(second->failed()) << second->describe();
    // Taken once: asking again cannot read as success.
    EXPECT_TRUE(b.list.TakeBatchOutcome(pair, failed)->has(TBatchFault::Unknown));
}

// A batch whose only command the builder refused sent nothing, and says why.
TEST(BatchOutcome, ABatchOfOnlyARefusedCommandFailsWithTheReason)
{
    ListBench b;
    sim::SimAdapter &a = b.bus->addDetector("A1");
    const TDevicePair pair = b.connect("A1");
    const int framesBefore = a.handler()->count(CommandClass::SlotWrite);
    // A window's copy with a characteristic chosen for slot 1 that the slot cannot hold.
    auto staged = std::make_shared<TTypeDevaseStructure>();
    ASSERT_TRUE(b.list.ReadRecord(pair, [&](const TTypeDevaseStructure &r) { *staged = r; }));
    auto bad = std::make_shared<TFeaturesData>();
    bad->mtype = 1;
    bad->mleng = 25; // more points than a slot holds
    bad->arrayCount = 2;
    staged->cell[0].FeatyreVect[0] = bad;
    const TQueueResult queued =
        b.list.StartCommada_ThereaD(pair, Write_command_Cell_0_fo_0, staged);
    EXPECT_EQ(queued.kind, TQueueResult::Refused);
    EXPECT_FALSE(queued.reason.empty());
    const TBatchId id = b.list.StartCommada_ThereaD_exe(pair);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(b.idle(pair));
    const std::optional<TBatchOutcome> outcome = b.list.TakeBatchOutcome(pair, id);
    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(outcome->has(TBatchFault::RefusedByBuilder));
    EXPECT_EQ(outcome->problems.front().reason, queued.reason);
    EXPECT_EQ(a.handler()->count(CommandClass::SlotWrite), framesBefore);
}

// Channel 5 of a detector without a model family is not for it: left out, and the batch of the
// other channels still succeeds.
TEST(BatchOutcome, ACommandNotForThisDetectorIsLeftOutNotFailed)
{
    ListBench b;
    b.bus->addDetector("A1").detector().setTypeDev(0);
    const TDevicePair pair = b.connect("A1");
    ASSERT_EQ(b.list.GetDevType(0), 0);
    EXPECT_TRUE(b.list.StartCommada_ThereaD(pair, Read_command_reg_Channal1));
    EXPECT_EQ(b.list.StartCommada_ThereaD(pair, Read_command_reg_Channal5).kind,
              TQueueResult::LeftOut);
    const TBatchId id = b.list.StartCommada_ThereaD_exe(pair);
    ASSERT_TRUE(b.idle(pair));
    const std::optional<TBatchOutcome> outcome = b.list.TakeBatchOutcome(pair, id);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->failed()) << outcome->describe();
    EXPECT_EQ(outcome->leftOut, std::vector<uint8_t>{Read_command_reg_Channal5});
}

// An archive block answered with fewer records than asked fails its batch with ShortReply for
// that command; the records that came are in the list, and the target says how many.
TEST(BatchOutcome, AnArchiveBlockAnsweredShortIsReported)
{
    ListBench b;
    sim::SimAdapter &a = b.bus->addDetector("A1");
    const TDevicePair pair = b.connect("A1");
    sim::Fault fewer;
    fewer.kind = FaultKind::ArchiveCount;
    fewer.value = -3;
    fewer.count = 1;
    a.handler()->addFault(fewer);
    auto list = std::make_shared<std::vector<TTypeHistoryR4>>(20);
    auto first = std::make_shared<TArchiveBulkTarget>(list, 0);
    auto second = std::make_shared<TArchiveBulkTarget>(list, 10);
    ASSERT_TRUE(b.list.StartCommada_ThereaFlash(pair, Read_History_record_Event, BulkAddress(0),
                                                BulkCount(10), first));
    ASSERT_TRUE(b.list.StartCommada_ThereaFlash(pair, Read_History_record_Event, BulkAddress(10),
                                                BulkCount(10), second));
    const TBatchId id = b.list.StartCommada_ThereaD_exe(pair);
    ASSERT_TRUE(b.idle(pair));
    const std::optional<TBatchOutcome> outcome = b.list.TakeBatchOutcome(pair, id);
    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(outcome->has(TBatchFault::ShortReply)) << outcome->describe();
    EXPECT_EQ(outcome->problems.size(), 1u);
    EXPECT_EQ(outcome->problems.front().command, Read_History_record_Event);
    EXPECT_EQ(first->delivered, 7u);
    EXPECT_EQ(second->delivered, 10u);
    EXPECT_EQ((*list)[7], TTypeHistoryR4()); // not delivered: left as it was
    EXPECT_NE((*list)[6], TTypeHistoryR4());
    EXPECT_EQ(a.handler()->count(CommandClass::ArchiveEvent), 2); // not asked again
    EXPECT_TRUE(b.list.GetStatusConnectGA(pair));
}

// A start refused up front, a pair that is gone, and a batch whose adapter cannot be opened all
// read as failed.
TEST(BatchOutcome, NothingSentNeverReadsAsDone)
{
    ListBench b;
    sim::SimAdapter &a = b.bus->addDetector("A1");
    const TDevicePair pair = b.connect("A1");
    a.failOpens(-1);
    ASSERT_TRUE(b.list.StartCommada_ThereaD(pair, Read_command_reg_Servese_parametr));
    const TBatchId id = b.list.StartCommada_ThereaD_exe(pair);
    ASSERT_TRUE(b.idle(pair));
    EXPECT_TRUE(b.list.TakeBatchOutcome(pair, id)->has(TBatchFault::OpenFailed));
    // The adapter no longer accepts commands: the start is refused, and so reads its outcome.
    EXPECT_EQ(b.list.StartCommada_ThereaD_exe(pair), 0u);
    EXPECT_TRUE(b.list.TakeBatchOutcome(pair, 0)->failed());
    EXPECT_TRUE(b.list.TakeBatchOutcome(TDevicePair{}, 1)->has(TBatchFault::NotListed));
}

// A batch given up after its write enable was answered, or a write disable the detector refused,
// leaves the detector write-enabled. A given-up bracket is locked the first time the detector
// answers again: in the next batch of any window, and after a new adapter search, where a new
// worker knows it by its identity only. A refused disable goes again at the next search. The
// exchange log says why.
TEST(DeviceList, ADetectorLeftWriteEnabledIsLockedTheFirstTimeItAnswersAgain)
{
    DLog = std::make_unique<TDebugLog>();
    DLog->EnableGlobal(true);
    DLog->EnableCommand(true);
    const struct
    {
        const char *what;
        bool refused; // the disable refused, else the batch given up inside the bracket
        bool search;  // locked after a new search, else in the next batch
    } cases[] = {
        {"given up in its bracket, in the next batch", false, false},
        {"given up in its bracket, after a new search", false, true},
        {"its disable refused, after a new search", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const bool refused = c.refused;
        const bool search = c.search;
        ListBench b;
        sim::SimAdapter &a = b.bus->addDetector("A1");
        a.detector().behaviour().strictBracket = true;
        TDevicePair pair = b.connect("A1");
        testsupport::arrangeRecord(b.list, pair,
                                   [](TTypeDevaseStructure &r) { r.readState.system = true; });

        // Either the detector takes the enable and the write, then knows the disable text no
        // more for this one batch and refuses it; or the system block's write goes unanswered,
        // and the batch is given up with the bracket open.
        const std::string disableText = a.detector().behaviour().disableText;
        if (refused)
            a.detector().behaviour().disableText = "SERVICE MODE 999999";
        else
            a.handler()->addFault(sim::faultOn(CommandClass::SystemWrite, FaultKind::Silence));
        for (TTypeCommand c :
             {Write_command_Enable, Write_command_gasAlertSys, Write_command_Disable})
            b.list.StartCommada_ThereaD(pair, c);
        const TBatchId given = b.list.StartCommada_ThereaD_exe(pair);
        ASSERT_TRUE(b.idle(pair));
        const std::optional<TBatchOutcome> left = b.list.TakeBatchOutcome(pair, given);
        ASSERT_TRUE(left);
        if (refused) {
            EXPECT_TRUE(left->has(TBatchFault::RefusedByDetector)) << left->describe();
            EXPECT_FALSE(left->has(TBatchFault::GaveUp)) << left->describe();
        } else {
            EXPECT_TRUE(left->has(TBatchFault::GaveUp)) << left->describe();
        }
        a.detector().behaviour().disableText = disableText;
        a.handler()->clearFaults();
        ASSERT_TRUE(a.detector().writeEnabled());
        b.list.SetStatusConnectGA(pair, true);
        a.handler()->clearLog();
        DLog->MessageToRichEdit([](const TmessageToLog &) {});

        if (search) {
            // A new search: new workers, and the identification is the first frame.
            b.list.ClearConnectDevice();
            pair = b.connect("A1");
        } else {
            b.list.StartCommada_ThereaD(pair, Read_command_reg_Servese_parametr);
            const TBatchId next = b.list.StartCommada_ThereaD_exe(pair);
            ASSERT_TRUE(b.idle(pair));
            const std::optional<TBatchOutcome> o = b.list.TakeBatchOutcome(pair, next);
            ASSERT_TRUE(o);
            EXPECT_FALSE(o->failed()) << o->describe();
        }
        const std::vector<sim::LogEntry> log = a.handler()->log();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].cls, search ? CommandClass::Identity : CommandClass::SystemRead);
        EXPECT_EQ(log[1].cls, CommandClass::WriteKey);
        EXPECT_FALSE(log[1].reply.empty()) << "the disable is answered";
        EXPECT_FALSE(a.detector().writeEnabled());
        std::string said;
        DLog->MessageToRichEdit(
            [&](const TmessageToLog &l) { said += l.text().toStdString() + "\n"; });
        EXPECT_NE(said.find("разрешённой записью"), std::string::npos) << said;

        // Locked, it gets no disable again.
        a.handler()->clearLog();
        b.list.StartCommada_ThereaD(pair, Read_command_reg_Servese_parametr);
        b.list.StartCommada_ThereaD_exe(pair);
        ASSERT_TRUE(b.idle(pair));
        EXPECT_EQ(a.handler()->count(CommandClass::WriteKey), 0);
    }
    DLog.reset();
}

namespace {

// The program folder for one test, put back as it was afterwards.
class ProgramHome
{
public:
    ProgramHome()
    {
        m_had = qEnvironmentVariableIsSet("SELVOR_HOME");
        m_old = qgetenv("SELVOR_HOME");
        qputenv("SELVOR_HOME", m_dir.path().toLocal8Bit());
    }
    ~ProgramHome()
    {
        if (m_had)
            qputenv("SELVOR_HOME", m_old);
        else
            qunsetenv("SELVOR_HOME");
    }
    QString file() const { return m_dir.path() + "/" + C_Unlocked_File; }

private:
    QTemporaryDir m_dir;
    bool m_had = false;
    QByteArray m_old;
};

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeContents(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The detectors a file names, as the program reads it at start.
std::vector<TDetectorIdentity> namedIn(const QString &path)
{
    std::vector<TDetectorIdentity> ids;
    EXPECT_EQ(parseUnlockedFile(contents(path).toStdString(), ids), "");
    return ids;
}

// The system block's write goes unanswered: the batch is given up with its bracket open, and
// the detector is left write-enabled.
void leaveWriteEnabled(TListDevice &list, sim::SimAdapter &a, const TDevicePair &pair)
{
    testsupport::arrangeRecord(list, pair,
                               [](TTypeDevaseStructure &r) { r.readState.system = true; });
    a.handler()->addFault(sim::faultOn(CommandClass::SystemWrite, FaultKind::Silence));
    for (TTypeCommand c : {Write_command_Enable, Write_command_gasAlertSys, Write_command_Disable})
        list.StartCommada_ThereaD(pair, c);
    const TBatchId given = list.StartCommada_ThereaD_exe(pair);
    ASSERT_TRUE(linktest::waitUntil([&] { return list.GetFreeThereadAD(pair); }));
    EXPECT_TRUE(list.TakeBatchOutcome(pair, given)->has(TBatchFault::GaveUp));
    a.handler()->clearFaults();
    ASSERT_TRUE(a.detector().writeEnabled());
}

// The program as it starts (StartClass), over the bench's detectors, with its messages kept.
struct ProgramRun
{
    explicit ProgramRun(std::vector<QString> &messages) : startMessage(StartClass())
    {
        DLog->EnableGlobal(true);
        DLog->EnableCommand(true);
        ListDevice->SetMessageSink([&messages](const QString &text) { messages.push_back(text); });
    }
    ~ProgramRun() { DestroyClass(); }

    TDevicePair connect(const std::string &serial)
    {
        TFtdiSelect select;
        select.ScanListingDevise();
        for (const TDeviseParam &p : select.Dev)
            if (p.Dev.SerialNumber == serial)
                ListDevice->ConnectFTDI(p);
        EXPECT_TRUE(linktest::waitUntil([] { return linktest::allIdle(*ListDevice); }));
        return ListDevice->GetPair(ListDevice->Count() - 1);
    }

    void leaveWriteEnabled(sim::SimAdapter &a, const TDevicePair &pair)
    {
        ::leaveWriteEnabled(*ListDevice, a, pair);
    }

    // Connects the detector, which is then left write-enabled; its identity.
    TDetectorIdentity connectAndLeaveWriteEnabled(sim::SimAdapter &a, const std::string &serial)
    {
        const TDevicePair pair = connect(serial);
        TDetectorIdentity id;
        EXPECT_TRUE(ListDevice->ReadRecord(
            pair, [&](const TTypeDevaseStructure &r) { EXPECT_TRUE(identityOf(r, id)); }));
        leaveWriteEnabled(a, pair);
        return id;
    }

    std::string logged() const
    {
        std::string said;
        DLog->MessageToRichEdit(
            [&](const TmessageToLog &l) { said += l.text().toStdString() + "\n"; });
        return said;
    }

    std::string startMessage;
};

} // namespace

// A detector given up with its bracket open stays remembered when the program ends: started
// again over the same detector, the program's first frame after the identification is the
// write disable, and the exchange log says why. Answered, the file names it no more. Refused, it
// stays named, each later start sends the disable once again, and the synchronisation after it
// succeeds all the same.
TEST(DeviceList, ADetectorLeftWriteEnabledIsLockedWhenTheProgramIsStartedAgain)
{
    for (const bool refuses : {false, true}) {
        SCOPED_TRACE(refuses ? "it refuses every disable" : "it takes the disable");
        ProgramHome home;
        linktest::SimBench bench;
        sim::SimAdapter &a = bench.bus->addDetector("A1");
        a.detector().behaviour().strictBracket = true;
        std::vector<QString> messages;
        TDetectorIdentity id;
        {
            ProgramRun first(messages);
            EXPECT_EQ(first.startMessage, "");
            id = first.connectAndLeaveWriteEnabled(a, "A1");
            if (HasFatalFailure())
                return;
            EXPECT_EQ(namedIn(home.file()), std::vector<TDetectorIdentity>{id});
        }
        if (refuses)
            a.detector().behaviour().disableText = "SERVICE MODE 999999";
        for (int start = 0; start < (refuses ? 2 : 1); ++start) {
            SCOPED_TRACE(start);
            a.handler()->clearLog();
            ProgramRun again(messages);
            EXPECT_EQ(again.startMessage, "");
            const TDevicePair pair = again.connect("A1");
            EXPECT_EQ(ListDevice->GetDevStatus(0), FT_dev_connect);
            for (TTypeCommand c : C_Sync_Commands)
                ListDevice->StartCommada_ThereaD(pair, c);
            const TBatchId sync = ListDevice->StartCommada_ThereaD_exe(pair);
            ASSERT_TRUE(linktest::waitUntil([&] { return ListDevice->GetFreeThereadAD(pair); }));
            const std::optional<TBatchOutcome> o = ListDevice->TakeBatchOutcome(pair, sync);
            ASSERT_TRUE(o);
            EXPECT_FALSE(o->failed()) << o->describe();
            const std::vector<sim::LogEntry> log = a.handler()->log();
            ASSERT_GE(log.size(), 2u);
            EXPECT_EQ(log[0].cls, CommandClass::Identity);
            EXPECT_EQ(log[1].cls, CommandClass::WriteKey);
            // The synchronisation gets no disable again.
            EXPECT_EQ(a.handler()->count(CommandClass::WriteKey), 1);
            EXPECT_NE(again.logged().find("был оставлен с разрешённой записью"), std::string::npos)
                << again.logged();
            EXPECT_EQ(a.detector().writeEnabled(), refuses);
            EXPECT_EQ(namedIn(home.file()), refuses ? std::vector<TDetectorIdentity>{id}
                                                    : std::vector<TDetectorIdentity>{});
        }
        EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
    }
}

namespace {

bool contains(const std::vector<TDetectorIdentity> &ids, const TDetectorIdentity &id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

// The lock of a detector left write-enabled (the link's own write disable) fails nothing of the
// batch it goes out in, whatever becomes of it: the synchronisation, a minute of polls and an
// archive read succeed or fail as the detector answered their own commands. One the detector did
// not take is not sent before every later batch, only at the next search, and the detector stays
// named in the file until a disable of it is answered.
TEST(DeviceList, ALockTheDetectorDoesNotTakeFailsNoBatchAndWaitsForTheNextSearch)
{
    const std::vector<sim::Fault> refusedOnce = {
        sim::faultOn(CommandClass::WriteKey, FaultKind::Exception, 1)};
    const std::vector<sim::Fault> lost = {
        sim::faultOn(CommandClass::WriteKey, FaultKind::BadCrc, 4)};
    const struct
    {
        const char *what;
        std::vector<sim::Fault> faults; // on the first lock
        bool alwaysRefused;             // the detector never takes the program's disable text
        bool liveRejected;              // every live read's reply fails its checks
        int frames;                     // of the first lock
        bool search; // the first lock follows a search's identification, else the synchronisation's
                     // first answer
    } cases[] = {
        {"refused once, in a search", refusedOnce, false, false, 1, true},
        {"refused once, in the synchronisation", refusedOnce, false, false, 1, false},
        {"refused always, in a search", {}, true, false, 1, true},
        {"refused always, in the synchronisation", {}, true, false, 1, false},
        {"its reply lost, in a search", lost, false, false, 4, true},
        {"its reply lost, in the synchronisation", lost, false, false, 4, false},
        {"refused always, the live values rejected", {}, true, true, 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ListBench b;
        QTemporaryDir home;
        const QString file = home.path() + "/" + C_Unlocked_File;
        ASSERT_EQ(b.list.KeepUnlockedDetectorsIn(file.toStdString()), "");
        sim::SimAdapter &a = b.bus->addDetector("A1");
        a.detector().behaviour().strictBracket = true;
        TDevicePair pair = b.connect("A1");
        TDetectorIdentity id;
        ASSERT_TRUE(b.list.ReadRecord(
            pair, [&](const TTypeDevaseStructure &r) { ASSERT_TRUE(identityOf(r, id)); }));
        leaveWriteEnabled(b.list, a, pair);
        if (HasFatalFailure())
            return;
        b.list.SetStatusConnectGA(pair, true);

        const std::string disableText = a.detector().behaviour().disableText;
        if (c.alwaysRefused)
            a.detector().behaviour().disableText = "SERVICE MODE 999999";
        for (const sim::Fault &f : c.faults)
            a.handler()->addFault(f);
        if (c.liveRejected)
            a.handler()->addFault({FaultKind::BadCrc, {CommandClass::LiveRead, {}}});
        a.handler()->clearLog();

        if (c.search) {
            // The lock follows the identification, which it leaves identified.
            b.list.ClearConnectDevice();
            pair = b.connect("A1");
            EXPECT_EQ(b.list.GetDevStatus(0), FT_dev_connect);
            EXPECT_EQ(a.handler()->count(CommandClass::WriteKey), c.frames);
        }
        auto run = [&](const std::vector<TTypeCommand> &commands, TBatchKind kind,
                       std::shared_ptr<std::vector<TTypeHistoryR4>> archive = nullptr) {
            for (TTypeCommand command : commands)
                EXPECT_TRUE(b.list.StartCommada_ThereaD(pair, command));
            if (archive) {
                EXPECT_TRUE(b.list.StartCommada_ThereaFlash(
                    pair, Read_History_record_Event, BulkAddress(0), BulkCount(8),
                    std::make_shared<TArchiveBulkTarget>(archive)));
            }
            const TBatchId id = b.list.StartCommada_ThereaD_exe(pair, 0, kind);
            EXPECT_TRUE(b.idle(pair));
            const std::optional<TBatchOutcome> o = b.list.TakeBatchOutcome(pair, id);
            return o ? *o : failedOutcome(TBatchFault::Unknown);
        };
        const TBatchOutcome sync =
            run({C_Sync_Commands.begin(), C_Sync_Commands.end()}, TBatchKind::Press);
        EXPECT_EQ(sync.failed(), c.liveRejected) << sync.describe();
        EXPECT_EQ(a.handler()->count(CommandClass::WriteKey), c.frames);
        EXPECT_TRUE(a.detector().writeEnabled() || !c.faults.empty());
        EXPECT_TRUE(contains(namedIn(file), id));
        // A minute of polls at one a second.
        int failedPolls = 0;
        for (int i = 0; i < 60; ++i)
            failedPolls += run({Read_Scan_parametr}, TBatchKind::Poll).failed() ? 1 : 0;
        EXPECT_EQ(failedPolls, c.liveRejected ? 60 : 0);
        auto archive = std::make_shared<std::vector<TTypeHistoryR4>>(8);
        const TBatchOutcome read = run({}, TBatchKind::Press, archive);
        EXPECT_FALSE(read.failed()) << read.describe();
        // The first lock was the only one.
        EXPECT_EQ(a.handler()->count(CommandClass::WriteKey), c.frames);
        EXPECT_TRUE(contains(namedIn(file), id));

        // The next search sends it again: taken now, it is named no more.
        a.handler()->clearFaults();
        a.handler()->clearLog();
        b.list.ClearConnectDevice();
        pair = b.connect("A1");
        EXPECT_EQ(a.handler()->count(CommandClass::WriteKey), 1);
        EXPECT_EQ(contains(namedIn(file), id), c.alwaysRefused);
        EXPECT_EQ(a.detector().writeEnabled(), c.alwaysRefused);
        a.detector().behaviour().disableText = disableText;
    }
}

// A bracket under way names its detector in the file from its answered enable until it is closed,
// so a run that ends inside it (the program killed, the machine off) leaves the detector to be
// locked by the next; a closed bracket leaves nothing named.
TEST(DeviceList, AnOpenBracketIsNamedInTheFileUntilItCloses)
{
    ProgramHome home;
    linktest::SimBench bench;
    sim::SimAdapter &a = bench.bus->addDetector("A1");
    a.detector().behaviour().strictBracket = true;
    std::vector<QString> messages;
    ProgramRun run(messages);
    const TDevicePair pair = run.connect("A1");
    TDetectorIdentity id;
    ASSERT_TRUE(ListDevice->ReadRecord(
        pair, [&](const TTypeDevaseStructure &r) { ASSERT_TRUE(identityOf(r, id)); }));
    testsupport::arrangeRecord(*ListDevice, pair,
                               [](TTypeDevaseStructure &r) { r.readState.system = true; });
    // What the file names at each pause of the worker, while the detector takes writes.
    std::atomic<bool> namedWhileOpen = false;
    const QString file = home.file();
    bench.time.clock().setSleepHook([&](int64_t) {
        std::vector<TDetectorIdentity> ids;
        if (a.detector().writeEnabled() &&
            parseUnlockedFile(contents(file).toStdString(), ids).empty() &&
            ids == std::vector<TDetectorIdentity>{id})
            namedWhileOpen = true;
    });
    for (TTypeCommand c : {Write_command_Enable, Write_command_gasAlertSys, Write_command_Disable})
        ListDevice->StartCommada_ThereaD(pair, c);
    const TBatchId given = ListDevice->StartCommada_ThereaD_exe(pair);
    ASSERT_TRUE(linktest::waitUntil([&] { return ListDevice->GetFreeThereadAD(pair); }));
    bench.time.clock().setSleepHook(nullptr);
    EXPECT_FALSE(ListDevice->TakeBatchOutcome(pair, given)->failed());
    EXPECT_TRUE(namedWhileOpen);
    EXPECT_TRUE(namedIn(file).empty()) << "the closed bracket is named no more";
    EXPECT_FALSE(a.detector().writeEnabled());
    EXPECT_TRUE(messages.empty());
}

// A file of detectors that cannot be used is said once at the start, with the file named, and
// its contents are ignored; it stays as it was until the next change writes a sound one in its
// place. Nothing breaks.
TEST(DeviceList, AnUnusableFileOfWriteEnabledDetectorsIsReportedAndIgnored)
{
    const std::string header = "selvor unlocked detectors 1\r\n";
    const std::string line = "0000007B 0F0607E5 0012AB34 00000001 FFFFFFFF\r\n";
    const TDetectorIdentity named{0x7B, 0x0F0607E5, {0x0012AB34, 1, -1}};
    const struct
    {
        const char *what;
        std::string bytes;
        const char *said;    // a part of the reason, when it is the program's own
        bool folder = false; // a folder of the file's name in place of the file
    } cases[] = {
        {"another file's header", "selvor something else\r\n" + line, "это не список"},
        {"a line that does not parse", header + line + "0000007B 0F0607E5 0012AB34\r\n",
         "строка 3 не разобрана"},
        {"a digit that is not one", header + "0000007G 0F0607E5 0012AB34 00000001 FFFFFFFF\r\n",
         "строка 2 не разобрана"},
        {"a line cut short", header + line.substr(0, 20), "строка 2 не закончена"},
        {"an empty file", std::string(), nullptr},
        {"far too big", header + std::string(70000, 'A'), nullptr},
        {"a folder", std::string(), nullptr, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.path() + "/" + C_Unlocked_File;
        if (c.folder)
            ASSERT_TRUE(QDir().mkpath(path));
        else
            writeContents(path, QByteArray::fromStdString(c.bytes));
        TUnlockedDetectors registry;
        const std::string said = registry.keepIn(path.toStdString());
        EXPECT_NE(said.find(path.toStdString()), std::string::npos) << said;
        EXPECT_NE(said.find("не прочитан"), std::string::npos) << said;
        if (c.said) {
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
        }
        EXPECT_FALSE(registry.contains(named));
        if (c.folder)
            continue;
        EXPECT_EQ(contents(path).toStdString(), c.bytes) << "left as it was";
        registry.add(named);
        EXPECT_EQ(namedIn(path), std::vector<TDetectorIdentity>{named});
    }

    // A sound file is taken in and says nothing; a missing one neither.
    QTemporaryDir dir;
    const QString path = dir.path() + "/" + C_Unlocked_File;
    writeContents(path, QByteArray::fromStdString(header + line));
    TUnlockedDetectors sound;
    EXPECT_EQ(sound.keepIn(path.toStdString()), "");
    EXPECT_TRUE(sound.contains(named));
    TUnlockedDetectors none;
    EXPECT_EQ(none.keepIn((dir.path() + "/missing.txt").toStdString()), "");
}

// A change that cannot be written is said in the exchange log; the run goes on knowing it.
TEST(DeviceList, AFileOfWriteEnabledDetectorsThatCannotBeWrittenIsLogged)
{
    linktest::ScopedLog log;
    QTemporaryDir dir;
    QFile blocker(dir.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TUnlockedDetectors registry;
    EXPECT_EQ(registry.keepIn((dir.path() + "/file/" + C_Unlocked_File).toStdString()), "");
    const TDetectorIdentity id{1, 2, {3, 4, 5}};
    registry.add(id);
    EXPECT_TRUE(registry.contains(id));
    std::string said;
    for (const TmessageToLog &l : log.take())
        said += l.text().toStdString() + "\n";
    EXPECT_NE(said.find("не сохранён"), std::string::npos) << said;
}

namespace {

// The detector classes of the frames an adapter got, in order.
std::vector<CommandClass> framesOf(sim::SimAdapter &a)
{
    std::vector<CommandClass> out;
    for (const sim::LogEntry &e : a.handler()->log())
        out.push_back(e.cls);
    return out;
}

} // namespace

// The identification asks the loader only when nothing answered it: a detector in its firmware
// gets the identification read alone, one in its loader the read's tries and then the status
// query, which finds it there. That query gets two tries, so a loader that missed the first is
// still listed, and a detector that answers nothing at all (switched off) costs the search no
// more. A firmware that answers the query but not the identification ends as a silent adapter
// does.
TEST(DeviceList, AnUnansweredIdentificationIsFollowedByOneLoaderQuery)
{
    using C = CommandClass;
    const std::vector<C> silent(8, C::Identity);
    auto then = [&](std::initializer_list<C> more) {
        std::vector<C> frames = silent;
        frames.insert(frames.end(), more);
        return frames;
    };
    sim::Fault switchedOff; // every frame, for good
    switchedOff.kind = FaultKind::Silence;
    struct Case
    {
        const char *what;
        bool loader; // the detector runs its loader
        std::vector<sim::Fault> faults;
        std::vector<C> frames;
        TFT_status_connect status;
        bool accepting;
    } cases[] = {
        {"firmware", false, {}, {C::Identity}, FT_dev_connect, true},
        {"loader", true, {}, then({C::LoaderStatus}), FT_dev_connect, false},
        {"loader silent to the first query",
         true,
         {sim::faultOn(C::LoaderStatus, FaultKind::Silence, 1)},
         then({C::LoaderStatus, C::LoaderStatus}),
         FT_dev_connect,
         false},
        {"loader silent to both queries",
         true,
         {sim::faultOn(C::LoaderStatus, FaultKind::Silence, 2)},
         then({C::LoaderStatus, C::LoaderStatus}),
         FT_dev_errorConnect,
         false},
        {"loader whose first reply fails its checks",
         true,
         {sim::faultOn(C::LoaderStatus, FaultKind::BadCrc, 1)},
         then({C::LoaderStatus, C::LoaderStatus}),
         FT_dev_connect,
         false},
        {"loader whose two replies fail their checks",
         true,
         {sim::faultOn(C::LoaderStatus, FaultKind::BadCrc, 2)},
         then({C::LoaderStatus, C::LoaderStatus}),
         FT_dev_errorConnect,
         false},
        {"switched off",
         false,
         {switchedOff},
         then({C::LoaderStatus, C::LoaderStatus}),
         FT_dev_errorConnect,
         false},
        {"firmware silent to the identification",
         false,
         {sim::faultOn(C::Identity, FaultKind::Silence)},
         then({C::LoaderStatus}),
         FT_dev_errorConnect,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ListBench b;
        sim::SimAdapter &a = b.bus->addDetector("A1");
        if (c.loader)
            a.detector().setMode(sim::Mode::Loader);
        for (const sim::Fault &f : c.faults)
            a.handler()->addFault(f);
        const TDevicePair pair = b.connect("A1");
        EXPECT_EQ(framesOf(a), c.frames);
        const bool listedInLoader = c.loader && c.status == FT_dev_connect;
        EXPECT_EQ(b.list.GetOperation(pair).loader, listedInLoader);
        EXPECT_EQ(b.list.GetDevStatus(0), c.status);
        EXPECT_EQ(b.list.GetStatusConnectIndex(0), c.accepting);
        EXPECT_EQ(b.list.GetDevType(0), c.frames.size() == 1 ? 0x30000019 : 0);
    }
}

// A search beside a detector that answers nothing (switched off, a flat battery): that adapter's
// identification and its loader query end within 20 s of the search's start, however long each
// try waits, and a detector in its loader on another adapter is listed in the same search.
TEST(DeviceList, ASearchBesideASilentDetectorEndsSoonAndListsALoader)
{
    sim::Fault switchedOff;
    switchedOff.kind = FaultKind::Silence;
    {
        SCOPED_TRACE("the silent adapter alone");
        ListBench b;
        b.bus->addDetector("S1").handler()->addFault(switchedOff);
        const int64_t start = b.time->nowMs();
        b.connect("S1");
        // The clock moves only with this one worker's waits: it is the search's own time.
        EXPECT_LE(b.time->nowMs() - start, 20000);
        EXPECT_EQ(b.list.GetDevStatus(0), FT_dev_errorConnect);
    }
    ListBench b;
    sim::SimAdapter &silent = b.bus->addDetector("S1");
    silent.handler()->addFault(switchedOff);
    sim::SimAdapter &loader = b.bus->addDetector("L1");
    loader.detector().setMode(sim::Mode::Loader);
    b.list.ConnectFTDI(b.scanned("S1"));
    b.list.ConnectFTDI(b.scanned("L1"));
    ASSERT_TRUE(linktest::waitUntil([&] { return linktest::allIdle(b.list); }));
    EXPECT_EQ(silent.handler()->count(CommandClass::LoaderStatus), 2);
    EXPECT_EQ(b.list.GetDevStatus(0), FT_dev_errorConnect);
    EXPECT_FALSE(b.list.GetOperation(b.list.GetPair(0)).loader);
    EXPECT_EQ(b.list.GetDevStatus(1), FT_dev_connect);
    EXPECT_TRUE(b.list.GetOperation(b.list.GetPair(1)).loader);
}

// What the list knew before it was cleared holds for the adapter's new worker: its detector is
// believed in its loader from the start, so its identification is the loader's status query,
// which either confirms the belief or, answered 0 by the firmware, clears it and lets the
// identification read follow. That query keeps the full tries of any command, so a loader that
// is slow to answer is still found. The belief goes with the adapter's serial number, wherever
// the adapter is plugged in.
TEST(DeviceList, ANewWorkerStartsWithTheLoaderStateOfTheListBefore)
{
    using C = CommandClass;
    struct Case
    {
        const char *what;
        bool leftInLoader; // still in its loader at the new search, else restarted meanwhile
        int silentQueries; // status queries it leaves unanswered first
        std::vector<C> frames;
        bool loader;
    } cases[] = {
        {"still in its loader", true, 0, {C::LoaderStatus}, true},
        {"still in its loader, answering the eighth query", true, 7,
         std::vector<C>(8, C::LoaderStatus), true},
        {"restarted meanwhile", false, 0, {C::LoaderStatus, C::Identity}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ListBench b;
        sim::SimAdapter &a = b.bus->addDetector("A1");
        sim::SimAdapter &other = b.bus->addDetector("B2");
        a.detector().setMode(sim::Mode::Loader);
        ASSERT_TRUE(b.list.GetOperation(b.connect("A1")).loader);
        b.connect("B2");
        b.list.ClearConnectDevice();
        a.handler()->clearLog();
        other.handler()->clearLog();
        if (!c.leftInLoader)
            a.detector().setMode(sim::Mode::Firmware);
        if (c.silentQueries > 0)
            a.handler()->addFault(
                sim::faultOn(CommandClass::LoaderStatus, FaultKind::Silence, c.silentQueries));

        b.list.ConnectFTDI(b.scanned("A1"));
        const TDevicePair pair = b.list.GetPair(0);
        if (c.leftInLoader) {
            // Believed in its loader before anything was answered: a window's frame goes nowhere.
            EXPECT_TRUE(b.list.GetOperation(pair).loader);
            EXPECT_EQ(b.list.StartCommada_ThereaD(pair, Read_command_reg_Servese_parametr).kind,
                      TQueueResult::Refused);
        }
        b.list.ConnectFTDI(b.scanned("B2"));
        ASSERT_TRUE(linktest::waitUntil([&] { return linktest::allIdle(b.list); }));
        EXPECT_EQ(framesOf(a), c.frames);
        EXPECT_EQ(b.list.GetOperation(b.list.GetPair(0)).loader, c.loader);
        EXPECT_EQ(b.list.GetDevStatus(0), FT_dev_connect);
        EXPECT_EQ(b.list.GetDevType(0), c.loader ? 0 : 0x30000019);
        EXPECT_EQ(framesOf(other), std::vector<C>{C::Identity}) << "the other adapter as ever";
        EXPECT_FALSE(b.list.GetOperation(b.list.GetPair(1)).loader);
    }

    // The same adapter on another USB port: its detector is asked its loader first all the same.
    ListBench b;
    sim::SimAdapter &a = b.bus->addDetector("A1");
    a.detector().setMode(sim::Mode::Loader);
    TDeviseParam moved = b.scanned("A1");
    b.connect("A1");
    b.list.ClearConnectDevice();
    a.handler()->clearLog();
    a.detector().setMode(sim::Mode::Firmware);
    moved.Dev.LocId += 1;
    b.list.ConnectFTDI(moved);
    ASSERT_TRUE(linktest::waitUntil([&] { return linktest::allIdle(b.list); }));
    EXPECT_EQ(framesOf(a), (std::vector<C>{C::LoaderStatus, C::Identity}));
}

namespace {

// The sim detector's serial number now.
int32_t simSerial(sim::SimAdapter &a)
{
    return int32_t(a.detector().version().word("SerialMake"));
}

bool names(const QByteArray &file, int32_t serial)
{
    std::vector<TDetectorIdentity> ids;
    if (!parseUnlockedFile(file.toStdString(), ids).empty())
        return false;
    return std::any_of(ids.begin(), ids.end(),
                       [serial](const TDetectorIdentity &id) { return id.serial == serial; });
}

// Watches the file at every pause of the worker: whenever the detector may take writes, the file
// must name it by the identity it has then, since a program killed at that moment leaves only
// the file to the next run. `killedAt` keeps the file as the first moment `when` holds left it.
struct KillWatch
{
    KillWatch(linktest::SimBench &bench, sim::SimAdapter &a, QString file,
              std::function<bool()> when)
        : m_bench(bench)
    {
        bench.time.clock().setSleepHook([this, &a, file, when](int64_t) {
            if (!a.detector().writeEnabled())
                return;
            const QByteArray now = contents(file);
            ++looked;
            if (!names(now, simSerial(a)))
                ++unnamed;
            if (!taken && when()) {
                std::lock_guard lock(m_mutex);
                killedAt = now;
                taken = true;
            }
        });
    }
    ~KillWatch() { m_bench.time.clock().setSleepHook(nullptr); }

    std::atomic<int> looked = 0;
    std::atomic<int> unnamed = 0;
    std::atomic<bool> taken = false;
    QByteArray killedAt;

private:
    linktest::SimBench &m_bench;
    std::mutex m_mutex;
};

// The detector's first frames since the log was cleared: its identification (after any it left
// unanswered while it was starting), then the write disable, answered.
void expectLockedRightAfterItsIdentification(sim::SimAdapter &a)
{
    std::vector<sim::LogEntry> log = a.handler()->log();
    while (!log.empty() && log.front().cls == CommandClass::Identity && log.front().reply.empty())
        log.erase(log.begin());
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0].cls, CommandClass::Identity);
    EXPECT_EQ(log[1].cls, CommandClass::WriteKey);
    EXPECT_FALSE(log[1].reply.empty()) << "the disable is answered";
    EXPECT_FALSE(a.detector().writeEnabled());
}

// The program started again over a file a killed run left: the detector (still write-enabled)
// gets the answered write disable right after its identification, and is locked.
void expectLockedAtTheNextStart(sim::SimAdapter &a, const ProgramHome &home,
                                const QByteArray &killedAt)
{
    ASSERT_FALSE(killedAt.isEmpty());
    writeContents(home.file(), killedAt);
    a.detector().setWriteEnabled(true);
    a.handler()->clearFaults();
    a.handler()->clearLog();
    std::vector<QString> messages;
    ProgramRun next(messages);
    EXPECT_EQ(next.startMessage, "");
    next.connect("A1");
    expectLockedRightAfterItsIdentification(a);
    // A run killed while a write of a new identity was unanswered named both; the old one stays,
    // since nothing answers by it any more.
    EXPECT_FALSE(names(contents(home.file()), simSerial(a)));
    EXPECT_TRUE(messages.empty());
}

} // namespace

// An enable the detector took but whose reply never came: the detector is named from the moment
// the enable goes out, so a program killed while its reply is on its way leaves it to be locked by
// the next start; the batch given up leaves it named and marked, and a new search in the same run
// sends the answered disable right after the identification.
TEST(DeviceList, AnEnableWhoseReplyWasLostCountsAsWriteEnabled)
{
    ProgramHome home;
    linktest::SimBench bench;
    sim::SimAdapter &a = bench.bus->addDetector("A1");
    a.detector().behaviour().strictBracket = true;
    std::vector<QString> messages;
    QByteArray killedAt;
    {
        ProgramRun run(messages);
        TDevicePair pair = run.connect("A1");
        TDetectorIdentity id;
        ASSERT_TRUE(ListDevice->ReadRecord(
            pair, [&](const TTypeDevaseStructure &r) { ASSERT_TRUE(identityOf(r, id)); }));
        testsupport::arrangeRecord(*ListDevice, pair,
                                   [](TTypeDevaseStructure &r) { r.readState.system = true; });
        a.handler()->addFault(sim::faultOn(CommandClass::WriteKey, FaultKind::Silence, 8));
        {
            KillWatch watch(bench, a, home.file(), [] { return true; });
            for (TTypeCommand c :
                 {Write_command_Enable, Write_command_gasAlertSys, Write_command_Disable})
                ListDevice->StartCommada_ThereaD(pair, c);
            const TBatchId given = ListDevice->StartCommada_ThereaD_exe(pair);
            ASSERT_TRUE(linktest::waitUntil([&] { return ListDevice->GetFreeThereadAD(pair); }));
            EXPECT_TRUE(ListDevice->TakeBatchOutcome(pair, given)->has(TBatchFault::GaveUp));
            EXPECT_GT(watch.looked, 0);
            EXPECT_EQ(watch.unnamed, 0);
            killedAt = watch.killedAt;
        }
        EXPECT_EQ(a.handler()->count(CommandClass::SystemWrite), 0);
        ASSERT_TRUE(a.detector().writeEnabled());
        EXPECT_EQ(namedIn(home.file()), std::vector<TDetectorIdentity>{id});
        EXPECT_NE(run.logged().find("оставлен с разрешённой записью"), std::string::npos);

        // A new search: the identification, then the answered disable.
        a.handler()->clearFaults();
        a.handler()->clearLog();
        ListDevice->ClearConnectDevice();
        pair = run.connect("A1");
        expectLockedRightAfterItsIdentification(a);
        EXPECT_TRUE(namedIn(home.file()).empty());
    }
    EXPECT_TRUE(messages.empty());
    // The program killed while the enable's reply was on its way.
    expectLockedAtTheNextStart(a, home, killedAt);
}

// The board setup and the factory setup write the system block, which carries the serial number:
// the entry follows the detector to its new identity before the next frame goes out, so a program
// killed after that write leaves it locked by the next start; the bracket's closing command
// leaves no line behind, whatever identity the record holds by then.
TEST(DeviceList, AWriteThatGivesTheDetectorANewSerialIsFollowedThroughItsBracket)
{
    const struct
    {
        const char *what;
        std::vector<TTypeCommand> after; // what follows the system block's write
    } cases[] = {
        {"board setup",
         {Write_command_Cell_0, Write_command_Cell_1, Write_command_Cell_2, Write_command_Cell_3,
          Write_command_Cell_4, Write_command_Restart}},
        {"factory setup's settings page", {Write_command_Cell_0, Write_command_Disable}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ProgramHome home;
        linktest::SimBench bench;
        sim::SimAdapter &a = bench.bus->addDetector("A1");
        a.detector().behaviour().strictBracket = true;
        const int32_t oldSerial = simSerial(a);
        const int32_t newSerial = oldSerial + 1000;
        std::vector<QString> messages;
        QByteArray killedAt;
        {
            ProgramRun run(messages);
            const TDevicePair pair = run.connect("A1");
            testsupport::arrangeRecord(*ListDevice, pair, [](TTypeDevaseStructure &r) {
                r.readState.system = true;
                for (bool &cell : r.readState.cell)
                    cell = true;
            });
            auto staged = std::make_shared<TTypeDevaseStructure>();
            ASSERT_TRUE(
                ListDevice->ReadRecord(pair, [&](const TTypeDevaseStructure &r) { *staged = r; }));
            staged->SerialMake = newSerial;
            KillWatch watch(bench, a, home.file(), [&] { return simSerial(a) == newSerial; });
            ListDevice->StartCommada_ThereaD(pair, Write_command_Enable);
            ListDevice->StartCommada_ThereaD(pair, Write_command_gasAlertSys, staged);
            for (TTypeCommand next : c.after)
                ListDevice->StartCommada_ThereaD(pair, next);
            const TBatchId id = ListDevice->StartCommada_ThereaD_exe(pair);
            ASSERT_TRUE(linktest::waitUntil([&] { return ListDevice->GetFreeThereadAD(pair); }));
            EXPECT_FALSE(ListDevice->TakeBatchOutcome(pair, id)->failed());
            EXPECT_EQ(simSerial(a), newSerial);
            EXPECT_GT(watch.looked, 0);
            EXPECT_EQ(watch.unnamed, 0);
            EXPECT_TRUE(watch.taken);
            killedAt = watch.killedAt;
            EXPECT_TRUE(names(killedAt, newSerial));
            EXPECT_FALSE(a.detector().writeEnabled());
            EXPECT_TRUE(namedIn(home.file()).empty()) << "no stale line";
        }
        EXPECT_TRUE(messages.empty());
        expectLockedAtTheNextStart(a, home, killedAt);
    }
}

// An installed program's folder does not exist before its first start; the program makes it,
// and makes it again for the file when it went away meanwhile.
TEST(DeviceList, TheProgramFolderIsMadeForTheFileOfWriteEnabledDetectors)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/share/selvor";
    const QByteArray old = qgetenv("SELVOR_HOME");
    qputenv("SELVOR_HOME", folder.toLocal8Bit());
    linktest::SimBench bench;
    sim::SimAdapter &a = bench.bus->addDetector("A1");
    a.detector().behaviour().strictBracket = true;
    std::vector<QString> messages;
    {
        ProgramRun run(messages);
        EXPECT_EQ(run.startMessage, "");
        EXPECT_TRUE(QFileInfo(folder).isDir());
        const TDevicePair pair = run.connect("A1");
        ASSERT_TRUE(QDir(folder).removeRecursively());
        run.leaveWriteEnabled(a, pair);
        EXPECT_EQ(namedIn(folder + "/" + C_Unlocked_File).size(), 1u);
    }
    EXPECT_TRUE(messages.empty());
    if (old.isEmpty())
        qunsetenv("SELVOR_HOME");
    else
        qputenv("SELVOR_HOME", old);
}

// A file that cannot be kept is said on screen: a link to nothing in its place at the start, and
// the first write that fails, naming the file and that detectors left write-enabled will not be
// locked at the next start; once each, and the program goes on locking within the run.
TEST(DeviceList, AFileOfWriteEnabledDetectorsThatCannotBeKeptIsSaid)
{
    ProgramHome home;
    ASSERT_TRUE(QFile::link(QFileInfo(home.file()).absolutePath() + "/gone/list.txt", home.file()));
    linktest::SimBench bench;
    sim::SimAdapter &a = bench.bus->addDetector("A1");
    a.detector().behaviour().strictBracket = true;
    std::vector<QString> messages;
    {
        ProgramRun run(messages);
        EXPECT_NE(run.startMessage.find(home.file().toStdString()), std::string::npos)
            << run.startMessage;
        EXPECT_NE(run.startMessage.find("ссылка"), std::string::npos) << run.startMessage;
        const TDevicePair pair = run.connect("A1");
        run.leaveWriteEnabled(a, pair);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].contains(home.file())) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(QStringLiteral("не будут закрыты")))
            << messages[0].toStdString();
        EXPECT_NE(run.logged().find("не сохранён"), std::string::npos);

        // Still locked within the run, and the failed write is not said again.
        a.handler()->clearLog();
        ListDevice->SetStatusConnectGA(pair, true);
        ListDevice->StartCommada_ThereaD(pair, Read_command_reg_Servese_parametr);
        ListDevice->StartCommada_ThereaD_exe(pair);
        ASSERT_TRUE(linktest::waitUntil([&] { return ListDevice->GetFreeThereadAD(pair); }));
        EXPECT_FALSE(a.detector().writeEnabled());
        EXPECT_EQ(messages.size(), 1u);
    }
    EXPECT_TRUE(QFileInfo(home.file()).isSymLink()) << "the link is left as it was";
}

namespace {

// The firmware programming as it reaches the list: the switch into the loader, then the image in
// `batches` batches of one flash write each.
struct Programming
{
    ListBench &b;
    TDevicePair pair;
    std::shared_ptr<std::vector<uint8_t>> image =
        std::make_shared<std::vector<uint8_t>>(1024, uint8_t(0x5A));

    TBatchId run(const std::vector<TTypeCommand> &commands)
    {
        for (TTypeCommand c : commands)
            b.list.StartCommada_ThereaD(pair, c);
        const TBatchId id = b.list.StartCommada_ThereaD_exe(pair);
        EXPECT_TRUE(b.idle(pair));
        return id;
    }
    TBatchId write(int block)
    {
        b.list.StartCommada_ThereaFlash(pair, Programm_flash_write,
                                        BulkAddress(0x08000000u + uint32_t(block) * 256u),
                                        BulkCount(256), std::make_shared<TByteBulkTarget>(image));
        const TBatchId id = b.list.StartCommada_ThereaD_exe(pair);
        EXPECT_TRUE(b.idle(pair));
        return id;
    }
};

} // namespace

// The adapter pulled at each step after the switch into the loader: right after it, in the middle
// of the programming's last batch, or after that batch. Whether the adapter gave up, was cleared
// away by a search that did not find it, or came back under a new worker, the detector is still
// believed in its loader; only its own answer ends that.
TEST(DeviceList, ADetectorBelievedInItsLoaderStaysSoWhateverBecomesOfItsAdapter)
{
    using C = CommandClass;
    enum class Pulled
    {
        AfterTheSwitch,
        DuringTheLastBatch,
        AfterTheLastBatch
    };
    const struct
    {
        const char *what;
        Pulled pulled;
    } cases[] = {
        {"right after the switch", Pulled::AfterTheSwitch},
        {"during the last batch", Pulled::DuringTheLastBatch},
        {"after the last batch", Pulled::AfterTheLastBatch},
    };
    constexpr int C_Batches = 3;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ListBench b;
        sim::SimAdapter &a = b.bus->addDetector("A1");
        b.bus->addDetector("B2", anotherDetector(0x0458));
        Programming p{b, b.connect("A1")};
        // As the synchronisation names it.
        ASSERT_TRUE(b.list.ChangeRecord(p.pair, [](TTypeDevaseStructure &r) {
            r.nameGA = "СЕЛВОР-17Т5 №210123";
            return uint32_t(RG_Name);
        }));
        const TBatchId switched = p.run({Write_command_Enable, Write_command_Goto_programming});
        ASSERT_FALSE(b.list.TakeBatchOutcome(p.pair, switched)->failed());
        ASSERT_TRUE(b.list.GetOperation(p.pair).loader);

        if (c.pulled == Pulled::AfterTheSwitch)
            a.unplug();
        std::optional<TBatchOutcome> last;
        for (int i = 0; i < C_Batches && b.list.GetStatusConnectGA(p.pair); ++i) {
            if (c.pulled == Pulled::DuringTheLastBatch && i == C_Batches - 1)
                a.unplugAfterFrames(0);
            last = b.list.TakeBatchOutcome(p.pair, p.write(i));
        }
        ASSERT_TRUE(last);
        EXPECT_EQ(last->failed(), c.pulled != Pulled::AfterTheLastBatch);
        if (c.pulled == Pulled::AfterTheLastBatch) {
            a.unplug();
            b.list.SetStatusConnectGA(p.pair, true);
            EXPECT_TRUE(
                b.list.TakeBatchOutcome(p.pair, p.run({Read_command_statusProgramm}))->failed());
        }
        EXPECT_FALSE(b.list.GetStatusConnectGA(p.pair)) << "the adapter gave up";
        EXPECT_TRUE(b.list.GetOperation(p.pair).loader);
        EXPECT_TRUE(b.list.GetUnlistedLoaders().empty()) << "its adapter is still listed";

        // A search that does not find the adapter: the belief stays, by the adapter's serial.
        b.list.ClearConnectDevice();
        b.connect("B2");
        const std::vector<TBelievedLoader> unlisted = b.list.GetUnlistedLoaders();
        ASSERT_EQ(unlisted.size(), 1u);
        EXPECT_EQ(unlisted.front().serial, "A1");
        EXPECT_EQ(unlisted.front().name, "СЕЛВОР-17Т5 №210123");

        // Found again by a later search: its loader is asked first, and its loader answering
        // keeps the belief.
        a.replug();
        a.handler()->clearLog();
        b.list.ClearConnectDevice();
        const TDevicePair again = b.connect("A1");
        EXPECT_EQ(framesOf(a), std::vector<C>{C::LoaderStatus});
        EXPECT_TRUE(b.list.GetOperation(again).loader);
        EXPECT_TRUE(b.list.GetUnlistedLoaders().empty());

        // The loader restart answered: the firmware runs, and nothing more is believed.
        Programming restart{b, again};
        EXPECT_FALSE(b.list.TakeBatchOutcome(again, restart.run({Programm_flash_reset}))->failed());
        EXPECT_FALSE(b.list.GetOperation(again).loader);
        b.list.ClearConnectDevice();
        b.connect("B2");
        EXPECT_TRUE(b.list.GetUnlistedLoaders().empty());
    }
}

namespace {

// A record that has told the identity of the detector with serial number `serial` (0: none).
TTypeDevaseStructure recordOf(int32_t serial)
{
    TTypeDevaseStructure r;
    if (serial != 0) {
        r.SerialMake = serial;
        r.UID[0] = 0x00200000 + serial;
        r.readState.identity = true;
    }
    return r;
}

} // namespace

// What one worker makes of the run's belief in the detector behind its adapter, command by
// command: the belief ends on its detector's own answer alone (its identification naming it,
// its loader's restart answered, its firmware within the operation that switched it, or, for a
// detector known by its loader alone, the firmware its restart started); the firmware answering
// the status query is identified first; another detector identifying itself leaves the belief to
// the run, the worker no longer taking its detector for it.
TEST(LoaderBeliefs, ABeliefEndsOnItsDetectorsOwnAnswerAlone)
{
    using O = TCommandOutcome;
    using L = TLoaderBelief;
    constexpr uint8_t C_BatchEnd = 0xFF;
    constexpr int32_t X = 0x0457, Y = 0x0458;
    struct Step
    {
        uint8_t command;
        O outcome;
        L loader;         // the state's word after it
        int32_t told = 0; // the identity the record holds after it, 0: none
        TOperationOwner holder = 0;
        bool identifyNext = false;
    };
    // A firmware answers the status query, and its identification names another detector.
    const std::vector<Step> anotherIdentified = {
        {Read_command_statusProgramm, O::Answered, L::Firmware, 0, 0, true},
        {Read_command_reg_VersionDevise, O::Answered, L::Firmware, Y},
        {C_BatchEnd, O::Answered, L::Firmware, Y}};
    struct Case
    {
        const char *what;
        int32_t believed; // the identity the belief began with, 0: none
        std::vector<Step> steps;
        bool kept;     // the run still believes it
        bool takenFor; // the worker takes its detector for it
    } cases[] = {
        {"its loader answers",
         X,
         {{Read_command_statusProgramm, O::Answered, L::Known}},
         true,
         true},
        {"its firmware answers, identified as it",
         X,
         {{Read_command_statusProgramm, O::Answered, L::Firmware, 0, 0, true},
          {Read_command_reg_VersionDevise, O::Answered, L::Firmware, X}},
         false,
         false},
        {"another detector's firmware answers, identified as another", X, anotherIdentified, true,
         false},
        {"a firmware answers, its identification lost",
         X,
         {{Read_command_statusProgramm, O::Answered, L::Firmware, 0, 0, true},
          {Read_command_reg_VersionDevise, O::Lost, L::Firmware}},
         true,
         true},
        {"a firmware answers, the batch given up before its identification",
         X,
         {{Read_command_statusProgramm, O::Answered, L::Firmware, 0, 0, true},
          {C_BatchEnd, O::GivenUp, L::Firmware}},
         true,
         true},
        {"its loader's restart answered",
         X,
         {{Programm_flash_reset, O::Answered, L::Firmware}},
         false,
         false},
        {"its firmware, within the operation of its switch",
         X,
         {{Write_command_Goto_programming, O::Answered, L::Known, X, 7},
          {C_BatchEnd, O::Answered, L::Known, X, 7},
          {Read_command_statusProgramm, O::Answered, L::Firmware, X, 7}},
         false,
         false},
        {"a firmware, once the operation of its switch let go, identified as it",
         X,
         {{Write_command_Goto_programming, O::Answered, L::Known, X, 7},
          {C_BatchEnd, O::Answered, L::Known, X, 7},
          {Read_command_statusProgramm, O::Answered, L::Firmware, X, 8, true},
          {Read_command_reg_VersionDevise, O::Answered, L::Firmware, X, 8}},
         false,
         false},
        {"known by its loader alone, another detector identified", 0, anotherIdentified, true,
         false},
        {"known by its loader alone, the firmware its unanswered restart started",
         0,
         {{Programm_flash_reset, O::Lost, L::Known},
          {C_BatchEnd, O::Lost, L::Known},
          {Read_command_statusProgramm, O::Answered, L::Firmware}},
         false,
         false},
        {"known by its loader alone, its loader answers after the restart went out",
         0,
         {{Programm_flash_reset, O::Lost, L::Known},
          {Read_command_statusProgramm, O::Answered, L::Known},
          {C_BatchEnd, O::Answered, L::Known},
          {Read_command_statusProgramm, O::Answered, L::Firmware, 0, 0, true},
          {C_BatchEnd, O::GivenUp, L::Firmware}},
         true,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto beliefs = std::make_shared<TLoaderBeliefs>();
        TDetectorIdentity id;
        const TTypeDevaseStructure first = recordOf(c.believed);
        const bool identified = identityOf(first, id);
        const uint64_t key = beliefs->believe(0, "A1", "X", identified ? &id : nullptr);
        // A belief behind another adapter is none of this worker's business.
        beliefs->believe(0, "B2", "Z", nullptr);
        TLoaderBeliefFollower follower;
        follower.setBeliefs(beliefs);
        follower.bind("A1");
        ASSERT_TRUE(follower.follow());
        for (const Step &s : c.steps) {
            SCOPED_TRACE(int(s.command));
            const TTypeDevaseStructure record = recordOf(s.told);
            if (s.command == C_BatchEnd) {
                follower.batchEnded();
                continue;
            }
            // As the worker does, under the same lock hold as the record takes the reply.
            if (s.command == Read_command_reg_VersionDevise && s.outcome == O::Answered)
                follower.identified(record);
            EXPECT_EQ(follower.finished(s.command, s.outcome, s.loader, record, s.holder),
                      s.identifyNext);
            EXPECT_EQ(follower.believed(),
                      !s.identifyNext && beliefs->holds(key) && follower.followedKey() == key);
        }
        EXPECT_EQ(beliefs->holds(key), c.kept);
        EXPECT_EQ(follower.follow(), c.takenFor);
        EXPECT_EQ(follower.followedKey() == key, c.takenFor);
        EXPECT_EQ(beliefs->behind("B2").size(), 1u);
    }
}

namespace {

// Another detector put behind the adapter in place of the one there (the cable moved to it), in
// `mode`.
void putBehind(sim::SimAdapter &a, const sim::DetectorConfig &c, sim::Mode mode)
{
    a.handler()->withDetector([&](sim::DetectorModel &d) {
        d.version().setWord("SerialMake", c.serialMake);
        d.version().setWord("UID0", c.uid[0]);
        d.setMode(mode);
    });
}

std::vector<std::string> lettered(std::vector<std::string> serials)
{
    platform::nameSharedSerials(serials);
    return serials;
}

} // namespace

// A detector left in its loader, its adapter gone, and another detector answering under its
// adapter's serial number: on the same adapter (the cable moved to the next detector), or on a
// clone adapter that took its letter (clones sharing one serial are lettered in port order, so
// with the first pulled the second is listed under its name). Each search asks that serial's
// loader first; the other detector's firmware answers, its identification tells it apart, and it
// is listed and worked with in its firmware, while the belief stays, named as the first detector
// was. The first detector back in its loader is taken for the belief again; answering in its
// firmware, identified as itself, it ends it.
TEST(DeviceList, ABeliefStaysWhenAnotherDetectorAnswersUnderItsAdapterSerial)
{
    using C = CommandClass;
    const std::string C_Name = "СЕЛВОР-17Т5 №210123";
    const sim::DetectorConfig first; // the sim's default detector
    const struct
    {
        const char *what;
        std::vector<std::string> serials; // the adapters with the first detector's first
        std::vector<std::string> after;   // as listed once the first adapter is gone
    } cases[] = {
        {"the same adapter", {"A1"}, {"A1"}},
        {"a clone adapter taking the letter", lettered({"FT01", "FT01", "FT01"}),
         lettered({"FT01", "FT01"})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.serials.front(), c.after.front());
        ListBench b;
        std::vector<sim::SimAdapter *> adapters;
        for (std::size_t i = 0; i < c.serials.size(); ++i)
            adapters.push_back(&b.bus->addDetector(
                c.serials[i], i == 0 ? first : anotherDetector(0x0458 + uint32_t(i))));
        sim::SimAdapter &a = *adapters.front();
        Programming p{b, b.connect(c.serials.front())};
        ASSERT_TRUE(b.list.ChangeRecord(p.pair, [&](TTypeDevaseStructure &r) {
            r.nameGA = C_Name;
            return uint32_t(RG_Name);
        }));
        ASSERT_FALSE(b.list
                         .TakeBatchOutcome(
                             p.pair, p.run({Write_command_Enable, Write_command_Goto_programming}))
                         ->failed());
        ASSERT_TRUE(b.list.GetOperation(p.pair).loader);
        b.list.ClearConnectDevice();

        // The first adapter's place taken: behind the same serial now the next detector (the
        // one a clone adapter had), each clone after it one place on, the last place empty.
        const sim::DetectorConfig other = anotherDetector(0x0458 + (c.serials.size() > 1));
        putBehind(a, other, sim::Mode::Firmware);
        for (std::size_t i = 1; i < adapters.size(); ++i) {
            if (i < c.after.size())
                putBehind(*adapters[i], anotherDetector(0x0458 + uint32_t(i + 1)),
                          sim::Mode::Firmware);
            else
                adapters[i]->unplug();
        }
        for (int search = 0; search < 2; ++search) {
            SCOPED_TRACE(search);
            a.handler()->clearLog();
            b.list.ClearConnectDevice();
            for (const std::string &serial : c.after)
                b.connect(serial);
            const TDevicePair there = b.list.GetPair(0);
            EXPECT_EQ(framesOf(a), (std::vector<C>{C::LoaderStatus, C::Identity}));
            EXPECT_EQ(b.list.GetDevStatus(0), FT_dev_connect);
            EXPECT_EQ(b.list.GetIndexDev(0), int32_t(other.serialMake));
            EXPECT_FALSE(b.list.GetOperation(there).loader) << "the other runs its firmware";
            EXPECT_EQ(b.list.StartCommada_ThereaD(there, Read_command_reg_Servese_parametr).kind,
                      TQueueResult::Queued);
            EXPECT_TRUE(b.idle(there));
            const std::vector<TBelievedLoader> unlisted = b.list.GetUnlistedLoaders();
            ASSERT_EQ(unlisted.size(), 1u);
            EXPECT_EQ(unlisted.front().serial, c.serials.front());
            EXPECT_EQ(unlisted.front().name, C_Name);
        }

        // The first detector back behind its adapter, still in its loader: taken for it again.
        putBehind(a, first, sim::Mode::Loader);
        a.handler()->clearLog();
        b.list.ClearConnectDevice();
        const TDevicePair back = b.connect(c.serials.front());
        EXPECT_EQ(framesOf(a), std::vector<C>{C::LoaderStatus});
        EXPECT_TRUE(b.list.GetOperation(back).loader);
        EXPECT_EQ(b.list.GetOperation(back).loaderName, C_Name);
        EXPECT_TRUE(b.list.GetUnlistedLoaders().empty());

        // Restarted behind the link's back: its firmware answers and tells who it is.
        putBehind(a, first, sim::Mode::Firmware);
        a.handler()->clearLog();
        b.list.ClearConnectDevice();
        const TDevicePair restarted = b.connect(c.serials.front());
        EXPECT_EQ(framesOf(a), (std::vector<C>{C::LoaderStatus, C::Identity}));
        EXPECT_FALSE(b.list.GetOperation(restarted).loader);
        EXPECT_TRUE(b.list.GetUnlistedLoaders().empty());
        a.handler()->clearLog();
        b.list.ClearConnectDevice();
        b.connect(c.serials.front());
        EXPECT_EQ(framesOf(a), std::vector<C>{C::Identity}) << "nothing is believed any more";
    }
}

/*
 * Tests TDebugLog, which queues exchange events as lines and hands them out through
 * MessageToRichEdit. EnableGlobal, EnableCommand and EnableCommandData decide which calls add
 * lines. Command, read, error and problem lines need the first two switches, and byte dumps need
 * all three. Each drain empties the queue, so a test sees only the lines added since its last
 * drain. The tests also cover line texts and colours, 32-byte dump lines, the C_Log_MaxLines cap
 * on a log nobody drains, and several writer threads against one draining thread.
 */
#include <thread>

#include <gtest/gtest.h>

#include "data/text_format.h"
#include "link/exchange_log.h"
#include "tests/support/platform_overrides.h"

namespace {

// The frame length is what the log reports as "leng -Nbyte"; the counting byte values matter only
// for the dumps.
TListInterfaseCommand command(uint8_t type, std::size_t frameLength)
{
    TListInterfaseCommand c;
    c.TypeCommand = type;
    for (std::size_t i = 0; i < frameLength; ++i)
        c.buff.push_back(uint8_t(i));
    return c;
}

// Collects the lines in the order MessageToRichEdit hands them over. The call also empties the
// log, as count() falling to 0 shows further down.
std::vector<TmessageToLog> drain(TDebugLog &log)
{
    std::vector<TmessageToLog> out;
    log.MessageToRichEdit([&](const TmessageToLog &line) { out.push_back(line); });
    return out;
}

TEST(ExchangeLog, SwitchesDecideWhatIsLogged)
{
    struct Case
    {
        bool global, commands, data;
        std::size_t commandLines; // for an 8-byte frame
        std::size_t replyLines;   // for a 70-byte reply
    };
    // With all three switches on, the 8-byte frame gives its line and one dump line, and the
    // 70-byte reply gives its line and three dump lines of 32, 32 and 6 bytes. With data off, each
    // event gives one line. Unless both global and command logging are on, nothing is queued.
    const Case cases[] = {
        {false, false, false, 0, 0}, {false, true, true, 0, 0}, {true, false, true, 0, 0},
        {true, true, false, 1, 1},   {true, true, true, 2, 4},
    };
    for (const Case &c : cases) {
        TDebugLog log;
        log.EnableGlobal(c.global);
        log.EnableCommand(c.commands);
        log.EnableCommandData(c.data);
        log.AddMessageCommand(command(3, 8));
        EXPECT_EQ(drain(log).size(), c.commandLines) << c.global << c.commands << c.data;
        log.AddMessageReadData(std::vector<uint8_t>(70, 0xAB));
        EXPECT_EQ(drain(log).size(), c.replyLines) << c.global << c.commands << c.data;
        log.AddMessageErrorRead(1, 2, 3);
        // An error or a problem gives a header line and a text line whenever global and command
        // logging are both on, whatever the data switch says; commandLines is nonzero in just
        // those rows.
        EXPECT_EQ(drain(log).size(), c.commandLines ? 2u : 0u);
        log.AddMessageProblem("not queued");
        EXPECT_EQ(drain(log).size(), c.commandLines ? 2u : 0u);
    }
}

TEST(ExchangeLog, LinesCarryTheirTextsAndColours)
{
    // The headers must carry exactly the stamp read just below, so this test depends on
    // VirtualTime holding the time all_GetTimeData reports.
    testsupport::VirtualTime time;
    TDebugLog log;
    log.EnableGlobal(true);
    log.EnableCommand(true);
    const std::string stamp = all_GetTimeData();
    log.AddMessageCommand(command(3, 8));
    log.AddMessageReadData(std::vector<uint8_t>(37, 1));
    log.AddMessageErrorRead(4, 7, 0);
    log.AddMessageProblem("Command №9 not queued: команда не построена");
    const auto lines = drain(log);
    // The command and the read each put header and text on one line, since dumps are off. The
    // error and the problem each give a bare header line followed by their text, indented six
    // spaces.
    ASSERT_EQ(lines.size(), 6u);
    const QString head = QString::fromStdString(" ?  " + stamp);
    EXPECT_EQ(lines[0].text(), head + QString::fromUtf8("      Command №3 leng -8byte"));
    EXPECT_EQ(lines[0].color, clBlack);
    EXPECT_EQ(lines[1].text(), head + "      Commanda complite. Data read 37byte");
    EXPECT_EQ(lines[1].color, clNavy);
    EXPECT_EQ(lines[2].text(), head);
    EXPECT_EQ(lines[3].text(), "      Commanda eror:crc:4 er:7 ew:0");
    EXPECT_EQ(lines[4].text(), head);
    EXPECT_EQ(lines[5].text(),
              QString::fromUtf8("      Command №9 not queued: команда не построена"));
    for (std::size_t i = 2; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].color, clRed) << i;
    for (const auto &line : lines) {
        EXPECT_EQ(line.SizeFont, 8);
        EXPECT_LE(line.name.size(), C_Log_LineLength);
    }
    // The arrow is outside the code page the lines are kept in.
    EXPECT_EQ(lines[0].name.substr(0, 4), " ?  ");
}

TEST(ExchangeLog, DumpsHold32BytesALine)
{
    struct Case
    {
        std::size_t bytes;
        std::vector<std::size_t> perLine;
    };
    // Dump lines indent twelve spaces and write each byte as two uppercase hex digits and a space,
    // 32 to a line. An empty reply gives only the reply line, and 33 bytes spill a single byte
    // onto a second line.
    const Case cases[] = {{0, {}}, {8, {8}}, {32, {32}}, {33, {32, 1}}, {70, {32, 32, 6}}};
    for (const Case &c : cases) {
        TDebugLog log;
        log.EnableGlobal(true);
        log.EnableCommand(true);
        log.EnableCommandData(true);
        std::vector<uint8_t> bytes(c.bytes);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(0xF0 + i);
        log.AddMessageReadData(bytes);
        const auto lines = drain(log);
        ASSERT_EQ(lines.size(), 1 + c.perLine.size()) << c.bytes;
        std::size_t at = 0;
        for (std::size_t l = 0; l < c.perLine.size(); ++l) {
            std::string expected(12, ' ');
            for (std::size_t i = 0; i < c.perLine[l]; ++i, ++at) {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%02X ", bytes[at]);
                expected += hex;
            }
            EXPECT_EQ(lines[1 + l].name, expected);
            EXPECT_EQ(lines[1 + l].color, clNavy);
            EXPECT_EQ(lines[1 + l].mess, mess_array_byte);
        }
    }
}

TEST(ExchangeLog, DrainingAnEmptyLogAppendsNothing)
{
    TDebugLog log;
    EXPECT_TRUE(drain(log).empty());
}

TEST(ExchangeLog, AClosedConsoleDoesNotLetTheLogGrowWithoutBound)
{
    TDebugLog log;
    log.EnableGlobal(true);
    log.EnableCommand(true);
    const std::size_t extra = 150;
    // Each error adds two lines, so 2 × (C_Log_MaxLines + 150) lines go into a log that keeps at
    // most C_Log_MaxLines while nobody drains it.
    for (std::size_t i = 0; i < C_Log_MaxLines + extra; ++i)
        log.AddMessageErrorRead(int32_t(i), 0, 0); // two lines each
    EXPECT_EQ(log.count(), C_Log_MaxLines);
    const auto lines = drain(log);
    // Draining yields one extra line ahead of the kept ones: a notice naming how many were
    // dropped, here 2 × (max + 150) − max = max + 300.
    ASSERT_EQ(lines.size(), C_Log_MaxLines + 1);
    const std::size_t dropped = 2 * (C_Log_MaxLines + extra) - C_Log_MaxLines;
    EXPECT_NE(lines[0].name.find(std::to_string(dropped)), std::string::npos) << lines[0].name;
    // The newest lines are the ones kept.
    EXPECT_EQ(lines.back().name, "      Commanda eror:crc:" +
                                     std::to_string(C_Log_MaxLines + extra - 1) + " er:0 ew:0");
    EXPECT_EQ(log.count(), 0u);
}

TEST(ExchangeLog, LinesOfSeveralWorkersNeverInterleaveWithinAnEvent)
{
    TDebugLog log;
    log.EnableGlobal(true);
    log.EnableCommand(true);
    log.EnableCommandData(true);
    // Each event is a 40- or 41-byte frame with data logging on, so it yields one text line and
    // two dump lines: 32 bytes, then 8 or 9.
    constexpr int kWorkers = 4;
    constexpr int kEvents = 300;
    std::vector<TmessageToLog> seen;
    std::atomic<bool> done{false};
    // Only this thread touches seen until it is joined. Once done is set, it drains once more so
    // lines added after its last pass are not lost.
    std::thread console([&] {
        while (!done) {
            log.MessageToRichEdit([&](const TmessageToLog &l) { seen.push_back(l); });
            std::this_thread::yield();
        }
        log.MessageToRichEdit([&](const TmessageToLog &l) { seen.push_back(l); });
    });
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            for (int e = 0; e < kEvents; ++e)
                log.AddMessageCommand(command(uint8_t(2 + w), 40 + std::size_t(e % 2)));
        });
    }
    for (auto &t : workers)
        t.join();
    done = true;
    console.join();
    ASSERT_EQ(seen.size(), std::size_t(kWorkers * kEvents * 3)); // a line and two dump lines
    for (std::size_t i = 0; i < seen.size(); i += 3) {
        EXPECT_EQ(seen[i].mess, Mess_string);
        EXPECT_EQ(seen[i + 1].mess, mess_array_byte);
        EXPECT_EQ(seen[i + 2].mess, mess_array_byte);
    }
    // Per worker, events come out in the order they went in (frame length alternates).
    for (int w = 0; w < kWorkers; ++w) {
        const std::string tag = QString::fromUtf8("Command №%1 ").arg(2 + w).toStdString();
        // Lines keep their text in a single-byte code page, so the search key writes the number
        // sign as that page's byte; tag, in UTF-8, serves only to label a failure.
        const std::string tagCp = "Command \xB9" + std::to_string(2 + w) + " ";
        int e = 0;
        for (const auto &l : seen) {
            if (l.name.find(tagCp) == std::string::npos)
                continue;
            // Each worker alternates 40 and 41 bytes, so the e-th line found for it must show 40 +
            // e % 2; any reordering within one worker breaks the alternation.
            EXPECT_NE(l.name.find("leng -" + std::to_string(40 + e % 2) + "byte"),
                      std::string::npos);
            ++e;
        }
        EXPECT_EQ(e, kEvents) << tag;
    }
}

} // namespace

/*
 * Checks the correction archive code at three levels: a single characteristic packed as a blob and
 * written as hex text, the fixed binary layout of the per-channel temperature-measure entries, and
 * the archive file built from both with its named sections. A blob is a 12-byte header followed by
 * 4 bytes per value, as the size checks show. The fixture fills old slots, new slots and entries
 * with values that differ per channel, including -0.0f and the denormal 1e-40f, so sameBits proves
 * a round trip exact to the bit. Reading a damaged file must fail and leave the caller's arrays
 * untouched. The last test checks the archive path built from a device record and a time.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <regex>

#include <QDir>
#include <QTemporaryDir>

#include "data/codes.h"
#include "settings/correction_archive_file.h"

namespace {

// mleng comes from the temperature count, so callers wanting an odd shape overwrite it, arrayCount
// or data afterwards.
TFeaturesData feature(uint8_t kind, std::vector<float> temps, std::vector<float> values)
{
    TFeaturesData f;
    f.mtype = kind;
    f.mleng = static_cast<int32_t>(temps.size());
    f.arrayCount = 2;
    f.data = {std::move(temps), std::move(values)};
    return f;
}

std::string readText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeText(const std::string &path, const std::string &text)
{
    // The temporary stream is flushed and closed at the end of the statement, before the next read
    // of the file.
    std::ofstream(path, std::ios::binary) << text;
}

// Only the first occurrence is replaced. A missing pattern is reported as a test failure and the
// text comes back unchanged, so the remaining rows still run.
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// Floats are compared by bit pattern because == treats -0.0 as equal to 0.0 and could not show
// that a sign or a denormal survived.
bool sameBits(const TFeaturesData &a, const TFeaturesData &b)
{
    if (a.mtype != b.mtype || a.mleng != b.mleng || a.arrayCount != b.arrayCount ||
        a.data.size() != b.data.size())
        return false;
    for (std::size_t c = 0; c < a.data.size(); ++c) {
        if (a.data[c].size() != b.data[c].size())
            return false;
        for (std::size_t r = 0; r < a.data[c].size(); ++r)
            if (std::bit_cast<uint32_t>(a.data[c][r]) != std::bit_cast<uint32_t>(b.data[c][r]))
                return false;
    }
    return true;
}

TEST(CorrectionArchiveBlob, HexOfCharacteristics)
{
    // An eC_Feat_End kind packs to the same 24 zero digits as an empty characteristic.
    TFeaturesData kind5 = feature(eC_Feat_End, {1}, {2});
    const TFeaturesData defaultKus = feature(eC_Feat_temp_Kus, {-38, -20, 5, 20, 35, 40, 48},
                                             {100, 100, 100, 100, 100, 100, 100});
    const struct
    {
        TFeaturesData feature;
        std::string hex;
    } rows[] = {
        {feature(eC_Feat_temp_Kus, {-40, 20}, {95, 100}),
         "010000000200000002000000000020C20000BE420000A0410000C842"},
        {TFeaturesData{}, std::string(24, '0')},
        {kind5, std::string(24, '0')},
        {defaultKus, "01000000"
                     "07000000"
                     "02000000"
                     "000018C2"
                     "0000C842"
                     "0000A0C1"
                     "0000C842"
                     "0000A040"
                     "0000C842"
                     "0000A041"
                     "0000C842"
                     "00000C42"
                     "0000C842"
                     "00002042"
                     "0000C842"
                     "00004042"
                     "0000C842"},
    };
    for (const auto &row : rows) {
        // truncated starts as true, so the check below proves that WriteToMemBuffer clears it
        // itself.
        bool truncated = true;
        EXPECT_EQ(toHexText(WriteToMemBuffer(row.feature, &truncated)), row.hex);
        EXPECT_FALSE(truncated);
    }
    // 136 hex digits are 68 bytes: the 12-byte header plus 7 temperatures and 7 values at 4 bytes
    // each.
    EXPECT_EQ(rows[3].hex.size(), 136u);
}

TEST(CorrectionArchiveBlob, HeaderOverstatingItsTableIsPackedShort)
{
    TFeaturesData f = feature(eC_Feat_temp_Ifon, {1, 2}, {3, 4});
    // The blob holds only what is present: 12 + 4 * 4 bytes for two rows of two columns. It reads
    // back with mleng 2, and truncated reports the shortfall.
    f.mleng = 30; // a header copied from elsewhere, with a table of two rows
    bool truncated = false;
    const std::vector<uint8_t> blob = WriteToMemBuffer(f, &truncated);
    EXPECT_TRUE(truncated);
    EXPECT_EQ(blob.size(), 12u + 4 * 4);
    std::string problem;
    const auto back = ReadToMemFeatOld(blob, &problem);
    ASSERT_TRUE(back) << problem;
    EXPECT_EQ(back->mleng, 2);
    EXPECT_EQ(back->data, f.data);

    // Never more than 201 values, whatever the table holds.
    TFeaturesData big =
        feature(eC_Feat_LinInterpolation, std::vector<float>(150, 1), std::vector<float>(150, 2));
    // 300 values are held, but the blob takes 12 + 4 * 200 bytes and truncated is set again.
    EXPECT_EQ(WriteToMemBuffer(big, &truncated).size(), 12u + 4 * 200);
    EXPECT_TRUE(truncated);
}

TEST(CorrectionArchiveBlob, MalformedValuesAreRefused)
{
    const struct
    {
        const char *hex;
        bool hexValid, blobValid;
    } rows[] = {
        {"0100000", false, false},                         // odd length
        {"ZZ", false, false},                              // not hexadecimal
        {"01000000FFFFFFFF02000000", true, false},         // rows -1
        {"01000000E803000002000000", true, false},         // rows 1000
        {"01000000E803000000000000", true, false},         // rows 1000 of no column
        {"01000000FFFFFF7F00000000", true, false},         // rows 2^31-1 of no column
        {"010000000100000003000000", true, false},         // three columns
        {"0100000002000000020000000000A041", true, false}, // shorter than its header says
        {"01000000020000", true, false},                   // shorter than a header
        {"", true, true},                                  // empty: no characteristic
        {"000000000500000002000000", true, true},          // kind 0 with a stale size
        {"FF0000000200000002000000", true, true},          // kind 255 reads as none
    };
    // Each row is checked at two stages. fromHexText rejects bad text; decodable bytes then go to
    // ReadToMemFeatOld. Every accepted row here must read as an empty characteristic, and every
    // refused one must explain itself in problem.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.hex);
        const auto bytes = fromHexText(row.hex);
        ASSERT_EQ(bytes.has_value(), row.hexValid);
        if (!bytes)
            continue;
        std::string problem;
        const auto f = ReadToMemFeatOld(*bytes, &problem);
        EXPECT_EQ(f.has_value(), row.blobValid);
        if (f) {
            EXPECT_EQ(f->mtype, eC_Feat_none);
            EXPECT_TRUE(f->data.empty());
        } else {
            EXPECT_FALSE(problem.empty());
        }
    }
}

TEST(CorrectionArchiveEntries, LayoutAndMarks)
{
    TEnterTempMeasureAllCell entries;
    entries[0].TempMeasure[0] = {-38, {0, 0, 190}, {0, 0, 190}};
    entries[0].bCorrect = true;
    std::vector<uint8_t> bytes = encodeEntries(entries);
    // 720 bytes in all. The mark of entry 0 sits at byte 140 and that of entry 1 at 144 + 140, so
    // each entry takes 144 bytes.
    ASSERT_EQ(bytes.size(), 720u);
    // The first 28 bytes are the entry's seven floats in order: the temperature, then the two
    // three-value groups.
    EXPECT_EQ(toHexText({bytes.begin(), bytes.begin() + 28}), "000018C2"
                                                              "00000000"
                                                              "00000000"
                                                              "00003E43"
                                                              "00000000"
                                                              "00000000"
                                                              "00003E43");
    EXPECT_EQ(bytes[140], 1);
    EXPECT_EQ(bytes[144 + 140], 0);

    // Decoding treats any non-zero byte as a mark, not only the 1 that encoding writes.
    bytes[144 + 140] = 0x7F; // any non-zero byte is a mark
    const auto back = decodeEntries(bytes);
    ASSERT_TRUE(back);
    EXPECT_TRUE((*back)[0].bCorrect);
    EXPECT_TRUE((*back)[1].bCorrect);
    EXPECT_FALSE((*back)[2].bCorrect);
    EXPECT_EQ((*back)[0].TempMeasure[0].PGS[2], 190);
    bytes.resize(719);
    // One byte short of the fixed size is refused outright.
    EXPECT_FALSE(decodeEntries(bytes));
}

class CorrectionArchiveFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        path = m_dir.filePath("archive.tmp").toStdString();
        for (std::size_t i = 0; i < C_Channel_Count; ++i) {
            // -0.0f and 1e-40f are included so that a write through text that lost the sign or
            // flushed denormals would fail sameBits.
            olds[i][0] = feature(eC_Feat_temp_Kus, {-40, 20, 60}, {95, -0.0f, 1e-40f});
            // float(i) makes each channel's slot 1 differ, so data landing in another channel's
            // section would be caught.
            olds[i][1] = feature(eC_Feat_temp_Ifon, {-40, 50}, {0.5f, float(i)});
            news[i][0] = feature(eC_Feat_temp_Kus, {-38, 48}, {80, 120.5f});
            news[i][2] = feature(eC_Feat_LinInterpolation, {0, 100}, {0, 50});
            entries[i].bCorrect = i % 2 == 0;
            for (int p = 0; p < C_TempPoints; ++p)
                entries[i].TempMeasure[p] = {
                    C_DefaultPointTemp[p], {0, 1.5f, 190}, {-2, 1.25f, 182 + float(i)}};
        }
        // Channel 3 slot 3 holds one column with one value; the round trip must keep even this
        // shape bit-exact, and the write gives no notes.
        olds[3][3] = feature(eC_Feat_lianer, {7}, {});
        olds[3][3].data.resize(1); // one column
        olds[3][3].arrayCount = 1;
    }

    TCorrectionArchiveResult read()
    {
        // The outputs are cleared first, so values left from an earlier read cannot satisfy the
        // comparisons.
        readNew = {};
        readOld = {};
        readEntries = {};
        return ReadFile(path, readNew, readOld, readEntries);
    }

    QTemporaryDir m_dir;
    std::string path;
    TFeaturesDataCellAll news;
    TFeaturesDataCellGA olds;
    TEnterTempMeasureAllCell entries;
    TFeaturesDataCellAll readNew;
    TFeaturesDataCellGA readOld;
    TEnterTempMeasureAllCell readEntries;
};

TEST_F(CorrectionArchiveFile, WriteThenReadIsBitExact)
{
    const auto written = WriteFile(path, news, olds, entries);
    ASSERT_TRUE(written.ok) << written.message;
    EXPECT_TRUE(written.notes.empty());
    const auto loaded = read();
    ASSERT_TRUE(loaded.ok) << loaded.message;
    for (std::size_t i = 0; i < C_Channel_Count; ++i)
        for (std::size_t k = 0; k < C_Feature_Slots; ++k) {
            EXPECT_TRUE(sameBits(readOld[i][k], olds[i][k])) << i << "/" << k;
            EXPECT_TRUE(sameBits(readNew[i][k], news[i][k])) << i << "/" << k;
        }
    EXPECT_EQ(encodeEntries(readEntries), encodeEntries(entries));

    // Sections in the order written, names without the original's trailing blank.
    const std::string text = readText(path);
    // All OLD sections come before the NEW ones and the entries come last. Each section line and
    // key line ends in CRLF.
    EXPECT_LT(text.find("[OLD FEATURES 4]"), text.find("[NEW FEATURES 0]"));
    EXPECT_LT(text.find("[NEW FEATURES 4]"), text.find("[MEANS FEATURES]\r\nFeat="));
    EXPECT_NE(text.find("[OLD FEATURES 0]\r\nFeat 0=0100000003000000"), std::string::npos);
}

TEST_F(CorrectionArchiveFile, NamesWithTheOriginalTrailingBlankRead)
{
    ASSERT_TRUE(WriteFile(path, news, olds, entries).ok);
    std::string text =
        replaced(readText(path), "[MEANS FEATURES]\r\nFeat=", "[MEANS FEATURES ]\r\nFeat =");
    writeText(path, text);
    ASSERT_TRUE(read().ok);
    EXPECT_EQ(encodeEntries(readEntries), encodeEntries(entries));
}

TEST_F(CorrectionArchiveFile, MissingNewKeyIsAnEmptySlot)
{
    ASSERT_TRUE(WriteFile(path, news, olds, entries).ok);
    const std::string text = readText(path);
    const auto section = text.find("[NEW FEATURES 1]");
    const auto key = text.find("Feat 2=", section);
    // This removes the "Feat 2=" line of channel 1, including its CRLF; only that slot reads as
    // empty, and channel 0's slot 2 is still intact.
    writeText(path, text.substr(0, key) + text.substr(text.find("\r\n", key) + 2));
    ASSERT_TRUE(read().ok);
    EXPECT_EQ(readNew[1][2].mtype, eC_Feat_none);
    EXPECT_TRUE(readNew[1][2].data.empty());
    EXPECT_TRUE(sameBits(readNew[0][2], news[0][2]));
}

TEST_F(CorrectionArchiveFile, HostileFilesAreRefusedAndChangeNothing)
{
    ASSERT_TRUE(WriteFile(path, news, olds, entries).ok);
    const std::string good = readText(path);
    // The start of channel 0's slot 0 key as written. Most rows rewrite this prefix into a damaged
    // form.
    const std::string kus = "Feat 0=0100000002000000020000000000";
    const std::string nan = toHexText(WriteToMemBuffer(
        feature(eC_Feat_temp_Kus, {1}, {std::numeric_limits<float>::quiet_NaN()})));
    const std::string entriesKey = "[MEANS FEATURES]\r\nFeat=";
    const struct
    {
        const char *what;
        std::string text;
    } rows[] = {
        {"odd length", replaced(good, kus, "Feat 0=010000000200000002000000000")},
        {"not hex", replaced(good, kus, "Feat 0=ZZ00000002000000020000000000")},
        {"rows -1", replaced(good, kus, "Feat 0=01000000FFFFFFFF020000000000")},
        {"rows 1000", replaced(good, kus, "Feat 0=01000000E8030000020000000000")},
        {"NaN in a new slot", replaced(good, "[NEW FEATURES 2]\r\nFeat 0=",
                                       "[NEW FEATURES 2]\r\nFeat 0=" + nan + "\r\nX=")},
        {"entries short", replaced(good, entriesKey, entriesKey + "00\r\nX=")},
        {"foreign file", "[Description]\r\nGAS=CO\r\n"},
        {"empty file", ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        writeText(path, row.text);
        // The outputs are preloaded with marker values, and a refused file must leave them exactly
        // as they were.
        readNew[0][0] = feature(eC_Feat_temp_Ifon, {5}, {6});
        readEntries[0].bCorrect = true;
        const TFeaturesDataCellAll keptNew = readNew;
        const auto result = ReadFile(path, readNew, readOld, readEntries);
        EXPECT_FALSE(result.ok);
        // Refused as no archive of this kind, or (the empty file) as no file to read at all.
        EXPECT_NE(result.message.find("Файл " + path + " не "), std::string::npos)
            << result.message;
        EXPECT_TRUE(sameBits(readNew[0][0], keptNew[0][0]));
        EXPECT_TRUE(readEntries[0].bCorrect);
    }
    EXPECT_FALSE(
        ReadFile(m_dir.filePath("none.tmp").toStdString(), readNew, readOld, readEntries).ok);
}

TEST_F(CorrectionArchiveFile, FailedWriteLeavesTheOldFileAndSaysSo)
{
    ASSERT_TRUE(WriteFile(path, news, olds, entries).ok);
    const std::string before = readText(path);
    // The folder does not exist, so the write must fail with a message naming that folder, while
    // the archive already at path keeps its bytes.
    const std::string blocked = m_dir.filePath("no-such-folder/archive.tmp").toStdString();
    const auto result = WriteFile(blocked, news, olds, entries);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "Unable to write to " + blocked + ": папка «" +
                                  m_dir.filePath("no-such-folder").toStdString() +
                                  "» не существует.");
    EXPECT_EQ(readText(path), before);
}

TEST(CorrectionArchiveName, FolderDetectorAndTimeStamp)
{
    QTemporaryDir home;
    const char *old = std::getenv("SELVOR_HOME");
    const std::string oldHome = old ? old : "";
    setenv("SELVOR_HOME", home.path().toUtf8().constData(), 1);
    TTypeDevaseStructure record;
    record.nameGA = "СЕЛВОР-17Т5 №12/3";
    record.UID_str = "00AB0000000100000002";
    // The name is the device name with '/' turned into '_', then the UID, then the time as a
    // four-digit year followed by two digits each for month, day, hour, minute and second, all
    // placed in the archives folder under the home.
    const std::string path =
        correctionArchivePath(record, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    EXPECT_EQ(path, home.path().toStdString() +
                        "/archives/СЕЛВОР-17Т5 №12_3_00AB0000000100000002_20260304050607.tmp");
    // The previous SELVOR_HOME is restored, or removed if there was none.
    if (old)
        setenv("SELVOR_HOME", oldHome.c_str(), 1);
    else
        unsetenv("SELVOR_HOME");
}

} // namespace

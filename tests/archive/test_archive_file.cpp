/*
 * Tests encoding and decoding of archive files and the names and text they produce. Archives are
 * built from numbered records in three lists with a header encoded from a device record. They are
 * encoded, decoded and encoded again, or mutated into invalid files and checked for refusal. The
 * size rule is a 2120-byte fixed part plus 72 bytes per record. The tests also check the record
 * made from a loaded file, the file-name formats, and the Windows-1251 table text.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "archive/archive_file.h"
#include "archive/archive_filter.h"
#include "platform/codepage.h"

namespace {

// Fills every byte with n*7 plus its position, wrapped to 8 bits, so records with different n
// differ and a misplaced record breaks the equality checks.
TTypeHistoryR4 numbered(int n)
{
    TTypeHistoryR4 r;
    for (std::size_t b = 0; b < C_Length_TTypeHistoryR4; ++b)
        r.setByteAt(b, uint8_t(n * 7 + b));
    return r;
}

TArchiveLists lists(int ev, int me, int ext)
{
    TArchiveLists l;
    for (int i = 0; i < ev; ++i)
        l.events.push_back(numbered(i));
    for (int i = 0; i < me; ++i)
        l.measures.push_back(numbered(1000 + i));
    for (int i = 0; i < ext; ++i)
        l.externals.push_back(numbered(5000 + i));
    return l;
}

TDeviceImage headerOf(const std::string &name)
{
    TTypeDevaseStructure r;
    r.nameGA = name;
    r.SerialMake = 0x1234;
    r.UID[0] = 0xAB;
    r.SystemParametr.ExternFlash = true;
    return encodeImage(r);
}

// Overwrites four bytes at the offset, lowest first. For example, -1 becomes FF FF FF FF through
// the unsigned cast.
void putLe32(QByteArray &bytes, std::size_t at, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[qsizetype(at) + i] = char(uint32_t(v) >> (8 * i));
}

TEST(ArchiveFile, SizeFollowsTheCountsAndSaveLoadSaveIsByteIdentical)
{
    for (auto [ev, me, ext] : {std::tuple{1000, 3000, 0}, {0, 0, 0}, {8000, 3000, 1540}}) {
        const TArchiveLists l = lists(ev, me, ext);
        const QByteArray first = encodeArchiveFile(headerOf("ГА №5"), 2, l);
        // With 1000, 3000 and 0 records: 2120 + 72 × 4000 = 290120, the same value checked below
        // with a different name and period.
        EXPECT_EQ(std::size_t(first.size()), 2120 + 72 * std::size_t(ev + me + ext));
        const TArchiveFileRead read = decodeArchiveFile(first);
        ASSERT_TRUE(read.file) << read.error.toStdString();
        EXPECT_EQ(read.file->period, 2);
        EXPECT_EQ(read.file->lists, l);
        EXPECT_EQ(encodeArchiveFile(read.file->header, read.file->period, read.file->lists), first);
    }
    EXPECT_EQ(encodeArchiveFile(headerOf("x"), 0, lists(1000, 3000, 0)).size(), 290120);
}

// Every hostile file is refused with its reason; none gets near a list.
TEST(ArchiveFile, HostileFilesAreRefused)
{
    // Has 6 records, so its length is 2120 + 72 × 6 = 2552. Each case below changes one thing
    // about it.
    const QByteArray good = encodeArchiveFile(headerOf("A"), 1, lists(3, 2, 1));
    struct Case
    {
        const char *what;
        std::function<QByteArray()> make;
        const char *reason; // empty: loads
    } cases[] = {
        {"exact", [&] { return good; }, ""},
        {"empty", [] { return QByteArray(); }, "короче"},
        {"under the record", [&] { return good.left(2119); }, "короче"},
        {"one byte short", [&] { return good.left(good.size() - 1); }, "длина"},
        {"trailing bytes", [&] { return good + QByteArray(5, 'x'); }, "длина"},
        {"negative count",
         [&] {
             QByteArray b = good;
             putLe32(b, C_Offset_HistoryCount_Me, -1);
             return b;
         },
         "число"},
        {"count above capacity",
         [&] {
             QByteArray b = good;
             putLe32(b, C_Offset_HistoryCount_Ext, 100002);
             return b;
         },
         "число"},
        {"counts summing past the length",
         [&] {
             QByteArray b = good;
             // 20001 events alone would need far more bytes than the file has, so the count is in
             // range but the length check refuses the file.
             putLe32(b, C_Offset_HistoryCount_Ev, 20001);
             return b;
         },
         "длина"},
        {"period out of range",
         [&] {
             QByteArray b = good;
             putLe32(b, C_Offset_ComboBox_interval, 7);
             return b;
         },
         "интервал"},
        {"a scanner text file",
         [] { return QByteArray(3000, ' ').replace(0, 20, "10:00:01   1.5   2.0\r\n"); }, "число"},
    };
    for (const Case &c : cases) {
        const TArchiveFileRead read = decodeArchiveFile(c.make());
        // An empty reason marks a case that must load. Every other case must fail with an error
        // text containing its reason fragment.
        if (*c.reason == 0) {
            EXPECT_TRUE(read.file) << c.what;
            continue;
        }
        EXPECT_FALSE(read.file) << c.what;
        EXPECT_TRUE(read.error.contains(QString::fromUtf8(c.reason)))
            << c.what << ": " << read.error.toStdString();
    }
}

TEST(ArchiveFile, LoadedRecordIsNamedArchiveAndKeepsItsIdentity)
{
    const TTypeDevaseStructure r = loadedArchiveRecord(headerOf("ГА №5"));
    EXPECT_EQ(r.nameGA, " архив ");
    // The identity string is built from the serial and UID set in headerOf, not from the name,
    // which is replaced by " архив ".
    EXPECT_EQ(r.UID_str, "1234000000AB0000000000000000");
    EXPECT_TRUE(r.SystemParametr.ExternFlash);
    const QDateTime t(QDate(2024, 5, 5), QTime(12, 0, 30));
    EXPECT_EQ(
        archiveFileName(QString::fromStdString(r.nameGA), QString::fromStdString(r.UID_str), t),
        QStringLiteral(" архив _1234000000AB0000000000000000_20240505120030.arch"));
    EXPECT_EQ(tableTextFileName(QStringLiteral("a/b"), t),
              QStringLiteral("a_b__20240505120030.txt"));
    EXPECT_EQ(chartPictureFileName(QStringLiteral("x"), t),
              QStringLiteral("x__20240505120030.jpg"));
}

TEST(ArchiveFile, TableTextIsWindows1251WithCommaAndFiveBlanksAfterEveryCell)
{
    const QDateTime t(QDate(2024, 5, 5), QTime(8, 5, 9));
    // Two columns by three rows. Row 0 is the heading, and cell (c, r) is r*10+c, so row 2 gives
    // "20" and "21". Each cell, including the last, is followed by a comma and five spaces.
    const QByteArray text = encodeTableText(QStringLiteral("ГА"), t, 2, 3, [](int c, int r) {
        return r == 0 ? QStringLiteral("№") : QString::number(r * 10 + c);
    });
    const std::string expected = platform::toCp1251("Запись архива ГА 08:05:09 05/05/2024\r\n"
                                                    "  \r\n"
                                                    "№,     №,     \r\n"
                                                    "10,     11,     \r\n"
                                                    "20,     21,     \r\n");
    EXPECT_EQ(text.toStdString(), expected);
    EXPECT_EQ(uint8_t(text[0]), 0xC7); // "З" in Windows-1251
}

} // namespace

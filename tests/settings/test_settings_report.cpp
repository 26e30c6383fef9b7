// The settings report of a known record: banner, CR LF, Windows-1251 bytes, 60-character labels,
// masked passwords, characteristic tables bounded by their values, and an atomic write.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/codepage.h"
#include "platform/decimal.h"
#include "settings/settings_report.h"

namespace {

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0, end;
    while ((end = text.find("\r\n", start)) != std::string::npos) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(start, text.size()) << "the last line ends in CR LF";
    return lines;
}

TTypeDevaseStructure knownRecord()
{
    TTypeDevaseStructure r;
    r.nameGA = "СЕЛВОР-17Т5-02 №210123";
    r.VersionPO = 0x02000103;
    r.TypeDev = 0x10000002;
    r.DataMake = (15 << 24) | (6 << 16) | 2021;
    r.SerialMake = -1;
    r.SystemParametr.TimeOledOff = 0xFFFFFFFFu;
    r.SystemParametr.SignalErorGA = -2;
    r.SystemParametr.passw[0] = 0x34333231;
    r.cell[0].kys_PGA_enable = 1;
    r.cell[0].U_offset = 0;
    TFeaturesData &f = r.cell[0].FeatureRead[0];
    f.mtype = 1;
    f.mleng = 7;
    f.arrayCount = 2;
    f.data = {{1, 2, 3, 4, 5, 6, 7}, {10, 20, 30, 40, 50, 60, 70}};
    // A header without its values announces more than it holds.
    TFeaturesData &g = r.cell[1].FeatureRead[2];
    g.mtype = 2;
    g.mleng = 19;
    g.arrayCount = 2;
    return r;
}

} // namespace

TEST(SettingsReport, TextOfAKnownRecord)
{
    platform::setDecimalSeparator('.');
    platform::setDateSeparator('.');
    const std::string text =
        settingsReportText(knownRecord(), QDateTime(QDate(2024, 5, 5), QTime(12, 0, 30)));
    const std::vector<std::string> l = linesOf(text);
    ASSERT_GT(l.size(), 60u);
    EXPECT_EQ(l[0], std::string(60, '*'));
    EXPECT_EQ(l[2], "**" + std::string(56, ' ') + "**");
    EXPECT_EQ(l[4], "**" + std::string(22, ' ') + "Файл отчета" + std::string(23, ' ') + "**");
    EXPECT_EQ(l[12], "Дата создания 12:00:30 05.05.2024");
    EXPECT_EQ(l[15], "Условное наименование модификации" + std::string(27, ' ') +
                         "СЕЛВОР-17Т5-02 №210123");
    EXPECT_EQ(l[17], "Версия ПО" + std::string(51, ' ') + "02000103");
    EXPECT_EQ(l[19], "Дата изготовления" + std::string(43, ' ') + "15.06.2021");
    EXPECT_EQ(l[20], "Серийный номер" + std::string(46, ' ') + "-1");
    EXPECT_EQ(l[23], "Время выключения OLED" + std::string(39, ' ') + "4294967295");
    EXPECT_EQ(l[37], "Тип PSB" + std::string(53, ' ') + "00000000");
    EXPECT_EQ(l[41], "Ошибка систем" + std::string(47, ' ') + "FFFFFFFE");
    EXPECT_EQ(l[42], l[37]); // "Тип PSB" twice
    EXPECT_EQ(l[43], "пар 1" + std::string(55, ' ') + "********");
    EXPECT_EQ(l[44], "пар 2" + std::string(55, ' ') + "********");
    EXPECT_EQ(text.find("34333231"), std::string::npos);

    // Slot 1 of channel 1: two value lines of seven values; the empty slots give two lines.
    const auto row = std::find(l.begin(), l.end(),
                               "          к.ф. дата   {1.00 ; 2.00 ; 3.00 ; 4.00 ; 5.00 ; 6.00 ; "
                               "7.00 ; }");
    ASSERT_NE(row, l.end());
    EXPECT_EQ(*(row + 1), "          к.ф. дата   {10.0 ; 20.0 ; 30.0 ; 40.0 ; 50.0 ; 60.0 ; "
                          "70.0 ; }");
    EXPECT_EQ(*(row - 1), "        " + std::string(52, '-'));
    const std::string enabled = "      PGA Кус разрешен" + std::string(38, ' ') + "1.000";
    EXPECT_NE(std::find(l.begin(), l.end(), enabled), l.end());
    const std::string offset = "      Смещение" + std::string(46, ' ') + "0.00000000";
    EXPECT_NE(std::find(l.begin(), l.end(), offset), l.end());
    // The header without values: no rows at all, only its two dash lines.
    const std::string length19 = "      к.Ф. длина" + std::string(44, ' ') + "19";
    const auto h = std::find(l.begin(), l.end(), length19);
    ASSERT_NE(h, l.end());
    EXPECT_EQ(*(h + 2), *(h + 3));
    // The other separator.
    platform::setDecimalSeparator(',');
    EXPECT_NE(settingsReportText(knownRecord(), QDateTime(QDate(2024, 5, 5), QTime(12, 0, 30)))
                  .find("1,000\r\n"),
              std::string::npos);
    platform::setDecimalSeparator('.');
}

TEST(SettingsReport, WrittenInWindows1251AtomicallyAndNamedSafely)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.rep"));
    ASSERT_TRUE(WriteDataGAToFile(path, knownRecord()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    EXPECT_TRUE(bytes.startsWith(QByteArray(60, '*') + "\r\n"));
    EXPECT_TRUE(bytes.contains(QByteArray::fromStdString(platform::toCp1251("Файл отчета"))));
    EXPECT_FALSE(bytes.contains("\xEF\xBB\xBF"));

    // A folder that cannot take the file: an error, the earlier report intact.
    const QString blocked = dir.filePath(QStringLiteral("nodir/r.rep"));
    EXPECT_FALSE(WriteDataGAToFile(blocked, knownRecord()));
    QDir(dir.path()).mkdir(QStringLiteral("asdir.rep"));
    const platform::FileWriteResult r =
        WriteDataGAToFile(dir.filePath(QStringLiteral("asdir.rep")), knownRecord());
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);

    TTypeDevaseStructure named = knownRecord();
    named.nameGA = "A/B";
    named.UID_str = "0123ABCD";
    EXPECT_EQ(reportFileStem(named, QDateTime(QDate(2024, 5, 5), QTime(12, 0, 30))),
              "A_B_0123ABCD_20240505120030");
}

// Channel 5 is not read by the report's batch: when the record does not hold it as read (never
// read, or its write went unanswered), its header says so.
TEST(SettingsReport, AChannelNotReadIsMarked)
{
    TTypeDevaseStructure r = knownRecord();
    for (int c = 0; c < 4; ++c)
        r.readState.cell[c] = true;
    const std::vector<std::string> l =
        linesOf(settingsReportText(r, QDateTime(QDate(2024, 5, 5), QTime(12, 0, 30))));
    EXPECT_NE(std::find(l.begin(), l.end(), "Канал №4"), l.end());
    EXPECT_NE(std::find(l.begin(), l.end(), "Канал №5 (не прочитано)"), l.end());
    EXPECT_EQ(std::find(l.begin(), l.end(), "Канал №4 (не прочитано)"), l.end());
}

// Writes the seed corpus of the fuzz targets into the folder it is given (fuzz/corpus): files of
// every kind the program reads, made by the program's own writers from the records of simulated
// detectors of each preset, and the replies those detectors give to every command. Run it again
// when a format or the simulated detectors change:
//
//     cmake --build --preset fuzz --target corpus_maker
//     build/fuzz/fuzz/corpus_maker fuzz/corpus
//
// What it writes depends on nothing but the code: the detectors' clocks are fixed, so a second
// run writes the same bytes.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QByteArray>

#include "archive/archive_file.h"
#include "data/archive_record.h"
#include "data/characteristic_file.h"
#include "data/codes.h"
#include "data/detector_record.h"
#include "data/password_file.h"
#include "fuzz/reply_case.h"
#include "link/command_set.h"
#include "link/memory_frames.h"
#include "link/unlocked_detectors.h"
#include "platform/ini_file.h"
#include "settings/correction_archive_file.h"
#include "sim/demo_detectors.h"
#include "sim/frame_handler.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kNowMs = 0;
constexpr const char *kPresets[] = {"four-gas", "infrared", "double"};

std::string g_root;

std::string readAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(1);
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put(const std::string &target, const std::string &name, const std::string &bytes)
{
    const fs::path folder = fs::path(g_root) / target;
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), name.c_str());
        std::exit(1);
    }
}

template <class Bytes> std::string text(const Bytes &bytes)
{
    return std::string(reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

// A simulated detector of a preset, and the record the link fills by talking with it.
struct Detector
{
    std::string name;
    sim::FrameHandler handler;
    TTypeDevaseStructure record;

    explicit Detector(const char *preset) : name(preset)
    {
        sim::applyPreset(handler.detector(), *sim::findPreset(preset));
    }

    // One command as the worker sends it, every frame it makes answered and dispatched.
    void run(uint8_t command, uint32_t addr = 0, uint16_t leng = 0,
             std::shared_ptr<BulkTarget> target = nullptr)
    {
        TListInterfaseCommand cmd;
        cmd.TypeCommand = command;
        cmd.Addr = addr;
        cmd.Leng = leng;
        cmd.f_buff = std::move(target);
        TIntermediateList list;
        CreateDataFromDevice(cmd, list, record);
        for (; !list.empty(); list.DeleteFirstElement()) {
            TListInterfaseCommand sent = list.GetFirstElement();
            BindCommandBeforeSend(sent, record);
            const auto delivery = handler.handle(sent.buff, kNowMs);
            const std::vector<uint8_t> reply = delivery ? delivery->bytes : std::vector<uint8_t>{};
            GetDataFromDevice(sent, reply, record);
        }
    }

    void synchronise()
    {
        run(Read_command_reg_VersionDevise);
        run(Read_command_reg_Servese_parametr);
        for (uint8_t c = Read_command_reg_Channal1; c <= Read_command_reg_Cell_4_fo_3; ++c)
            run(c);
        run(Read_Scan_parametr);
        run(Read_command_gasAlertSys_array1);
    }

    std::vector<TTypeHistoryR4> archive(uint8_t command, uint16_t count)
    {
        auto list = std::make_shared<std::vector<TTypeHistoryR4>>(count);
        run(command, 0, count, std::make_shared<TArchiveBulkTarget>(list));
        return *list;
    }
};

// A temperature characteristic as the editor saves one: arguments in column 0, values in 1.
TFeaturesData temperatureCharacteristic(uint8_t kind, float base)
{
    TFeaturesData f;
    f.mtype = kind;
    f.mNote = "Датчик CO, партия 7";
    f.mGas = "CO";
    f.mRange = "0-200";
    f.nUnit = "mg/m3";
    f.arrayCount = 2;
    f.data = {{-40, -20, 0, 20, 35, 50},
              {base * 0.8f, base * 0.9f, base, base, base * 1.05f, base * 1.2f}};
    f.mleng = int32_t(f.data[0].size());
    return f;
}

void makeDetectorFiles(Detector &d)
{
    const TDeviceImage image = encodeImage(d.record);
    put("fuzz_detector_image", d.name + ".image", text(image));

    TArchiveLists lists;
    lists.events = d.archive(Read_History_record_Event, 6);
    lists.measures = d.archive(Read_History_record_Means, 4);
    put("fuzz_archive_file", d.name + ".arch", text(encodeArchiveFile(image, 1, lists)));
    put("fuzz_archive_file", d.name + "-empty.arch", text(encodeArchiveFile(image, 0, {})));

    for (std::size_t i = 0; i < 2 && i < lists.events.size(); ++i)
        put("fuzz_archive_record", d.name + "-event" + std::to_string(i) + ".rec",
            text(lists.events[i].image()));
    if (!lists.measures.empty())
        put("fuzz_archive_record", d.name + "-measure.rec", text(lists.measures.front().image()));
}

void makeCorrectionArchive(const Detector &d, const std::string &folder)
{
    TFeaturesDataCellAll news;
    TFeaturesDataCellGA olds;
    TEnterTempMeasureAllCell entries;
    for (std::size_t c = 0; c < C_Channel_Count; ++c) {
        for (std::size_t k = 0; k < C_Feature_Slots; ++k)
            olds[c][k] = d.record.cell[c].FeatureRead[k];
        olds[c][0] = temperatureCharacteristic(eC_Feat_temp_Kus, 1.0f);
        olds[c][1] = temperatureCharacteristic(eC_Feat_temp_Ifon, 0.0f);
        news[c][0] = temperatureCharacteristic(eC_Feat_temp_Kus, 1.1f);
        news[c][0].mNote.clear();
        news[c][0].mGas.clear();
        news[c][0].mRange.clear();
        news[c][0].nUnit.clear();
        entries[c].bCorrect = c % 2 == 0;
        for (int p = 0; p < C_TempPoints; ++p) {
            entries[c].TempMeasure[p].temp = -40.0f + 20.0f * float(p);
            for (int g = 0; g < 3; ++g) {
                entries[c].TempMeasure[p].PGS[g] = 10.0f * float(g + 1);
                entries[c].TempMeasure[p].MeasValue[g] = 10.0f * float(g + 1) + float(p) * 0.5f;
            }
        }
    }
    const std::string path = folder + "/" + d.name + ".tmp";
    if (!WriteFile(path, news, olds, entries).ok) {
        std::fprintf(stderr, "correction archive of %s not written\n", d.name.c_str());
        std::exit(1);
    }
    put("fuzz_correction_archive_file", d.name + ".tmp", readAll(path));
}

void makeCharacteristicFiles(const std::string &folder)
{
    int n = 0;
    for (const TFeaturesData &f : {temperatureCharacteristic(eC_Feat_temp_Kus, 1.0f),
                                   temperatureCharacteristic(eC_Feat_temp_Ifon, 0.0f)}) {
        TFeaturesData written = f;
        written.nameFile = folder + "/c" + std::to_string(n++) + ".feature";
        if (!WriteFeaturesToFile(written).ok) {
            std::fprintf(stderr, "characteristic file not written\n");
            std::exit(1);
        }
        put("fuzz_characteristic_file", "temp-" + std::to_string(f.mtype) + ".feature",
            readAll(written.nameFile));
    }
}

void makeIniFiles(const std::string &folder)
{
    // The program's own settings, as a deployment keeps them.
    const std::string settings = folder + "/selvor.ini";
    {
        platform::IniFile ini(settings);
        ini.writeString("Passwords", "PasswordProgramm", "Наладка1");
        ini.writeString("Passwords", "PasswordSetting", "settings-2");
        ini.writeString("Passwords", "PasswordSetreplacement", "zamena3");
        const TWriteGateTexts gate = defaultWriteGateTexts();
        ini.writeString("Protocol", "WriteEnable", gate.enable);
        ini.writeString("Protocol", "WriteDisable", gate.disable);
        if (!ini.save()) {
            std::fprintf(stderr, "selvor.ini not written\n");
            std::exit(1);
        }
    }
    put("fuzz_ini_file", "selvor.ini", readAll(settings));

    // The access password, stored by the program in the program folder.
    if (!WritePasswordToFile("Пароль-17").ok) {
        std::fprintf(stderr, "strcode.ini not written\n");
        std::exit(1);
    }
    const std::string password = readAll(folder + "/" + std::string(C_Password_File));
    put("fuzz_ini_file", "strcode.ini", password);
    put("fuzz_password_file", "strcode.ini", password);
    // The same file with a section of another program beside it, and saved as UTF-8.
    put("fuzz_password_file", "strcode-shared.ini", "[Other]\r\nKey=value\r\n" + password);
    put("fuzz_ini_file", "utf8.ini",
        "\xEF\xBB\xBF[Описание]\r\nГаз=CO\r\n; заметка\r\n\r\n[Data0]\r\nRow1= -38 \r\n");
}

void makeFirmwareHeads()
{
    // The head of an image as a loader takes it: the vector table (stack top, then handlers in
    // Thumb code), then code; its length is not a whole number of words.
    std::string head;
    auto word = [&head](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            head.push_back(char(uint8_t(v >> (8 * i))));
    };
    word(0x20005000);
    for (uint32_t v = 0; v < 47; ++v)
        word(0x08000401 + 4 * v);
    for (uint32_t v = 0; v < 48; ++v)
        word(0x4B02B580u + v * 0x00010001u);
    head.push_back(char(0x70));
    head.push_back(char(0x47));
    put("fuzz_firmware_image", "head.bin", head);
    put("fuzz_firmware_image", "big.bin", "BIG" + head.substr(0, 32));
}

// For every command, the reply a detector gives to the frame the reply target sends, with the
// target's CRC and length flags set so that mutations of the body reach the decoders.
void makeReplies(Detector &d)
{
    constexpr uint8_t kFlags = fuzzing::kReplyCaseCloseCrc | fuzzing::kReplyCaseForceLength | 0x01 |
                               0x02 | 0x04; // family, firmware, external memory
    std::set<std::vector<uint8_t>> frames;
    for (uint8_t command = 2; command < 96; ++command)
        for (uint8_t count : {0, 2})
            for (uint8_t targetKind : {0, 1}) {
                const std::array<uint8_t, fuzzing::kReplyCaseHead> head = {
                    command, uint8_t(kFlags | targetKind << 4), count};
                const fuzzing::ReplyCase c = fuzzing::replyCase(head.data(), head.size());
                if (c.sent.buff.empty() || !frames.insert(c.sent.buff).second)
                    continue;
                const auto delivery = d.handler.handle(c.sent.buff, kNowMs);
                if (!delivery || delivery->bytes.empty())
                    continue;
                char name[40];
                std::snprintf(name, sizeof name, "command-%02u-count%u-target%u.reply",
                              unsigned(command), unsigned(count), unsigned(targetKind));
                put("fuzz_reply_dispatcher", name, text(head) + text(delivery->bytes));
            }
}

// Files of the test data that are seeds as they are.
void copyTestFiles()
{
    const fs::path data = SELVOR_TEST_DATA;
    put("fuzz_characteristic_file", "temp_Kus_CO_0.feature",
        readAll(data / "files" / "temp_Kus_CO_0.feature"));
    put("fuzz_ini_file", "characteristic_cp1251.ini",
        readAll(data / "ini" / "characteristic_cp1251.ini"));
}

// The file of detectors left write-enabled, as the program writes it: one detector, and two.
void makeUnlockedFiles()
{
    const TDetectorIdentity first{
        123, (15 << 24) | (6 << 16) | 2021, {0x0012AB34, 1, int32_t(0xFFFFFFFF)}};
    const TDetectorIdentity second{124, (1 << 24) | (2 << 16) | 2022, {7, 8, 9}};
    put("fuzz_unlocked_file", "one.txt", unlockedFileText({first}));
    put("fuzz_unlocked_file", "two.txt", unlockedFileText({first, second}));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
        return 2;
    }
    g_root = argv[1];
    char pattern[] = "/tmp/selvor-corpus-XXXXXX";
    if (!::mkdtemp(pattern))
        return 1;
    const std::string folder = pattern;
    ::setenv("SELVOR_HOME", pattern, 1);

    for (const char *preset : kPresets) {
        Detector d(preset);
        d.synchronise();
        makeDetectorFiles(d);
        makeCorrectionArchive(d, folder);
        if (d.name == kPresets[0])
            makeReplies(d);
    }
    makeCharacteristicFiles(folder);
    makeIniFiles(folder);
    makeFirmwareHeads();
    makeUnlockedFiles();
    copyTestFiles();
    fs::remove_all(folder);
    return 0;
}

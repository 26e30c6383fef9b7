// Reading a correction archive costs little more than parsing its ini text once, whatever the
// file holds besides the archive's own keys. A full archive (forty Kus characteristics of 19
// rows and the entries) is read as written, and with sections that an editor or another program
// left before its own (Cyrillic names, which a look-up comparing names one by one folds each
// time) to 16 times its size, within the format's limit. For each, the time of the whole read is
// printed over the time of the ini parse alone, the least a read costs. As written, the read
// also decodes the forty values, some three times the parse; with the foreign sections the
// target is a ratio of at most 2, since no look-up may pass over them one by one (reads that
// scanned the sections took four to five times the parse). Nothing here passes or fails.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include <QTemporaryDir>

#include "bench/best_time.h"
#include "data/codes.h"
#include "platform/ini_file.h"
#include "settings/correction_archive_file.h"

namespace {

constexpr double kTargetRatio = 2.0;
constexpr int kRuns = 15;

std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const std::string small = dir.filePath("small.tmp").toStdString();
    const std::string large = dir.filePath("large.tmp").toStdString();

    TFeaturesData kus;
    kus.mtype = eC_Feat_temp_Kus;
    kus.mleng = 19;
    kus.arrayCount = 2;
    kus.data.assign(2, std::vector<float>(19));
    for (int r = 0; r < 19; ++r) {
        kus.data[0][std::size_t(r)] = float(-40 + 5 * r);
        kus.data[1][std::size_t(r)] = float(90 + r);
    }
    TFeaturesDataCellAll news;
    TFeaturesDataCellGA olds;
    for (auto &channel : news)
        channel.fill(kus);
    for (auto &channel : olds)
        channel.fill(kus);
    TEnterTempMeasureAllCell entries{};
    if (!WriteFile(small, news, olds, entries).ok)
        return 1;

    // The same archive with foreign sections after it.
    const std::string text = readAll(small);
    for (const std::size_t growth : {std::size_t(1), std::size_t(16)}) {
        // Before the archive's own sections, so that a look-up scanning the sections in order
        // meets every foreign one first.
        std::string foreign;
        for (int n = 0; foreign.size() + text.size() < text.size() * growth; ++n)
            foreign += "[Раздел " + std::to_string(n) + "]\r\nКлюч=значение\r\n";
        const std::string padded = foreign + text;
        std::ofstream(large, std::ios::binary | std::ios::trunc) << padded;
        bool ok = true;
        const double read = bestMs(kRuns, [&] {
            TFeaturesDataCellAll n;
            TFeaturesDataCellGA o;
            TEnterTempMeasureAllCell e;
            ok = ok && ReadFile(large, n, o, e).ok;
        });
        const double parse = bestMs(kRuns, [&] {
            const platform::IniFile ini(large, C_CorrectionArchive_MaxBytes);
            ok = ok && ini.existed();
        });
        if (!ok)
            return 1;
        std::printf("%2zux the archive, %7zu bytes: read %7.3f ms, parse %7.3f ms, ratio %.2f\n",
                    growth, padded.size(), read, parse, read / parse);
        if (growth > 1)
            std::printf("read over parse with foreign sections: %.2f (target <= %.1f)\n",
                        read / parse, kTargetRatio);
    }
    return 0;
}

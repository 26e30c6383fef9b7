// Loading the characteristic library costs a small multiple of reading its files. Two libraries of
// 10,000 files in the features folder: characteristics of 19 rows as the editor writes them, and
// damaged files that announce 31 rows of two columns and hold none. For each, the time of the
// load the sensor installation and factory setup do (the scan, every file read and checked, the
// report of the unreadable ones built) is printed over the time of reading the same files' bytes
// with plain system calls, the least a load can cost. The target is a ratio of at most 3: the
// reader's look at each file before it opens it (half a read again), the ini parse and the
// values' decoding are the whole of the rest; a scan that looked at every file once more, and
// folded names in every comparison of its sort, cost a quarter of the load on its own. The
// damaged files come to about 2.2 to 3.3, the characteristics to about 3.4 to 3.8 on a busy
// machine. Nothing here passes or fails.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <QTemporaryDir>

#include "bench/best_time.h"
#include "data/characteristic_file.h"
#include "data/codes.h"
#include "platform/program_folder.h"
#include "settings/characteristic_picker_model.h"

namespace {

constexpr int kFiles = 10000;
constexpr int kRuns = 5;
constexpr double kTargetRatio = 3.0;

// Every byte of every file, as cheaply as the system gives them.
std::size_t readEveryByte(const std::vector<std::string> &paths)
{
    std::size_t total = 0;
    char buffer[64 * 1024];
    for (const std::string &path : paths) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            total += std::size_t(n);
        ::close(fd);
    }
    return total;
}

bool writeText(const std::string &path, const std::string &text)
{
    FILE *out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    return std::fclose(out) == 0 && ok;
}

std::string readText(const std::string &path)
{
    std::string text;
    if (FILE *in = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
            text.append(buffer, n);
        std::fclose(in);
    }
    return text;
}

// Fills the features folder with kFiles copies of one file; false when one could not be written.
bool makeLibrary(const std::string &folder, bool damaged)
{
    std::string text = "[Description]\r\nGAS=CO\r\ntypeFeature=1\r\nLength=31\r\nLengthRow=2\r\n";
    if (!damaged) {
        // As the editor writes it.
        TFeaturesData kus;
        kus.mtype = eC_Feat_temp_Kus;
        kus.mGas = "CO";
        kus.mRange = "0-200";
        kus.nUnit = "mg/m3";
        kus.mNote = "Датчик CO, партия 7";
        kus.mleng = 19;
        kus.arrayCount = 2;
        kus.data.assign(2, std::vector<float>(19));
        for (int r = 0; r < 19; ++r) {
            kus.data[0][std::size_t(r)] = float(-40 + 5 * r);
            kus.data[1][std::size_t(r)] = 90.0f + float(r) / 3;
        }
        kus.nameFile = folder + "/written.tmp";
        if (!WriteFeaturesToFile(kus).ok)
            return false;
        text = readText(kus.nameFile);
        std::remove(kus.nameFile.c_str());
    }
    for (int n = 0; n < kFiles; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/m%05d.feature", n);
        if (!writeText(folder + name, text))
            return false;
    }
    return true;
}

} // namespace

int main()
{
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    setenv("SELVOR_HOME", home.path().toUtf8().constData(), 1);
    if (!platform::ensureSubfolder(std::string(C_Features_Folder)))
        return 1;
    const std::string folder = platform::programSubfolder(std::string(C_Features_Folder));

    for (const bool damaged : {false, true}) {
        if (!makeLibrary(folder, damaged))
            return 1;
        std::vector<std::string> paths;
        workFile_ScanDir(folder, "*" + std::string(nameFilefeaturespoibt), paths);
        if (paths.size() != std::size_t(kFiles))
            return 1;

        std::size_t listed = 0, unreadable = 0, reportChars = 0;
        const double load = bestMs(kRuns, [&] {
            TArrayTFeaturesData list;
            std::vector<std::string> problems;
            FaindListFeatures(list, &problems);
            reportChars = std::size_t(featureLibraryReport(problems, folder).size());
            listed = list.size();
            unreadable = problems.size();
        });
        std::size_t bytes = 0;
        const double read = bestMs(kRuns, [&] { bytes = readEveryByte(paths); });
        if (listed + unreadable != std::size_t(kFiles) || bytes == 0)
            return 1;
        std::printf("%s: %d files, %zu bytes, %zu listed, %zu reported (report of %zu "
                    "characters): load %8.2f ms, read %7.2f ms, ratio %.2f (target <= %.1f)\n",
                    damaged ? "damaged files   " : "characteristics ", kFiles, bytes, listed,
                    unreadable, reportChars, load, read, load / read, kTargetRatio);
    }
    return 0;
}

/*
 * Reads, checks, writes and finds characteristic files, each an ini file with a [Description]
 * section of texts and sizes and one [DataN] section per column of RowN keys. Reading resets the
 * caller's characteristic, fills a local copy and hands it over only when every check passes;
 * failed checks throw a local ReadError that the reader turns into its message. Writing refuses a
 * characteristic whose sizes, kind, values or texts a later read would reject, and keeps the file
 * in UTF-8 behind a mark when a text does not fit Windows-1251. FaindListFeatures scans the
 * features folder, reads each matching file and keeps only those that featureContentProblem also
 * accepts.
 */
#include "data/characteristic_file.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <system_error>

#include <QStringDecoder>

#include "data/codes.h"
#include "data/text_format.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/ini_file.h"
#include "platform/program_folder.h"
#include "platform/regular_file.h"
#include "platform/text_util.h"

namespace fs = std::filesystem;

namespace {

const std::string kDescription(section_description);

// Column sections are numbered from 0, so column 0 is section Data0.
std::string dataSection(int column)
{
    return std::string(section_data) + std::to_string(column);
}

// Rows are indexed from 0 but keys are numbered from 1, so row 0 is key Row1.
std::string rowKey(int row)
{
    return std::string(name_row) + std::to_string(row + 1);
}

// An ini value is one line: CR, LF and NUL in a text would start a new key.
std::string oneLine(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    return out;
}

// At most `limit` characters of UTF-8 text.
std::string cutCharacters(std::string text, std::size_t limit)
{
    // Only lead bytes are counted and continuation bytes (10xxxxxx) are skipped, so the cut never
    // splits a character. For "абв" (6 bytes) with limit 2, the third lead byte is at index 4,
    // where count reaches 2, and the text is cut to 4 bytes. Text of at most limit characters
    // comes back whole.
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        if (count++ == limit) {
            text.resize(i);
            break;
        }
    }
    return text;
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool fitsCodePage(const std::string &text)
{
    // Round trip through Windows-1251: a character the code page lacks comes back changed, and the
    // text no longer equals itself.
    return platform::fromCp1251(platform::toCp1251(text)) == text;
}

bool isUtf8(std::string_view text)
{
    // Stateless decoding, so the check covers only this view; the decode has to run for hasError
    // to report on it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    return !utf8.hasError();
}

// Whether file bytes are kept in UTF-8 by the ini reader: a UTF-8 mark followed by UTF-8.
bool isUtf8Text(std::string_view bytes)
{
    // Both the mark and valid UTF-8 after it are needed; a file with the mark but invalid bytes
    // after it counts as not UTF-8.
    return bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark && isUtf8(bytes.substr(kUtf8Mark.size()));
}

// Thrown only inside ReadFeaturesFromFile and caught there; its text is the whole message returned
// to the caller.
struct ReadError
{
    std::string text;
};

// A value quoted in a message: a line of the file can be 64 KB long, and a message box that
// echoes it whole would not fit any screen.
std::string shownValue(std::string_view raw)
{
    // A value longer than 40 characters shows as its first 40 and an ellipsis; a shorter one shows
    // whole.
    constexpr std::size_t kShown = 40;
    const std::string cut = cutCharacters(std::string(raw), kShown);
    return cut.size() < raw.size() ? cut + "…" : cut;
}

// Why bytes with no [Description] are no text file at all; empty for a text file. Such a file
// would otherwise read as an empty characteristic without a word.
std::string binaryFileProblem(std::string_view bytes)
{
    // The two UTF-16 byte-order marks, little-endian and big-endian.
    if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")
        return "записан в кодировке UTF-16, а читается текст в Windows-1251 или UTF-8";
    if (bytes.find('\0') != std::string_view::npos)
        return "содержит байты NUL: это не текстовый файл (или текст в UTF-16 без метки)";
    return {};
}

// An absent key reads as 0, not as an error; a present value must parse as an integer within
// 0..max. For LengthRow=3 with max 2, the read fails with the out-of-range message.
int readCount(const platform::IniFile &ini, std::string_view key, int max, const std::string &path)
{
    const std::string k(key);
    const std::string *found = ini.value(kDescription, k);
    if (!found)
        return 0;
    const std::string &raw = *found;
    const auto value = platform::parseIniInteger(raw);
    if (!value)
        throw ReadError{"Файл характеристики " + path + ": значение " + k + "=" + shownValue(raw) +
                        " не является целым числом."};
    if (*value < 0 || *value > max)
        throw ReadError{"Файл характеристики " + path + ": значение " + k + "=" + shownValue(raw) +
                        " вне допустимых пределов 0.." + std::to_string(max) + "."};
    return *value;
}

// Only the file name survives; every other field keeps its default.
TFeaturesData emptyFeature(const std::string &nameFile)
{
    TFeaturesData empty;
    empty.nameFile = nameFile;
    return empty;
}

// True when data has at least arrayCount columns and each of them at least mleng values; extra
// columns or values are allowed. Negative sizes fail, so the write loops never index with them.
bool holdsAnnounced(const TFeaturesData &f)
{
    if (f.arrayCount < 0 || f.mleng < 0 || f.data.size() < static_cast<std::size_t>(f.arrayCount))
        return false;
    for (int c = 0; c < f.arrayCount; ++c)
        if (f.data[static_cast<std::size_t>(c)].size() < static_cast<std::size_t>(f.mleng))
            return false;
    return true;
}

// Names compare without regard to (Latin) case, as Windows orders them.
std::string foldedName(std::string name)
{
    for (char &c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name;
}

bool matchesMask(std::string_view name, std::string_view mask)
{
    auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    // Iterative glob with backtracking over the last '*'.
    std::size_t n = 0, m = 0, star = std::string_view::npos, mark = 0;
    // n walks the name and m the mask; star remembers the last '*' and mark the name position it
    // was tried from. On a mismatch after a '*', the star takes one more name character and
    // matching resumes just after it. For "ch4.feature" against "*.feature", the star grows until
    // "." lines up with the rest of the mask.
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || lower(mask[m]) == lower(name[n]))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            star = m++;
            mark = n;
        } else if (star != std::string_view::npos) {
            m = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    // Trailing stars match empty text, so "ab" matches "ab*"; any other mask character left over
    // fails the match.
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

// What each kind takes in a slot: the temperature kinds and the interpolation are tables of
// arguments and values, the linearisation the three coefficients a, b, c in one column.
struct KindNeeds
{
    uint8_t kind;
    int columns;
    int rows;
};
// Kinds missing from this table, such as none and the end marker, have no needs, and
// featureContentProblem reports them as no kind at all.
constexpr KindNeeds kKindNeeds[] = {
    {eC_Feat_temp_Kus, 2, 1},
    {eC_Feat_temp_Ifon, 2, 1},
    {eC_Feat_lianer, 1, 3},
    {eC_Feat_LinInterpolation, 2, 1},
};

} // namespace

std::string featureContentProblem(const TFeaturesData &feature)
{
    const std::string file = "Файл характеристики " + feature.nameFile;
    const KindNeeds *needs = nullptr;
    for (const KindNeeds &row : kKindNeeds)
        if (row.kind == feature.mtype)
            needs = &row;
    if (!needs) {
        // Both sizes zero reads as an empty file rather than as a missing kind.
        if (feature.mleng == 0 && feature.arrayCount == 0)
            return file + " не содержит характеристики: нет ни вида (" + std::string(name_type) +
                   "), ни значений.";
        return file + ": не указан вид характеристики (" + std::string(name_type) + "=" +
               std::to_string(feature.mtype) + ").";
    }
    const std::string kind = "вид \"" + std::string(featureName(feature.mtype)) + "\"";
    // Both the announced count and columns() must reach the need, so an announced size the data
    // does not back also fails. For the linearisation with Length=2, the row check below fails
    // because it needs 3 rows.
    if (feature.arrayCount < needs->columns || feature.columns() < needs->columns)
        return file + ": " + kind + " требует столбцов не менее " + std::to_string(needs->columns) +
               ", а в файле " + std::string(name_Array) + "=" + std::to_string(feature.arrayCount) +
               ".";
    if (feature.mleng < needs->rows || feature.rows() < needs->rows)
        return file + ": " + kind + " требует строк не менее " + std::to_string(needs->rows) +
               ", а в файле " + std::string(name_length) + "=" + std::to_string(feature.mleng) +
               ".";
    return {};
}

std::string ExtractOnlyFileName(std::string_view fileName)
{
    // Both separators count on any platform. "dir/a.b.feature" gives "a.b": only the last
    // extension goes, and a name without a dot stays whole.
    const auto slash = fileName.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string_view::npos)
        name = name.substr(0, dot);
    return std::string(name);
}

std::string safeFileNamePart(std::string_view text)
{
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Control bytes below 0x20 and the characters Windows forbids in names become '_'; bytes
        // of 0x80 and above pass, so UTF-8 text stays intact.
        const bool bad = u < 0x20 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' ||
                         c == '"' || c == '<' || c == '>' || c == '|';
        out += bad ? '_' : c;
    }
    std::size_t pos;
    // Each ".." becomes one '_' and the search starts again, so "a...b" turns into "a_.b" and no
    // ".." is left.
    while ((pos = out.find("..")) != std::string::npos)
        out.replace(pos, 2, "_");
    return out;
}

TFeatureFileResult WriteFeaturesToFile(const TFeaturesData &feature)
{
    // The checks run in this order and stop at the first failure, before the file is touched:
    // sizes, kind, values held, finiteness, text length, encoding. Each matches a refusal in
    // ReadFeaturesFromFile, so a written file reads back.
    if (feature.mleng < 0 || feature.mleng > C_Feature_MaxRows || feature.arrayCount < 0 ||
        feature.arrayCount > C_Feature_MaxColumns)
        return {false, "Характеристика " + feature.nameFile + " имеет недопустимый размер " +
                           std::to_string(feature.mleng) + "x" +
                           std::to_string(feature.arrayCount) + "."};
    if (!isKnownFeatureKind(feature.mtype))
        return {false, "Характеристика " + feature.nameFile + " имеет неизвестный вид " +
                           std::to_string(feature.mtype) + "."};
    if (!holdsAnnounced(feature))
        return {false, "Характеристика " + feature.nameFile +
                           " содержит меньше значений, чем указано в её размере."};
    // Only announced cells are checked; NaN or infinity would not read back as numbers.
    for (int c = 0; c < feature.arrayCount; ++c)
        for (int r = 0; r < feature.mleng; ++r)
            if (!std::isfinite(
                    feature.data[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)]))
                return {false, "Характеристика " + feature.nameFile + ": значение [" +
                                   dataSection(c) + "] " + rowKey(r) + " не является числом."};

    // Line breaks are flattened before the length check, so the texts checked are exactly those
    // written.
    const std::string texts[] = {oneLine(feature.mGas), oneLine(feature.mRange),
                                 oneLine(feature.nUnit), oneLine(feature.mNote)};
    for (const auto &text : texts)
        if (cutCharacters(text, C_Feature_MaxText).size() != text.size())
            return {false, "Характеристика " + feature.nameFile + ": текст длиннее " +
                               std::to_string(C_Feature_MaxText) + " символов."};
    // Windows-1251 would turn a character it lacks (the sigma of "ΣCH", say) into '?', and the
    // file would no longer name its gas. A new file is then kept in UTF-8, behind the mark that
    // tells the reader so; an existing Windows-1251 file cannot take such a text.
    bool created = false;
    const std::string *wide = nullptr;
    // Only the first text that does not fit is kept, for the message.
    for (const auto &text : texts)
        if (!wide && !fitsCodePage(text))
            wide = &text;
    if (wide) {
        std::error_code ec;
        if (fs::exists(feature.nameFile, ec)) {
            const platform::FileReadResult old =
                platform::readRegularFile(feature.nameFile, C_FeatureFile_MaxBytes, 0);
            if (!old)
                return {false, "Файл характеристики " + feature.nameFile +
                                   " не удалось прочитать: " + old.reason.toStdString() + "."};
            // An existing file keeps its encoding: only a file that is already marked UTF-8 may
            // take such a text.
            if (!isUtf8Text(std::string_view(old.bytes.constData(), std::size_t(old.bytes.size()))))
                return {false, "Характеристика " + feature.nameFile + ": текст \"" + *wide +
                                   "\" содержит символы, которые нельзя сохранить в этом файле."};
        } else {
            // Written whole like the file itself, so a full disk leaves no empty file behind.
            const platform::FileWriteResult mark = platform::writeFileAtomically(
                QString::fromStdString(feature.nameFile),
                QByteArray(kUtf8Mark.data(), qsizetype(kUtf8Mark.size())));
            if (!mark)
                return {false, "Unable to write to " + feature.nameFile + ": " +
                                   mark.reason.toStdString() + "."};
            // Remembered so that a failed save removes the file this call created, rather than
            // leaving a file that holds only the mark.
            created = true;
        }
    }

    // Opened after the mark is written, so a new file is read as UTF-8 and saved back that way.
    platform::IniFile ini(feature.nameFile, C_FeatureFile_MaxBytes);
    ini.writeString(kDescription, std::string(name_gas), texts[0]);
    ini.writeString(kDescription, std::string(name_Range), texts[1]);
    ini.writeString(kDescription, std::string(name_Unit), texts[2]);
    ini.writeString(kDescription, std::string(name_UNote), texts[3]);
    ini.writeInteger(kDescription, std::string(name_type), feature.mtype);
    ini.writeInteger(kDescription, std::string(name_length), feature.mleng);
    ini.writeInteger(kDescription, std::string(name_Array), feature.arrayCount);
    if (feature.mleng > 0) {
        for (int c = 0; c < feature.arrayCount; ++c) {
            const auto &column = feature.data[static_cast<std::size_t>(c)];
            for (int r = 0; r < feature.mleng; ++r)
                ini.writeString(dataSection(c), rowKey(r),
                                formatGeneral(column[static_cast<std::size_t>(r)], 15));
        }
    }
    if (!ini.save()) {
        if (created) {
            std::error_code ec;
            fs::remove(feature.nameFile, ec);
        }
        return {false, "Unable to write to " + feature.nameFile + ": " + ini.saveProblem() + "."};
    }
    return {true, {}};
}

TFeatureFileResult WriteFeaturesToNewFile(const TFeaturesData &feature, std::string *writtenPath)
{
    // The folder is made or confirmed first; the failure message names its full path.
    if (!platform::ensureSubfolder(std::string(C_Features_Folder)))
        return {false,
                "Unable to write to " + platform::programSubfolder(std::string(C_Features_Folder))};
    const std::string folder = platform::programSubfolder(std::string(C_Features_Folder));
    const std::string base = safeFileNamePart(ExtractOnlyFileName(feature.nameFile));
    // The extension is taken from the last component of nameFile with its dot: "C:/x/CH4.feature"
    // gives base "CH4" and extension ".feature"; a name without a dot gets no extension.
    std::string extension;
    {
        const auto slash = feature.nameFile.find_last_of("/\\");
        const std::string name =
            slash == std::string::npos ? feature.nameFile : feature.nameFile.substr(slash + 1);
        const auto dot = name.rfind('.');
        if (dot != std::string::npos)
            extension = safeFileNamePart(name.substr(dot));
    }
    TFeaturesData copy = feature;
    // Indexes are tried from 0 (CH40.feature, CH41.feature, …) and the first path that does not
    // exist is taken; a path whose existence cannot be checked is passed over. The call gives up
    // after index 100000.
    for (int index = 0;; ++index) {
        const std::string candidate = folder + "/" + base + std::to_string(index) + extension;
        std::error_code ec;
        if (!fs::exists(candidate, ec) && !ec) {
            copy.nameFile = candidate;
            break;
        }
        if (index == 100000)
            return {false, "Unable to write to " + folder};
    }
    // Only nameFile differs from the input, so the caller's characteristic keeps its own path.
    const auto result = WriteFeaturesToFile(copy);
    // writtenPath is set only when the write succeeds.
    if (result.ok && writtenPath)
        *writtenPath = copy.nameFile;
    return result;
}

TFeatureFileResult ReadFeaturesFromFile(TFeaturesData &feature)
{
    const std::string path = feature.nameFile;
    // Reset before anything else, so every failure below leaves only nameFile.
    feature = emptyFeature(path);
    const platform::IniFile ini(path, C_FeatureFile_MaxBytes, C_FeatureFile_MinBytes);
    // A missing file is an empty characteristic, not an error.
    if (!ini.existed())
        return {true, {}};
    // Something that is there but cannot be read is not an empty characteristic.
    if (!ini.readProblem().empty())
        return {false, "Файл характеристики " + path +
                           " не удалось прочитать: " + ini.readProblem() + "."};
    // A text file without [Description] reads as empty, but bytes that are UTF-16 or hold NUL are
    // refused. If this second read fails, the file is taken as empty.
    if (!ini.sectionExists(kDescription)) {
        // Rare, so the bytes are looked at again only here.
        const platform::FileReadResult bytes =
            platform::readRegularFile(path, C_FeatureFile_MaxBytes, C_FeatureFile_MinBytes);
        const std::string problem =
            bytes ? binaryFileProblem(
                        std::string_view(bytes.bytes.constData(), std::size_t(bytes.bytes.size())))
                  : std::string();
        if (!problem.empty())
            return {false, "Файл характеристики " + path + " " + problem + "."};
        return {true, {}};
    }
    try {
        TFeaturesData read = emptyFeature(path);
        // The sizes are read before the texts and the data, and a bad count throws and ends the
        // read. The kind may be at most the last listFeatures index.
        read.mtype = static_cast<uint8_t>(
            readCount(ini, name_type, static_cast<int>(C_Count_TTypeFeatures) - 1, path));
        read.arrayCount = readCount(ini, name_Array, C_Feature_MaxColumns, path);
        read.mleng = readCount(ini, name_length, C_Feature_MaxRows, path);
        // Texts longer than C_Feature_MaxText characters are cut, not refused.
        auto text = [&ini](std::string_view key) {
            return cutCharacters(ini.readString(kDescription, std::string(key)), C_Feature_MaxText);
        };
        read.mNote = text(name_UNote);
        read.mGas = text(name_gas);
        read.mRange = text(name_Range);
        read.nUnit = text(name_Unit);
        // Every column is sized up front, so each announced cell is either filled or the read
        // throws.
        read.data.assign(static_cast<std::size_t>(read.arrayCount),
                         std::vector<float>(static_cast<std::size_t>(read.mleng), 0.0f));
        for (int c = 0; c < read.arrayCount; ++c) {
            const std::string section = dataSection(c);
            std::vector<float> &column = read.data[static_cast<std::size_t>(c)];
            for (int r = 0; r < read.mleng; ++r) {
                const std::string key = rowKey(r);
                const std::string *raw = ini.value(section, key);
                // Each announced cell must be present: a missing key is refused, never read as
                // zero.
                if (!raw)
                    throw ReadError{"Файл характеристики " + path +
                                    " содержит меньше значений, "
                                    "чем указано: нет [" +
                                    section + "] " + key + "."};
                const auto value = parseSingleText(*raw);
                if (!value)
                    throw ReadError{"Файл характеристики " + path + ": [" + section + "] " + key +
                                    "=" + shownValue(*raw) + " не является числом."};
                column[static_cast<std::size_t>(r)] = *value;
            }
        }
        // The caller's characteristic changes only here, after every value has been read.
        feature = std::move(read);
        return {true, {}};
    } catch (const ReadError &error) {
        return {false, error.text};
    }
}

void workFile_ScanDir(const std::string &startDir, std::string_view mask,
                      std::vector<std::string> &list)
{
    // An empty mask becomes "*.*", which matchesMask only accepts for names that contain a dot.
    if (mask.empty())
        mask = "*.*";
    std::error_code ec;
    // Each entry with its name and the name as Windows orders it (whatever the case), worked
    // out once rather than in every comparison of the sort; readdir has no order.
    struct Listed
    {
        std::string folded;
        std::string name;
        fs::directory_entry entry;
    };
    std::vector<Listed> entries;
    // A folder that cannot be opened, or an error partway through, ends the listing with the
    // entries gathered so far; entries denied by permissions are skipped.
    for (fs::directory_iterator it(startDir, fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        entries.push_back({foldedName(name), std::move(name), *it});
    }
    // Folded names that are equal fall back to the raw names, so names that differ only in case
    // keep a fixed order.
    std::sort(entries.begin(), entries.end(), [](const Listed &a, const Listed &b) {
        return a.folded != b.folded ? a.folded < b.folded : a.name < b.name;
    });
    // A '/' is added only when missing, so paths never get a doubled separator.
    std::string prefix = startDir;
    if (!prefix.empty() && prefix.back() != '/')
        prefix += '/';
    for (const Listed &listed : entries) {
        // The entry's type as the folder listing gave it, without a look at the file (which
        // costs as much as opening it); a link is looked at through.
        std::error_code sec;
        const bool link = listed.entry.is_symlink(sec);
        // An entry whose type cannot be read is skipped.
        if (sec)
            continue;
        // Every real subfolder is searched; links to folders are not followed, so a link cannot
        // make the scan run in a circle.
        if (!link && listed.entry.is_directory(sec)) {
            // Subfolders are searched whatever the mask, and their files are listed where the
            // folder stands, which gives depth-first order.
            workFile_ScanDir(prefix + listed.name, mask, list);
            continue;
        }
        // A link to a regular file still passes, because is_regular_file follows the link.
        if (matchesMask(listed.name, mask) && listed.entry.is_regular_file(sec) && !sec)
            list.push_back(prefix + listed.name);
    }
}

void FaindListFeatures(TArrayTFeaturesData &list, std::vector<std::string> *problems)
{
    list.clear();
    std::vector<std::string> paths;
    // The mask is "*" followed by the extension, matched without regard to case.
    workFile_ScanDir(platform::programSubfolder(std::string(C_Features_Folder)),
                     "*" + std::string(nameFilefeaturespoibt), paths);
    for (const auto &path : paths) {
        TFeaturesData feature;
        feature.nameFile = path;
        auto result = ReadFeaturesFromFile(feature);
        if (result.ok) {
            // A file that reads without error but fails featureContentProblem is refused just like
            // an unreadable one.
            result.message = featureContentProblem(feature);
            result.ok = result.message.empty();
        }
        // Refused files leave no entry in list; their messages are kept only when problems is
        // given.
        if (result.ok)
            list.push_back(std::move(feature));
        else if (problems)
            problems->push_back(std::move(result.message));
    }
}

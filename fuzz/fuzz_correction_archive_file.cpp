// Reads arbitrary bytes as a correction archive and its parts. The hexadecimal decoder keeps
// every byte of a valid text and refuses any other; a characteristic blob unpacks within the
// bounds of the archive, or is refused with a reason, and packs back to itself unless the packer
// says it wrote it short; the entries decode and encode back to their bytes (marks as 0 or 1).
// The bytes go to the file reader twice: as the file itself, and laid as blobs and entries into
// an archive's keys, so that accepted files are reached too. A refused file gives a reason and
// leaves the three outputs as they were; an accepted one holds only bounded characteristics
// with finite new values, and written to a new file reads back the same.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/codes.h"
#include "fuzz/support.h"
#include "settings/correction_archive_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool sameBits(const TFeaturesData &a, const TFeaturesData &b)
{
    if (a.mtype != b.mtype || a.mleng != b.mleng || a.arrayCount != b.arrayCount ||
        a.data.size() != b.data.size() || a.mNote != b.mNote || a.mGas != b.mGas ||
        a.mRange != b.mRange || a.nUnit != b.nUnit)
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

void checkBlob(const TFeaturesData &f, bool forDetector)
{
    if (f.mtype >= eC_Feat_End || f.arrayCount < 0 || f.arrayCount > 2 || f.mleng < 0 ||
        f.mleng > C_Blob_MaxValues || int64_t(f.mleng) * f.arrayCount > C_Blob_MaxValues)
        __builtin_trap();
    if (f.mtype == eC_Feat_none && (f.mleng != 0 || f.arrayCount != 0))
        __builtin_trap();
    if (f.data.size() != std::size_t(f.arrayCount) || !f.mNote.empty() || !f.mGas.empty() ||
        !f.mRange.empty() || !f.nUnit.empty())
        __builtin_trap();
    for (const auto &column : f.data) {
        if (column.size() != std::size_t(f.mleng))
            __builtin_trap();
        if (forDetector)
            for (const float value : column)
                if (!std::isfinite(value))
                    __builtin_trap();
    }
}

// What a blob becomes once written and read again; `truncated` as the packer tells it.
TFeaturesData repacked(const TFeaturesData &f, bool *truncated)
{
    std::string problem;
    const auto back = ReadToMemFeatOld(WriteToMemBuffer(f, truncated), &problem);
    if (!back)
        __builtin_trap();
    return *back;
}

void checkHex(std::string_view text)
{
    const auto bytes = fromHexText(text);
    const bool valid = text.size() % 2 == 0 &&
                       text.find_first_not_of("0123456789ABCDEFabcdef") == std::string_view::npos;
    if (bytes.has_value() != valid)
        __builtin_trap();
    if (!bytes)
        return;
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'f' ? char(c - 'a' + 'A') : c; });
    if (toHexText(*bytes) != upper)
        __builtin_trap();
}

void checkBlobBytes(const Bytes &bytes)
{
    std::string problem;
    const auto f = ReadToMemFeatOld(bytes, &problem);
    if (!f) {
        if (problem.empty())
            __builtin_trap();
        return;
    }
    checkBlob(*f, false);
    bool truncated = false;
    const TFeaturesData back = repacked(*f, &truncated);
    checkBlob(back, false);
    if (truncated == sameBits(back, *f))
        __builtin_trap();
}

void checkEntryBytes(const Bytes &bytes)
{
    const auto entries = decodeEntries(bytes);
    if (entries.has_value() != (bytes.size() >= C_Entries_Bytes))
        __builtin_trap();
    if (!entries)
        return;
    Bytes expected(bytes.begin(), bytes.begin() + C_Entries_Bytes);
    for (std::size_t i = 0; i < C_Channel_Count; ++i) {
        uint8_t *mark = &expected[i * C_Entries_ChannelBytes + C_Entries_MarkOffset];
        mark[0] = mark[0] != 0;
        mark[1] = mark[2] = mark[3] = 0;
    }
    if (encodeEntries(*entries) != expected)
        __builtin_trap();
}

// An archive whose keys carry the input: a length byte and that many bytes for each slot in
// turn (OLD of the five channels, then NEW), then the entries from what is left.
std::string laidArchive(const uint8_t *data, std::size_t size)
{
    std::string text;
    std::size_t at = 0;
    for (const char *part : {"OLD", "NEW"})
        for (std::size_t i = 0; i < C_Channel_Count; ++i) {
            text += std::string("[") + part + " FEATURES " + std::to_string(i) + "]\r\n";
            for (std::size_t k = 0; k < C_Feature_Slots && at < size; ++k) {
                const std::size_t length = std::min<std::size_t>(data[at], size - at - 1);
                ++at;
                text += "Feat " + std::to_string(k) + "=" +
                        toHexText(Bytes(data + at, data + at + length)) + "\r\n";
                at += length;
            }
        }
    Bytes entries(data + at, data + size);
    entries.resize(std::max(entries.size(), C_Entries_Bytes), 0);
    text += "[MEANS FEATURES]\r\nFeat=" + toHexText(entries) + "\r\n";
    return text;
}

struct Outputs
{
    TFeaturesDataCellAll news;
    TFeaturesDataCellGA olds;
    TEnterTempMeasureAllCell entries;
};

// Every slot carries a note, which no characteristic read from an archive has, so any slot
// the reader touched shows; one slot carries values too. (Values in every slot would cost the
// copies of this sentinel more allocations than the reader makes.)
Outputs sentinel()
{
    Outputs out;
    TFeaturesData f;
    f.mtype = eC_Feat_temp_Ifon;
    f.mNote = "kept";
    for (std::size_t i = 0; i < C_Channel_Count; ++i)
        for (std::size_t k = 0; k < C_Feature_Slots; ++k)
            out.news[i][k] = out.olds[i][k] = f;
    f.mleng = 1;
    f.arrayCount = 2;
    f.data = {{5}, {6}};
    out.news[C_Channel_Count - 1][C_Feature_Slots - 1] = f;
    out.olds[0][0] = f;
    out.entries[0].bCorrect = true;
    out.entries[4].TempMeasure[2].temp = 7;
    return out;
}

bool sameOutputs(const Outputs &a, const Outputs &b)
{
    for (std::size_t i = 0; i < C_Channel_Count; ++i)
        for (std::size_t k = 0; k < C_Feature_Slots; ++k)
            if (!sameBits(a.news[i][k], b.news[i][k]) || !sameBits(a.olds[i][k], b.olds[i][k]))
                return false;
    return encodeEntries(a.entries) == encodeEntries(b.entries);
}

void checkFile(const std::string &source)
{
    static const Outputs before = sentinel();
    Outputs read = before;
    const TCorrectionArchiveResult result = ReadFile(source, read.news, read.olds, read.entries);
    if (result.ok != result.message.empty() || !result.notes.empty())
        __builtin_trap();
    if (!result.ok) {
        if (!sameOutputs(read, before))
            __builtin_trap();
        return;
    }

    // The copy holds what the packer keeps of each slot, and says which slots it wrote short.
    Outputs expected = read;
    std::size_t shortSlots = 0;
    for (std::size_t i = 0; i < C_Channel_Count; ++i)
        for (std::size_t k = 0; k < C_Feature_Slots; ++k) {
            checkBlob(read.olds[i][k], false);
            checkBlob(read.news[i][k], true);
            for (auto *slot : {&expected.olds[i][k], &expected.news[i][k]}) {
                bool truncated = false;
                *slot = repacked(*slot, &truncated);
                shortSlots += truncated;
            }
        }
    const std::string copy = fuzzing::scratchPath("copy.tmp");
    const TCorrectionArchiveResult written = WriteFile(copy, read.news, read.olds, read.entries);
    if (!written.ok || written.notes.size() != shortSlots)
        __builtin_trap();
    Outputs reread = before;
    if (!ReadFile(copy, reread.news, reread.olds, reread.entries).ok ||
        !sameOutputs(reread, expected))
        __builtin_trap();
    fuzzing::removeFile(copy);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    checkHex(text);
    const Bytes bytes(data, data + size);
    checkBlobBytes(bytes);
    checkEntryBytes(bytes);

    const std::string source = fuzzing::scratchPath("input.tmp");
    fuzzing::writeBytes(source, data, size);
    checkFile(source);
    const std::string laid = laidArchive(data, size);
    fuzzing::writeBytes(source, reinterpret_cast<const uint8_t *>(laid.data()), laid.size());
    checkFile(source);
    fuzzing::removeFile(source);
    return 0;
}

/*
 * Loads the features folder's characteristic files into one shared list, reports the unreadable
 * ones only when the set of problems changes, and filters the list for one slot. The picker model
 * keeps the full list next to the filtered rows. Each row remembers its position in the full list,
 * so a chosen grid row maps back to the very shared entry the caller passed in.
 */
#include "settings/characteristic_picker_model.h"

#include <algorithm>

#include "data/characteristic_file.h"
#include "data/codes.h"
#include "link/detector_blocks.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/program_folder.h"

namespace {

// One report line at most this long: a reason quotes a path, which may be long.
constexpr qsizetype kReportLineChars = 200;

// The problems of the report last shown, paths whole; a window that loads the same library
// again does not show it again.
std::vector<std::string> &lastReported()
{
    static std::vector<std::string> problems;
    return problems;
}

} // namespace

std::string filesWord(std::size_t count)
{
    // Russian plural by the last two digits. 1, 21 and 101 give "файл". 11 gives "файлов" because
    // tens is 11. 2 and 23 give "файла". 12 to 14 and 112 give "файлов", as does everything else,
    // 0 included.
    const std::size_t tens = count % 100, units = count % 10;
    if (units == 1 && tens != 11)
        return "файл";
    if (units >= 2 && units <= 4 && (tens < 12 || tens > 14))
        return "файла";
    return "файлов";
}

QString featureLibraryReport(const std::vector<std::string> &problems, const std::string &folder)
{
    if (problems.empty())
        return {};
    const QString inside = QString::fromStdString(folder) + QLatin1Char('/');
    // The folder's path may be as long as the system allows: its middle goes, the start and the
    // end stay in sight.
    QString shownFolder = QString::fromStdString(folder);
    // A longer path keeps its first 33 and its last 66 characters around the ellipsis, 100 in all.
    constexpr qsizetype kFolderChars = kReportLineChars / 2;
    if (shownFolder.size() > kFolderChars)
        shownFolder = shownFolder.left(kFolderChars / 3) + QStringLiteral("…") +
                      shownFolder.right(kFolderChars - kFolderChars / 3 - 1);
    QString text =
        QStringLiteral("Не все файлы характеристик прочитаны (папка %1):").arg(shownFolder);
    const std::size_t named = std::min(problems.size(), C_Report_NamedFiles);
    for (std::size_t i = 0; i < named; ++i) {
        QString line = QString::fromStdString(problems[i]);
        line.replace(inside, QString());
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        // A 250-character line becomes its first 199 characters plus the ellipsis.
        if (line.size() > kReportLineChars)
            line = line.left(kReportLineChars - 1) + QStringLiteral("…");
        text += QLatin1Char('\n') + line;
    }
    // With 14 problems, 10 are named and this adds "… и ещё 4 файла."
    if (const std::size_t more = problems.size() - named)
        text += QStringLiteral("\n… и ещё %1 %2.")
                    .arg(more)
                    .arg(QString::fromStdString(filesWord(more)));
    return text;
}

TFeatureList loadFeatureLibrary()
{
    TArrayTFeaturesData files;
    std::vector<std::string> problems;
    FaindListFeatures(files, &problems);
    // The new list is remembered even when it is empty, so problems that vanish and later return
    // are reported again.
    if (problems != lastReported()) {
        if (!problems.empty())
            platform::dialogs().message(
                QString(),
                featureLibraryReport(problems,
                                     platform::programSubfolder(std::string(C_Features_Folder))),
                platform::MsgIcon::Warning, platform::MsgButtons::Ok);
        lastReported() = std::move(problems);
    }
    return shareFeatures(std::move(files));
}

TFeatureList shareFeatures(TArrayTFeaturesData list)
{
    TFeatureList shared;
    shared.reserve(list.size());
    for (TFeaturesData &f : list)
        shared.push_back(std::make_shared<const TFeaturesData>(std::move(f)));
    return shared;
}

bool sameGasName(std::string_view a, std::string_view b)
{
    return platform::toCp1251(a) == platform::toCp1251(b);
}

std::string featureGasName(int gasScrin)
{
    // Negative codes, and codes from C_Count_GasGeneral up, go to GetNameCell.
    if (gasScrin >= 0 && gasScrin < int(C_Count_GasGeneral))
        return std::string(generalGasName(gasScrin));
    return std::string(GetNameCell(gasScrin));
}

bool writableToSlot(const TFeaturesData &feature)
{
    return feature.mleng > 0 && wire::slotWriteProblem(&feature).empty();
}

std::vector<TPickerRow> CreateFullListFeatures(const TFeatureList &list, std::string_view gas,
                                               int kind)
{
    std::vector<TPickerRow> rows;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const TFeaturesData *f = list[i].get();
        // Null entries are skipped. The index is kept as the position in the full list, so indices
        // may have gaps.
        if (!f || f->mtype != kind || !sameGasName(f->mGas, gas) || !writableToSlot(*f))
            continue;
        rows.push_back({int(i), f->mGas, f->mRange, f->mNote});
    }
    return rows;
}

std::array<int, 5> pickerColumnWidths(int width)
{
    // For width 643: (643 - 50) / 10 = 59, which is below 160, so w = 80 and the note gets 643 -
    // 50 - 160 - 5 = 428.
    int w = (width - 50) / 10;
    if (w < 160)
        w = 80;
    return {50, w, w, std::max(0, width - 50 - 2 * w - 5), 0};
}

void TListFeaturesModel::fill(const TFeatureList &list, std::string_view gas, int kind, int channel,
                              int slot)
{
    m_list = list;
    m_rows = CreateFullListFeatures(list, gas, kind);
    m_channel = channel;
    m_slot = slot;
    m_selected = -1;
}

void TListFeaturesModel::select(int gridRow)
{
    // Row n maps to m_rows[n - 1]. The header, or any row out of range, clears the choice.
    m_selected = gridRow >= 1 && gridRow <= int(m_rows.size()) ? gridRow : -1;
}

std::optional<TPickedFeature> TListFeaturesModel::choice() const
{
    if (m_selected < 1 || m_selected > int(m_rows.size()))
        return std::nullopt;
    const int index = m_rows[std::size_t(m_selected - 1)].index;
    // Checked again against the kept list, so a row whose entry is missing or null gives no
    // answer.
    if (index < 0 || index >= int(m_list.size()) || !m_list[std::size_t(index)])
        return std::nullopt;
    return TPickedFeature{index, m_channel, m_slot, m_list[std::size_t(index)]};
}

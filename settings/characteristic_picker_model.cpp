#include "settings/characteristic_picker_model.h"

#include <algorithm>

#include "data/characteristic_file.h"
#include "data/codes.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"

TFeatureList loadFeatureLibrary()
{
    TArrayTFeaturesData files;
    std::vector<std::string> problems;
    FaindListFeatures(files, &problems);
    if (!problems.empty()) {
        QString text = QStringLiteral("Не все файлы характеристик прочитаны:");
        for (const std::string &problem : problems)
            text += QLatin1Char('\n') + QString::fromStdString(problem);
        platform::dialogs().message(QString(), text, platform::MsgIcon::Warning,
                                    platform::MsgButtons::Ok);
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
    if (gasScrin >= 0 && gasScrin < int(C_Count_GasGeneral))
        return std::string(generalGasName(gasScrin));
    return std::string(GetNameCell(gasScrin));
}

std::vector<TPickerRow> CreateFullListFeatures(const TFeatureList &list, std::string_view gas,
                                               int kind)
{
    std::vector<TPickerRow> rows;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const TFeaturesData *f = list[i].get();
        if (!f || f->mtype != kind || !sameGasName(f->mGas, gas))
            continue;
        rows.push_back({int(i), f->mGas, f->mRange, f->mNote});
    }
    return rows;
}

std::array<int, 5> pickerColumnWidths(int width)
{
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
    m_selected = gridRow >= 1 && gridRow <= int(m_rows.size()) ? gridRow : -1;
}

std::optional<TPickedFeature> TListFeaturesModel::choice() const
{
    if (m_selected < 1 || m_selected > int(m_rows.size()))
        return std::nullopt;
    const int index = m_rows[std::size_t(m_selected - 1)].index;
    if (index < 0 || index >= int(m_list.size()) || !m_list[std::size_t(index)])
        return std::nullopt;
    return TPickedFeature{index, m_channel, m_slot, m_list[std::size_t(index)]};
}

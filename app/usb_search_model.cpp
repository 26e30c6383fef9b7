#include "app/usb_search_model.h"

#include <utility>

#include "data/model_tables.h"

namespace {

TDetectorLine shown(std::string text, TDetectorLineColour colour, TAcceptChange accept)
{
    TDetectorLine line;
    line.changed = true;
    line.text = std::move(text);
    line.colour = colour;
    line.accept = accept;
    return line;
}

TDetectorLine found(const std::string &model, int64_t serial)
{
    return shown("  обнаружен  " + model + " №" + std::to_string(serial),
                 TDetectorLineColour::Found, TAcceptChange::Set);
}

TDetectorLine failed(const char *text, TAcceptChange accept)
{
    return shown(text, TDetectorLineColour::Failed, accept);
}

TDetectorLine searching()
{
    TDetectorLine line;
    line.stillSearching = true;
    return line;
}

TDetectorLine connected(const TAdapterSearchState &s)
{
    const int32_t family = modelFamily(s.typeDev);
    if (s.typeDev == -1) {
        // A new adapter keeps accepting commands: its detector answers, it is only unprogrammed.
        return s.ftStatusConn == FT_dev_new ? failed(C_Text_Undefined, TAcceptChange::Set)
                                            : failed(C_Text_NoLink, TAcceptChange::Clear);
    }
    if (family == C_Model_Devace_SELVOR)
        return found(plainModelName(), s.serialShown);
    if (family == C_Model_Devace_SR72) {
        return modelExecution(s.typeDev) != 0 ? found("СЕЛВОР-17Т5.4", s.serialShown)
                                              : found(plainModelName(), s.serialShown);
    }
    // A detector of no known family answered: say so rather than keep "searching".
    return failed(C_Text_Undefined, TAcceptChange::Unchanged);
}

} // namespace

TDetectorLine detectorLineFor(const TAdapterSearchState &s)
{
    switch (s.ftStatus) {
    case FT_dev_connect:
        // Its loader answered: it takes commands, loader frames alone.
        if (s.inLoader)
            return shown(C_Text_InLoader, TDetectorLineColour::Found, TAcceptChange::Set);
        return connected(s);
    case FT_dev_errorConnect:
        // A detector that did not identify itself is asked for its loader before its worker is
        // done: until that answer is in or given up, the adapter is still being searched.
        if (!s.workerIdle)
            return searching();
        return failed(C_Text_NoLink, TAcceptChange::Clear);
    case FT_dev_connecting:
    case FT_dev_none:
        break;
    }
    // An adapter that could not be opened stops accepting commands while its identification
    // is still pending; nothing will ever change that, so its search is over.
    if (!s.acceptsCommands)
        return failed(C_Text_NoLink, TAcceptChange::Unchanged);
    // The identification is over and nothing it received was accepted: nothing more will come.
    if (s.workerIdle)
        return failed(C_Text_NoLink, TAcceptChange::Clear);
    return searching();
}

std::string searchCaption(int dots)
{
    std::string caption = " Ожидайте, идет поиск подключенных устройств ";
    for (int i = 0; i < dots; ++i)
        caption += ". ";
    return caption;
}

int nextSearchDots(int dots)
{
    return dots >= 6 ? 1 : dots + 1;
}

TSearchButtons selectionButtons(const std::vector<bool> &selected)
{
    TSearchButtons b;
    bool all = true;
    for (bool s : selected) {
        b.connect = b.connect || s;
        all = all && s;
    }
    b.clear = b.connect;
    b.selectAll = !all;
    return b;
}

std::vector<int32_t> connectOrder(const std::vector<bool> &selected)
{
    std::vector<int32_t> order(selected.size(), -1);
    int32_t next = 0;
    for (std::size_t i = 0; i < selected.size(); ++i)
        if (selected[i])
            order[i] = next++;
    return order;
}

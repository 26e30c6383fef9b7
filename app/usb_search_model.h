#pragma once
// The adapter search without its widgets: what each adapter's panel says about the detector
// behind it, the animated caption, which buttons the selection enables and the connect order.

#include <cstdint>
#include <string>
#include <vector>

#include "data/detector_name.h"
#include "link/adapter_record.h"

inline constexpr const char *C_Text_Searching = "Идет поиск подключенного устройства... ";
inline constexpr const char *C_Text_Undefined = " г/а неопределен.";
inline constexpr const char *C_Text_NoLink = " г/а неопределен. Нет связи";
inline constexpr const char *C_Text_SearchDone = " поиск окончен ";
inline constexpr const char *C_Text_InLoader = " г/а в режиме программирования (загрузчик)";
inline constexpr const char *C_Caption_Search = "Поиск адаптеров";

enum class TDetectorLineColour
{
    Searching,
    Found,
    Failed
}; // purple, navy, red

// What happens to the adapter's "accepts commands" flag.
enum class TAcceptChange
{
    Unchanged,
    Set,
    Clear
};

// What the search knows of one adapter at a tick.
struct TAdapterSearchState
{
    TFT_status_new ftStatusConn = FT_dev_new;
    TFT_status_connect ftStatus = FT_dev_connecting;
    int32_t typeDev = 0;
    int64_t serialShown = 0;     // CalcSerialNumber of the detector record
    bool acceptsCommands = true; // the worker's StatusConnectGA
    bool workerIdle = false;     // the identification batch is over
    bool inLoader = false;       // the link knows the detector in its loader
};

struct TDetectorLine
{
    bool changed = false; // false: the panel keeps its text and colour
    std::string text;
    TDetectorLineColour colour = TDetectorLineColour::Searching;
    TAcceptChange accept = TAcceptChange::Unchanged;
    bool stillSearching = false;
};

// One adapter's row of the search table. Every adapter ends its search: one whose adapter could
// not be opened, whose detector gave up, whose identification ended without an accepted reply
// (replies that arrive whole but fail their checks), or whose model code is -1 or of no known
// family is reported as undefined instead of being searched for ever. A detector whose loader
// answered is listed as in programming mode, and may be connected: it is brought back from the
// firmware window. No adapter ends its search while its worker still runs the identification
// (the loader's status query after an identification given up included): the worker's own
// give-up bounds it.
TDetectorLine detectorLineFor(const TAdapterSearchState &state);

// " Ожидайте, идет поиск подключенных устройств " followed by ". " `dots` times.
std::string searchCaption(int dots);
// 1, 2, ... 6, then 1 again.
int nextSearchDots(int dots);

struct TSearchButtons
{
    bool connect = false;   // "Подключить"
    bool clear = false;     // "Очистить"
    bool selectAll = false; // "Выбрать все"
};
TSearchButtons selectionButtons(const std::vector<bool> &selected);

// The posIndex of every panel after "Подключить": 0, 1, 2, ... over the selected panels in order,
// -1 for the others.
std::vector<int32_t> connectOrder(const std::vector<bool> &selected);

#pragma once
// What the temperature correction window does, without a widget: the channel list, the entries
// and their box ranges, applying, computing, the write plan, the archive and every memo text.
// The window file wires controls and the link to it.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/detector_record.h"
#include "link/command_set.h"
#include "settings/correction_archive_file.h"
#include "settings/temperature_recalculation.h"

// One number box of the entries: three mixtures then three readings.
inline constexpr int C_EntryBoxes = 6;

struct TEntryBoxView
{
    float value = 0;
    int decimals = 0;
    float minimum = 0;
    float maximum = 0;
    bool readOnly = false;
};

struct TEntryPointView
{
    float temp = 0;
    std::array<TEntryBoxView, C_EntryBoxes> boxes;
};

class TFeatureCorrectModel
{
public:
    // Binding: the channel list (cells whose gas is 1..233), the default entries at -38, -20,
    // 20, 40 and 48 °C: the channel's zero and span mixtures, converted to the display unit,
    // for both mixtures and readings, 0 in the middle.
    void bind(const TTypeDevaseStructure &record);

    const std::string &caption() const { return m_record.nameGA; }
    // Channel box items ("1".."5") and the cell each stands for; -1 for no item.
    const std::vector<std::string> &channelItems() const { return m_items; }
    int cellOfItem(int item) const;
    std::array<int, C_Channel_Count> indexCell() const;

    // The read plan: service parameters, the five channels, the twenty slots.
    static std::vector<TTypeCommand> readPlan();
    // The read ended. On success the record's characteristics become the previous ones (a
    // copy, taken while the worker is idle); the first successful read also lists the channels
    // and sets the default entries anew from what it read, since the record the window opened
    // on may not have held the channels yet. A later read that finds a channel's slots changed
    // by another window drops that channel's recalculation: it must be computed afresh. On
    // failure nothing of the record is trusted.
    void readEnded(const TTypeDevaseStructure &record, bool ok);
    bool previousRead() const { return m_previousRead; }

    // Which buttons may be used: nothing needs a channel more than the per-channel ones, and
    // computing, writing, saving and loading need the previous characteristics and an idle
    // worker (loading must not replace what a running read decodes into).
    void setBusy(bool busy) { m_busy = busy; }
    bool busy() const { return m_busy; }
    bool canRead() const { return !m_busy; }
    bool canApply(int item) const { return !m_busy && cellOfItem(item) >= 0; }
    bool canUsePrevious() const { return !m_busy && m_previousRead && !m_items.empty(); }

    // The boxes of one channel's five points; the normal-conditions mixtures 1 and 3 and
    // readings 1 and 3 are read-only.
    std::array<TEntryPointView, C_TempPoints> entriesView(int cell) const;
    std::string gasName(int cell) const;

    // Memo of a channel: its characteristics in the detector and the recalculated ones.
    std::vector<std::string> channelMemo(int cell, const std::string &itemText) const;

    // Takes the boxes of one channel (mixtures and readings per point, as shown) and marks it.
    // The point temperatures are not taken from the boxes. Gives the memo line.
    std::string apply(int cell, const std::array<std::array<float, C_EntryBoxes>, C_TempPoints> &v);

    struct ComputeResult
    {
        std::vector<std::string> memo;     // the whole memo after computing
        std::vector<std::string> problems; // refused channels or why nothing was computed
    };
    ComputeResult compute();

    // The write batch: enable, the slot write of every non-empty new slot of each marked
    // channel, with the characteristic each one sends, then the disable. A characteristic a slot
    // cannot take refuses the whole write before anything is queued.
    struct WritePlan
    {
        std::vector<TTypeCommand> commands;
        // (cell, slot, characteristic) per slot write, in command order.
        struct Slot
        {
            int cell;
            int slot;
            std::shared_ptr<const TFeaturesData> feature;
        };
        std::vector<Slot> slots_;
        std::vector<std::string> memo; // "Идет запись...", one line per channel
        std::string problem;
    };
    WritePlan writePlan() const;
    // The copy a write is built from: each slot it writes refers to its new characteristic (one
    // of no library file), so the record does too once the detector confirmed the write.
    static void chooseWrittenSlots(const WritePlan &plan, TTypeDevaseStructure &staged);
    // The channels whose slots in `record` are no longer those this window last saw there (its
    // read, or its own confirmed write): another window wrote them since.
    std::vector<int> changedSinceRead(const TTypeDevaseStructure &record) const;
    // Why the write may not go out: a channel it writes holds other characteristics than those
    // the recalculation started from, and writing would replace them unseen. Empty when it may.
    std::string changedChannelProblem(const WritePlan &plan,
                                      const TTypeDevaseStructure &record) const;
    static std::string changedChannelText(int cell);
    // The write ended: the slots the detector confirmed become what this window saw there.
    void writeConfirmed(const WritePlan &plan, const TTypeDevaseStructure &record);
    // The memo lines after the write batch ended, without the save line; `line` says why it did
    // not end well (the kit's failure line).
    static std::vector<std::string> writeEndedMemo(bool ok, const std::string &line);

    // Archive files.
    TCorrectionArchiveResult save(const std::string &path) const;
    // The archive of a write, saved into the archive folder under the name of `record` (the
    // detector written, as the link holds it now) and the moment.
    struct ArchiveSave
    {
        bool ok = false;
        std::string path;              // the file written; empty when none was
        std::vector<std::string> memo; // what the memo shows of it, the failure included
        std::string warning;           // why nothing was saved, naming the file; empty when saved
    };
    ArchiveSave saveToArchiveFolder(const std::optional<TTypeDevaseStructure> &record) const;
    // Loads an archive; the previous characteristics it holds replace ours (the window writes
    // them back into the record too). Nothing changes when the file is refused.
    TCorrectionArchiveResult load(const std::string &path);

    const TFeaturesDataCellGA &previous() const { return m_previous; }
    const TFeaturesDataCellAll &recalculated() const { return m_new; }
    const TEnterTempMeasureAllCell &entries() const { return m_entries; }
    // Why a channel has no default entries or box limits (its units do not convert); empty
    // when it has them.
    const std::string &conversionProblem(int cell) const;

private:
    void bindChannels(const TTypeDevaseStructure &record);
    bool slotsAsSeen(int cell, const TTypeDevaseStructure &record) const;
    bool holdsRecalculation(int cell, const TTypeDevaseStructure &record) const;
    std::optional<float> toDisplay(int cell, float value) const;

    TTypeDevaseStructure m_record; // the channel parameters as bound and as last read
    std::vector<std::string> m_items;
    std::vector<int> m_cells;
    std::array<std::string, C_Channel_Count> m_conversionProblem;
    TEnterTempMeasureAllCell m_entries;
    TFeaturesDataCellGA m_previous;
    // The slots as the detector held them when this window last looked: its read, then the
    // writes of its own the detector confirmed. An archive's previous characteristics do not
    // change it.
    TFeaturesDataCellGA m_seen;
    TFeaturesDataCellAll m_new;
    TFeaturesCorrect m_calc;
    bool m_previousRead = false;
    bool m_busy = false;
};

// Memo texts, as the window shows them.
inline constexpr const char *C_Memo_WriteEnded = "   запись закончена.";
inline constexpr const char *C_Memo_Saved = "   сохранено в файл - ";
// The first line of the message that follows a write whose window closed while it ran.
inline constexpr const char *C_Msg_ClosedDuringWrite =
    "Окно температурной коррекции закрыто во время записи в г/а.";
// A slot write left out: the channel is not in this detector, so nothing was written.
inline constexpr const char *C_Msg_ChannelMissing =
    "Не записано: канал отсутствует в газоанализаторе.";

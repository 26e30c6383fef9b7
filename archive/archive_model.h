#pragma once
// The archive window's state and steps without a widget: which detector it reads (or none, as a
// viewer of archive files), its three lists as read or loaded, the filtered and merged result
// the table shows, the armed buttons and what each button does. Messages and file dialogs go
// through the platform's dialog interface, the time through its clock.

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include <QString>

#include "archive/archive_file.h"
#include "archive/archive_filter.h"
#include "archive/archive_read.h"
#include "archive/archive_table.h"
#include "archive/chart_file.h"
#include "ui/batch_run.h"

// Texts the window shows.
extern const QString C_Msg_History_ViewOnly;
extern const QString C_Msg_History_NoData;
extern const QString C_Msg_History_ReadFailed;
extern const QString C_Msg_History_Empty;

class THistoryModel
{
public:
    // `pair` empty or not listed: a viewer of archive files with a record of its own.
    THistoryModel(DetectorLink *link, const TDevicePair &pair, BatchRun &run);

    bool bound() const { return m_bound; }
    // What the window reports when it comes to the front: its pair, or for a viewer its own
    // record and no adapter (never a listed pair for a file's content).
    TDevicePair reportedPair() const;
    QString caption() const;
    // The record whose channels, name and external memory the result is shown by: the bound
    // detector's after a read, the file's after a load.
    const TTypeDevaseStructure &view() const { return m_view; }
    const TShownChannels &shown() const { return m_shown; }

    TTypehistoryTable TableVisible;
    // The item of the period box, read when a read starts and at every filtering.
    int period = 0;

    // Buttons 1 to 5 (read, save, text export, load, picture export).
    bool armed(int button) const { return m_armed.at(std::size_t(button - 1)); }
    bool reading() const { return m_reader.running(); }
    int step() const { return m_reader.step(); }

    void SpeedButton1Click(); // read
    void SpeedButton2Click(); // save
    void SpeedButton3Click(); // text export
    void SpeedButton4Click(); // load
    // Picture export: the file name chosen, handed to the chart (none here: nothing to do).
    void SpeedButton5Click();

    // Loads one archive file; false (with a message) when it is refused, keeping the content.
    bool loadFile(const QString &path);
    bool saveFile(const QString &path);
    bool exportText(const QString &path);

    // All five stages and the table; merge and kind filter and the table only.
    void FiltrData();
    void RepaintTable();
    // The table's texts again (a name or unit flag changed), the same records.
    void refreshTable();

    const TArchiveLists &lists() const { return m_lists; }
    const std::vector<TTypeHistoryR4> &merged() const { return m_merged; }
    const THistoryTable &table() const { return m_table; }

    // The window follows these.
    std::function<void(const QString &status)> onStatus;
    std::function<void()> onTableChanged; // rows, columns or texts changed
    std::function<void()> onPeriodChanged;
    std::function<void()> onChannelsChanged;
    std::function<void()> onReadFinished;
    // After every filtering (not after a re-merge): the chart is fed from the merged list.
    std::function<void()> onFiltered;
    // Writes the chart picture; empty when no chart is there.
    std::function<ChartSaveResult(const QString &path)> savePicture;

private:
    // The channel set-up: the record shown, its channels, the legend and the chart's channels.
    void setView(const TTypeDevaseStructure &record);
    // The bound detector's record after a read: the channel set-up only when it shows other
    // channels than those shown.
    void takeDetectorRecord(const TTypeDevaseStructure &record);
    void readFinished(const THistoryReadResult &result);
    THistorySeconds filterMoment() const;
    // Records later than a loaded file's moment are shown where they fall, not dropped.
    bool viewsAFile() const { return m_fileMoment.has_value(); }
    void arm(int button, bool on) { m_armed.at(std::size_t(button - 1)) = on; }

    DetectorLink *m_link;
    TDevicePair m_pair;
    bool m_bound;
    std::shared_ptr<TTypeDevaseStructure> m_own; // GasData
    TTypeDevaseStructure m_view;
    TShownChannels m_shown;
    std::array<bool, 5> m_armed{};
    THistoryReader m_reader;

    TArchiveLists m_lists;
    TDeviceImage m_header{};
    std::optional<THistorySeconds> m_fileMoment; // the moment a loaded file is viewed at
    TArchiveFiltered m_filtered;
    std::vector<TTypeHistoryR4> m_merged;
    THistoryTable m_table;
};

// The channels a record shows: those whose device gas is 1..233, in channel order.
TShownChannels shownChannelsOf(const TTypeDevaseStructure &record);
// Whether two records show the same channels under the same display gas and unit.
bool sameShownChannels(const TTypeDevaseStructure &a, const TTypeDevaseStructure &b);

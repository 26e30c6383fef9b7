#pragma once
// The characteristic picker (TfmListFeatures, "Список характеристик выбранного датчика"): lists
// the loaded characteristics that fit one slot of one channel; a double click on an entry hands
// it back to the window that asked and closes the picker. At most one picker is open; a second
// request reuses it, replacing its list and its answer.
//
//     TfmListFeatures::SelectListFeatures(this, FD, featureGasName(cell.gas_scrin),
//                                         cell.Feature[slot], channel, slot,
//                                         [this](const TPickedFeature &p) { ... });
//
// The answer is bound to the asking object: once that object is destroyed the answer is never
// called, and a picker still showing its list closes.

#include <functional>
#include <string>

#include <QPointer>
#include <QWidget>

#include "settings/characteristic_picker_model.h"

namespace platform {
class TAllStringGrid;
}

using TProcedure_SelectFeatures = std::function<void(const TPickedFeature &picked)>;

class TfmListFeatures : public QWidget
{
    Q_OBJECT

public:
    static constexpr int C_Width = 643;
    static constexpr int C_Height = 306;

    // Opens the picker (or reuses the open one) for one slot and shows it. `caller` owns the
    // answer: it is called at most once, and never after `caller` is destroyed. `owner`, when
    // given, is the window the picker floats over (the main window); it is never the caller, so
    // a picker reused by another caller outlives the first one.
    static TfmListFeatures *SelectListFeatures(QObject *caller, const TFeatureList &list,
                                               const std::string &gas, int kind, int channel,
                                               int slot, TProcedure_SelectFeatures answer,
                                               QWidget *owner = nullptr);

    explicit TfmListFeatures(QWidget *owner = nullptr);
    ~TfmListFeatures() override;

    // Fills the grid: the entries of `list` whose gas name and kind equal the slot's.
    void CreateFullListFeatures(const TFeatureList &list, const std::string &gas, int kind,
                                int channel, int slot);
    // Sets the answer and the object it belongs to.
    void setProcedureSelect(QObject *caller, TProcedure_SelectFeatures answer);

    const TListFeaturesModel &model() const { return m_model; }

    platform::TAllStringGrid *listUsbDevise = nullptr;

    // Handlers, public for tests that drive the grid.
    void listUsbDeviseDblClick();
    void CellWhiteRezize();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void callerGone(QObject *caller);

    TListFeaturesModel m_model;
    QPointer<QObject> m_caller;
    TProcedure_SelectFeatures m_answer;
    QMetaObject::Connection m_callerWatch;
};

// The open picker, null when none is open (also from the moment it starts closing).
TfmListFeatures *fmListFeatures();

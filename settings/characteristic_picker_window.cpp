/*
 * Keeps one picker window at a time. SelectListFeatures builds it or reuses the open one, refills
 * its grid from TListFeaturesModel and binds the answer to the asking object. Cell selection goes
 * through the model, so only entry rows stay chosen. A double click takes the model's choice,
 * closes the picker, then calls the answer. Every close deletes the window, and the static pointer
 * is cleared on close and on destruction, so a later request builds a fresh picker.
 */
#include "settings/characteristic_picker_window.h"

#include <QCloseEvent>
#include <QFont>

#include "platform/string_grid.h"
#include "ui/qt_text.h"

namespace {

QPointer<TfmListFeatures> &openPicker()
{
    // A QPointer, so it also turns null once the picker is deleted.
    static QPointer<TfmListFeatures> picker;
    return picker;
}

} // namespace

TfmListFeatures *fmListFeatures()
{
    return openPicker().data();
}

TfmListFeatures *TfmListFeatures::SelectListFeatures(QObject *caller, const TFeatureList &list,
                                                     const std::string &gas, int kind, int channel,
                                                     int slot, TProcedure_SelectFeatures answer,
                                                     QWidget *owner)
{
    TfmListFeatures *picker = openPicker().data();
    if (!picker) {
        picker = new TfmListFeatures(owner);
        openPicker() = picker;
    }
    // The list is refilled before the answer is replaced.
    picker->CreateFullListFeatures(list, gas, kind, channel, slot);
    picker->setProcedureSelect(caller, std::move(answer));
    picker->show();
    picker->raise();
    return picker;
}

TfmListFeatures::TfmListFeatures(QWidget *owner) : QWidget(owner, Qt::Tool)
{
    // Every close, whether by the user, on a double click or when the caller is gone, deletes the
    // picker.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Список характеристик выбранного датчика"));
    QFont f(QStringLiteral("Times New Roman"));
    f.setPixelSize(16);
    setFont(f);
    resize(C_Width, C_Height);

    listUsbDevise = new platform::TAllStringGrid(this);
    listUsbDevise->SetupWariand_one();
    listUsbDevise->setColCount(5);
    listUsbDevise->setRowCount(1);
    listUsbDevise->setFixedCols(0);
    listUsbDevise->setFixedRows(1);
    // The grid highlights whatever row the model kept, so a click on the header, which the model
    // turns into -1, leaves no entry chosen.
    listUsbDevise->OnSelectCell = [this](int, int row, bool &) {
        m_model.select(row);
        listUsbDevise->SelectRow(m_model.selectedRow());
    };
    listUsbDevise->OnDblClick = [this] {
        listUsbDeviseDblClick();
    };
    listUsbDevise->setGeometry(rect());
    CellWhiteRezize();
}

TfmListFeatures::~TfmListFeatures()
{
    if (openPicker().data() == this)
        openPicker() = nullptr;
}

void TfmListFeatures::CreateFullListFeatures(const TFeatureList &list, const std::string &gas,
                                             int kind, int channel, int slot)
{
    m_model.fill(list, gas, kind, channel, slot);
    const auto &rows = m_model.rows();
    listUsbDevise->clearCells();
    listUsbDevise->setRowCount(int(rows.size()) + 1);
    listUsbDevise->setColCount(5);
    const QString headers[5] = {QStringLiteral(" №"), QStringLiteral("Газ"),
                                QStringLiteral("Диапазон"), QStringLiteral("Описание"),
                                QStringLiteral("Описание")};
    for (int c = 0; c < 5; ++c)
        listUsbDevise->setCell(c, 0, headers[c]);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int r = int(i) + 1;
        listUsbDevise->setCell(0, r, QString::number(r));
        listUsbDevise->setCell(1, r, q(rows[i].gas));
        listUsbDevise->setCell(2, r, q(rows[i].range));
        listUsbDevise->setCell(3, r, q(rows[i].note));
        // Hidden column, given width 0, holding the entry's index in the caller's list.
        listUsbDevise->setCell(4, r, QString::number(rows[i].index));
    }
    // A refill never keeps a row chosen in the list before.
    listUsbDevise->SelectRow(0);
    CellWhiteRezize();
}

void TfmListFeatures::setProcedureSelect(QObject *caller, TProcedure_SelectFeatures answer)
{
    // Drops the watch on the previous caller, so that caller's destruction no longer closes a
    // picker now answering someone else.
    disconnect(m_callerWatch);
    m_caller = caller;
    m_answer = std::move(answer);
    // The connection uses this as its context, so it ends with the picker as well.
    if (caller)
        m_callerWatch =
            connect(caller, &QObject::destroyed, this, [this](QObject *gone) { callerGone(gone); });
}

void TfmListFeatures::callerGone(QObject *)
{
    // The list belongs to a window that is gone: nobody is left to take an answer.
    m_answer = nullptr;
    close();
}

void TfmListFeatures::listUsbDeviseDblClick()
{
    const std::optional<TPickedFeature> picked = m_model.choice();
    if (!picked)
        return; // no entry chosen: the picker stays open
    // Caller and answer go into locals and the member is cleared before closing, so the answer
    // runs at most once. A request made inside the answer builds a new picker, because closeEvent
    // has cleared the static pointer by then.
    QPointer<QObject> caller = m_caller;
    TProcedure_SelectFeatures answer = std::move(m_answer);
    m_answer = nullptr;
    // Closed first, so an answer that asks for another characteristic gets a new picker.
    close();
    if (answer && caller)
        answer(*picked);
}

void TfmListFeatures::CellWhiteRezize()
{
    const auto widths = pickerColumnWidths(listUsbDevise->width());
    for (int c = 0; c < 5; ++c)
        listUsbDevise->setColWidth(c, widths[std::size_t(c)]);
}

void TfmListFeatures::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The grid fills the client area.
    listUsbDevise->setGeometry(rect());
    CellWhiteRezize();
}

void TfmListFeatures::closeEvent(QCloseEvent *event)
{
    // Cleared at the start of closing rather than only in the destructor, so fmListFeatures
    // reports none from this moment.
    if (openPicker().data() == this)
        openPicker() = nullptr;
    disconnect(m_callerWatch);
    QWidget::closeEvent(event);
}

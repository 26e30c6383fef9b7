// The data sheet window lives with the archive windows; the main window finds and creates it
// through this registration.
#include "app/tool_windows.h"
#include "archive/data_sheet_window.h"

namespace {

const ToolWindowRegistration registration{
    ToolWindowKind::GaData,
    {[](const ToolWindowContext &ctx) -> QWidget * {
         auto *w = new Tfm_ga_Data;
         w->Procedure_CreateFormGasAlert = ctx.activated;
         w->SetDataDev(ctx.pair);
         return w;
     },
     pairOfWidget<Tfm_ga_Data>([](const Tfm_ga_Data &w) { return w.pair(); })}};

} // namespace

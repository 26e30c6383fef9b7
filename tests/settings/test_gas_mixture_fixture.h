#pragma once
// Simulated detectors for the gas-mixture correction tests: the demonstration presets, each with
// its own channel list, synchronised through the link; the window's model driven tick by tick;
// the corrections each detector received, read from its frame log.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "app/device_connect_model.h"
#include "link/frame_codec.h"
#include "settings/gas_mixture_model.h"
#include "sim/demo_detectors.h"
#include "sim/frame_handler.h"
#include "tests/app/test_device_connect_fixture.h"
#include "ui/detector_link.h"

namespace gas_mixture_test {

using namespace connection_test;

// The items of the presets' channels: O2 and CO2 in %vol, CO and H2S in mg/m3, ТХ(M) and CH4 in
// %lel.
inline const QString O2 = QStringLiteral("O2, %vol");
inline const QString CO = QStringLiteral("CO, mg/m3");
inline const QString CO_2 = QStringLiteral("CO (2), mg/m3");
inline const QString H2S = QStringLiteral("H2S, mg/m3");
inline const QString TX = QStringLiteral("ТХ(M), %lel");
inline const QString CO2 = QStringLiteral("CO2, %vol");
inline const QString CH4 = QStringLiteral("CH4, %lel");

// A correction as the detector received it.
struct Received
{
    uint32_t reg = 0;
    uint32_t ch = 0;
    float value = 0;
};

inline std::vector<Received> corrections(sim::SimAdapter &a)
{
    std::vector<Received> out;
    for (const sim::LogEntry &e : a.handler()->log()) {
        if (e.cls != sim::CommandClass::Correction)
            continue;
        const sim::Request r = sim::parseRequest(e.request);
        out.push_back({r.address, modbus::getBe32(r.data, 0), modbus::getBcd(r.data, 4)});
    }
    return out;
}

inline std::vector<sim::CommandClass> classes(sim::SimAdapter &a)
{
    std::vector<sim::CommandClass> out;
    for (const sim::LogEntry &e : a.handler()->log())
        if (e.cls != sim::CommandClass::LiveRead)
            out.push_back(e.cls);
    return out;
}

class GasMixtureFixture : public LinkFixture
{
protected:
    // A detector set up as a demonstration preset ("four-gas", "infrared", "double").
    sim::SimAdapter &addPreset(const std::string &serial, const char *preset)
    {
        sim::SimAdapter &a = bus->addDetector(serial);
        sim::applyPreset(a.detector(), *sim::findPreset(preset));
        return a;
    }

    // A bus of its own, for one case of a table.
    void newBus()
    {
        bus = std::make_shared<sim::SimAdapterBus>();
        platform::setAdapterBus(bus);
    }

    // Two four-gas detectors [O2 CO H2S ТХ -], A1 and B2.
    void addTwoFourGas()
    {
        a = &addPreset("A1", "four-gas");
        b = &addPreset("B2", "four-gas");
    }

    // Four-gas [O2 CO H2S ТХ -], infrared [O2 - CO2 ТХ CH4], double [O2 CO CO ТХ H2S].
    void addThree()
    {
        a = &addPreset("A1", "four-gas");
        b = &addPreset("B2", "infrared");
        c = &addPreset("C3", "double");
    }

    // Identification, then the synchronisation read, so the records hold the channels.
    void connectAndSynchronise()
    {
        connectAll();
        synchroniseAll();
    }

    // The synchronisation read of every listed detector; the frame logs are cleared after it.
    void synchroniseAll()
    {
        for (int i = 0; i < ListDevice->Count(); ++i) {
            const TDevicePair p = pairAt(i);
            for (TTypeCommand command : C_Sync_Commands)
                ListDevice->StartCommada_ThereaD(p, command);
            ListDevice->StartCommada_ThereaD_exe(p);
        }
        ASSERT_TRUE(waitUntil([] { return linktest::allIdle(*ListDevice); }));
        for (std::size_t i = 0; i < bus->size(); ++i)
            if (bus->at(i).handler())
                bus->at(i).handler()->clearLog();
    }

    // The window's model as it stands after its third tick: panels made, first scans queued.
    std::unique_ptr<TCorretGasModel> open()
    {
        auto m = std::make_unique<TCorretGasModel>(&link);
        m->AddListDevise();
        m->Timer1Timer();
        EXPECT_TRUE(m->panels().empty());
        m->Timer1Timer();
        m->Timer1Timer();
        idle();
        return m;
    }

    void idle()
    {
        ASSERT_TRUE(waitUntil([] { return linktest::allIdle(*ListDevice); }));
    }

    // Takes the outcome of every panel's scan, so a press starts its batch at once.
    static void takeScans(const TCorretGasModel &m)
    {
        for (const auto &p : m.panels()) {
            p->run().tick();
            EXPECT_FALSE(p->run().running());
        }
    }

    // Ticks the runs carried on for closed windows (children of `events`) until each has told
    // its end.
    void runCarried(RecordEvents &events)
    {
        std::vector<QPointer<BatchRun>> carried;
        for (BatchRun *r : events.findChildren<BatchRun *>())
            carried.emplace_back(r);
        EXPECT_FALSE(carried.empty());
        EXPECT_TRUE(waitUntil([&] {
            for (const QPointer<BatchRun> &r : carried)
                if (r && r->running())
                    r->tick();
            return std::none_of(carried.begin(), carried.end(),
                                [](const QPointer<BatchRun> &r) { return r && r->running(); });
        }));
        flushDeletes();
        for (const QPointer<BatchRun> &r : carried)
            EXPECT_TRUE(r.isNull());
    }

    // A channel's gas as the detector would show it, display gas alike.
    static void setGas(sim::SimAdapter &x, int cell, int gas)
    {
        x.detector().channel(cell).set("gas", uint32_t(gas));
        x.detector().channel(cell).set("gas_scrin", uint32_t(gas));
    }
    // The same, measuring and showing in `unit`.
    static void setGas(sim::SimAdapter &x, int cell, int gas, int unit)
    {
        setGas(x, cell, gas);
        x.detector().channel(cell).set("Unitp", uint32_t(unit));
        x.detector().channel(cell).set("Unitp_scrin", uint32_t(unit));
    }

    // Ticks until every panel's command is over and its end text shown.
    void runOut(TCorretGasModel &m)
    {
        for (int i = 0; i < 6; ++i) {
            idle();
            m.Timer1Timer();
            bool pending = false;
            for (const auto &p : m.panels())
                pending = pending || p->pending() != TPanelCommand::None;
            if (!pending)
                break;
        }
        idle();
    }

    DeviceListLink link;
    sim::SimAdapter *a = nullptr;
    sim::SimAdapter *b = nullptr;
    sim::SimAdapter *c = nullptr;
};

} // namespace gas_mixture_test

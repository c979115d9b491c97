#pragma once
// The instrument flow against the stand-in registration service and package
// and the two simulated instruments: one Pellix and one Wearix, both known
// to the service and reachable over TCP on 127.0.0.1.

#include "InstrumentFlow.h"
#include "InstrumentList.h"
#include "PythonEngine.h"
#include "StandInPath.h"
#include "PellixDownload.h"
#include "TcpIpAccess.h"
#include "WearixCommunication.h"

#include "EventLoopWatch.h"
#include "FakePrompts.h"
#include "PellixSimulator.h"
#include "RegServerStandIn.h"
#include "WearixSimulator.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <functional>
#include <optional>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// The main window as the flow sees it, recording what was done to it.
class FakeFlowHost : public IInstrumentFlowHost {
public:
    bool dataLoaded = false;
    bool dataSaved = false;
    bool pageVisible = false;
    bool saveAsResult = true;
    int saveAsCalls = 0;
    int busy = 0;
    int suspended = 0;
    int cursor = 0;
    bool busyDuringTake = false;
    bool throwOnTake = false;
    std::optional<TCorvantilexBasicData> taken;
    TCorvantilexBasicData loaded;
    int takeCount = 0;
    TInstrument lastInstrument;
    std::optional<TPlxInitValues> pellixInit;
    std::optional<TPlxSetupValues> pellixSetup;
    std::optional<TWxInitValues> wearixInit;
    std::optional<TWxSetupValues> wearixSetup;
    // Runs while a set-up window "is shown" (the link is still open then).
    std::function<void()> whileSetupShown;
    // The link the last set-up window was handed.
    TInstrumentLink* setupLink = nullptr;
    // The progress windows handed to the downloads.
    IPlxDownloadProgress* pellixProgress = nullptr;
    IWearixProgress* wearixProgress = nullptr;

    const TCorvantilexBasicData& LoadedData() const override { return loaded; }
    bool DataLoaded() const override { return dataLoaded; }
    bool DataSaved() const override { return dataSaved; }
    void SetDataSaved(bool saved) override { dataSaved = saved; }
    bool RunSaveAs() override
    {
        ++saveAsCalls;
        if (saveAsResult) dataSaved = true;
        return saveAsResult;
    }
    bool PageControlVisible() const override { return pageVisible; }
    void SetPageControlVisible(bool visible) override { pageVisible = visible; }
    void SetActionsSuspended(bool s) override { suspended += s ? 1 : -1; }
    void SetBusyCursor(bool b) override { cursor += b ? 1 : -1; }
    void SetBusy(bool b) override { busy += b ? 1 : -1; }
    void TakeDownload(TCorvantilexBasicData&& data) override
    {
        ++takeCount;
        busyDuringTake = busy > 0 && suspended > 0;
        if (throwOnTake) throw std::runtime_error("evaluation failed");
        taken = std::move(data);
        loaded = *taken;
        dataLoaded = true;
        dataSaved = false;
        pageVisible = true;
    }
    void InstrumentChanged(const TInstrument& i) override { lastInstrument = i; }
    void ShowPellixSetup(const TPlxInitValues& init, const TPlxSetupValues& setup, const TInstrument&,
                         TInstrumentLink& link) override
    {
        pellixInit = init;
        pellixSetup = setup;
        setupLink = &link;
        if (whileSetupShown) whileSetupShown();
    }
    void ShowWearixSetup(const TWxInitValues& init, const TWxSetupValues& setup, TInstrumentLink& link) override
    {
        wearixInit = init;
        wearixSetup = setup;
        setupLink = &link;
        if (whileSetupShown) whileSetupShown();
    }
    IPlxDownloadProgress* PellixProgress() override { return pellixProgress; }
    IWearixProgress* WearixProgress() override { return wearixProgress; }
};

inline const QString kPellixId = QStringLiteral("QL4711.lab.local");
inline const QString kWearixId = QStringLiteral("WX17.lab.local");

class InstrumentFlowTest : public ::testing::Test {
public:
    void SetUp() override
    {
        flow.LinkTimeouts().SetTransferMs(400).SetConnectMs(2000).SetFrameReadMs(1000);
        flow.LinkTimeouts().SetDrainQuietMs(20).SetDrainMaxMs(300);
        ASSERT_TRUE(pellix.Start());
        ASSERT_TRUE(wearix.Start());
        {
            auto lock = pellix.Lock();
            pellix.State().Records = PellixSimulator::Generate(20, 10);
            pellix.State().Measuring = false;
        }
        wearix.FillRecords(5);
        ASSERT_TRUE(server.Start(QStringLiteral(CVX_TEST_SOURCE_DIR "/fakes/python/regserver_standin.py")));
        ConfigureDevices(pellix.Port(), wearix.Port());

        list.SetZrsIp("127.0.0.1");
        list.SetZrsPort(QString::number(server.Port()));
        list.SetApp("Corvantilex - op-1 - LAB-PC-01");
        list.SetDevFilter(
            "[{\"family\": 1, \"type\": [1, 2, 4, 5, 6]}, {\"family\": 2, \"type\": list(range(1, 23))}]");
        list.FormCreate();
        list.OnChange = [this] { flow.InstrumentListChange(); };
        ASSERT_TRUE(list.Initialize(engine));
        list.SetTimerEnabled(false);
    }
    void TearDown() override
    {
        list.OnChange = nullptr;
    }

    void ConfigureDevices(int pellixPort, int wearixPort, const QString& pellixHolder = QString(), int pellixState = 1)
    {
        QJsonObject p = RegServerStandIn::Device(kPellixId, "Pellix 4711", pellixState);
        p["ip"] = "127.0.0.1";
        p["port"] = pellixPort;
        p["family"] = 2;
        p["type"] = 4;
        p["serial_number"] = 4711;
        if (!pellixHolder.isEmpty()) p["holder"] = pellixHolder;
        QJsonObject w = RegServerStandIn::Device(kWearixId, "Wearix 17");
        w["ip"] = "127.0.0.1";
        w["port"] = wearixPort;
        w["family"] = 1;
        w["type"] = 2;
        w["serial_number"] = 17;
        ASSERT_TRUE(server.Configure(QJsonObject{{"devices", QJsonArray{p, w}}}));
    }

    // Marks the device as the user does in the combo box.
    void Mark(const QString& devId)
    {
        list.GetDeviceList();
        const auto& items = list.ComboItems();
        for (int i = 0; i < int(items.size()); ++i)
            if (list.AvailableInstruments().DevIds.value(i) == devId) list.SelectComboItem(i);
        ASSERT_EQ(list.MarkedInstruments().DevIds, QStringList{devId});
        flow.MarkedDeviceChanged(devId);
    }

    // The service's holder of a device (empty when free).
    QString Holder(const QString& devId)
    {
        for (const auto& d : server.Devices())
            if (d.toObject()["id"].toString() == devId) return d.toObject()["holder"].toString();
        return QStringLiteral("?");
    }

    QStringList MessageTexts() const
    {
        QStringList t;
        for (const auto& m : prompts.messages()) t << m.text;
        return t;
    }

    // From now on every message box checks that the device was given back
    // before the box waits for the user (the service may take a moment to
    // hear of it); the texts of boxes shown while it was still held are
    // collected in heldAtMessage. Boxes that belong inside the transfer
    // (a question to the instrument's user) are named in during.
    void WatchReleaseAtMessages(const QString& devId, const QStringList& during = {})
    {
        heldAtMessage.clear();
        prompts.onMessage = [this, devId, during](const PromptLogEntry& e) {
            if (during.contains(e.text)) return;
            if (!RunEventsUntil([&] { return Holder(devId).isEmpty(); }, 3000)) heldAtMessage << e.text;
        };
    }
    QStringList heldAtMessage;

    // The host is back at rest: nothing suspended, busy or hourglassed.
    void ExpectAtRest()
    {
        EXPECT_EQ(host.busy, 0);
        EXPECT_EQ(host.suspended, 0);
        EXPECT_EQ(host.cursor, 0);
        EXPECT_FALSE(flow.Busy());
        EXPECT_FALSE(flow.InstrumentConnected());
        EXPECT_EQ(flow.Link(), nullptr);
    }

    FakePrompts prompts;
    PellixSimulator pellix;
    WearixSimulator wearix;
    RegServerStandIn server;
    StandInEngine engine;
    InstrumentList list;
    FakeFlowHost host;
    TInstrumentFlow flow{list, host};
};

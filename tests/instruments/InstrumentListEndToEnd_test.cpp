// List, reserve, connect to the simulated Pellix, set its clock through the
// service, reserve it again and release it: the whole path the main window
// takes, against the stand-in service and package.
#include "InstrumentList.h"
#include "PellixAccess.h"
#include "RegServerApi.h"
#include "StandInPath.h"
#include "TcpIpAccess.h"

#include "FakePrompts.h"
#include "PellixSimulator.h"
#include "RegServerStandIn.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

namespace {

TEST(InstrumentListEndToEnd, ListReserveConnectSetClockAndRelease)
{
    FakePrompts prompts;
    PellixSimulator sim;
    ASSERT_TRUE(sim.Start());
    // Both limits are 2000 ms, so a simulator that stops answering fails the connect or read
    // instead of holding the test.
    TInstrumentLink link(TTcpTimeouts{}.SetTransferMs(2000).SetConnectMs(2000));

    RegServerStandIn server;
    ASSERT_TRUE(server.Start(QStringLiteral(CVX_TEST_SOURCE_DIR "/fakes/python/regserver_standin.py")));
    QJsonObject dev = RegServerStandIn::Device("QL4711.lab.local", "Pellix 4711");
    // The service hands out the simulator's address, so the socket reply later points the link at
    // the running simulator.
    dev["ip"] = QString::fromStdString(sim.Host());
    dev["port"] = sim.Port();
    // Family 2 with type 4 lies within the filter's family 2 range of types 1 to 22, so the filter
    // keeps this device.
    dev["family"] = 2;
    dev["type"] = 4;
    dev["serial_number"] = 4711;
    QJsonObject elsewhere = RegServerStandIn::Device("QL9.other", "Pellix 9");
    // This device is marked remote; with SetHideRemoteDevices(true) the list leaves it out, which
    // the check after Initialize relies on.
    elsewhere["remote"] = true;
    ASSERT_TRUE(server.Configure(QJsonObject{{"devices", QJsonArray{dev, elsewhere}}}));

    StandInEngine engine;
    InstrumentList list;
    list.SetZrsIp("127.0.0.1");
    list.SetZrsPort(QString::number(server.Port()));
    list.SetHideRemoteDevices(true);
    list.SetApp("Corvantilex - op-1 - LAB-PC-01");
    list.SetDevFilter(
        "[{\"family\": 1, \"type\": [1, 2, 4, 5, 6]}, {\"family\": 2, \"type\": list(range(1, 23))}]");
    list.FormCreate();
    TInstrument instrument;
    // The test takes the reserved TInstrument from OnChange, keeping the one added last.
    list.OnChange = [&] {
        if (!list.ConnectedInstruments().empty()) instrument = list.ConnectedInstruments().back();
    };
    ASSERT_TRUE(list.Initialize(engine));
    ASSERT_EQ(list.AvailableInstruments().DevIds, QStringList{"QL4711.lab.local"});  // the remote one hidden

    // Reserve the marked device, as the main window does before a download.
    list.GetConnection(list.MarkedInstruments().DevIds.first(), true);
    ASSERT_EQ(instrument.DevId, "QL4711.lab.local");
    EXPECT_EQ(instrument.InstrId, "QL4711");
    // After reserving, the device state and the first item's icon both read 3.
    EXPECT_EQ(list.getDeviceState("QL4711.lab.local"), 3);
    EXPECT_EQ(list.ComboItems()[0].ImageIndex, 3);

    // Word narrows the port for TcpConnect.
    ASSERT_TRUE(TcpConnect(link, instrument.ComSocket.ComIp, Word(instrument.ComSocket.ComPort)));
    TPlxInitValues init;
    ASSERT_EQ(PlxReadInitValues(link, init), 0);
    EXPECT_EQ(init.DeviceNumber, 4711);

    // Clock through the service: the link is closed first, then reserved again.
    TdmRegServerApi api;
    api.Timeouts().SetRequestMs(3000);
    // SetRtc gets the link so it can close it before the service takes the device; the connection
    // check below relies on that.
    const TSetRtcResult rtc = api.SetRtc(instrument, &link);
    EXPECT_EQ(rtc.Error.ErrorCode, "0");
    EXPECT_EQ(rtc.Wait, "5");
    EXPECT_FALSE(TcpIsConnected(link));
    const TApiError reserved = api.Reserve(instrument);
    EXPECT_EQ(reserved.ErrorCode, "0");
    QStringList order;
    QString who;
    // Calls the list makes through the package are logged under /adapter/ and skipped, leaving
    // only the calls made by the api object.
    for (const auto& e : server.Log()) {
        const QString path = e.toObject()["path"].toString();
        if (!path.startsWith("/adapter/")) order << path;
        // The reserve call must carry the same app text the list was given, so the service sees
        // one holder.
        if (path.endsWith("/reserve")) who = e.toObject()["query"].toObject()["who"].toString();
    }
    EXPECT_EQ(order, QStringList({"/list/QL4711.lab.local/free", "/instruments/QL4711/set-rtc",
                                  "/list/QL4711.lab.local/reserve"}));
    EXPECT_EQ(who, "Corvantilex - op-1 - LAB-PC-01");
    list.GetDeviceList();
    // After the api's own reserve, a fresh list still shows the device held.
    EXPECT_EQ(list.getDeviceState("QL4711.lab.local"), 3);

    ASSERT_TRUE(TcpConnect(link, instrument.ComSocket.ComIp, Word(instrument.ComSocket.ComPort)));
    // Reading the init values again shows the device answers after its clock was set.
    EXPECT_EQ(PlxReadInitValues(link, init), 0);
    TcpDisconnect(link);

    list.ReleaseInstrument(instrument);
    EXPECT_TRUE(list.ConnectedInstruments().empty());
    list.GetDeviceList();
    // After release both the list and the service show the device free, with no holder left.
    EXPECT_EQ(list.getDeviceState("QL4711.lab.local"), 1);
    EXPECT_TRUE(server.Devices()[0].toObject()["holder"].isNull());
    EXPECT_TRUE(prompts.messages().empty());
}

}  // namespace

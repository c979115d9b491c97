// A full Pellix download of 16,384 spectrum records from the simulated
// instrument over loopback, against a bare ping-pong of frames of the same
// sizes on the same socket (the same request bytes, the same server, no
// decoding, no progress window, no checks). The ratio shows what the
// download's own work costs on top of the wire. Then, once, the largest
// download a data set takes: 65,535 spectrum records, in seconds.
#include "PellixDownload.h"
#include "PellixSimulator.h"
#include "PlxComProgressWindow.h"
#include "TcpIpAccess.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTcpSocket>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
constexpr int kRecords = 16384;
constexpr int kFullRecords = PlxRecordCapacity;
PellixSimulator* g_sim = nullptr;
TInstrumentLink* g_link = nullptr;  // the connection main opens
std::vector<double> g_downloadSeconds;
std::vector<double> g_pingPongSeconds;
bool g_failed = false;

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Requests [6] then [7]... and reads each reply frame as raw bytes.
bool PingPong(int exchanges)
{
    QTcpSocket* s = g_link->TCPClient;
    const Byte first[] = {0x42, 0x80, 0x7F, 0x06, 0x06, 0x00, 0x45};
    const Byte next[] = {0x42, 0x80, 0x7F, 0x07, 0x07, 0x00, 0x45};
    char reply[134];
    for (int i = 0; i < exchanges; ++i) {
        s->write(reinterpret_cast<const char*>(i == 0 ? first : next), 7);
        s->flush();
        qint64 need = 3, got = 0;
        while (got < need) {
            if (s->bytesAvailable() == 0 && !s->waitForReadyRead(5000)) return false;
            got += s->read(reply + got, need - got);
            if (got >= 3) need = (static_cast<Byte>(reply[1]) & 0x7F) + 1 + 6;
        }
    }
    return true;
}

void BM_PellixDownload(benchmark::State& state)
{
    for (auto _ : state) {
        TCorvantilexBasicData data;
        const double t0 = Now();
        const int r = ReadPlxData(*g_link, data);
        const double t1 = Now();
        if (r != 0 || data.NumberOfRecords != kRecords) {
            g_failed = true;
            state.SkipWithError("download failed");
            return;
        }
        g_downloadSeconds.push_back(t1 - t0);
    }
    state.counters["records"] = kRecords;
}

void BM_PingPong(benchmark::State& state)
{
    for (auto _ : state) {
        const double t0 = Now();
        // the same exchanges as the download: one per record, one for the end
        const bool ok = PingPong(kRecords + 1);
        const double t1 = Now();
        if (!ok) {
            g_failed = true;
            state.SkipWithError("ping-pong failed");
            return;
        }
        g_pingPongSeconds.push_back(t1 - t0);
    }
}

BENCHMARK(BM_PingPong)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PellixDownload)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    TPlxComProgressWindow window;  // the download runs with its window, as in the program
    TInstrumentLink link;
    link.PellixProgress = &window;
    g_link = &link;

    PellixSimulator sim;
    {
        auto lock = sim.Lock();
        sim.State().DeviceType = 4;
        sim.State().SoftwareVersion = 3;
        sim.State().Records = PellixSimulator::Generate(kRecords, 10);
    }
    if (!sim.Start() || !TcpConnect(link, QString::fromStdString(sim.Host()), sim.Port())) {
        std::fprintf(stderr, "simulator not reachable\n");
        return 1;
    }
    g_sim = &sim;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The full store, through the same simulator and window.
    {
        auto lock = sim.Lock();
        sim.State().Records = PellixSimulator::Generate(kFullRecords, 10);
    }
    double fullSeconds = -1;
    {
        TCorvantilexBasicData data;
        const double t0 = Now();
        const int r = ReadPlxData(*g_link, data);
        const double t1 = Now();
        if (r == 0 && data.NumberOfRecords == kFullRecords) fullSeconds = t1 - t0;
    }
    TcpDisconnect(link);

    if (g_failed || g_downloadSeconds.empty() || g_pingPongSeconds.empty()) {
        std::printf("figure pellix_download_ratio: failed (goal < 1.5)\n");
        return 1;
    }
    const double download = *std::min_element(g_downloadSeconds.begin(), g_downloadSeconds.end());
    const double pingPong = *std::min_element(g_pingPongSeconds.begin(), g_pingPongSeconds.end());
    std::printf("figure pellix_download_ratio: %.3f (goal < 1.5)\n", download / pingPong);
    std::printf("figure pellix_us_per_record: %.2f (goal none)\n", download * 1e6 / kRecords);
    if (fullSeconds < 0) {
        std::printf("figure pellix_65535_download_s: failed (goal < 10)\n");
        return 1;
    }
    std::printf("figure pellix_65535_download_s: %.2f (goal < 10)\n", fullSeconds);
    return 0;
}

// The largest valid Wearix download (2047 records of 32 bytes: a 65,510-byte
// record stream in 512 data frames, plus identity, settings and spectrum)
// from the simulated instrument, against a bare ping-pong of exactly the same
// request and reply frames over the same link in the same run. The ratio shows
// what the transfer, joining, parsing and building the data set add to the
// time the frames take on the wire.

#include "FrameCodec.h"
#include "TcpIpAccess.h"
#include "WearixDownload.h"
#include "WearixSimulator.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int Records = 2047;

WearixSimulator* g_sim = nullptr;
TInstrumentLink* g_link = nullptr;  // the connection main opens
std::vector<SimRequest> g_requests;  // what one download sends

void BM_WearixDownload(benchmark::State& state)
{
    for (auto _ : state) {
        TCorvantilexBasicData data;
        const int r = ReadWearixData(*g_link, data);
        if (r != 0 || data.NumberOfRecords != Records) {
            state.SkipWithError("download failed");
            break;
        }
        benchmark::DoNotOptimize(data.Data.data());
    }
}

// The same frames, read raw: one reply frame per command, a stream up to its
// end status.
void BM_BarePingPong(benchmark::State& state)
{
    std::vector<Byte> rest(FrameCodec::MaxPayload + FrameCodec::TailSize);
    for (auto _ : state) {
        for (const SimRequest& req : g_requests) {
            const std::vector<Byte> frame = FrameCodec::EncodeFrame(req.Payload.data(), req.Payload.size(), true);
            if (!g_link->Write(frame.data(), frame.size())) {
                state.SkipWithError("write failed");
                return;
            }
            const bool stream = req.Command() == 96 || req.Command() == 'a';
            for (;;) {
                Byte head[3];
                if (!g_link->ReadExact(head, 3)) {
                    state.SkipWithError("read failed");
                    return;
                }
                const std::size_t n = (head[1] & 0x7F) + 1u;
                if (!g_link->ReadExact(rest.data(), n + 3)) {
                    state.SkipWithError("read failed");
                    return;
                }
                if (!stream || ((head[1] & 0x80) && rest[0] == WearixEndOfStream)) break;
            }
        }
    }
}

class CollectingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> microseconds;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration) microseconds[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    WearixSimulator sim;
    if (!sim.Start()) return 1;
    g_sim = &sim;
    {
        auto lock = sim.Lock();
        sim.Model().DeviceType = 2;
        sim.Model().SoftwareVersion = 10;
    }
    sim.FillRecords(Records);
    TInstrumentLink link;
    g_link = &link;
    if (!TcpConnect(link, QString::fromStdString(sim.Host()), sim.Port())) return 1;

    // One download to learn its requests (and to check it works at all).
    TCorvantilexBasicData probe;
    sim.ClearLog();
    if (ReadWearixData(link, probe) != 0 || probe.NumberOfRecords != Records) {
        std::fprintf(stderr, "the download does not work\n");
        return 1;
    }
    g_requests = sim.Requests();

    benchmark::RegisterBenchmark("WearixDownload", BM_WearixDownload)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BarePingPong", BM_BarePingPong)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    TcpDisconnect(link);

    const double download = reporter.microseconds["WearixDownload"];
    const double bare = reporter.microseconds["BarePingPong"];
    if (download <= 0 || bare <= 0) return 1;
    std::printf("figure wearix_download_ratio: %.3f (goal < 1.5)\n", download / bare);
    std::printf("figure wearix_us_per_record: %.3f (goal < 10)\n", download / Records);
    return 0;
}

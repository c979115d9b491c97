// A simulated Pellix or Wearix instrument as a program of its own, for the
// demonstration laboratory (scripts/demo) and for runs of the real program
// by hand. It listens on 127.0.0.1, prints "PORT <n>" once it does, and
// serves until it is interrupted or terminated.
//
// Usage: cvx_sim_instrument pellix|wearix [--port N] [--type T] [--version V]
//            [--serial N] [--records N] [--interval MIN] [--seed S]
//            [--temperature C] [--humidity PCT] [--pressure HPA]
//            [--frame-delay-us US]
//
// The records end about now, one sample interval apart, with a daily radon
// cycle and noise drawn from the seed (the same seed gives the same records).
// The climate swings daily around the temperature, humidity and pressure
// given (an indoor climate unless told otherwise), stored in the raw words
// the model's climate sensor and pressure board use. Without --serial the
// serial number is 4700 (Pellix) or 1700 (Wearix) plus the seed's last two
// digits.

#include "ModelTable.h"
#include "PellixSimulator.h"
#include "SimClimate.h"
#include "WearixSimulator.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <string>

#include <pthread.h>

namespace {

struct Options {
    std::string family;
    int port = 0;
    int type = -1;
    int version = -1;
    int serial = -1;
    int records = 500;
    int interval = 60;
    unsigned seed = 1;
    int frameDelayUs = 0;
    // The middle of the daily swing (CO2 only on models with its sensor).
    SimClimate climate{21.0, 45.0, 1013.0, 650.0};
};

[[noreturn]] void Usage(const char* why)
{
    std::fprintf(stderr,
                 "%s\nusage: cvx_sim_instrument pellix|wearix [--port N] [--type T] [--version V] [--serial N] "
                 "[--records N] [--interval MIN] [--seed S] [--temperature C] [--humidity PCT] [--pressure HPA] "
                 "[--frame-delay-us US]\n",
                 why);
    std::exit(2);
}

long Number(const char* text, long lo, long hi, const char* name)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) {
        const std::string why = std::string("bad value for ") + name + ": " + text;
        Usage(why.c_str());
    }
    return v;
}

Options Parse(int argc, char** argv)
{
    Options o;
    if (argc < 2) Usage("missing instrument family");
    o.family = argv[1];
    if (o.family != "pellix" && o.family != "wearix") Usage("the family is pellix or wearix");
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) Usage(("missing value after " + a).c_str());
        const char* v = argv[++i];
        if (a == "--port") o.port = int(Number(v, 0, 65535, "--port"));
        else if (a == "--type") o.type = int(Number(v, 0, 255, "--type"));
        else if (a == "--version") o.version = int(Number(v, 0, 255, "--version"));
        else if (a == "--serial") o.serial = int(Number(v, 1, 65535, "--serial"));
        else if (a == "--records") o.records = int(Number(v, 0, 200000, "--records"));
        else if (a == "--interval") o.interval = int(Number(v, 1, 255, "--interval"));
        else if (a == "--seed") o.seed = unsigned(Number(v, 0, 0x7FFFFFFF, "--seed"));
        else if (a == "--frame-delay-us") o.frameDelayUs = int(Number(v, 0, 10000000, "--frame-delay-us"));
        else if (a == "--temperature") o.climate.T = double(Number(v, -40, 80, "--temperature"));
        else if (a == "--humidity") o.climate.rH = double(Number(v, 0, 100, "--humidity"));
        else if (a == "--pressure") o.climate.p = double(Number(v, 500, 1100, "--pressure"));
        else Usage(("unknown option " + a).c_str());
    }
    return o;
}

// Radon level (arbitrary units around 1) of record i: a daily cycle with
// its peak in the early morning, and noise.
double Level(int i, int interval, std::mt19937& rng)
{
    const double hours = double(i) * interval / 60.0;
    std::normal_distribution<double> noise(0.0, 0.12);
    return std::max(0.05, 1.0 + 0.5 * std::cos((hours - 5.0) / 24.0 * 2.0 * M_PI) + noise(rng));
}

// Minutes since 1970 of the local wall-clock time now, rounded down to the interval.
long long NowMinutes(int interval)
{
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    const long long m = (long long)(timegm(&local)) / 60;
    return m - m % interval;
}

std::tm AtMinutes(long long minutes)
{
    const std::time_t t = std::time_t(minutes * 60);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}

// Model, version, number and interval the options give, on either
// simulator's state.
template <class State>
void SetIdentity(State& s, const Options& o, int numberBase)
{
    if (o.type >= 0) s.DeviceType = std::uint8_t(o.type);
    if (o.version >= 0) s.SoftwareVersion = std::uint8_t(o.version);
    s.DeviceNumber = std::uint16_t(o.serial > 0 ? unsigned(o.serial) : numberBase + o.seed % 100);
    s.SampleInterval = std::uint8_t(o.interval);
}

// Minutes since 1970 of the first record of a store that ends now.
long long FirstRecordMinutes(const Options& o)
{
    return NowMinutes(o.interval) - (long long)(std::max(o.records, 1) - 1) * o.interval;
}

void FillPellix(PellixSimulator& sim, const Options& o)
{
    std::mt19937 rng(o.seed);
    std::mt19937 weather(o.seed + 1000u);
    auto lock = sim.Lock();
    PellixSimState& s = sim.State();
    SetIdentity(s, o, 4700);
    const TModelInfo* model = FindModel(PellixFamily, s.DeviceType);
    s.Measuring = true;
    // Calibration the evaluation can work with (counts to Bq/m³).
    s.UniCon = {3000, 1500, 1000, 0x0A05, 0x1432, 56250};
    s.ROILevel = {5, 12, 19, 26, 33};
    s.Records.clear();
    const long long first = FirstRecordMinutes(o);
    std::uniform_int_distribution<int> small(0, 3);
    for (int i = 0; i < o.records; ++i) {
        const std::tm t = AtMinutes(first + (long long)i * o.interval);
        PellixSimRecord r;
        r.Year = std::uint8_t(t.tm_year + 1900 - 2000);
        r.Month = std::uint8_t(t.tm_mon + 1);
        r.Day = std::uint8_t(t.tm_mday);
        r.Hour = std::uint8_t(t.tm_hour);
        r.Minute = std::uint8_t(t.tm_min);
        r.Interval = std::uint8_t(o.interval);
        const double level = Level(i, o.interval, rng);
        SetPellixClimateWords(model, s.DeviceNumber, SimClimateAt(i, o.interval, o.climate, weather), r);
        r.InvalidIntervals = 0;
        r.Counter = std::uint32_t(std::lround(level * 40.0 * o.interval)) + std::uint32_t(small(rng));
        for (std::size_t c = 0; c < r.Spectrum.size(); ++c) {
            // Three alpha peaks on a low background.
            double shape = 2.0;
            for (const auto& [centre, height] : {std::pair{8.0, 120.0}, std::pair{15.0, 90.0}, std::pair{23.0, 140.0}})
                shape += height * std::exp(-0.5 * std::pow((double(c) - centre) / 1.6, 2.0));
            r.Spectrum[c] = std::uint32_t(std::lround(shape * level * o.interval / 10.0)) + std::uint32_t(small(rng));
        }
        s.Records.push_back(r);
    }
}

void FillWearix(WearixSimulator& sim, const Options& o)
{
    std::mt19937 rng(o.seed);
    std::mt19937 weather(o.seed + 1000u);
    {
        auto lock = sim.Lock();
        WearixSimModel& m = sim.Model();
        SetIdentity(m, o, 1700);
        const std::tm start = AtMinutes(FirstRecordMinutes(o));
        m.StartMinute = std::uint8_t(start.tm_min);
        m.StartHour = std::uint8_t(start.tm_hour);
        m.StartDay = std::uint8_t(start.tm_mday);
        m.StartMonth = std::uint8_t(start.tm_mon + 1);
        m.Records.clear();
        std::uniform_int_distribution<int> small(0, 2);
        for (int i = 0; i < o.records; ++i) {
            const double level = Level(i, o.interval, rng);
            WearixSimRecord r;
            r.ValidIntervals = std::uint8_t(o.interval - (small(rng) == 0 ? 1 : 0));
            const double weights[5] = {30, 22, 35, 8, 5};
            for (int c = 0; c < 5; ++c)
                r.Counts[std::size_t(c)] = std::uint32_t(std::lround(level * weights[c] * o.interval / 60.0)) +
                                           std::uint32_t(small(rng));
            r.Beta = std::uint32_t(std::lround(level * 400.0)) + std::uint32_t(small(rng));
            SetWearixClimateWords(SimClimateAt(i, o.interval, o.climate, weather), r);
            m.Records.push_back(r);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const Options o = Parse(argc, argv);
    // Wait for the end signal in this thread; the server runs in its own.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    std::unique_ptr<SimServerBase> sim;
    if (o.family == "pellix") {
        auto p = std::make_unique<PellixSimulator>();
        FillPellix(*p, o);
        sim = std::move(p);
    } else {
        auto w = std::make_unique<WearixSimulator>();
        FillWearix(*w, o);
        sim = std::move(w);
    }
    if (o.frameDelayUs > 0) sim->SetFrameDelay(std::chrono::microseconds(o.frameDelayUs));
    if (!sim->Start(false, std::uint16_t(o.port))) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1 port %d\n", o.port);
        return 1;
    }
    std::printf("PORT %d\n", int(sim->Port()));
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stop, &sig);
    sim->Stop();
    return 0;
}

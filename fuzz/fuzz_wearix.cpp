// The Wearix download after the link: joining the reply frames, the spectrum
// and record streams, the hand-over into a raw set, and its evaluation.
#include "FuzzSupport.h"
#include "WearixDownload.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::Init();
    Fuzz::Input in(data, size);
    // The store holds room for every record a stream can carry: allocated
    // once and cleared by copying, since a fresh allocation per input costs
    // the kernel more page faults than the input costs the code under test.
    static const auto blank = std::make_unique<const TWearixDownload>();
    static const auto store = std::make_unique<TWearixDownload>();
    *store = *blank;
    store->InitValues.DeviceType = in.U8() % 8;
    store->InitValues.SoftwareVersion = in.U8();
    store->InitValues.DeviceNumber = in.U16();
    store->InitValues.CAL1 = in.U8();
    store->InitValues.CAL2 = in.U8();
    store->InitValues.CAL3 = in.U8();
    store->SetupValues.SampleInterval = in.U8();
    // The computer's clock: any moment of the years 1900 to 2199.
    const double now = 1.0 + double(in.U32() % (300u * 365u)) + in.U16() / 65536.0;

    // Frames: a length byte, a status flag, the payload.
    TWearixFrameBuffer frames;
    const int count = in.U8();
    for (int i = 0; i < count && in.Left() > 0; ++i) {
        TWearixFrame f;
        f.Length = in.U8();
        f.IsStatus = in.U8() & 1;
        for (int k = 0; k < std::min<int>(f.Length, WearixMaxPayload); ++k) f.Payload[std::size_t(k)] = in.U8();
        frames.Slots.push_back(f);
    }
    frames.FrameCount = in.U16();
    std::vector<Byte> stream;
    (void)WearixJoinFrames(frames, stream);

    // The rest of the input as one stream, split by a byte into the two.
    const QByteArray rest = in.Rest();
    const std::size_t split = rest.isEmpty() ? 0 : std::size_t(Byte(rest[0])) * 2;
    const std::vector<Byte> all(rest.begin() + std::min<qsizetype>(1, rest.size()), rest.end());
    const std::size_t cut = std::min(split, all.size());
    const std::vector<Byte> spectrum(all.begin(), all.begin() + qsizetype(cut));
    const std::vector<Byte> records(all.begin() + qsizetype(cut), all.end());
    (void)WearixParseSpectrum(stream, *store);
    (void)WearixParseSpectrum(spectrum, *store);
    if (WearixParseRecords(stream, *store, now) != 0 && WearixParseRecords(records, *store, now) != 0) return 0;

    TCorvantilexBasicData set;
    if (WearixStoreToBasicData(*store, set) != 0) return 0;
    Fuzz::Input steer(data, std::min<std::size_t>(size, 24));
    Fuzz::EvaluateAndWriteBack(set, steer);
    return 0;
}

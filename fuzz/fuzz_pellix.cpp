// The Pellix record decoder for every layout, record after record as the
// download calls it, then the hand-over into a raw set and its evaluation.
#include "FuzzSupport.h"
#include "PellixDownload.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::Init();
    Fuzz::Input in(data, size);
    const Byte type = in.U8() % 26;
    const Byte version = in.U8();
    static TPlxDownloadBuffer* buffer = new TPlxDownloadBuffer();
    Word stored = 0;
    while (in.Left() > 0 && stored < 512) {
        // Replies may be short or long: the decoder reads only what is there.
        const std::size_t want = PlxRecordLength(type, version);
        const std::size_t len = std::min<std::size_t>(in.Bool() ? want : in.U8(), in.Left());
        // Exactly `len` bytes of their own, so a read past the reply is
        // caught.
        std::unique_ptr<Byte[]> reply(new Byte[len ? len : 1]);
        for (std::size_t i = 0; i < len; ++i) reply[i] = in.U8();
        const int rc = PlxDecodeRecord(type, version, TByteView(reply.get(), len), stored, *buffer);
        if (rc != plxImpossibleTimeStamp) ++stored;
    }
    TCorvantilexBasicData set;
    set.Header.DeviceFamily = 2;
    set.Header.DeviceType = type;
    set.Header.SoftwareVersion = version;
    set.Header.ROILevel = {0, 5, 10, 20, 38};
    set.Header.Calibration = TCalibration{3000, 1500, 1000, 500, 0, 0};
    set.NumberOfRecords = stored;
    set.Valid = stored > 0;
    set.Data.resize(stored);
    for (std::size_t i = 0; i < stored; ++i) set.Data[i] = PlxBasicRecord(buffer->Records[i]);
    // Every download starts from a fresh buffer.
    for (std::size_t i = 0; i < stored; ++i) buffer->Records[i] = TPlxDownloadRecord{};
    Fuzz::Input steer(data, std::min<std::size_t>(size, 24));
    Fuzz::EvaluateAndWriteBack(set, steer);
    return 0;
}

// The three older fixed-block readers, then the evaluation and writing the
// set back as ".qdx". The input fills the block from its start; the rest of
// the block stays zero.
#include "FuzzSupport.h"
#include "OlderFileFormats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::Init();
    if (size < 33) return 0;
    Fuzz::Input steer(data + 1, 32);
    const char* body = reinterpret_cast<const char*>(data) + 33;
    const std::size_t bodySize = size - 33;
    static const std::size_t sizes[] = {DataFiles::Qd3BlockSize, DataFiles::QdbBlockSize, DataFiles::PxdBlockSize};
    const int kind = data[0] % 3;
    QByteArray block(qsizetype(sizes[kind]), '\0');
    std::memcpy(block.data(), body, std::min(bodySize, sizes[kind]));
    // A one-byte-off block must be refused whatever it holds.
    if (data[0] & 0x80) block.chop(1);
    TCorvantilexBasicData set;
    const Integer rc = kind == 0   ? DataFiles::ParseQd3(block, set)
                       : kind == 1 ? DataFiles::ParseQdb(block, set)
                                   : DataFiles::ParsePxd(block, set);
    if (rc != 0) return 0;
    Fuzz::EvaluateAndWriteBack(set, steer);
    return 0;
}

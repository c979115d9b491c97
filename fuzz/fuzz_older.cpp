// The three older fixed-block readers, then the evaluation and writing the
// set back as ".qdx". The input fills the block from its start; the rest of
// the block stays zero.
#include "FuzzSupport.h"
#include "OlderFileFormats.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::Init();
    if (size < 33) return 0;
    Fuzz::Input steer(data + 1, 32);
    const char* body = reinterpret_cast<const char*>(data) + 33;
    const std::size_t bodySize = size - 33;
    static const std::size_t sizes[] = {DataFiles::Qd3BlockSize, DataFiles::QdbBlockSize, DataFiles::PxdBlockSize};
    const int kind = data[0] % 3;
    // One zeroed block per format, kept: allocating and clearing 400 KB per
    // input would cost more than the parse. Only the copied prefix is
    // cleared again afterwards.
    static QByteArray blocks[3] = {QByteArray(qsizetype(sizes[0]), '\0'), QByteArray(qsizetype(sizes[1]), '\0'),
                                   QByteArray(qsizetype(sizes[2]), '\0')};
    static QByteArray shortBlocks[3] = {QByteArray(qsizetype(sizes[0] - 1), '\0'),
                                        QByteArray(qsizetype(sizes[1] - 1), '\0'),
                                        QByteArray(qsizetype(sizes[2] - 1), '\0')};
    // A one-byte-off block must be refused whatever it holds.
    QByteArray& block = (data[0] & 0x80) ? shortBlocks[kind] : blocks[kind];
    const std::size_t copied = std::min<std::size_t>(bodySize, std::size_t(block.size()));
    std::memcpy(block.data(), body, copied);
    struct Clear {
        QByteArray& b;
        std::size_t n;
        ~Clear() { std::memset(b.data(), 0, n); }
    } clear{block, copied};
    TCorvantilexBasicData set;
    const Integer rc = kind == 0   ? DataFiles::ParseQd3(block, set)
                       : kind == 1 ? DataFiles::ParseQdb(block, set)
                                   : DataFiles::ParsePxd(block, set);
    if (rc != 0) return 0;
    Fuzz::EvaluateAndWriteBack(set, steer);
    return 0;
}

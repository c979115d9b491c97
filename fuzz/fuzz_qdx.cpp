// The ".qdx" reader, then everything the program does with the set it read.
#include "FuzzSupport.h"
#include "OlderFileFormats.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::Init();
    // The first bytes steer the evaluation; the rest is the file.
    Fuzz::Input steer(data, std::min<std::size_t>(size, 32));
    const QByteArray file(reinterpret_cast<const char*>(data) + std::min<std::size_t>(size, 32),
                          qsizetype(size - std::min<std::size_t>(size, 32)));
    TCorvantilexBasicData set;
    bool disturbed = false;
    if (DataFiles::ParseQdx(file, set, disturbed) != 0) return 0;
    // What was read writes back byte for byte (up to the records it holds).
    const QByteArray again = DataFiles::EncodeQdx(set);
    if (again != file.left(again.size())) std::abort();
    Fuzz::EvaluateAndWriteBack(set, steer);
    return 0;
}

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
    // What was read writes back byte for byte from the count on (the
    // version is written as the current one, the valid flag as 0 or 1).
    const QByteArray again = DataFiles::EncodeQdx(set);
    if (again.size() > file.size() || again.mid(5) != file.mid(5, again.size() - 5)) std::abort();
    Fuzz::EvaluateAndWriteBack(set, steer);
    return 0;
}

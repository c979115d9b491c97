// The workbook layer on a damaged archive: refused with an error or loaded
// and filled.
#include "FuzzSupport.h"
#include "Workbook.h"
#include "WorkbookFuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::Init();
    Fuzz::ExerciseWorkbook(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)), 0, false);
    return 0;
}

// The workbook layer on a damaged archive: refused with an error or loaded,
// filled and saved.
#include "FuzzSupport.h"
#include "Workbook.h"
#include "WorkbookFuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::Init();
    const QString path = Fuzz::ScratchFile("t.xlsx");
    Fuzz::WriteFile(path, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    Fuzz::ExerciseWorkbook(path, 0);
    return 0;
}

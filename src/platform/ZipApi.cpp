#include "ZipApi.h"

#include "ProgramModule.h"

#include <mutex>

const TZipApi& ZipApi()
{
    static std::once_flag once;
    static const TZipApi* api = nullptr;
    // A failed load is tried again next time (call_once repeats on a throw).
    std::call_once(once, [] {
        auto entry = reinterpret_cast<const TZipApi* (*)()>(LoadProgramModule(CVX_ZIP_MODULE_FILE, CVX_ZIP_API_ENTRY));
        api = entry();
    });
    return *api;
}

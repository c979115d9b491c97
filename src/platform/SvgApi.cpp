#include "SvgApi.h"

#include "ProgramModule.h"

#include <mutex>

const TSvgApi& SvgApi()
{
    static std::once_flag once;
    static const TSvgApi* api = nullptr;
    // A failed load is tried again next time (call_once repeats on a throw).
    std::call_once(once, [] {
        auto entry = reinterpret_cast<const TSvgApi* (*)()>(LoadProgramModule(CVX_SVG_MODULE_FILE, CVX_SVG_API_ENTRY));
        api = entry();
    });
    return *api;
}

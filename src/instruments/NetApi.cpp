#include "NetApi.h"

#include "ProgramModule.h"

#include <mutex>

const TNetApi& NetApi()
{
    static std::once_flag once;
    static const TNetApi* api = nullptr;
    // A failed load is tried again next time (call_once repeats on a throw).
    std::call_once(once, [] {
        auto entry = reinterpret_cast<const TNetApi* (*)()>(LoadProgramModule(CVX_NET_MODULE_FILE, CVX_NET_API_ENTRY));
        api = entry();
    });
    return *api;
}

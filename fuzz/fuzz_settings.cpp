// The ".data" settings stream: every string with its count, the whole
// settings read from it, and what is read writes back to the same stream.
#include "CorvantilexConfig.h"
#include "FuzzSupport.h"
#include "KqConfigUtils.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::Init();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        TConfigStream s(bytes);
        for (int i = 0; i < 16 && s.Remaining() > 0; ++i) {
            const qint64 before = s.Remaining();
            bool ok = false;
            (void)TAppConfigManager::ReadStreamString(s, &ok);
            if (s.Remaining() < 0 || s.Remaining() > before) std::abort();
        }
    }
    TAppConfig config;
    TConfigStream s(bytes);
    try {
        config.LoadFromStream(s);
    } catch (const EConfigException&) {
        return 0;
    }
    TConfigStream first;
    config.SaveToStream(first);
    TAppConfig again;
    TConfigStream in(first.Data());
    again.LoadFromStream(in);  // must not raise: it wrote this stream itself
    TConfigStream second;
    again.SaveToStream(second);
    if (first.Data() != second.Data()) std::abort();
    return 0;
}

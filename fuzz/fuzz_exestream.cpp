// The block kept behind the executable: footer detection, positioned reads,
// strings, and the settings read from it as INI text.
#include "FuzzSupport.h"
#include "KqAccessManager.h"
#include "KqExeDataStream.h"
#include "SpecialFolders.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::Init();
    Fuzz::Input in(data, size);
    // Zero to fifteen ReadString calls.
    const int steps = in.U8() % 16;
    // Sign-extended from 32 bits, so negative offsets are tried too.
    const std::int64_t seek = std::int64_t(std::int32_t(in.U32()));
    const QString exe = Fuzz::ScratchFile("program");
    // The rest of the input becomes the executable, and the override points the stream at it.
    Fuzz::WriteFile(exe, in.Rest());
    SpecialFolders::SetExePathOverride(exe);
    try {
        TKqExeDataStream s(true, kExeDataSignature);
        const std::int64_t blockSize = s.Size();
        // Both sizes must be non-negative, and every position after a read must lie within the
        // block.
        if (blockSize < 0 || s.ExeSize() < 0) std::abort();
        for (int i = 0; i < steps; ++i) {
            (void)s.ReadString();
            if (s.Position() < 0 || s.Position() > blockSize) std::abort();
        }
        // The origin comes from steps % 3, so all three origins are reached.
        s.Seek(seek, TSeekOrigin(steps % 3));
        char buf[64];
        const std::int64_t got = s.Read(buf, sizeof buf);
        if (got < 0 || got > std::int64_t(sizeof buf)) std::abort();
        (void)s.ReadAll();
    } catch (const EExeDataStreamError&) {
    }
    try {
        TINIAccessManager ini(QString(), true);
        (void)ini.InitReadLocation(QStringLiteral("General"), QStringLiteral("%s"));
    } catch (const EConfigException&) {
    }
    // Cleared so the next input does not start with this file as the executable.
    SpecialFolders::SetExePathOverride(QString());
    return 0;
}

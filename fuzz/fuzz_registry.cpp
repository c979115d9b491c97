// The registry store file: a damaged tree is an error, never a crash; every
// key and value of a tree that loads can be listed and read.
#include "FuzzSupport.h"
#include "RegistryStore.h"

namespace {

// Visits a key, then its sub-keys depth first. Past depth 8 it stops going down. The caller's
// budget of 64 is shared by the whole walk, so at most 64 keys are opened however wide the tree
// is.
void Walk(TRegistry& reg, const QString& path, int depth, int& budget)
{
    if (depth > 8 || --budget < 0) return;
    if (!reg.OpenKey(path, false)) return;
    const QStringList values = reg.GetValueNames();
    for (const QString& v : values) {
        // Each value is read by the reader its type calls for, plus a second reader. A refused
        // read is caught, so one bad value does not end the walk.
        try {
            switch (reg.GetDataType(v)) {
            case TRegDataType::rdString: (void)reg.ReadString(v); break;
            case TRegDataType::rdInteger: (void)reg.ReadInteger(v); (void)reg.ReadBool(v); break;
            case TRegDataType::rdBinary: (void)reg.ReadBinaryData(v); (void)reg.ReadFloat(v); break;
            default: (void)reg.ReadString(v); break;
            }
        } catch (const ERegistryException&) {
        }
    }
    const QStringList keys = reg.GetKeyNames();
    // The walk starts from the empty root path, so a first-level path is a backslash followed by
    // the name.
    for (const QString& k : keys) Walk(reg, path + QLatin1Char('\\') + k, depth + 1, budget);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::Init();
    const QString file = Fuzz::ScratchFile("user.json");
    Fuzz::WriteFile(file, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    // The current-user root now points at the scratch file holding the input.
    RegistryStore::SetRootFile(TRegRootKey::HKEY_CURRENT_USER, file);
    // A tree that fails to load raises ERegistryException, which counts as a refusal, not a
    // failure.
    try {
        TRegistry reg(true);
        int budget = 64;
        Walk(reg, QString(), 0, budget);
        (void)reg.KeyExists(QStringLiteral("Software\\Tovek"));
    } catch (const ERegistryException&) {
    }
    return 0;
}

#pragma once
// Parts of the program that come in modules of their own, beside the
// executable, and are loaded the first time they are needed: what such a
// module links (the Python interpreter, the archive library) costs nothing
// at the program's start.

// Loads the module fileName (beside the executable first, else wherever the
// dynamic loader looks) and returns the address of its function entry.
// global: the module's symbols (and those of the libraries it brings) serve
// the modules loaded after it. Throws std::runtime_error saying why the
// module or its entry could not be found. A loaded module stays loaded.
void* LoadProgramModule(const char* fileName, const char* entry, bool global = false);

#include <mutex>

// The function table a module hands out through its entry, loaded the first
// time it is asked for. A failed load is tried again next time (call_once
// repeats on a throw).
template <class Api>
const Api& ModuleApi(const char* fileName, const char* entry)
{
    static std::once_flag once;
    static const Api* api = nullptr;
    std::call_once(once, [&] { api = reinterpret_cast<const Api* (*)()>(LoadProgramModule(fileName, entry))(); });
    return *api;
}

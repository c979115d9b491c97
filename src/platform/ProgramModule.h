#pragma once
// A part of the program that comes in a module of its own, beside the
// executable, and is loaded the first time it is needed: the Python engine,
// without which the program still works on data files.

// Loads the module fileName (beside the executable first, else wherever the
// dynamic loader looks) and returns the address of its function entry.
// global: the module's symbols (and those of the libraries it brings) serve
// the modules loaded after it. Throws std::runtime_error saying why the
// module or its entry could not be found. A loaded module stays loaded.
void* LoadProgramModule(const char* fileName, const char* entry, bool global = false);

#pragma once
#include <string>

class TVersionInfo;

// Starts the program: application object, main window, message loop.
int RunCorvantilex(int argc, char** argv);

// The main window's caption: "Tovek " + product name + " " + product version.
std::string ApplicationTitleFromVersion(const TVersionInfo& version);

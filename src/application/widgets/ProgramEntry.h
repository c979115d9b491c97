#pragma once
// Starts the program: application object, main window, message loop.
int RunCorvantilex(int argc, char** argv);

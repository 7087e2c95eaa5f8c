// A library that the simulated Steam client imports from and that lies only
// beside it, as Steam's own client library has dependencies in its folder.
#include <windows.h>

extern "C" __declspec(dllexport) const char* fakesteamDependency() { return "beside"; }

// Shows one box titled "Branchlet" and ends, with the process's default DLL
// search left as it is: what a planted-DLL test compares Branchlet with.
#include <windows.h>

int wmain() {
    ::MessageBoxW(nullptr, L"plain box", L"Branchlet", MB_OK | MB_SETFOREGROUND);
    return 0;
}

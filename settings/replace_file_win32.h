// The call that puts a saved korvane.ini in place of the old one on
// Windows: ReplaceFileW, or a stand-in that a test puts here to make it
// fail as Windows may.
#pragma once

#include <windows.h>

namespace korvane {

using ReplaceFileCall = BOOL(WINAPI*)(LPCWSTR replacedFileName, LPCWSTR replacementFileName, LPCWSTR backupFileName,
                                      DWORD replaceFlags, LPVOID exclude, LPVOID reserved);

extern ReplaceFileCall replaceFileCall;

}  // namespace korvane

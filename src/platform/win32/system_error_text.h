#pragma once

#include <windows.h>

#include <string>

// The system's own words for an error code of GetLastError, in UTF-8,
// without the line end the system adds.
std::string SystemErrorText(DWORD nError);

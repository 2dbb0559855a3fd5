#pragma once

#include <string>
#include <string_view>

// The system's UTF-16 text as UTF-8, as the logs are written.
std::string Utf8Text(std::wstring_view strUtf16);

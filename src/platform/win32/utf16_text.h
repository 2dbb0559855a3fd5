#pragma once

#include <string>
#include <string_view>

// Between the program's UTF-8 texts and the system's UTF-16 ones.
std::wstring Utf16Text(std::string_view strUtf8);
std::string Utf8Text(std::wstring_view strUtf16);

#pragma once

#include <string>
#include <string_view>

// Text helpers of the install script's field syntax.

bool IsScriptWhiteSpace(char c);

// Trims white space at both ends, then double quotes at both ends.
std::string TrimName(std::string_view strField);

// Trims white space at both ends.
std::string TrimWhiteSpace(std::string_view strField);

// ASCII lower case, as file names and keywords are compared.
std::string ToLower(std::string_view str);

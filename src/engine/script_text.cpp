/*
 * Cleans and compares fields cut from the install script by plain character values, so the results
 * do not depend on the process locale.
 */
#include "engine/script_text.h"

namespace {

template <typename Pred>
std::string_view TrimIf(std::string_view str, Pred bTrimmed)
{
    while (!str.empty() && bTrimmed(str.front()))
        str.remove_prefix(1);
    while (!str.empty() && bTrimmed(str.back()))
        str.remove_suffix(1);
    return str;
}

}  // namespace

bool IsScriptWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string TrimWhiteSpace(std::string_view strField)
{
    return std::string(TrimIf(strField, IsScriptWhiteSpace));
}

std::string TrimName(std::string_view strField)
{
    // White space goes first, or blanks outside the quotes would hide them; blanks inside stay, so
    // ` " A" ` gives ` A`.
    return std::string(TrimIf(TrimIf(strField, IsScriptWhiteSpace), [](char c) { return c == '"'; }));
}

std::string ToLower(std::string_view str)
{
    std::string strLower(str);
    for (char& c : strLower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return strLower;
}

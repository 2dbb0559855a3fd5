#pragma once

// Writing expected messages as pieces: raw bytes and ASCII fields.

#include <initializer_list>
#include <string_view>

#include "protocol/sysex_codec.h"

inline CBytes Text(std::string_view strText)
{
    return CBytes(strText.begin(), strText.end());
}

inline CBytes Cat(std::initializer_list<CBytes> pieces)
{
    CBytes out;
    for (const CBytes& piece : pieces)
        out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

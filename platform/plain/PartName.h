#pragma once
// The hidden name a file grows under beside its target before it is renamed into place:
// .<name>.kvr-<eight hex digits>.part. A Linux file name takes at most 255 bytes, so for a long
// target name only the temporary name is shortened (at a character's boundary); the clean-up of
// killed runs knows these names by their form alone. Plain C++ (no Qt): the stand-alone
// programs use it too.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace kvr::plain {

inline std::string partFileName(std::string_view name, uint32_t random)
{
    constexpr size_t kNameMax = 255;
    constexpr size_t kAround = 1 + 5 + 8 + 5;  // ".", ".kvr-", the digits, ".part"
    size_t keep = std::min(name.size(), kNameMax - kAround);
    // Not inside a UTF-8 sequence.
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(random));
    std::string out;
    out.reserve(keep + kAround);
    out += '.';
    out.append(name.substr(0, keep));
    out += ".kvr-";
    out += digits;
    out += ".part";
    return out;
}

} // namespace kvr::plain

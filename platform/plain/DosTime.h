#pragma once
// DOS date-times: high 16 bits the date (years since 1980, month, day), low 16 bits the time
// (hours, minutes, seconds / 2), local time.

#include <cstdint>
#include <optional>
#include <string>

namespace kvr::plain {

std::uint32_t dosDateTimeOf(std::int64_t secondsSinceEpoch);
// The seconds since the epoch of a DOS date-time in local time, as mktime reads it: fields out of
// range carry over (a month 0 is the December before), as zip readers take them; nullopt when
// that falls before 1980.
std::optional<std::int64_t> secondsOfDosTime(std::uint32_t dosDateTime);
// The same, but nullopt when it names no valid date or time.
std::optional<std::int64_t> secondsOfDosDateTime(std::uint32_t dosDateTime);
// Sets a file's last write (a Linux path); false with errno set when it could not.
bool setFileDosDateTime(const std::string& native, std::uint32_t dosDateTime);

} // namespace kvr::plain

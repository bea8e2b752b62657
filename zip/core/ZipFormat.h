#pragma once
// The zip format's record signatures and fixed sizes, for every reader and writer of archives
// here (the directory reader, the entry reader, the self-extractor's layout, the new archive's
// writer). Plain C++.

#include <cstddef>
#include <cstdint>

namespace kvr::zipcore::format {

constexpr uint32_t kSigLocal = 0x04034b50;
constexpr uint32_t kSigCentral = 0x02014b50;
constexpr uint32_t kSigEnd = 0x06054b50;
constexpr uint32_t kSigEnd64 = 0x06064b50;
constexpr uint32_t kSigLocator = 0x07064b50;
constexpr uint32_t kSigDescriptor = 0x08074b50;
constexpr size_t kLocalSize = 30;
constexpr size_t kCentralSize = 46;
constexpr size_t kEndSize = 22;
constexpr size_t kEnd64Size = 56;
constexpr size_t kLocatorSize = 20;

// A name and a record's extra fields each have a 16-bit length: a longer one cannot be stored.
constexpr size_t kMaxNameLength = 0xFFFF;
constexpr size_t kMaxExtraLength = 0xFFFF;

constexpr uint16_t kZip64Field = 0x0001;
constexpr uint16_t kExtendedTimeField = 0x5455;
constexpr uint16_t kEncryptedFlag = 0x0001;
constexpr uint16_t kDescriptorFlag = 0x0008;  // the figures also follow the data
constexpr uint16_t kUtf8Flag = 0x0800;
constexpr size_t kCryptHeaderSize = 12;  // before the data of a traditionally encrypted entry

} // namespace kvr::zipcore::format

#pragma once
// Layout of a self-extracting program: [stub][settings][settings length, 4 bytes][magic, 8 bytes]
// [zip]. The zip part's offsets (central directory, local headers, zip64 records) are rewritten
// to count from the start of the program, so every zip reader takes the program for an archive.
// Paths here are Linux paths.

#include "zip/ZipMaster.h"

#include <QString>

#include <optional>

namespace kvr::zip {

struct SfxResult {
    bool ok = false;
    QString error;
};

// Writes stub + settings + zip (offsets shifted) to `exePath` through a temporary file.
SfxResult writeSfx(const QString& stubPath, const QString& zipPath, const SfxSettings& settings, const QString& exePath);

// Writes the zip part of a program written by writeSfx back to `zipPath` (offsets from 0) and
// hands back its settings.
SfxResult unwrapSfx(const QString& exePath, const QString& zipPath, SfxSettings* settings);

// The settings of a program written by writeSfx; nullopt for any other file.
std::optional<SfxSettings> readSfxSettings(const QString& exePath);

} // namespace kvr::zip

#pragma once
// The destination's medium: which drive a destination is on, whether a medium there can be
// written, the weekday labels of the rotating disk set, and the copy of an archive onto it.

#include "platform/RemovableMedia.h"

#include <QChar>
#include <QDate>
#include <QString>

#include <functional>

namespace kvr::backup {

// The drive letter of a Windows-form destination (upper case), a null character for none.
QChar driveLetterOf(const QString& destination);
// The destination's drive is a removable drive.
bool isRemovableDestination(const QString& destination);

// 1 = Sunday .. 7 = Saturday.
int weekdayOf(const QDate& date);
// The weekday's name as the medium question writes it.
QString weekdayName(int weekday);

// The medium in the destination drive as the weekday label tells it: "KVR-" + writes + "-" +
// weekday of the first write.
struct MediumState {
    QString currentLabel;
    QString newLabel;     // written onto the medium at the next copy
    int diskCount = 0;
    int diskWeekday = 0;  // 0 until a medium was read
};

// ReadVolLabel: the state after reading `label` on the given weekday. A label without "KVR-"
// (or whose numbers cannot be read) is a new medium that joins the set as today's disk; without
// the rotating set (diskSet false) every disk counts as today's.
void readVolumeLabel(MediumState& state, const QString& label, int today, bool diskSet);

// TestWriteDisk: true when a probe file cannot be written to the drive's root (it is removed),
// and for a medium whose file system is mounted read-only.
bool TestWriteDisk(QChar letter);

// The weekday label written at the copy (every copy to a removable medium writes it). The
// failure's text for the log and the error list, empty when it was written.
QString writeVolumeLabel(QChar letter, const QString& label, platform::MediaStatus* status = nullptr);
// The medium of a removable drive ejected at the end of a run: the message that says why it was
// not (a drive without a medium is no failure), else empty.
QString ejectAtEnd(QChar letter);
// "<count> writing on this unit." for a removable drive whose label holds "KVR-", else empty.
QString WritingCountText(const QString& root);

// The free bytes a copy to `target` has on its drive, what killed copies left in its folder
// removed first: they are no files of the user's and would make the medium look full. -1
// without a medium.
qint64 roomForCopy(const QString& target);

// The platform's copy (a temporary name renamed when complete) under exactly the target's name
// (its folder found whatever its case), with the codes of the zip component's copy (0, -1, -2,
// -3, -4, -9). A simulated medium that fills up mid-copy is a write error (-2). `cancelled` is
// asked as the copy goes: true stops it, leaving the target as it was, with CopyCancelled.
// sourceGoes: the source would be removed anyway (the next run makes its work archive anew), so
// on the target's file system it is moved into place instead of written again.
constexpr int CopyCancelled = -10;
int copyToMedium(const QString& source, const QString& target, const std::function<bool()>& cancelled = {},
                 bool sourceGoes = false);

} // namespace kvr::backup

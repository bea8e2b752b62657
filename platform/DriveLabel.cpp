// The label of a drive's medium: a real medium's through the disk service, a simulated one's as
// the drive table file's label key. Apart from the rest of the table (Drives.cpp) because it
// writes that file as a settings file, and the settings files find their own names through the
// table.
#include "platform/Drives.h"
#include "platform/IniFile.h"

namespace kvr::platform {

MediaStatus DriveTable::setVolumeLabel(QChar letter, const QString& label)
{
    using Kind = MediaStatus::Kind;
    if (m_followsMedia)
        followMedia();
    const Drive* d = find(letter);
    if (!d || mediumState(letter) != MediumState::Ready)
        return MediaStatus::failure(Kind::Refused, QStringLiteral("no medium in ") + letter + u':');
    if (d->realMount) {
        const MediaStatus status = removableMedia().setLabel(d->device, label);
        if (status.ok()) {
            Drive changed = *d;
            changed.label = label;
            add(changed);
        }
        return status;
    }
    Drive changed = *d;
    changed.label = label;
    add(changed);
    if (!m_file.isEmpty() && !writeKey(letter, QStringLiteral("label"), label))
        return MediaStatus::failure(Kind::Failed, QStringLiteral("the drive table cannot be written: ") + m_file);
    return MediaStatus::done();
}

bool DriveTable::writeKey(QChar letter, const QString& key, const QString& value)
{
    try {
        TIniFile ini(m_file);
        ini.WriteString(QString(letter), key, value);
        return true;
    } catch (const IniWriteError&) {
        return false;
    }
}

} // namespace kvr::platform

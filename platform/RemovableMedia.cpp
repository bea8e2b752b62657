#include "platform/RemovableMedia.h"

namespace kvr::platform {

namespace {

class NoMediaService : public RemovableMedia {
public:
    QList<RealMedium> media(MediaStatus* status) override
    {
        if (status)
            *status = unavailable();
        return {};
    }
    std::optional<RealMedium> medium(const QString&, MediaStatus* status) override
    {
        if (status)
            *status = unavailable();
        return std::nullopt;
    }
    MediaStatus setLabel(const QString&, const QString&) override { return unavailable(); }
    MediaStatus format(const QString&, const FormatChoice&) override { return unavailable(); }
    MediaStatus mount(const QString&, QString*) override { return unavailable(); }
    MediaStatus eject(const QString&) override { return unavailable(); }

private:
    static MediaStatus unavailable() { return MediaStatus::failure(MediaStatus::Kind::Unavailable); }
};

RemovableMedia* g_media = nullptr;

} // namespace

QString MediaStatus::text() const
{
    const QString more = detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + u')';
    switch (kind) {
    case Kind::Done: return {};
    case Kind::Unavailable: return QStringLiteral("udisks2 is not available");
    case Kind::Stopped: return QStringLiteral("udisks2 stopped answering") + more;
    case Kind::Busy: return QStringLiteral("the medium is in use by a program") + more;
    case Kind::NotAuthorised: return QStringLiteral("the system does not allow it to this user") + more;
    case Kind::Refused: return detail.isEmpty() ? QStringLiteral("not a removable medium") : detail;
    case Kind::Failed: return detail.isEmpty() ? QStringLiteral("udisks2 failed") : detail;
    }
    return detail;
}

RemovableMedia& removableMedia()
{
    static NoMediaService none;
    return g_media ? *g_media : none;
}

void setRemovableMedia(RemovableMedia* media) { g_media = media; }

int maxLabelLength(const QString& fileSystem)
{
    if (fileSystem == QStringLiteral("vfat") || fileSystem == QStringLiteral("exfat"))
        return 11;
    if (fileSystem == QStringLiteral("ext4") || fileSystem == QStringLiteral("ext3") || fileSystem == QStringLiteral("ext2"))
        return 16;
    return 0;
}

} // namespace kvr::platform

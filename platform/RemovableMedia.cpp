/*
 * Supplies the process-wide disk service, the user-readable text of a request's status, and the
 * label check a format runs first. removableMedia returns the service installed through
 * setRemovableMedia, or a built-in fallback whose every request reports Unavailable, so callers
 * always get a service to call. labelRefusal does not use the service: it judges a label by the
 * rules of vfat, exfat and ext2/3/4, and accepts any label for other file systems.
 */
#include "platform/RemovableMedia.h"

namespace kvr::platform {

namespace {

// Fallback service: every request ends as Unavailable, and the status out-parameter is filled only
// when one was passed.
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

// The installed service, not owned here; null until setRemovableMedia gives one, and null again
// after setRemovableMedia(nullptr).
RemovableMedia* g_media = nullptr;

} // namespace

QString MediaStatus::text() const
{
    // The detail goes in parentheses only after fixed wording. Refused and Failed show the detail
    // alone in place of their default words. Example: Busy with detail "target is busy" reads "the
    // medium is in use by a program (target is busy)".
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
    // Reached only for a kind value outside the enumerators.
    return detail;
}

RemovableMedia& removableMedia()
{
    // A function-local static, so the fallback exists before any service is installed and needs no
    // owner.
    static NoMediaService none;
    return g_media ? *g_media : none;
}

void setRemovableMedia(RemovableMedia* media) { g_media = media; }

QString labelRefusal(const QString& fileSystem, const QString& label)
{
    const auto tooLong = [](int longest) { return QStringLiteral("the label holds more than %1 characters").arg(longest); };
    if (fileSystem == QStringLiteral("vfat")) {
        // mkfs.vfat, as udisks2 runs it, reads the label into the DOS code page 850 and refuses
        // these signs; its release 4.2 also takes every byte of that page above 0x7F for a
        // control character, so a label it writes is printable ASCII.
        static const QString forbidden = QStringLiteral("\"*+,./:;<=>?[\\]|");
        // Checks whole code points, so a character beyond U+FFFF is named as one sign. The first
        // offending character decides the message, before the length is checked.
        for (const char32_t c : label.toUcs4()) {
            if (c < 0x20 || c == 0x7F)
                return QStringLiteral("a FAT label cannot hold control characters");
            if (c > 0x7F)
                return QStringLiteral("a FAT label holds ASCII characters only, not \"%1\"").arg(QString::fromUcs4(&c, 1));
            if (forbidden.contains(QChar(c)))
                return QStringLiteral("a FAT label cannot hold \"%1\"").arg(QChar(c));
        }
        // Counted in UTF-16 units, which equal characters here because only ASCII got this far.
        return label.size() > 11 ? tooLong(11) : QString();
    }
    if (fileSystem == QStringLiteral("exfat")) {
        // Eleven UTF-16 units: a character beyond U+FFFF takes two.
        if (label.size() <= 11)
            return {};
        // Example: ten letters and one emoji are 12 UTF-16 units but 11 code points, so the longer
        // message explains why it still counts as too long.
        return label.toUcs4().size() > 11
                   ? tooLong(11)
                   : tooLong(11) + QStringLiteral(" as exFAT counts them (an emoji, or another character beyond U+FFFF, counts as two)");
    }
    if (fileSystem == QStringLiteral("ext4") || fileSystem == QStringLiteral("ext3") || fileSystem == QStringLiteral("ext2"))
        return label.toUtf8().size() > 16 ? tooLong(16) : QString();
    return {};
}

} // namespace kvr::platform

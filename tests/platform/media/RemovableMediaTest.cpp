// The disk service against a real udisks2 on loop devices: listing, labels, serials, formats,
// mounts and ejects, and each way udisks2 can fail. The images are made with mkfs.vfat or
// mkfs.ext4 and read back with blkid. This kernel has no vfat driver: what needs a mounted
// medium uses ext4.
#include "platform/media/UDisks2Media.h"

#include "platform/Drives.h"

#include "tests/support/DiskService.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

using kvr::platform::FormatChoice;
using kvr::platform::MediaStatus;
using kvr::platform::RealMedium;
using kvr::platform::UDisks2Media;
using kvr::test::DiskService;
using kvr::test::LoopMedium;
using kvr::test::PrivateBus;

namespace {

// Fixture for the tests against the real service. Each test gets a new fixture, so a fresh
// temporary folder holds its loop images and the counter starts again at zero. The service object
// is built without an address; the Udisks2Missing test below passes an address instead.
class RealMedia : public kvr::test::MediaTest {
protected:
    // The base set-up runs first. If it has skipped the test, nothing more is checked. Otherwise a
    // temporary folder that could not be made fails the test before any image is built in it.
    void SetUp() override
    {
        MediaTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(folder.isValid());
    }
    // TheDriveTableReadsARealMediumThroughTheService points the platform at this fixture's media
    // member, which is destroyed with the fixture. Resetting the pointer here keeps later code
    // from reaching that member after it is gone.
    void TearDown() override { kvr::platform::setRemovableMedia(nullptr); }

    // A medium of its own for the test; a failed one fails the test.
    std::unique_ptr<LoopMedium> medium(const QString& fileSystem, const QString& label, qint64 bytes = 32 << 20)
    {
        // The pre-increment names the images medium1.img, medium2.img and so on, so several media
        // in one test never share a file. The default size, 32 << 20, is 33,554,432 bytes; the
        // listing test expects exactly that size.
        auto m = std::make_unique<LoopMedium>(folder.path(), QStringLiteral("medium%1.img").arg(++count), bytes, fileSystem,
                                              label);
        // This is EXPECT rather than ASSERT, since gtest's fatal assertions cannot be used in a
        // function that returns a value. The medium is returned either way, and callers then
        // ASSERT on ok() themselves.
        EXPECT_TRUE(m->ok()) << m->error().toStdString();
        return m;
    }

    // Looks the device up in the full listing, media(), not through medium(). A device that exists
    // but is left out of the listing, such as a system disk, therefore gives nullopt. A failed
    // listing is only a non-fatal failure: the empty list is still searched, which also gives
    // nullopt.
    std::optional<RealMedium> listed(const QString& device)
    {
        MediaStatus status;
        const QList<RealMedium> all = media.media(&status);
        EXPECT_TRUE(status.ok()) << status.text().toStdString();
        for (const RealMedium& m : all)
            if (m.device == device)
                return m;
        return std::nullopt;
    }

    QTemporaryDir folder;
    UDisks2Media media;
    int count = 0;
};

TEST_F(RealMedia, ListsAMediumWithItsLabelSerialAndMount)
{
    // The vfat medium is never mounted, because the kernel here has no vfat driver. Only the ext4
    // one is mounted, to check mount points.
    const auto stick = medium(QStringLiteral("vfat"), QStringLiteral("OLDLBL"));
    const auto disk = medium(QStringLiteral("ext4"), QStringLiteral("EXTDISK"));
    ASSERT_TRUE(stick->ok() && disk->ok());
    // The mount is made by the loop helper, outside the service under test, so the listing must
    // report a mount it did not make itself.
    const std::optional<QString> mountPoint = disk->mount();
    ASSERT_TRUE(mountPoint) << disk->error().toStdString();

    const std::optional<RealMedium> fat = listed(stick->device());
    ASSERT_TRUE(fat);
    EXPECT_EQ(fat->label, QStringLiteral("OLDLBL"));
    EXPECT_EQ(fat->fileSystem, QStringLiteral("vfat"));
    // The serial is compared with what blkid reads from the image, not with a fixed value.
    EXPECT_EQ(fat->uuid, stick->probe(QStringLiteral("UUID")));
    EXPECT_EQ(fat->size, 32 << 20);
    EXPECT_FALSE(fat->system);
    EXPECT_TRUE(fat->mountPoints.isEmpty());

    const std::optional<RealMedium> ext = listed(disk->device());
    ASSERT_TRUE(ext);
    EXPECT_EQ(ext->label, QStringLiteral("EXTDISK"));
    EXPECT_EQ(ext->mountPoints, QStringList{*mountPoint});
    EXPECT_FALSE(ext->readOnly);
    // Found by any name of its device node.
    const std::optional<RealMedium> byLink = media.medium(QStringLiteral("/dev/disk/by-uuid/") + ext->uuid);
    ASSERT_TRUE(byLink);
    EXPECT_EQ(byLink->device, disk->device());

    // Only media: no system disk is listed.
    for (const RealMedium& m : media.media())
        EXPECT_FALSE(m.system) << m.device.toStdString();
}

// Relabels one unmounted vfat medium and one mounted ext4 medium. Each case makes its own medium
// through medium().
TEST_F(RealMedia, WritesTheVolumeLabel)
{
    struct Case {
        const char* fileSystem;
        bool mounted;
        const char* label;
    };
    for (const Case& c : {Case{"vfat", false, "KVR-1-4"}, Case{"ext4", true, "KVR-12-7"}}) {
        const auto m = medium(QLatin1String(c.fileSystem), QStringLiteral("NEW"));
        ASSERT_TRUE(m->ok());
        if (c.mounted) {
            ASSERT_TRUE(m->mount()) << m->error().toStdString();
        }
        const MediaStatus status = media.setLabel(m->device(), QLatin1String(c.label));
        ASSERT_TRUE(status.ok()) << c.fileSystem << ": " << status.text().toStdString();
        // The probe reads the device directly, so this confirms the label reached the disk itself.
        EXPECT_EQ(m->probe(QStringLiteral("LABEL")), QLatin1String(c.label)) << c.fileSystem;
        // The check through media.medium() comes only once the helper has seen the service report
        // the new label.
        ASSERT_TRUE(m->waitForService(QLatin1String(c.label))) << m->error().toStdString();
        EXPECT_EQ(media.medium(m->device())->label, QLatin1String(c.label)) << c.fileSystem;
    }
}

namespace {
// A pattern written where no file system of a small medium keeps its own data.
constexpr qint64 kMarkAt = 24 << 20;
// The mark is written at 24 MiB into a 32 MiB medium, past where each file system's own data lies.
const QByteArray kMark("KELVARIS-MARK-0123456789");

// Writes straight to the device node, which needs write access to it. The flush pushes the bytes
// out before the file closes, so a later read of the device sees them.
bool writeMark(const QString& device)
{
    QFile f(device);
    return f.open(QIODevice::ReadWrite) && f.seek(kMarkAt) && f.write(kMark) == kMark.size() && f.flush();
}

// Reads back exactly the mark's length at the same offset. A failed open or seek also counts as no
// mark.
bool hasMark(const QString& device)
{
    QFile f(device);
    return f.open(QIODevice::ReadOnly) && f.seek(kMarkAt) && f.read(kMark.size()) == kMark;
}
} // namespace

// Three cases: a quick vfat format with a label, a quick exFAT format with a label, and a full
// vfat format with an empty label. Each case starts from a fresh vfat medium labelled OLD and
// carrying the mark.
TEST_F(RealMedia, FormatsWithTheWindowsChoices)
{
    struct Case {
        FormatChoice choice;
        const char* type;
    };
    const Case cases[] = {
        {{QStringLiteral("vfat"), QStringLiteral("BACKUP"), true}, "vfat"},
        {{QStringLiteral("exfat"), QStringLiteral("Stick"), true}, "exfat"},
        {{QStringLiteral("vfat"), QString(), false}, "vfat"},
    };
    for (const Case& c : cases) {
        const auto m = medium(QStringLiteral("vfat"), QStringLiteral("OLD"));
        ASSERT_TRUE(m->ok());
        // The serial from before the format lets the test see that a new file system was made,
        // through its new UUID.
        const QString oldSerial = m->probe(QStringLiteral("UUID"));
        ASSERT_TRUE(writeMark(m->device()));
        const MediaStatus status = media.format(m->device(), c.choice);
        ASSERT_TRUE(status.ok()) << c.type << ": " << status.text().toStdString();
        EXPECT_EQ(m->probe(QStringLiteral("TYPE")), QLatin1String(c.type));
        // For the case with no label, the expected label is an empty QString.
        EXPECT_EQ(m->probe(QStringLiteral("LABEL")), c.choice.label);
        EXPECT_NE(m->probe(QStringLiteral("UUID")), oldSerial);
        // A quick format leaves the old data where the new file system does not reach; a full
        // one overwrites every byte.
        EXPECT_EQ(hasMark(m->device()), c.choice.quick) << c.type;
    }
}

TEST_F(RealMedia, LabelTooLongForTheFileSystemLeavesTheMediumAsItWas)
{
    const auto m = medium(QStringLiteral("vfat"), QStringLiteral("KEEP"));
    ASSERT_TRUE(m->ok());
    // TWELVE-CHARS is 12 characters, one over the 11 that the refusal text names.
    const MediaStatus status = media.format(m->device(), {QStringLiteral("vfat"), QStringLiteral("TWELVE-CHARS"), true});
    EXPECT_EQ(status.kind, MediaStatus::Kind::Refused);
    EXPECT_EQ(status.text(), QStringLiteral("the label holds more than 11 characters"));
    // The label is still KEEP, so the refusal left the medium untouched.
    EXPECT_EQ(m->probe(QStringLiteral("LABEL")), QStringLiteral("KEEP"));
}

namespace {
struct LabelCase {
    const char* fileSystem;
    const char* label;
    // The test checks *refusal, the first character, so the empty string "" means the format is
    // expected to succeed.
    const char* refusal;  // empty: formatted under that label
};
} // namespace

// A label the formatting program would refuse only after udisks2 had wiped the medium: refused
// first, the old file system and its files as they were. The medium holds ext4 so that its
// files can be read back; the kernel has no FAT driver.
TEST_F(RealMedia, ALabelTheFileSystemCannotHoldIsRefusedBeforeAnythingIsErased)
{
    // Worked limits: the vfat label KVR-1_#$!@~ is exactly 11 characters and is accepted. For
    // exFAT, 11 É characters pass, and five emoji count as 10 and pass, while six count as 12 and
    // are refused. Nine É characters are refused under ext4's limit of 16; in UTF-8 they take 18
    // bytes. Each non-ASCII refusal names the label's first such character, for example É in CAFÉ.
    const LabelCase cases[] = {
        {"vfat", "BACKUP 2026", ""},
        {"vfat", "KVR-1_#$!@~", ""},
        {"vfat", "é", "a FAT label holds ASCII characters only, not \"é\""},
        {"vfat", "CAFÉ", "a FAT label holds ASCII characters only, not \"É\""},
        {"vfat", "€", "a FAT label holds ASCII characters only, not \"€\""},
        {"vfat", "日本語", "a FAT label holds ASCII characters only, not \"日\""},
        {"vfat", "TWELVE-CHARS", "the label holds more than 11 characters"},
        {"vfat", "A\tB", "a FAT label cannot hold control characters"},
        {"vfat", "A\"B", "a FAT label cannot hold \"\"\""},
        {"vfat", "A*B", "a FAT label cannot hold \"*\""},
        {"vfat", "A+B", "a FAT label cannot hold \"+\""},
        {"vfat", "A,B", "a FAT label cannot hold \",\""},
        {"vfat", "A.B", "a FAT label cannot hold \".\""},
        {"vfat", "A/B", "a FAT label cannot hold \"/\""},
        {"vfat", "A:B", "a FAT label cannot hold \":\""},
        {"vfat", "A;B", "a FAT label cannot hold \";\""},
        {"vfat", "A<B", "a FAT label cannot hold \"<\""},
        {"vfat", "A=B", "a FAT label cannot hold \"=\""},
        {"vfat", "A>B", "a FAT label cannot hold \">\""},
        {"vfat", "A?B", "a FAT label cannot hold \"?\""},
        {"vfat", "A[B", "a FAT label cannot hold \"[\""},
        {"vfat", "A\\B", "a FAT label cannot hold \"\\\""},
        {"vfat", "A]B", "a FAT label cannot hold \"]\""},
        {"vfat", "A|B", "a FAT label cannot hold \"|\""},
        {"exfat", "日本語", ""},
        {"exfat", "Café €", ""},
        {"exfat", "ÉÉÉÉÉÉÉÉÉÉÉ", ""},
        {"exfat", "😀😀😀😀😀", ""},
        {"exfat", "Twelve-chars", "the label holds more than 11 characters"},
        {"exfat", "😀😀😀😀😀😀",
         "the label holds more than 11 characters as exFAT counts them (an emoji, or another character beyond U+FFFF, "
         "counts as two)"},
        {"ext4", "ÉÉÉÉÉÉÉÉÉ", "the label holds more than 16 characters"},
    };
    // Every refusal on the same medium: each one must leave it as it was.
    const auto kept = medium(QStringLiteral("ext4"), QStringLiteral("FILES"));
    // The kept medium gets a 16,000-byte file: the 16-byte line repeated 1000 times. It is then
    // unmounted and its UUID recorded, so every refusal can be checked against type, label and
    // serial, and at the end against the file itself.
    ASSERT_TRUE(kept->ok());
    const std::optional<QString> point = kept->mount();
    ASSERT_TRUE(point) << kept->error().toStdString();
    const QByteArray contents = QByteArray("the user's data\n").repeated(1000);
    QFile file(*point + QStringLiteral("/data.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size());
    file.close();
    ASSERT_TRUE(kept->unmount());
    const QString serial = kept->probe(QStringLiteral("UUID"));

    for (const LabelCase& c : cases) {
        const QString label = QString::fromUtf8(c.label);
        SCOPED_TRACE(std::string(c.fileSystem) + " " + c.label);
        // Refused cases try the format on the kept medium. Accepted cases would wipe it, so each
        // of them formats a fresh ext4 medium instead.
        if (*c.refusal) {
            const MediaStatus status = media.format(kept->device(), {QLatin1String(c.fileSystem), label, true});
            EXPECT_EQ(status.kind, MediaStatus::Kind::Refused);
            EXPECT_EQ(status.text(), QString::fromUtf8(c.refusal));
            EXPECT_EQ(kept->probe(QStringLiteral("TYPE")), QStringLiteral("ext4"));
            EXPECT_EQ(kept->probe(QStringLiteral("LABEL")), QStringLiteral("FILES"));
            EXPECT_EQ(kept->probe(QStringLiteral("UUID")), serial);
            continue;
        }
        const auto m = medium(QStringLiteral("ext4"), QStringLiteral("OLD"));
        ASSERT_TRUE(m->ok());
        const MediaStatus status = media.format(m->device(), {QLatin1String(c.fileSystem), label, true});
        ASSERT_TRUE(status.ok()) << status.text().toStdString();
        EXPECT_EQ(m->probe(QStringLiteral("TYPE")), QLatin1String(c.fileSystem));
        EXPECT_EQ(m->probe(QStringLiteral("LABEL")), label);
    }

    // Remounting and reading the file back after all the refusals shows that none of them wrote to
    // the medium.
    const std::optional<QString> again = kept->mount();
    ASSERT_TRUE(again) << kept->error().toStdString();
    QFile back(*again + QStringLiteral("/data.txt"));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), contents);
    back.close();
    EXPECT_TRUE(kept->unmount());
}

// Formats a medium that is mounted and holds a file. The service has to unmount it first, and
// afterwards the old file must be gone.
TEST_F(RealMedia, FormatUnmountsAndTheMediumMountsAgain)
{
    const auto m = medium(QStringLiteral("ext4"), QStringLiteral("FULL"));
    ASSERT_TRUE(m->ok());
    const std::optional<QString> before = m->mount();
    ASSERT_TRUE(before) << m->error().toStdString();
    QFile old(*before + QStringLiteral("/old.zip"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();

    ASSERT_TRUE(media.format(m->device(), {QStringLiteral("ext4"), QStringLiteral("FRESH"), true}).ok());
    EXPECT_TRUE(m->mountPoint().isEmpty());
    QString after;
    const MediaStatus mounted = media.mount(m->device(), &after);
    ASSERT_TRUE(mounted.ok()) << mounted.text().toStdString();
    // The service mounts the new file system in a folder named after its label, FRESH.
    EXPECT_EQ(QFileInfo(after).fileName(), QStringLiteral("FRESH"));
    EXPECT_EQ(m->mountPoint(), after);
    EXPECT_FALSE(QFileInfo::exists(after + QStringLiteral("/old.zip")));
    // Mounting a mounted medium gives where it is.
    QString again;
    // A second mount of a medium already mounted succeeds and gives back the same folder.
    ASSERT_TRUE(media.mount(m->device(), &again).ok());
    EXPECT_EQ(again, after);
}

// Eject both unmounts the medium and detaches the loop device, so the helper no longer sees it
// attached.
TEST_F(RealMedia, EjectUnmountsAndDetachesTheLoopDevice)
{
    const auto m = medium(QStringLiteral("ext4"), QStringLiteral("GOING"));
    ASSERT_TRUE(m->ok());
    ASSERT_TRUE(m->mount());
    const MediaStatus status = media.eject(m->device());
    ASSERT_TRUE(status.ok()) << status.text().toStdString();
    EXPECT_TRUE(m->mountPoint().isEmpty());
    EXPECT_FALSE(m->attached());
}

// A sleeping process with its working directory inside the mount keeps the medium in use.
TEST_F(RealMedia, AMediumInUseIsNeitherEjectedNorFormatted)
{
    const auto m = medium(QStringLiteral("ext4"), QStringLiteral("INUSE"));
    ASSERT_TRUE(m->ok());
    const std::optional<QString> point = m->mount();
    ASSERT_TRUE(point);
    // A program working in the medium's folder, as a shell or a file manager would.
    QProcess user;
    user.setWorkingDirectory(*point);
    user.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(user.waitForStarted());

    // Both eject and a format with a default FormatChoice must come back Busy, with a text that
    // contains "target is busy".
    for (const MediaStatus& status : {media.eject(m->device()), media.format(m->device(), {})}) {
        EXPECT_EQ(status.kind, MediaStatus::Kind::Busy) << status.text().toStdString();
        EXPECT_TRUE(status.text().startsWith(QStringLiteral("the medium is in use by a program ("))) << status.text().toStdString();
        EXPECT_TRUE(status.text().contains(QStringLiteral("target is busy"))) << status.text().toStdString();
    }
    // The medium is still mounted in the same folder, still attached and still labelled INUSE:
    // neither request changed anything.
    EXPECT_EQ(m->mountPoint(), *point);
    EXPECT_TRUE(m->attached());
    EXPECT_EQ(m->probe(QStringLiteral("LABEL")), QStringLiteral("INUSE"));
    // The process is killed and waited for, so the medium is no longer in use when the test ends.
    user.kill();
    user.waitForFinished();
}

// The final false argument builds the loop device without the rule that marks it a medium.
TEST_F(RealMedia, ASystemDiskIsNeverFormatted)
{
    // Without the rule that marks it a medium, udisks2 counts a loop device set up by root as
    // part of the system, as it does an internal disk.
    auto m = std::make_unique<LoopMedium>(folder.path(), QStringLiteral("system.img"), 32 << 20, QStringLiteral("vfat"),
                                          QStringLiteral("SYSTEM"), false);
    ASSERT_TRUE(m->ok()) << m->error().toStdString();
    // medium() still finds the device and reports it as a system disk, while the listing through
    // listed() leaves it out.
    const std::optional<RealMedium> found = media.medium(m->device());
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->system);
    EXPECT_FALSE(listed(m->device()));
    // Even a format with the default choice is refused, and the label stays SYSTEM.
    const MediaStatus status = media.format(m->device(), {});
    EXPECT_EQ(status.kind, MediaStatus::Kind::Refused);
    EXPECT_EQ(m->probe(QStringLiteral("LABEL")), QStringLiteral("SYSTEM"));
}

// The drive table's default letters for media, read through the service.
TEST_F(RealMedia, TheDriveTableReadsARealMediumThroughTheService)
{
    const auto m = medium(QStringLiteral("ext4"), QStringLiteral("TABLE"));
    ASSERT_TRUE(m->ok());
    const std::optional<QString> point = m->mount();
    ASSERT_TRUE(point);
    // The drive table reads media through this fixture's service object. TearDown clears the
    // pointer again.
    kvr::platform::setRemovableMedia(&media);
    kvr::platform::DriveTable table = kvr::platform::DriveTable::defaults();
    QChar letter;
    // The medium's letter is found by matching a drive's folder with the mount point.
    for (const kvr::platform::Drive& d : table.drives())
        if (d.folder == *point)
            letter = d.letter;
    ASSERT_FALSE(letter.isNull());
    EXPECT_GE(letter, QChar(u'D'));
    EXPECT_EQ(table.type(letter), kvr::platform::DriveType::Removable);
    EXPECT_EQ(table.volumeLabel(letter), QStringLiteral("TABLE"));
    bool ok = false;
    // The serial is the UUID with its hyphens removed, its first eight hex digits read as a
    // number. For example, a UUID beginning 1b2c3d4e-5f60 reads as 0x1B2C3D4E. ok is checked so
    // that a UUID that does not parse cannot match by chance.
    EXPECT_EQ(table.serialNumber(letter), m->probe(QStringLiteral("UUID")).remove(u'-').left(8).toUInt(&ok, 16));
    EXPECT_TRUE(ok);
    EXPECT_FALSE(table.isReadOnly(letter));
    EXPECT_GT(table.freeBytes(letter), 0);

    // Relabelled, the medium stays mounted where it was and its letter reads the new label.
    ASSERT_TRUE(table.setVolumeLabel(letter, QStringLiteral("KVR-1-5")).ok());
    EXPECT_EQ(m->probe(QStringLiteral("LABEL")), QStringLiteral("KVR-1-5"));
    EXPECT_EQ(m->mountPoint(), *point);
    ASSERT_TRUE(m->waitForService(QStringLiteral("KVR-1-5"))) << m->error().toStdString();
    EXPECT_EQ(table.volumeLabel(letter), QStringLiteral("KVR-1-5"));

    // Mounted read-only it cannot be written; unmounted, the drive holds no medium.
    ASSERT_TRUE(m->unmount());
    // Once unmounted, the letter reports NoDisk.
    EXPECT_EQ(table.mediumState(letter), kvr::platform::MediumState::NoDisk);
    // The medium is mounted read-only by calling the service's Mount method directly, with the ro
    // option.
    ASSERT_TRUE(DiskService::call(m->objectPath(), QStringLiteral("org.freedesktop.UDisks2.Filesystem.Mount"),
                                  {QStringLiteral("{'options': <'ro'>}")}));
    // followMedia refreshes the table, so the letter's folder follows the new mount point before
    // the state and read-only checks.
    table.followMedia();
    EXPECT_EQ(table.find(letter)->folder, m->mountPoint());
    EXPECT_EQ(table.mediumState(letter), kvr::platform::MediumState::Ready);
    EXPECT_TRUE(table.isReadOnly(letter));
}

// ---- the ways udisks2 fails ----

TEST(Udisks2Missing, EveryRequestSaysItIsNotAvailable)
{
    // Two addresses are tried. The first is a private bus on which nobody owns the service's name;
    // the second is a socket path inside the temporary folder where no bus exists.
    QTemporaryDir folder;
    PrivateBus emptyBus;  // a bus on which nobody owns udisks2's name
    ASSERT_FALSE(emptyBus.address().isEmpty());
    for (const QString& address : {emptyBus.address(), QStringLiteral("unix:path=") + folder.path() + QStringLiteral("/no-bus")}) {
        UDisks2Media media(address);
        MediaStatus status;
        EXPECT_TRUE(media.media(&status).isEmpty());
        QString point;
        // The status from the empty listing is checked together with the four requests. Every one
        // of them must say the service is not available, on both addresses.
        for (const MediaStatus& s : {status, media.setLabel(QStringLiteral("/dev/loop0"), QStringLiteral("X")),
                                     media.format(QStringLiteral("/dev/loop0"), {}), media.mount(QStringLiteral("/dev/loop0"), &point),
                                     media.eject(QStringLiteral("/dev/loop0"))}) {
            EXPECT_EQ(s.kind, MediaStatus::Kind::Unavailable) << address.toStdString();
            EXPECT_EQ(s.text(), QStringLiteral("udisks2 is not available"));
        }
    }
}

TEST_F(RealMedia, ADaemonGoneInTheMiddleOfARequestStoppedAnswering)
{
    const auto m = medium(QStringLiteral("vfat"), QStringLiteral("KVR-1-2"));
    ASSERT_TRUE(m->ok());
    // The relay program named by KVR_UDISKS_RELAY is started on a private bus with the arguments
    // vanish and SetLabel. The service object talks to that bus.
    PrivateBus bus;
    ASSERT_TRUE(bus.startRelay(QStringLiteral(KVR_UDISKS_RELAY), {QStringLiteral("vanish"), QStringLiteral("SetLabel")}));
    UDisks2Media relayed(bus.address());
    // The real udisks2 answers through the relay until it goes.
    const std::optional<RealMedium> seen = relayed.medium(m->device());
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->label, QStringLiteral("KVR-1-2"));

    // The setLabel call through the relay must report Stopped. Afterwards, eject says the service
    // is not available, and the label on disk is unchanged.
    const MediaStatus gone = relayed.setLabel(m->device(), QStringLiteral("KVR-2-2"));
    EXPECT_EQ(gone.kind, MediaStatus::Kind::Stopped);
    EXPECT_TRUE(gone.text().startsWith(QStringLiteral("udisks2 stopped answering ("))) << gone.text().toStdString();
    EXPECT_EQ(relayed.eject(m->device()).text(), QStringLiteral("udisks2 is not available"));
    EXPECT_EQ(m->probe(QStringLiteral("LABEL")), QStringLiteral("KVR-1-2"));
}

TEST_F(RealMedia, WhatThePolicyRefusesIsNotAuthorised)
{
    const auto m = medium(QStringLiteral("vfat"), QStringLiteral("KVR-1-2"));
    ASSERT_TRUE(m->ok());
    // The relay is started with fail, SetLabel, an error name and a message. The setLabel call
    // must come back NotAuthorised, with the message in parentheses in the text.
    PrivateBus bus;
    ASSERT_TRUE(bus.startRelay(QStringLiteral(KVR_UDISKS_RELAY),
                               {QStringLiteral("fail"), QStringLiteral("SetLabel"),
                                QStringLiteral("org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain"),
                                QStringLiteral("Not authorized to perform operation")}));
    UDisks2Media relayed(bus.address());
    const MediaStatus refused = relayed.setLabel(m->device(), QStringLiteral("KVR-2-2"));
    EXPECT_EQ(refused.kind, MediaStatus::Kind::NotAuthorised);
    EXPECT_EQ(refused.text(), QStringLiteral("the system does not allow it to this user (Not authorized to perform operation)"));
    EXPECT_EQ(m->probe(QStringLiteral("LABEL")), QStringLiteral("KVR-1-2"));
    // The rest goes through to udisks2.
    EXPECT_TRUE(relayed.format(m->device(), {QStringLiteral("vfat"), QStringLiteral("RELAYED"), true}).ok());
    EXPECT_EQ(m->probe(QStringLiteral("LABEL")), QStringLiteral("RELAYED"));
}

} // namespace

/*
 * Tests the memory and processor summary texts. detail::memoryDetailsText and
 * detail::sysPhysDetailsText build them from texts in the form of meminfo, maps, status and
 * cpuinfo passed in as arguments. GetMemoryDetails and GetSysPhysDetails give the texts of the
 * live machine. The fixed samples must yield exact strings, while the live texts are only matched
 * against their form.
 */
#include "package/FonctionsUtiles.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace kvr {
namespace {

const QByteArray kMeminfo = "MemTotal:        8000000 kB\n"
                            "MemFree:          500000 kB\n"
                            "MemAvailable:    2000000 kB\n"
                            "SwapTotal:       1000000 kB\n";

// MemTotal 8000000 kB is 8192000000 bytes and MemAvailable 2000000 kB is 2048000000. That leaves
// 6000000 of 8000000 kB used, hence 75%.
TEST(SystemTexts, MemoryDetailsTextForm)
{
    const QByteArray maps = "55d0c0000000-55d0c0021000 r--p 00000000 08:01 1 /usr/bin/x\n"
                            "7ffc00000000-7ffc00021000 rw-p 00000000 00:00 0 [stack]\n"
                            "ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0 [vsyscall]\n";
    const QByteArray status = "Name:\tx\nVmSize:\t  100000 kB\nVmRSS:\t 5000 kB\n";
    // The maximum is the last byte of the [stack] mapping, since the [vsyscall] line above it does
    // not count. The minimum is the fourth argument, 65536.
    const quint64 max = 0x7ffc00021000ULL - 1, min = 65536;
    const quint64 total = max - min + 1;
    // The first virtual figure is the address range less VmSize, 100000 kB = 102400000 bytes.
    EXPECT_EQ(detail::memoryDetailsText(kMeminfo, maps, status, "65536\n"),
              QStringLiteral("Ram used = 75% 2048000000 / 8192000000. Virtual = %1 / %2. Adresses min/max = %3 / %4.")
                  .arg(total - 102400000)
                  .arg(total)
                  .arg(min)
                  .arg(max));
}

TEST(SystemTexts, MemoryWithoutMemAvailableUsesMemFree)
{
    // MemFree 250 of 1000 kB stands in for the missing MemAvailable: 750 used, 75%. Empty maps and
    // status give Virtual 0 / 0.
    const QString text = detail::memoryDetailsText("MemTotal: 1000 kB\nMemFree: 250 kB\n", {}, {}, {});
    EXPECT_TRUE(text.startsWith(QStringLiteral("Ram used = 75% 256000 / 1024000. Virtual = 0 / 0."))) << text.toStdString();
}

TEST(SystemTexts, SysPhysDetailsTextForm)
{
    const QByteArray cpuinfo = "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 85\n"
                               "model name\t: Xeon\nstepping\t: 7\n\nprocessor\t: 1\ncpu family\t: 6\nmodel\t\t: 85\n"
                               "stepping\t: 7\n";
    // x86_64 gives the type 8664, and the two processor blocks count two CPUs. Model 85 prints as
    // 55 and stepping 7 as 07. The OS line is the release with its newline dropped.
    EXPECT_EQ(detail::sysPhysDetailsText(cpuinfo, kMeminfo, "6.1.0-18-amd64\n", QStringLiteral("x86_64")),
              QStringLiteral("2 CPU(s) 8664, 55 step 07.\r\nTOTAL RAM  = 8192000000 bytes\r\n"
                             "Version de OS : 6.1.0-18-amd64"));
}

TEST(SystemTexts, RevisionIsPaddedWithBlanksAndTypesFollowTheArchitecture)
{
    const QByteArray cpuinfo = "processor : 0\ncpu family : 5\nmodel : 3\nstepping : 10\n";
    // i386 with family 5 gives 586, model 3 is padded to " 3" and stepping 10 prints as 0A. The
    // release "5.10" is filled out to "5.10.0".
    EXPECT_EQ(detail::sysPhysDetailsText(cpuinfo, "MemTotal: 1 kB\n", "5.10\n", QStringLiteral("i386")),
              QStringLiteral("1 CPU(s) 586,  3 step 0A.\r\nTOTAL RAM  = 1024 bytes\r\nVersion de OS : 5.10.0"));
    // With no family, model, stepping or meminfo, the line shows type 0, blanks and 0 bytes. A
    // release with no newline is kept whole.
    EXPECT_TRUE(detail::sysPhysDetailsText("processor : 0\n", {}, "6.12.8+deb13-arm64", QStringLiteral("arm64"))
                    .startsWith(QStringLiteral("1 CPU(s) 0,    step  0.\r\nTOTAL RAM  = 0 bytes\r\nVersion de OS : 6.12.8+deb13-arm64")));
}

TEST(SystemTexts, LiveTextsHaveTheirForms)
{
    // The live totals and the top address must be nonzero.
    const QRegularExpression memory(QStringLiteral(
        "^Ram used = \\d+% \\d+ / [1-9]\\d*\\. Virtual = \\d+ / [1-9]\\d*\\. Adresses min/max = \\d+ / [1-9]\\d*\\.$"));
    EXPECT_TRUE(memory.match(GetMemoryDetails()).hasMatch()) << GetMemoryDetails().toStdString();
    const QStringList lines = GetSysPhysDetails().split(QStringLiteral("\r\n"));
    // Exactly three lines, separated by CR LF.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[1-9]\\d* CPU\\(s\\) \\d+, .. step ..\\.$")).match(lines[0]).hasMatch())
        << lines[0].toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^TOTAL RAM  = [1-9]\\d* bytes$")).match(lines[1]).hasMatch());
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Version de OS : ")));
}

} // namespace
} // namespace kvr

// KVR_CLOCK's date-time is a local time: one in the hour skipped when the clocks go forward is
// the time the clock shows then, not a malformed value.
#include "package/Clock.h"

#include <QByteArray>
#include <QDateTime>

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Sets TZ for its lifetime and calls tzset so the C library's local-time conversion uses that
// zone. On destruction it restores the earlier TZ, or unsets it if there was none.
class TimeZone {
public:
    explicit TimeZone(const char* zone) : m_saved(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~TimeZone()
    {
        if (m_had)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    QByteArray m_saved;
    // Kept apart from m_saved because an empty TZ and an unset one differ.
    bool m_had;
};

TEST(PinnedClock, ATimeInTheSpringGapReadsAsTheClockShowsIt)
{
    // In Paris, 2028-03-26 02:30 falls in the skipped hour, so it reads 03:30 local and 01:30 UTC;
    // in October 02:30 happens twice, so its UTC value is left unchecked.
    const struct {
        const char* zone;
        const char* text;
        const char* local;   // "" when malformed
        const char* utc;
    } cases[] = {
        {"Europe/Paris", "2028-03-26T02:30", "2028-03-26T03:30:00", "2028-03-26T01:30:00Z"},
        {"Europe/Paris", "2028-03-26T02:00:15", "2028-03-26T03:00:15", "2028-03-26T01:00:15Z"},
        {"Europe/Paris", "2028-03-26T01:59", "2028-03-26T01:59:00", "2028-03-26T00:59:00Z"},
        {"Europe/Paris", "2028-03-26T03:00", "2028-03-26T03:00:00", "2028-03-26T01:00:00Z"},
        {"Europe/Paris", "2028-10-29T02:30", "2028-10-29T02:30:00", ""},  // the hour that comes twice
        {"America/New_York", "2028-03-12T02:30", "2028-03-12T03:30:00", "2028-03-12T07:30:00Z"},
        {"Europe/Paris", "2024-03-04T12:31:40", "2024-03-04T12:31:40", "2024-03-04T11:31:40Z"},
        {"Europe/Paris", "2028-02-30T10:00", "", ""},
        {"Europe/Paris", "2028-03-26", "", ""},
        {"Europe/Paris", "2028-03-26T25:00", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.text);
        // Each case sets its zone and restores it at the end of the iteration.
        const TimeZone zone(c.zone);
        const QDateTime start = kvr::pinnedStart(QString::fromLatin1(c.text));
        EXPECT_EQ(start.isValid(), *c.local != '\0');
        if (!start.isValid())
            continue;
        EXPECT_EQ(start.toString(Qt::ISODate), QString::fromLatin1(c.local));
        // An empty utc skips the UTC check.
        if (*c.utc)
            EXPECT_EQ(start.toUTC().toString(Qt::ISODate), QString::fromLatin1(c.utc));
    }
}

} // namespace

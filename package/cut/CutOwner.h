#pragma once
// Who opened the cut-into-volumes window: the main program's window or kvr_span.

#include <QString>

namespace kvr {

// Who opened the cut window: it receives the window's log lines and error list entries.
class CutOwner {
public:
    virtual ~CutOwner() = default;
    virtual void Log(const QString& line) = 0;
    virtual void addError(const QString& line) = 0;
    // A backup job is running (a cancelled cut then counts as one of its errors).
    virtual bool jobRunning() const = 0;
};

} // namespace kvr

#pragma once
// kvr_span: spreads one archive over floppies with the cut window, for the file-manager
// companion's folder window. Its command line is the archive copy, "<>" and the destination
// folder; the file SpanFileError.txt beside the programs afterwards tells that spreading failed
// or was abandoned.

#include <QString>
#include <QStringList>

#include <functional>

namespace kvr {
class TFormCut;
}

namespace kvr::span {

struct SpanRequest {
    QString archive;      // the archive to spread (Windows form or Linux path)
    QString destination;  // the folder of the volumes
    bool valid = false;   // the command line named both
};

// The program's arguments joined with blanks (an unquoted path with blanks arrives split up),
// split at the last "<>".
SpanRequest spanRequest(const QStringList& arguments);

// The failure marker beside the programs.
QString failureMarker();

// Exit statuses.
constexpr int SpanDone = 0;
constexpr int SpanFailed = 1;
constexpr int SpanBadCommandLine = 2;

// The whole program: the cut window over the archive and the destination, shown modally; the
// marker is written unless a cut ended well (std::runtime_error when it cannot be). `prepare`
// sees the window before it is shown.
int runSpan(const SpanRequest& request, const std::function<void(TFormCut&)>& prepare = {});

} // namespace kvr::span

// The floppy-spreading program: the cut window over the archive copy its command line names.
#include "hosts/KvrSpan.h"

#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/plain/Usage.h"

#include <QCoreApplication>

namespace {

// spanRequest joins the arguments with blanks, so the request may also come split over several
// arguments.
constexpr const char* kUsage = R"(Usage: kvr_span <archive><><destination folder>
Cuts the archive into volumes (.001, .002, ...) over removable disks in the destination, setup
on the first disk, as one argument: the archive, "<>", the destination. Unless the cut ends well
it leaves SpanFileError.txt beside the programs.
  -h, --help     shows this text
Exit status: 0 done, 1 the cut failed or was stopped, 2 an argument without "<>", 3 a question
nobody answered, 5 an unexpected error.
)";

} // namespace

int main(int argc, char** argv)
{
    if (kvr::plain::answersHelp(argc, argv, kUsage))
        return 0;
    using namespace kvr;
    return platform::runProgram(argc, argv, [] {
        platform::Application::instance()->setTitle(QStringLiteral("KVR_SPAN"));
        // The arguments after the program name; a request without "<>" gets the usage box and
        // status 2 from runSpan.
        const int status = span::runSpan(span::spanRequest(QCoreApplication::arguments().mid(1)));
        // A question nobody answered outranks the status runSpan returned.
        if (platform::Dialogs::unexpectedQuestion())
            return platform::UnexpectedQuestionExit;
        return status;
    });
}

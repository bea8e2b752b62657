// The main window's hand-over to the cut and restore windows.
#include "Unit1.h"

namespace kvr::mainprog {

void TForm1::SpanFile()
{
    // The cut window takes over here.
}

void TForm1::Restore()
{
    // The restore window is shown here.
}

} // namespace kvr::mainprog

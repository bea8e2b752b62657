/*
 * Wires the main window's function members for launching a program, formatting a disk and finding
 * the ZIP-100 drive to the program's routines; each lambda passes its arguments through unchanged.
 */
#include "main/ProgramServices.h"

#include "main/FormatDialog.h"
#include "main/GestionDisks.h"
#include "main/Unit1.h"
#include "package/LancerDesExe.h"

namespace kvr::mainprog {

void connectProgramServices(TForm1& form)
{
    form.WinExecAndWait32 = [](const QString& commandLine, int showMode, bool wait) {
        return kvr::WinExecAndWait32(commandLine, showMode, wait);
    };
    form.FormatDisk = [](const QString& caption, QChar drive) { return mainprog::FormatDisk(caption, drive); };
    form.FindZip100Drive = [] { return mainprog::FindZip100Drive(); };
}

} // namespace kvr::mainprog

#pragma once
// Program-wide state of the main program, set once at start-up.

#include "platform/IniFile.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace kvr::mainprog {

struct MainUnit {
    QString programFolder;  // Windows form, trailing backslash
    QString workDirectory;  // programFolder + "Sas_Zip\"
    QString iniPath;        // programFolder + "kelvaris.ini"
    QString logPath;        // programFolder + LogFileName
    std::unique_ptr<platform::TIniFile> ini;
    int showMode = 0;       // 6 or 7: started minimised, the window stays hidden
    int autoCloseCounter = 0;
    bool applicationFolderChosen = true;
};

// Runs the start-up steps: paths, the work directory (created when missing), the product INI,
// the show mode handed over by the launch routine. The program folder stays empty (and nothing
// else is set) when no drive letter can reach it.
MainUnit& initialiseMainUnit();
MainUnit& mainUnit();

} // namespace kvr::mainprog

#pragma once
// The default names every program of the system shares. They are plain variables: the shortcut
// builder replaces some of them from [general] for the rest of the process.

#include <QString>

namespace kvr {

extern QString NameRepSauvegarde;  // default shortcut folder below the Start Menu
extern QString IconeDefautN;       // icon library beside the programs
extern QString LnkNameRestSpan;    // shortcut restoring a split archive (_REST_A)
extern QString LnkNameKvrCfg;      // shortcut starting the main program without argument
extern QString LnkNameAll;         // shortcut running all queries (TOUS)
extern QString LnkNameKvrPro;      // shortcut to the query-file manager
extern QString NameZipFileDefault; // default archive name
extern QString LogFileName;        // log file beside the programs

} // namespace kvr

#pragma once
// What the first argument of the main program asks for.

#include <QString>

namespace kvr::mainprog {

enum class Dispatch {
    Interactive,   // no argument: the launcher
    Restore,       // "_REST_A"
    AllQueries,    // "TOUS" in any case
    OneQuery,      // digits only: that query section
    QueryFile,     // holds ".KVR" in any case
    Unrecognised,  // none of the above: the program ends
};

// The four tests are made independently and in this order; the first that matches decides
// (an argument such as "TOUS.kvr" is a query file only if it is not "TOUS").
Dispatch classifyArgument(const QString& firstArgument, bool present);

} // namespace kvr::mainprog

#pragma once
// The zip component's message table as Qt text: the plain table of zip/texts/ZipTexts.h
// (resources/ZipMsg.txt, compiled in: 96 texts under the ids 10101 to 11047, all English), which
// also holds the ids.

#include "zip/texts/ZipTexts.h"

#include <QString>

namespace kvr::zip {

// The text of an id ("" for an unknown id).
QString messageText(int id);
// The number of texts in the table.
int messageCount();

} // namespace kvr::zip

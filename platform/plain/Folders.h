#pragma once
// Folders by their Linux paths, for the code without Qt.

#include <string>

namespace kvr::plain {

bool isFolder(const std::string& native);
// Makes the folder and every missing parent; false, with errno set, when one could not be made.
bool makeFolders(const std::string& native);

} // namespace kvr::plain

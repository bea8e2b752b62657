#pragma once
// The clean-ups of the program's own folders (the work folder's leftovers, the emptying of the
// work folder) remove whole trees. The work folder may be shared with other users, who can put
// there a symbolic link, or a folder of theirs, under one of our names: a clean-up enters and
// removes only real folders of the user running, and never follows a link (a link goes as a
// link, what it points to stays).

#include <QString>

#include <functional>
#include <optional>

namespace kvr::platform {

// The user the clean-ups act for: the effective user, unless one is set (a test stands for
// another user, so that the folders it made are someone else's). nullopt: the effective user.
unsigned runningUser();
void setRunningUser(std::optional<unsigned> uid);

// What an emptying leaves. skip: names (at every depth) that stay, not counted as a failure;
// keepReadOnly: a read-only file stays, as a delete of one fails, and counts as one; removed:
// told each name of the folder itself that went.
struct EmptyingRule {
    std::function<bool(const char* name)> skip;
    bool keepReadOnly = false;
    std::function<void(const char* name)> removed;
};

// Empties the folder open at `fd` (which it takes): folders inside are entered by descriptor
// when they are the running user's own, everything else, links included, is unlinked where it
// is. False when something (not skipped) could not go.
bool emptyFolder(int fd, const EmptyingRule& rule = {});

// A folder itself, not a symbolic link to one, owned by the running user (Windows-form path).
bool isOwnFolder(const QString& path);

// Removes the folder (Windows-form path) with all it holds, when it is one of the running
// user's own (isOwnFolder), following no link on the way: the folder is opened without following
// a link and walked by descriptor, so a name swapped for a link meanwhile leads nowhere else.
// False when it is not such a folder or something in it could not go.
bool removeOwnFolder(const QString& path);

} // namespace kvr::platform

#pragma once
// A path of any length as the *at system calls take it. Up to PATH_MAX (4096 bytes, the most one
// system call takes) it goes whole; a longer one is reached through descriptors of its folders, a
// stretch of whole names shorter than PATH_MAX at a time, and what is left names it from the last
// of them. Only one folder is held open at a time, and only for a long path.

#include <string>

#include <sys/stat.h>

namespace kvr::plain {

class PathAt {
public:
    // `path` (NUL-terminated) must outlive the PathAt: rest() points into it.
    explicit PathAt(const char* path);
    explicit PathAt(const std::string& path) : PathAt(path.c_str()) {}
    ~PathAt() { closeDir(); }
    PathAt(const PathAt&) = delete;
    PathAt& operator=(const PathAt&) = delete;

    // False when a folder on the way could not be opened (errno says why).
    explicit operator bool() const { return m_rest != nullptr; }
    int dir() const { return m_dir; }
    const char* rest() const { return m_rest; }

private:
    void closeDir();
    void fail(int cause);

    int m_dir;
    const char* m_rest = nullptr;
};

// open(), rename() and unlink() for paths of any length: as those calls answer, with errno set.
int openAt(const std::string& path, int flags, unsigned mode = 0);
int renameAt(const std::string& from, const std::string& to);
int unlinkAt(const std::string& path);
// lstat() for a path of any length.
int lstatAt(const std::string& path, struct stat* st);

} // namespace kvr::plain

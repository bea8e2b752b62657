// A test seam for writes that fail as on a full, failing or write-protected disk, where tests run
// as root and permissions alone cannot make them fail. Preloaded into a program under test
// (LD_PRELOAD=<this library>), it fails the steps of keeping a file for the files whose names
// match the patterns in KVR_FAIL_WRITES (comma-separated shell patterns on the name alone, e.g.
// "kelvaris.ini,*Docs.zip"), each pattern for one step by its prefix:
//   (none) or "rename:"  the rename or link that puts the file in place fails with ENOSPC;
//   "fsync:"             the flush of the file fails with EIO (a write-back error: a worn card,
//                        a stick pulled out);
//   "close:"             the close of the file fails with EIO (its descriptor is closed still);
//   "dirsync:"           the flush of the folder fails with EIO; the pattern names the folder;
//   "dup:"               the duplication of the file's descriptor (fcntl F_DUPFD) fails with
//                        EMFILE, as at the limit of open files; and the rename that puts it in
//                        place first does what another run's clean-up of leftovers does: it
//                        removes the temporary file when its lock can be taken;
//   "garble:"            the file is put in place, but a zip archive's central directory comes
//                        out damaged (its first record's signature zeroed just before the
//                        rename), as a failing disk or controller returns other bytes than were
//                        written.
// With an "fsync:" or "dirsync:" pattern, every flush of a whole file system (syncfs) fails with
// EIO too, as it reports the write-back error of any file on it.
// A file being written under its temporary name (.<name>.kvr-<eight hex digits>.part) is known
// by its target's name too. Files are written to a temporary name, flushed, closed and renamed
// into place by every writer of the system (PartFile and the devices over it, which libzip writes
// through), so the program meets the failure where it saves, and the old file stays as it was.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/DescriptorPath.h"

// Whether a name matches a pattern given for the step (prefix "" stands for the rename).
static int matches(const char* step, const char* name)
{
    const char* patterns = getenv("KVR_FAIL_WRITES");
    if (!patterns || !*patterns || !name)
        return 0;
    char buffer[4096];
    strncpy(buffer, patterns, sizeof buffer - 1);
    buffer[sizeof buffer - 1] = '\0';
    const size_t stepLength = strlen(step);
    for (char* save = NULL, *p = strtok_r(buffer, ",", &save); p; p = strtok_r(NULL, ",", &save)) {
        const char* colon = strchr(p, ':');
        const char* pattern = p;
        if (colon) {
            const size_t prefix = (size_t)(colon - p);
            const int forRename = prefix == 6 && strncmp(p, "rename", 6) == 0;
            if (forRename ? stepLength != 0 : (prefix != stepLength || strncmp(p, step, prefix) != 0))
                continue;
            pattern = colon + 1;
        } else if (stepLength != 0) {
            continue;
        }
        if (fnmatch(pattern, name, 0) == 0)
            return 1;
    }
    return 0;
}

static const char* baseName(const char* path)
{
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

static int blocked(const char* path) { return path && matches("", baseName(path)); }

// Whether the file or folder open as `fd` matches a pattern of the step, by its own name or, for
// a temporary file, by its target's.
static int descriptorBlocked(const char* step, int fd, int wantFolder)
{
    const char* patterns = getenv("KVR_FAIL_WRITES");
    char prefix[16];
    snprintf(prefix, sizeof prefix, "%s:", step);
    if (!patterns || !strstr(patterns, prefix))
        return 0;
    struct stat st;
    if (fstat(fd, &st) != 0 || (S_ISDIR(st.st_mode) ? !wantFolder : wantFolder))
        return 0;
    char path[4096];
    if (descriptorPath(fd, path, sizeof path) == 0)
        return 0;
    const char* name = baseName(path);
    if (matches(step, name))
        return 1;
    // .<name>.kvr-<eight hex digits>.part
    const size_t length = strlen(name);
    const size_t around = 1 + 5 + 8 + 5;
    if (name[0] != '.' || length <= around || strcmp(name + length - 5, ".part") != 0
        || strncmp(name + length - 5 - 8 - 5, ".kvr-", 5) != 0)
        return 0;
    char target[4096];
    memcpy(target, name + 1, length - around);
    target[length - around] = '\0';
    return matches(step, target);
}

typedef int (*RenameFn)(const char*, const char*);
typedef int (*RenameAtFn)(int, const char*, int, const char*);
typedef int (*RenameAt2Fn)(int, const char*, int, const char*, unsigned int);
typedef int (*LinkAtFn)(int, const char*, int, const char*, int);
typedef int (*FdFn)(int);

static void* next(const char* name) { return dlsym(RTLD_NEXT, name); }

static unsigned readU32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | (unsigned)p[3] << 24; }

// Damages the central directory of the zip archive `from` (relative to `dir`) about to become
// `to`, when a "garble:" pattern matches `to`.
// The file `from` (relative to `dir`) about to become `to`, open when a pattern of the step
// matches `to`; -1 otherwise.
static int openForStep(const char* step, int dir, const char* from, const char* to, int flags)
{
    return to && matches(step, baseName(to)) ? openat(dir, from, flags | O_CLOEXEC) : -1;
}

static void garble(int dir, const char* from, const char* to)
{
    const int fd = openForStep("garble", dir, from, to, O_RDWR);
    if (fd < 0)
        return;
    static unsigned char tail[22 + 65535];
    const off_t size = lseek(fd, 0, SEEK_END);
    const off_t start = size > (off_t)sizeof tail ? size - (off_t)sizeof tail : 0;
    const ssize_t n = pread(fd, tail, (size_t)(size - start), start);
    for (ssize_t i = n - 22; i >= 0; --i) {
        if (readU32(tail + i) != 0x06054b50)
            continue;
        const unsigned char zero[4] = {0, 0, 0, 0};
        if (pwrite(fd, zero, sizeof zero, (off_t)readU32(tail + i + 16)) != (ssize_t)sizeof zero)
            perror("garble");
        break;
    }
    ((int (*)(int))next("close"))(fd);
}

// Removes the temporary file `from` (relative to `dir`) about to become `to` when a "dup:"
// pattern matches `to` and nothing holds the file's lock, as another run's clean-up would.
static void sweep(int dir, const char* from, const char* to)
{
    const int fd = openForStep("dup", dir, from, to, O_RDONLY);
    if (fd < 0)
        return;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        unlinkat(dir, from, 0);
    ((int (*)(int))next("close"))(fd);
}

typedef int (*FcntlFn)(int, int, ...);

int fcntl(int fd, int cmd, ...)
{
    va_list args;
    va_start(args, cmd);
    void* arg = va_arg(args, void*);  // an int or a pointer, passed on as it came
    va_end(args);
    if ((cmd == F_DUPFD || cmd == F_DUPFD_CLOEXEC) && descriptorBlocked("dup", fd, 0)) {
        errno = EMFILE;
        return -1;
    }
    return ((FcntlFn)next("fcntl"))(fd, cmd, arg);
}

// The same function under the name large-file builds call.
int fcntl64(int fd, int cmd, ...) __attribute__((alias("fcntl")));

int rename(const char* from, const char* to)
{
    if (blocked(to)) {
        errno = ENOSPC;
        return -1;
    }
    garble(AT_FDCWD, from, to);
    sweep(AT_FDCWD, from, to);
    return ((RenameFn)next("rename"))(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    if (blocked(to)) {
        errno = ENOSPC;
        return -1;
    }
    garble(fromDir, from, to);
    sweep(fromDir, from, to);
    return ((RenameAtFn)next("renameat"))(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags)
{
    if (blocked(to)) {
        errno = ENOSPC;
        return -1;
    }
    garble(fromDir, from, to);
    sweep(fromDir, from, to);
    return ((RenameAt2Fn)next("renameat2"))(fromDir, from, toDir, to, flags);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    if (blocked(to)) {
        errno = ENOSPC;
        return -1;
    }
    garble(fromDir, from, to);
    return ((LinkAtFn)next("linkat"))(fromDir, from, toDir, to, flags);
}

static int flushFails(int fd) { return descriptorBlocked("fsync", fd, 0) || descriptorBlocked("dirsync", fd, 1); }

int fsync(int fd)
{
    if (flushFails(fd)) {
        errno = EIO;
        return -1;
    }
    return ((FdFn)next("fsync"))(fd);
}

int fdatasync(int fd)
{
    if (flushFails(fd)) {
        errno = EIO;
        return -1;
    }
    return ((FdFn)next("fdatasync"))(fd);
}

int close(int fd)
{
    const int fails = descriptorBlocked("close", fd, 0);
    const int result = ((FdFn)next("close"))(fd);
    if (fails) {
        errno = EIO;
        return -1;
    }
    return result;
}

int syncfs(int fd)
{
    const char* patterns = getenv("KVR_FAIL_WRITES");
    if (patterns && (strstr(patterns, "fsync:") || strstr(patterns, "dirsync:"))) {
        errno = EIO;
        return -1;
    }
    return ((FdFn)next("syncfs"))(fd);
}

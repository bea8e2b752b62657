// A test seam for files that vanish while a backup runs, at a moment a test can count on.
// Preloaded into a program under test (LD_PRELOAD=<this library>), it removes the files and
// folders named in KVR_VANISH (comma-separated Linux paths; a folder goes with all it holds) when
// the program first opens one of them, or a file inside one of them, for reading (by its path, or
// by its name in a folder held open): after the file search listed them, before their contents
// are read. That open then fails as the file is gone.
// The files are really gone; only the moment is chosen.
//
// KVR_SWAP replaces files and folders by symbolic links the same way, each at a moment of its
// own: comma-separated items `when:path=target`, where `when` is
//   read  the first open of the path, or of a file inside it, to read a file;
//   list  the first open of the folder, or of one inside it, to list it;
//   hold  the first open of the folder, or of one inside it, as a handle (O_PATH).
// The path (a folder with all it holds) is removed and a link to `target` takes its place, just
// before that open goes on.
//
// KVR_GROW names files (comma-separated items `when:path`) that another writer appends a line to
// at such a moment; `when` may also be `readat`: the first open of the file to read it by its name
// in a folder held open, as the compressors of a backup open it, and not by its whole path.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <ftw.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

typedef int (*OpenFn)(const char*, int, ...);
typedef int (*OpenAtFn)(int, const char*, int, ...);

static int removeOne(const char* path, const struct stat* st, int flag, struct FTW* walk)
{
    (void)st;
    (void)flag;
    (void)walk;
    return remove(path);
}

// Whether `path` is the path of `n` characters at `p` or lies inside it.
static int within(const char* path, const char* p, size_t n)
{
    return n > 0 && strlen(path) >= n && strncmp(path, p, n) == 0 && (path[n] == '\0' || path[n] == '/');
}

// Whether `path` is one of the listed paths or lies inside one.
static int listed(const char* list, const char* path)
{
    for (const char* p = list; *p;) {
        const char* end = strchr(p, ',');
        const size_t n = end ? (size_t)(end - p) : strlen(p);
        if (within(path, p, n))
            return 1;
        p += n + (end ? 1 : 0);
    }
    return 0;
}

static void vanishBefore(const char* path, int flags)
{
    static int done = 0;
    const char* list = getenv("KVR_VANISH");
    if (done || !list || !*list || !path || (flags & O_DIRECTORY) || (flags & O_ACCMODE) != O_RDONLY || !listed(list, path))
        return;
    done = 1;
    char* copy = strdup(list);
    for (char* save = NULL, *p = strtok_r(copy, ",", &save); p; p = strtok_r(NULL, ",", &save))
        nftw(p, removeOne, 16, FTW_DEPTH | FTW_PHYS);
    free(copy);
}

// The moment of an open, as KVR_SWAP names it.
static const char* momentOf(int flags)
{
    if (flags & O_PATH)
        return "hold";
    if (flags & O_DIRECTORY)
        return "list";
    return (flags & O_ACCMODE) == O_RDONLY ? "read" : "";
}

// KVR_SWAP: the path (with all it holds) goes, and a link to the target takes its place.
static void swapOne(char* item)
{
    char* equals = strchr(item, '=');
    if (!equals)
        return;
    *equals = '\0';
    nftw(item, removeOne, 16, FTW_DEPTH | FTW_PHYS);
    if (symlink(equals + 1, item) != 0)
        perror("KVR_SWAP symlink");
}

// KVR_GROW: a line added at the end of the file, not through the hooks (the lock is held).
static void growOne(char* item)
{
    const int fd = (int)syscall(SYS_openat, AT_FDCWD, item, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return;
    static const char line[] = "A line another writer added meanwhile\r\n";
    if (write(fd, line, sizeof line - 1) < 0)
        perror("KVR_GROW write");
    close(fd);
}

// Acts on each item `when:path...` of the list in the environment variable `name` whose moment
// is this open's and whose path is `path` (or, with `inside`, holds it), once in the run.
// `relative`: the file is named in a folder held open.
static void actOnce(const char* name, char* done, const char* path, int flags, int relative, int inside, void (*act)(char*))
{
    static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    const char* list = getenv(name);
    if (!list || !*list || !path)
        return;
    const char* moment = momentOf(flags);
    pthread_mutex_lock(&lock);
    char* copy = strdup(list);
    int item = 0;
    for (char* save = NULL, *p = strtok_r(copy, ",", &save); p && item < 64; p = strtok_r(NULL, ",", &save), ++item) {
        char* colon = strchr(p, ':');
        if (done[item] || !colon)
            continue;
        *colon = '\0';
        char* what = colon + 1;
        const char* equals = strchr(what, '=');
        const size_t n = equals ? (size_t)(equals - what) : strlen(what);
        const int now = strcmp(p, moment) == 0 || (relative && strcmp(p, "readat") == 0 && strcmp(moment, "read") == 0);
        const int named = inside ? within(path, what, n) : strlen(path) == n && strncmp(path, what, n) == 0;
        if (!now || !named)
            continue;
        done[item] = 1;
        act(what);
    }
    free(copy);
    pthread_mutex_unlock(&lock);
}

// `relative`: the file is named in a folder held open.
static void beforeOpen(const char* path, int flags, int relative)
{
    static char swapped[64];
    static char grown[64];
    vanishBefore(path, flags);
    actOnce("KVR_SWAP", swapped, path, flags, relative, 1, swapOne);
    actOnce("KVR_GROW", grown, path, flags, relative, 0, growOne);
}

// The same for a name in a folder given by its descriptor: the folder's path from /proc.
static void vanishBeforeAt(int dir, const char* path, int flags)
{
    if (dir == AT_FDCWD || !path || path[0] == '/') {
        beforeOpen(path, flags, 0);
        return;
    }
    char link[64];
    char full[8192];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dir);
    const ssize_t n = readlink(link, full, sizeof full - 1);
    if (n <= 0 || (size_t)n + 1 + strlen(path) >= sizeof full)
        return;
    full[n] = '/';
    strcpy(full + n + 1, path);
    beforeOpen(full, flags, 1);
}

static mode_t modeOf(int flags, va_list args)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

#define OPEN_HOOK(name)                                                                  \
    int name(const char* path, int flags, ...)                                           \
    {                                                                                    \
        va_list args;                                                                    \
        va_start(args, flags);                                                           \
        const mode_t mode = modeOf(flags, args);                                         \
        va_end(args);                                                                    \
        beforeOpen(path, flags, 0);                                                      \
        return ((OpenFn)dlsym(RTLD_NEXT, #name))(path, flags, mode);                     \
    }

#define OPENAT_HOOK(name)                                                                \
    int name(int dir, const char* path, int flags, ...)                                  \
    {                                                                                    \
        va_list args;                                                                    \
        va_start(args, flags);                                                           \
        const mode_t mode = modeOf(flags, args);                                         \
        va_end(args);                                                                    \
        vanishBeforeAt(dir, path, flags);                                                \
        return ((OpenAtFn)dlsym(RTLD_NEXT, #name))(dir, path, flags, mode);              \
    }

OPEN_HOOK(open)
OPEN_HOOK(open64)
OPENAT_HOOK(openat)
OPENAT_HOOK(openat64)

// A test seam for files that vanish while a backup runs, at a moment a test can count on.
// Preloaded into a program under test (LD_PRELOAD=<this library>), it removes the files and
// folders named in KVR_VANISH (comma-separated Linux paths; a folder goes with all it holds) when
// the program first opens one of them, or a file inside one of them, for reading (by its path, or
// by its name in a folder held open): after the file search listed them, before their contents
// are read. That open then fails as the file is gone.
// The files are really gone; only the moment is chosen.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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

// Whether `path` is one of the listed paths or lies inside one.
static int listed(const char* list, const char* path)
{
    const size_t length = strlen(path);
    for (const char* p = list; *p;) {
        const char* end = strchr(p, ',');
        const size_t n = end ? (size_t)(end - p) : strlen(p);
        if (n > 0 && length >= n && strncmp(path, p, n) == 0 && (path[n] == '\0' || path[n] == '/'))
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

// The same for a name in a folder given by its descriptor: the folder's path from /proc.
static void vanishBeforeAt(int dir, const char* path, int flags)
{
    if (dir == AT_FDCWD || !path || path[0] == '/') {
        vanishBefore(path, flags);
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
    vanishBefore(full, flags);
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
        vanishBefore(path, flags);                                                       \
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

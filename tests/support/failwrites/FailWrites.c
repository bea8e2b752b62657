// A test seam for writes that fail as on a full or write-protected disk, where tests run as root
// and permissions alone cannot make them fail. Preloaded into a program under test
// (LD_PRELOAD=<this library>), it makes every rename or link that would put a file in place fail
// with ENOSPC when the file's name matches one of the patterns in KVR_FAIL_WRITES
// (comma-separated shell patterns on the name alone, e.g. "kelvaris.ini,*Docs.zip"). Files are
// written to a temporary name and renamed into place by every writer of the system (PartFile,
// libzip, the copy to the medium), so the program meets the failure where it saves, and the old
// file stays as it was.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int blocked(const char* path)
{
    const char* patterns = getenv("KVR_FAIL_WRITES");
    if (!patterns || !*patterns || !path)
        return 0;
    const char* slash = strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    char buffer[4096];
    strncpy(buffer, patterns, sizeof buffer - 1);
    buffer[sizeof buffer - 1] = '\0';
    for (char* save = NULL, *p = strtok_r(buffer, ",", &save); p; p = strtok_r(NULL, ",", &save))
        if (fnmatch(p, name, 0) == 0)
            return 1;
    return 0;
}

typedef int (*RenameFn)(const char*, const char*);
typedef int (*RenameAtFn)(int, const char*, int, const char*);
typedef int (*RenameAt2Fn)(int, const char*, int, const char*, unsigned int);
typedef int (*LinkAtFn)(int, const char*, int, const char*, int);

static void* next(const char* name) { return dlsym(RTLD_NEXT, name); }

int rename(const char* from, const char* to)
{
    if (blocked(to)) {
        errno = ENOSPC;
        return -1;
    }
    return ((RenameFn)next("rename"))(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    if (blocked(to)) {
        errno = ENOSPC;
        return -1;
    }
    return ((RenameAtFn)next("renameat"))(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags)
{
    if (blocked(to)) {
        errno = ENOSPC;
        return -1;
    }
    return ((RenameAt2Fn)next("renameat2"))(fromDir, from, toDir, to, flags);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    if (blocked(to)) {
        errno = ENOSPC;
        return -1;
    }
    return ((LinkAtFn)next("linkat"))(fromDir, from, toDir, to, flags);
}

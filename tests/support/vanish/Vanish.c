// A test seam for files that vanish while a backup runs, at a moment a test can count on.
// Preloaded into a program under test (LD_PRELOAD=<this library>), it removes the files and
// folders named in KVR_VANISH (comma-separated Linux paths; a folder goes with all it holds) when
// the program first asks libzip to write an archive (zip_close): after the file search listed
// them, before their contents are read. The files are really gone; only the moment is chosen.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct zip zip_t;
typedef int (*ZipCloseFn)(zip_t*);

static int removeOne(const char* path, const struct stat* st, int flag, struct FTW* walk)
{
    (void)st;
    (void)flag;
    (void)walk;
    return remove(path);
}

static void vanish(void)
{
    const char* list = getenv("KVR_VANISH");
    if (!list || !*list)
        return;
    char* copy = strdup(list);
    for (char* save = NULL, *p = strtok_r(copy, ",", &save); p; p = strtok_r(NULL, ",", &save))
        nftw(p, removeOne, 16, FTW_DEPTH | FTW_PHYS);
    free(copy);
}

int zip_close(zip_t* archive)
{
    static int done = 0;
    if (!done) {
        done = 1;
        vanish();
    }
    return ((ZipCloseFn)dlsym(RTLD_NEXT, "zip_close"))(archive);
}

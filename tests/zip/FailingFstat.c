// A test seam for a file whose fstat fails (a network or FUSE file system that cannot answer, a
// failing disk), which no permission can bring about. Linked into a test program, this fstat is
// the one the program and its libraries call: it fails with EIO for a descriptor open on a file
// whose path ends with the suffix given to kvrFailFstatOf, and is the system's otherwise.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "tests/support/DescriptorPath.h"

static const char* volatile failingSuffix;

void kvrFailFstatOf(const char* suffix) { failingSuffix = suffix; }

static int fails(int fd)
{
    const char* suffix = failingSuffix;
    if (!suffix)
        return 0;
    char path[4096];
    const size_t n = descriptorPath(fd, path, sizeof path);
    const size_t length = strlen(suffix);
    return n >= length && strcmp(path + n - length, suffix) == 0;
}

// Declared here without <sys/stat.h>, which may name it otherwise.
int fstat(int fd, void* st)
{
    if (fails(fd)) {
        errno = EIO;
        return -1;
    }
    return ((int (*)(int, void*))dlsym(RTLD_NEXT, "fstat"))(fd, st);
}

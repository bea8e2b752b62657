// A test seam for a file system that cannot say where a file's data lies (lseek's SEEK_DATA and
// SEEK_HOLE answer EINVAL on some network and FUSE file systems, EIO on a failing one), which no
// permission can bring about. Linked into a test program, this lseek is the one the program
// calls: it fails with the error given to kvrFailSeekDataOf for SEEK_DATA and SEEK_HOLE on a
// descriptor open on a file whose path ends with the suffix given, and is the system's otherwise.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

#include "tests/support/DescriptorPath.h"

static const char* volatile failingSuffix;
static volatile int failingError;

void kvrFailSeekDataOf(const char* suffix, int error)
{
    failingSuffix = suffix;
    failingError = error;
}

static int fails(int fd, int whence)
{
    const char* suffix = failingSuffix;
    if (!suffix || (whence != SEEK_DATA && whence != SEEK_HOLE))
        return 0;
    char path[4096];
    const size_t n = descriptorPath(fd, path, sizeof path);
    const size_t length = strlen(suffix);
    return n >= length && strcmp(path + n - length, suffix) == 0;
}

off_t lseek(int fd, off_t offset, int whence)
{
    if (fails(fd, whence)) {
        errno = failingError;
        return -1;
    }
    return ((off_t(*)(int, off_t, int))dlsym(RTLD_NEXT, "lseek"))(fd, offset, whence);
}

off64_t lseek64(int fd, off64_t offset, int whence)
{
    if (fails(fd, whence)) {
        errno = failingError;
        return -1;
    }
    return ((off64_t(*)(int, off64_t, int))dlsym(RTLD_NEXT, "lseek64"))(fd, offset, whence);
}

// The path a descriptor is open on, for the C seams preloaded or linked into programs under test.
#pragma once

#include <stdio.h>
#include <unistd.h>

// Into `path` (`size` bytes); its length, or 0 when the system does not tell.
static inline size_t descriptorPath(int fd, char* path, size_t size)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, size - 1);
    if (n <= 0)
        return 0;
    path[n] = '\0';
    return (size_t)n;
}

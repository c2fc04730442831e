// Loaded into the program under test with LD_PRELOAD: counts the renames
// that land a file ZM_STOP_SUFFIX-ending directly in the folder
// ZM_STOP_FOLDER (the atomic writer's commit step) and stops the whole
// process with SIGSTOP right after the ZM_STOP_AFTER-th one, so the test
// kills it at an exact point of a run instead of after a guessed delay.
// Without the three variables it only passes the calls on.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static atomic_int renames;

// Whether `path` names a file right inside the watched folder with the
// watched ending.
static int watched(const char* path)
{
    const char* folder = getenv("ZM_STOP_FOLDER");
    const char* suffix = getenv("ZM_STOP_SUFFIX");
    if (!folder || !suffix || !path || !*folder || !*suffix)
        return 0;
    const size_t folderLength = strlen(folder);
    if (strncmp(path, folder, folderLength) != 0 || path[folderLength] != '/')
        return 0;
    const char* name = path + folderLength + 1;
    if (strchr(name, '/'))
        return 0;
    const size_t nameLength = strlen(name);
    const size_t suffixLength = strlen(suffix);
    return nameLength > suffixLength && strcmp(name + nameLength - suffixLength, suffix) == 0;
}

static void countAndMaybeStop(int result, const char* target)
{
    if (result != 0 || !watched(target))
        return;
    const char* after = getenv("ZM_STOP_AFTER");
    const int limit = after ? atoi(after) : 0;
    // Sent to the calling thread, so that thread stops before it returns to
    // the program and writes nothing more; the whole process stops with it.
    if (limit > 0 && atomic_fetch_add(&renames, 1) + 1 == limit)
        raise(SIGSTOP);
}

int rename(const char* from, const char* to)
{
    static int (*next)(const char*, const char*);
    if (!next)
        next = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    const int result = next(from, to);
    countAndMaybeStop(result, to);
    return result;
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    static int (*next)(int, const char*, int, const char*);
    if (!next)
        next = (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
    const int result = next(fromDir, from, toDir, to);
    countAndMaybeStop(result, toDir == AT_FDCWD ? to : NULL);
    return result;
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags)
{
    static int (*next)(int, const char*, int, const char*, unsigned int);
    if (!next)
        next = (int (*)(int, const char*, int, const char*, unsigned int))dlsym(RTLD_NEXT, "renameat2");
    const int result = next(fromDir, from, toDir, to, flags);
    countAndMaybeStop(result, toDir == AT_FDCWD ? to : NULL);
    return result;
}

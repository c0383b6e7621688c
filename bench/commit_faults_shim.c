/* A fault-injecting library for LD_PRELOAD: it makes the program's renames,
 * links and removals in one folder fail, stop or end as a failing disk, a
 * refusing file system or a kill would, so that commit_fault_trials.py can
 * try any revision of the program, seams or none.
 *
 * Only calls on paths in QSHIM_DIR count. A "member" rename is one onto a
 * name that does not start with ".~" (a file of the set, not a work file,
 * journal or marker); a "mark" rename is one onto a ".~...commit" name.
 *
 *   QSHIM_RENAME_FAIL=<n>:<errno>[,<n>:<errno>...]  the nth member rename fails
 *   QSHIM_LINK_FAIL=<errno>                          every link fails
 *   QSHIM_UNLINK_FAIL=<errno>  once a failure was injected, every removal of a
 *                           ".~" name (work file, second name, journal, marker)
 *                           fails
 *   QSHIM_KILL_AFTER=<k>    SIGKILL before the kth rename or removal after the
 *                           first injected failure (0: never)
 *   QSHIM_STOP=member:<n> | mark:<n>   SIGSTOP before that rename, until continued
 *   QSHIM_LOG=<file>        one line per counted call: what, paths, result
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static long member_renames, mark_renames, steps_after_failure;
static int failed_once;

static const char* env(const char* name)
{
    const char* value = getenv(name);
    return value && *value ? value : NULL;
}

/* Whether `path` (relative to `dirfd`) lies in the chosen folder; its base
 * name in `base`. */
static int in_folder(int dirfd, const char* path, const char** base)
{
    const char* folder = env("QSHIM_DIR");
    const char* slash = strrchr(path, '/');
    *base = slash ? slash + 1 : path;
    if (!folder)
        return 0;
    char full[8200];
    if (path[0] == '/') {
        snprintf(full, sizeof full, "%s", path);
    } else if (dirfd == AT_FDCWD) {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd))
            return 0;
        snprintf(full, sizeof full, "%s/%s", cwd, path);
    } else {
        char link[64], dir[4096];
        snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
        const ssize_t n = readlink(link, dir, sizeof dir - 1);
        if (n < 0)
            return 0;
        dir[n] = 0;
        snprintf(full, sizeof full, "%s/%s", dir, path);
    }
    const size_t len = strlen(folder);
    return strncmp(full, folder, len) == 0 && full[len] == '/' && strchr(full + len + 1, '/') == NULL;
}

static void note(const char* what, const char* a, const char* b, int rc, int err)
{
    const char* log = env("QSHIM_LOG");
    if (!log)
        return;
    FILE* out = fopen(log, "a");
    if (!out)
        return;
    fprintf(out, "%d %s %s %s %d %s\n", (int)getpid(), what, a, b ? b : "-", rc, rc == 0 ? "-" : strerror(err));
    fclose(out);
}

/* A rename or removal after the first injected failure: the kth ends the
 * process, before it is made. */
static void step(void)
{
    const char* k = env("QSHIM_KILL_AFTER");
    if (failed_once && k && atol(k) > 0 && ++steps_after_failure == atol(k))
        raise(SIGKILL);
}

/* The errno the nth member rename is to fail with, or 0. */
static int rename_failure(long n)
{
    const char* plan = env("QSHIM_RENAME_FAIL");
    while (plan && *plan) {
        char* end;
        const long at = strtol(plan, &end, 10);
        if (*end != ':')
            return 0;
        const int err = (int)strtol(end + 1, &end, 10);
        if (at == n)
            return err;
        plan = *end == ',' ? end + 1 : NULL;
    }
    return 0;
}

static void stop_if(const char* kind, long n)
{
    const char* plan = env("QSHIM_STOP");
    const size_t len = strlen(kind);
    if (plan && strncmp(plan, kind, len) == 0 && plan[len] == ':' && atol(plan + len + 1) == n)
        raise(SIGSTOP);
}

typedef int (*renameat2_fn)(int, const char*, int, const char*, unsigned);

static int do_rename(int olddirfd, const char* from, int newdirfd, const char* to, unsigned flags)
{
    static renameat2_fn real;
    if (!real)
        real = (renameat2_fn)dlsym(RTLD_NEXT, "renameat2");
    const char* base;
    if (!in_folder(newdirfd, to, &base))
        return real(olddirfd, from, newdirfd, to, flags);
    pthread_mutex_lock(&lock);
    int fail = 0;
    if (strncmp(base, ".~", 2) != 0) {
        ++member_renames;
        stop_if("member", member_renames);
        fail = rename_failure(member_renames);
    } else if (strlen(base) > 7 && strcmp(base + strlen(base) - 7, ".commit") == 0) {
        ++mark_renames;
        stop_if("mark", mark_renames);
    }
    step();
    int rc, err = 0;
    if (fail) {
        failed_once = 1;
        rc = -1;
        err = fail;
    } else {
        rc = real(olddirfd, from, newdirfd, to, flags);
        err = errno;
    }
    note(fail ? "rename-failed" : "rename", from, to, rc, err);
    pthread_mutex_unlock(&lock);
    errno = err;
    return rc;
}

int rename(const char* from, const char* to)
{
    return do_rename(AT_FDCWD, from, AT_FDCWD, to, 0);
}

int renameat(int olddirfd, const char* from, int newdirfd, const char* to)
{
    return do_rename(olddirfd, from, newdirfd, to, 0);
}

int renameat2(int olddirfd, const char* from, int newdirfd, const char* to, unsigned flags)
{
    return do_rename(olddirfd, from, newdirfd, to, flags);
}

typedef int (*linkat_fn)(int, const char*, int, const char*, int);

static int do_link(int olddirfd, const char* from, int newdirfd, const char* to, int flags)
{
    static linkat_fn real;
    if (!real)
        real = (linkat_fn)dlsym(RTLD_NEXT, "linkat");
    const char* base;
    const char* fail = env("QSHIM_LINK_FAIL");
    if (!in_folder(newdirfd, to, &base) || !fail)
        return real(olddirfd, from, newdirfd, to, flags);
    pthread_mutex_lock(&lock);
    failed_once = 1;
    note("link-failed", from, to, -1, atoi(fail));
    pthread_mutex_unlock(&lock);
    errno = atoi(fail);
    return -1;
}

int link(const char* from, const char* to)
{
    return do_link(AT_FDCWD, from, AT_FDCWD, to, 0);
}

int linkat(int olddirfd, const char* from, int newdirfd, const char* to, int flags)
{
    return do_link(olddirfd, from, newdirfd, to, flags);
}

typedef int (*unlinkat_fn)(int, const char*, int);

static int do_unlink(int dirfd, const char* path, int flags)
{
    static unlinkat_fn real;
    if (!real)
        real = (unlinkat_fn)dlsym(RTLD_NEXT, "unlinkat");
    const char* base;
    if (!in_folder(dirfd, path, &base))
        return real(dirfd, path, flags);
    pthread_mutex_lock(&lock);
    step();
    const char* refuse = env("QSHIM_UNLINK_FAIL");
    const int fail = refuse && failed_once && strncmp(base, ".~", 2) == 0 ? atoi(refuse) : 0;
    const int rc = fail ? -1 : real(dirfd, path, flags);
    const int err = fail ? fail : errno;
    note(fail ? "unlink-failed" : "unlink", path, NULL, rc, err);
    pthread_mutex_unlock(&lock);
    errno = err;
    return rc;
}

int unlink(const char* path)
{
    return do_unlink(AT_FDCWD, path, 0);
}

int unlinkat(int dirfd, const char* path, int flags)
{
    return do_unlink(dirfd, path, flags);
}

/* remove() reaches unlink inside the C library, past this one. */
int remove(const char* path)
{
    const char* base;
    if (in_folder(AT_FDCWD, path, &base)) {
        const int rc = do_unlink(AT_FDCWD, path, 0);
        if (rc == 0 || errno != EISDIR)
            return rc;
        return do_unlink(AT_FDCWD, path, AT_REMOVEDIR);
    }
    int (*real)(const char*) = (int (*)(const char*))dlsym(RTLD_NEXT, "remove");
    return real(path);
}

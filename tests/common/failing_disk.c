// A FUSE file system with one file, "disk.img": the bytes of a backing image
// followed by a stretch of zeros, whose reads fail with EIO where the test
// says so. It plays a disk with bad areas, or one that dies while it is read.
//
// usage: failing_disk BACKING ZERO_BYTES FAIL_FROM FAIL_TO DIE_FLAG MOUNTPOINT [fuse options]
//   Reads that touch [FAIL_FROM, FAIL_TO) fail (FAIL_FROM -1: none). Once the
//   file DIE_FLAG exists, every read fails. Reads bypass the page cache, so
//   each one reaches this program.

#define FUSE_USE_VERSION 31

#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int g_backing = -1;
static off_t g_backingSize;
static off_t g_size;
static off_t g_failFrom = -1, g_failTo = -1;
static const char *g_dieFlag;

static int getattr(const char *path, struct stat *st, struct fuse_file_info *fi)
{
    (void)fi;
    memset(st, 0, sizeof *st);
    if (strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if (strcmp(path, "/disk.img") != 0)
        return -ENOENT;
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = g_size;
    return 0;
}

static int readdir(const char *path, void *buf, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info *fi,
                   enum fuse_readdir_flags flags)
{
    (void)offset, (void)fi, (void)flags;
    if (strcmp(path, "/") != 0)
        return -ENOENT;
    fill(buf, ".", NULL, 0, 0);
    fill(buf, "..", NULL, 0, 0);
    fill(buf, "disk.img", NULL, 0, 0);
    return 0;
}

static int open_(const char *path, struct fuse_file_info *fi)
{
    if (strcmp(path, "/disk.img") != 0)
        return -ENOENT;
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    fi->direct_io = 1;
    return 0;
}

static int read_(const char *path, char *buf, size_t size, off_t offset, struct fuse_file_info *fi)
{
    (void)path, (void)fi;
    if (offset >= g_size)
        return 0;
    if ((off_t)size > g_size - offset)
        size = (size_t)(g_size - offset);
    if (access(g_dieFlag, F_OK) == 0)
        return -EIO;
    if (g_failFrom >= 0 && offset < g_failTo && offset + (off_t)size > g_failFrom)
        return -EIO;
    size_t done = 0;
    if (offset < g_backingSize) {
        size_t want = size;
        if ((off_t)want > g_backingSize - offset)
            want = (size_t)(g_backingSize - offset);
        const ssize_t n = pread(g_backing, buf, want, offset);
        if (n < 0)
            return -errno;
        done = (size_t)n;
    }
    memset(buf + done, 0, size - done);
    return (int)size;
}

static const struct fuse_operations g_operations = {
    .getattr = getattr,
    .open = open_,
    .read = read_,
    .readdir = readdir,
};

int main(int argc, char *argv[])
{
    if (argc < 7)
        return 2;
    g_backing = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (g_backing < 0)
        return 1;
    struct stat st;
    if (fstat(g_backing, &st) != 0)
        return 1;
    g_backingSize = st.st_size;
    g_size = g_backingSize + strtoll(argv[2], NULL, 10);
    g_failFrom = strtoll(argv[3], NULL, 10);
    g_failTo = strtoll(argv[4], NULL, 10);
    g_dieFlag = argv[5];
    // fuse_main gets the program name, the mount point and the options.
    char *fuseArgs[16];
    int n = 0;
    fuseArgs[n++] = argv[0];
    fuseArgs[n++] = argv[6];
    for (int i = 7; i < argc && n < 15; ++i)
        fuseArgs[n++] = argv[i];
    fuseArgs[n] = NULL;
    return fuse_main(n, fuseArgs, &g_operations, NULL);
}

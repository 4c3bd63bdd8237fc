// Open files: plain descriptors behind the host's handle, every failure an errno code.
#include "files/files_state.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vyr/files.h>

struct vyr_file {
    int fd = -1;
};

namespace {

vyr_err last_error() {
    return errno ? vyr_err(errno) : VYR_ERR_GENERIC;
}

short open_path(const char* name, short path, int flags, vyr_filehandle* fh) {
    if (!name || !fh) return short(EINVAL);
    std::string_view n(name);
    if (n.empty()) return short(ENOENT);
    if (n.size() >= VYR_MAX_FILENAME) return short(ENAMETOOLONG);
    std::string p = vyr::files::full_path(n, path);
    if (p.empty()) return short(ENOENT);
    int fd = ::open(p.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) return short(last_error());
    *fh = std::make_unique<vyr_file>(vyr_file{fd}).release(); // sysfile_close frees it
    return 0;
}

} // namespace

extern "C" {

short path_opensysfile(const char* name, short path, vyr_filehandle* fh, short perm) {
    int flags = perm == VYR_PERM_RW ? O_RDWR : perm == VYR_PERM_WRITE ? O_WRONLY : O_RDONLY;
    return open_path(name, path, flags, fh);
}

short path_createsysfile(const char* name, short path, vyr_fourcc type, vyr_filehandle* fh) {
    (void)type; // the type lives in the file's content on this system
    return open_path(name, path, O_WRONLY | O_CREAT | O_TRUNC, fh);
}

vyr_err sysfile_read(vyr_filehandle fh, long* count, void* buf) {
    if (!fh || !count || *count < 0 || (!buf && *count)) return EINVAL;
    long want = *count, got = 0;
    while (got < want) {
        ssize_t r = ::read(fh->fd, static_cast<char*>(buf) + got, size_t(want - got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            *count = got;
            return last_error();
        }
        if (r == 0) break;
        got += long(r);
    }
    *count = got;
    return 0;
}

vyr_err sysfile_write(vyr_filehandle fh, long* count, const void* buf) {
    if (!fh || !count || *count < 0 || (!buf && *count)) return EINVAL;
    long want = *count, put = 0;
    while (put < want) {
        ssize_t r = ::write(fh->fd, static_cast<const char*>(buf) + put, size_t(want - put));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            *count = put;
            return r < 0 ? last_error() : vyr_err(EIO);
        }
        put += long(r);
    }
    *count = put;
    return 0;
}

vyr_err sysfile_getpos(vyr_filehandle fh, long* pos) {
    if (!fh || !pos) return EINVAL;
    off_t p = ::lseek(fh->fd, 0, SEEK_CUR);
    if (p < 0) return last_error();
    *pos = long(p);
    return 0;
}

vyr_err sysfile_setpos(vyr_filehandle fh, long mode, long pos) {
    if (!fh || mode != VYR_SYSFILE_FROMSTART || pos < 0) return EINVAL;
    if (::lseek(fh->fd, off_t(pos), SEEK_SET) < 0) return last_error();
    return 0;
}

vyr_err sysfile_geteof(vyr_filehandle fh, long* size) {
    if (!fh || !size) return EINVAL;
    off_t cur = ::lseek(fh->fd, 0, SEEK_CUR);
    off_t end = ::lseek(fh->fd, 0, SEEK_END);
    if (cur < 0 || end < 0 || ::lseek(fh->fd, cur, SEEK_SET) < 0) return last_error();
    *size = long(end);
    return 0;
}

vyr_err sysfile_close(vyr_filehandle fh) {
    if (!fh) return EINVAL;
    std::unique_ptr<vyr_file> owned(fh);
    if (::close(owned->fd) != 0) return last_error();
    return 0;
}

} // extern "C"

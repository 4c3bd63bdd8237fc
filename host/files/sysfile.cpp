// Open files: plain descriptors behind the host's handle, every failure an errno code.
//
// A created file is written under a temporary name beside it and renamed to its own name only
// when it is closed after every write, seek and position call succeeded: a failed write never
// leaves a half-written file under the name asked for, and the file that was there stays.
#include "files/files_state.h"

#include "memory/fault_injection.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vyr/files.h>

struct vyr_file {
    int fd = -1;
    std::string temp;        // the name written to, when the file is renamed at close
    std::string destination; // the name it gets then
    vyr_err failed = 0;      // the first failed call on a created file
};

namespace {

vyr_err last_error() {
    return errno ? vyr_err(errno) : VYR_ERR_GENERIC;
}

// A temporary name in the folder of `p`, unique in this process and short whatever `p`'s own
// name is (a name that fits must not fail for its suffix).
std::string temp_name_for(const std::string& p) {
    static std::atomic<unsigned long> counter{0};
    size_t slash = p.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
    return folder + ".vyr-part-" + std::to_string(long(::getpid())) + "-" +
           std::to_string(++counter);
}

// Devices and pipes are written in place; a new or regular file through a temporary name.
bool writes_through_temp(const std::string& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode);
}

short open_full(const std::string& p, int flags, vyr_filehandle* fh) {
    auto file = std::make_unique<vyr_file>();
    std::string opened = p;
    if ((flags & O_CREAT) && writes_through_temp(p)) {
        // A link is followed: the file it names is replaced, the link stays.
        std::string target = p;
        if (char* real = ::realpath(p.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
        file->temp = temp_name_for(target);
        file->destination = target;
        opened = file->temp;
        flags |= O_EXCL;
    }
    int fd = ::open(opened.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) return short(last_error());
    file->fd = fd;
    *fh = file.release(); // sysfile_close frees it
    return 0;
}

short open_path(const char* name, short path, int flags, vyr_filehandle* fh) {
    if (!name || !fh) return short(EINVAL);
    std::string_view n(name);
    if (n.empty()) return short(ENOENT);
    if (n.size() >= VYR_MAX_FILENAME) return short(ENAMETOOLONG);
    try {
        std::string p = vyr::files::full_path(n, path);
        if (p.empty()) return short(ENOENT);
        return open_full(p, flags, fh);
    } catch (const std::bad_alloc&) {
        return short(ENOMEM);
    }
}

// Closes a handle's descriptor and frees it; a file written under a temporary name loses it.
vyr_err close_discarding(vyr_filehandle fh) {
    std::unique_ptr<vyr_file> owned(fh);
    vyr_err err = ::close(owned->fd) != 0 ? last_error() : 0;
    if (!owned->temp.empty()) ::unlink(owned->temp.c_str());
    return err;
}

// Remembers the first failure of a created file, so that closing it does not keep it.
vyr_err failing(vyr_filehandle fh, vyr_err err) {
    if (err && !fh->failed) fh->failed = err;
    return err;
}

} // namespace

namespace vyr::files {

bool read_whole_file(const std::string& path, std::vector<uint8_t>& out) {
    vyr_filehandle fh = nullptr;
    if (vyr::faults::should_fail(vyr::faults::call::path_opensysfile)) return false;
    if (path.empty() || open_full(path, O_RDONLY, &fh) != 0) return false;
    // Closed however the read ends, running out of memory included.
    std::unique_ptr<vyr_file, vyr_err (*)(vyr_filehandle)> open(fh, sysfile_close);
    bool ok = true;
    std::vector<uint8_t> bytes;
    // Read straight into the end of the bytes, which grow to the file's size at once when
    // it is known: a long file is neither copied from a buffer nor moved as it grows.
    // Room for the last read too, which finds the end (or what the file gained meanwhile).
    constexpr size_t piece = 65536;
    long size = 0;
    if (sysfile_geteof(fh, &size) == 0 && size > 0) bytes.reserve(size_t(size) + piece);
    for (;;) {
        const size_t at = bytes.size();
        bytes.resize(at + piece);
        long count = long(piece);
        if (sysfile_read(fh, &count, bytes.data() + at) != 0) ok = false;
        bytes.resize(at + size_t(count > 0 ? count : 0));
        if (!ok || count <= 0) break;
    }
    if (sysfile_close(open.release()) != 0) ok = false;
    if (!ok) return false;
    if (out.empty())
        out.swap(bytes);
    else
        out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
}

vyr_err create_file(const std::string& path, vyr_filehandle* fh) {
    if (vyr::faults::should_fail(vyr::faults::call::path_createsysfile)) return EIO;
    if (path.empty()) return ENOENT;
    try {
        return open_full(path, O_WRONLY | O_CREAT | O_TRUNC, fh);
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
}

bool write_whole_file(const std::string& path, const void* data, size_t size) {
    vyr_filehandle fh = nullptr;
    if (create_file(path, &fh) != 0) return false;
    const char* p = static_cast<const char*>(data);
    bool ok = true;
    // In pieces, as the module's own files go: each piece is one host write.
    constexpr size_t piece = 65536;
    while (ok && size > 0) {
        long count = long(size < piece ? size : piece);
        if (sysfile_write(fh, &count, p) != 0) ok = false;
        p += count;
        size -= size_t(count);
    }
    if (sysfile_close(fh) != 0) ok = false;
    return ok;
}

} // namespace vyr::files

extern "C" {

short path_opensysfile(const char* name, short path, vyr_filehandle* fh, short perm) {
    if (vyr::faults::should_fail(vyr::faults::call::path_opensysfile)) return short(EIO);
    int flags = perm == VYR_PERM_RW ? O_RDWR : perm == VYR_PERM_WRITE ? O_WRONLY : O_RDONLY;
    return open_path(name, path, flags, fh);
}

short path_createsysfile(const char* name, short path, vyr_fourcc type, vyr_filehandle* fh) {
    (void)type; // the type lives in the file's content on this system
    if (vyr::faults::should_fail(vyr::faults::call::path_createsysfile)) return short(EIO);
    return open_path(name, path, O_WRONLY | O_CREAT | O_TRUNC, fh);
}

vyr_err sysfile_read(vyr_filehandle fh, long* count, void* buf) {
    if (!fh || !count || *count < 0 || (!buf && *count)) return EINVAL;
    if (vyr::faults::should_fail(vyr::faults::call::sysfile_read)) {
        *count = 0;
        return EIO;
    }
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
    if (vyr::faults::should_fail(vyr::faults::call::sysfile_write)) {
        *count = 0;
        return failing(fh, EIO);
    }
    long want = *count, put = 0;
    while (put < want) {
        ssize_t r = ::write(fh->fd, static_cast<const char*>(buf) + put, size_t(want - put));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            *count = put;
            return failing(fh, r < 0 ? last_error() : vyr_err(EIO));
        }
        put += long(r);
    }
    *count = put;
    return 0;
}

vyr_err sysfile_getpos(vyr_filehandle fh, long* pos) {
    if (!fh || !pos) return EINVAL;
    off_t p = ::lseek(fh->fd, 0, SEEK_CUR);
    if (p < 0) return failing(fh, last_error());
    *pos = long(p);
    return 0;
}

vyr_err sysfile_setpos(vyr_filehandle fh, long mode, long pos) {
    if (!fh || mode != VYR_SYSFILE_FROMSTART || pos < 0) return EINVAL;
    if (::lseek(fh->fd, off_t(pos), SEEK_SET) < 0) return failing(fh, last_error());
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

const char* sysfile_errorstring(long err) {
    switch (err) {
    case VYR_ERR_NONE:
        return "no error";
    case VYR_ERR_OUT_OF_MEM:
        return "out of memory";
    case VYR_ERR_INVALID_PTR:
        return "invalid argument";
    case VYR_ERR_GENERIC:
        return "failed";
    default:
        break;
    }
    // The description alone, from a table that no other thread rewrites (unlike strerror's).
    const char* text = err > 0 && err <= INT32_MAX ? ::strerrordesc_np(int(err)) : nullptr;
    return text ? text : "unknown error";
}

vyr_err sysfile_discard(vyr_filehandle fh) {
    if (!fh) return EINVAL;
    return close_discarding(fh);
}

vyr_err sysfile_close(vyr_filehandle fh) {
    if (!fh) return EINVAL;
    std::unique_ptr<vyr_file> owned(fh);
    vyr_err err = ::close(owned->fd) != 0 ? last_error() : 0;
    if (owned->temp.empty()) return err;
    if (!err) err = owned->failed;
    if (!err && std::rename(owned->temp.c_str(), owned->destination.c_str()) != 0)
        err = last_error();
    if (err) ::unlink(owned->temp.c_str());
    return err;
}

} // extern "C"

// The module's buffered file.
#include "files/file_io.h"

#include <algorithm>
#include <cstring>

// The new handle goes into a local first, so a failed open returns before any field is set. On
// success the cursor, end mark and both errors start afresh, so nothing carries over from the
// previous file.
short file_io::open(const char* name, short folder, vyr_fourcc type) {
    if (handle_) close(); // one file at a time
    vyr_filehandle fh = nullptr;
    short err = type == 0 ? path_opensysfile(name, folder, &fh, VYR_PERM_READ)
                          : path_createsysfile(name, folder, type, &fh);
    if (err) return err;
    if (!fh) return short(VYR_ERR_GENERIC);
    handle_ = fh;
    folder_ = folder;
    cursor_ = read_end_ = 0;
    ended_ = false;
    writing_ = type != 0;
    // Zero when reading, which sends write_byte to flush_and_write, where the byte is refused with
    // -1.
    write_end_ = writing_ ? buffer_size : 0;
    write_error_ = 0;
    read_error_ = 0;
    return 0;
}

vyr_err file_io::close() {
    if (!handle_) return 0;
    // Up to buffer_size bytes may still be only in the buffer, so they must go out while the
    // handle is open.
    if (writing_) flush();
    vyr_err err = sysfile_close(handle_);
    // An earlier write error is kept, since it came first.
    if (err && !write_error_) write_error_ = err;
    handle_ = nullptr;
    cursor_ = read_end_ = 0;
    writing_ = false;
    write_end_ = 0;
    return write_error_;
}

// Does nothing when no file is open, so error handling can call it at any time. Buffered bytes are
// dropped, not flushed.
void file_io::discard() {
    if (!handle_) return;
    if (writing_)
        sysfile_discard(handle_);
    else
        sysfile_close(handle_);
    handle_ = nullptr;
    cursor_ = read_end_ = 0;
    writing_ = false;
    write_end_ = 0;
}

int file_io::refill_and_read() {
    if (ended_ || !handle_) return -1;
    if (cursor_ >= read_end_) {
        long count = buffer_size;
        vyr_err err = sysfile_read(handle_, &count, buffer_.data());
        if (err || count <= 0) {
            // A failed read is not the end of the data: the reader says so.
            if (err) read_error_ = err;
            ended_ = true;
            return -1;
        }
        // Reset only after a successful read: at the end cursor_ stays at read_end_, so read_byte
        // keeps coming here and gets -1.
        cursor_ = 0;
        read_end_ = count;
    }
    return buffer_[size_t(cursor_++)];
}

long file_io::size() const {
    long bytes = -1;
    if (!handle_ || sysfile_geteof(handle_, &bytes) != 0) return -1;
    return bytes;
}

long file_io::read_bytes(uint8_t* dest, long count) {
    long got = 0;
    while (got < count) {
        int b = read_byte();
        if (b < 0) break;
        dest[got++] = uint8_t(b);
    }
    return got;
}

long file_io::read_into(uint8_t* dest, long count) {
    long got = 0;
    // Buffered bytes come first, as the host's position is already past them.
    while (got < count && cursor_ < read_end_)
        dest[got++] = buffer_[size_t(cursor_++)];
    while (got < count && !ended_ && handle_) {
        long n = std::min(buffer_size, count - got);
        const vyr_err err = sysfile_read(handle_, &n, dest + got);
        if (n > 0) got += n;
        if (err || n <= 0) {
            // A failed read is not the end of the data: the reader says so.
            if (err) read_error_ = err;
            ended_ = true;
        }
    }
    return got;
}

uint64_t file_io::skip(uint64_t count) {
    uint64_t done = 0;
    while (done < count && read_byte() >= 0)
        ++done;
    return done;
}

bool file_io::flush() {
    // With nothing buffered, or a file open for reading, this only reports whether an error is on
    // record.
    if (!handle_ || !writing_ || cursor_ == 0) return write_error_ == 0;
    if (write_error_) {
        cursor_ = 0;
        return false;
    }
    const long want = cursor_;
    long count = want;
    vyr_err err = sysfile_write(handle_, &count, buffer_.data());
    cursor_ = 0;
    // A short write counts as a failure even when the host reports no error.
    if (err || count != want) {
        write_error_ = err ? err : VYR_ERR_GENERIC;
        write_end_ = 0;
        ended_ = true;
        return false;
    }
    return true;
}

int file_io::flush_and_write(uint8_t b) {
    if (!handle_ || !writing_ || write_error_) return -1;
    if (cursor_ >= buffer_size && !flush()) return -1;
    buffer_[size_t(cursor_++)] = b;
    return b;
}

// 1500 bytes into an empty buffer: 1024 are copied, the next pass flushes them, and the remaining
// 476 stay buffered.
long file_io::write_bytes(const uint8_t* src, long count) {
    long done = 0;
    while (done < count) {
        if (cursor_ >= write_end_) {
            // Full (one host write of buffer_size bytes), or nothing can be written.
            if (!handle_ || !writing_ || write_error_ || !flush()) return done;
            continue;
        }
        const long n = std::min(count - done, write_end_ - cursor_);
        std::memcpy(buffer_.data() + cursor_, src + done, size_t(n));
        cursor_ += n;
        done += n;
    }
    return done;
}

// Collects 7-bit groups lowest first, then writes them highest first, with the top bit set on all
// but the last. 200 gives 0x48 and 1, written as 0x81 0x48. Zero still takes one byte, as the loop
// body runs before its test.
int file_io::write_vlq(uint32_t value) {
    value &= 0x0FFFFFFF;
    uint8_t bytes[vlq_max_bytes];
    int n = 0;
    do {
        bytes[n++] = uint8_t(value & 0x7F);
        value >>= 7;
    } while (value && n < vlq_max_bytes);
    for (int k = n - 1; k >= 0; --k)
        write_byte(uint8_t(bytes[k] | (k ? 0x80 : 0)));
    return n;
}

long file_io::tell() {
    // Without the flush the host's position would leave out the buffered bytes.
    if (!handle_ || !flush()) return -1;
    long pos = 0;
    if (vyr_err err = sysfile_getpos(handle_, &pos)) {
        write_error_ = err;
        write_end_ = 0;
        ended_ = true;
        return -1;
    }
    return pos;
}

void file_io::seek(long pos) {
    if (!handle_ || !flush()) return;
    if (vyr_err err = sysfile_setpos(handle_, VYR_SYSFILE_FROMSTART, pos)) {
        write_error_ = err;
        write_end_ = 0;
        ended_ = true;
    }
}

file_io& module_file() {
    // Constructed at the first call; every caller shares its state.
    static file_io the_file;
    return the_file;
}

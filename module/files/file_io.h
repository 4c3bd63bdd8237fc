// The module's one buffered file, shared by the MIDI reader and writer: bytes go through a
// 1024-byte buffer, one host read or write per 1024 bytes. Main thread only; one file at a time.
#pragma once

#include <array>
#include <cstdint>
#include <vyr/vyr.h>

class file_io {
  public:
    static constexpr long buffer_size = 1024;
    // Longest variable-length quantity the writer writes: 4 bytes, 28 bits.
    static constexpr int vlq_max_bytes = 4;

    // type 0 opens an existing file for reading; any other type creates the file with that type
    // code for writing. Returns 0, or the host's error code (nothing changes then).
    short open(const char* name, short folder, vyr_fourcc type);
    // Writes out what is buffered (when writing) and closes. Returns 0, or the first error of
    // any write, seek or the close since the file was opened.
    vyr_err close();
    // Closes without keeping what was written (a write cut short): the file that was there
    // stays. A file open for reading is just closed.
    void discard();
    bool is_open() const { return handle_ != nullptr; }

    // Reading. read_byte gives 0..255, or -1 when there is no more data (and from then on).
    // Inline: a MIDI file is read a byte at a time, and most bytes are already buffered.
    int read_byte() {
        if (cursor_ < read_end_) [[likely]]
            return buffer_[size_t(cursor_++)];
        return refill_and_read();
    }
    long read_bytes(uint8_t* dest, long count);
    // Skips count bytes; returns how many were there.
    uint64_t skip(uint64_t count);
    // Reads up to count bytes into dest: what is buffered, then host reads of buffer_size
    // bytes straight into dest. Returns how many it read (fewer at the end or after a failed
    // host read, which sets read_error()).
    long read_into(uint8_t* dest, long count);

    // Writing. A failed host write sets ended and remembers the error; later writes do nothing.
    int write_byte(uint8_t b) {
        if (cursor_ < write_end_) [[likely]] {
            buffer_[size_t(cursor_++)] = b;
            return b;
        }
        return flush_and_write(b);
    }
    long write_bytes(const uint8_t* src, long count);
    // Writes a quantity as 1 to 4 bytes (value below 2^28) and returns how many it wrote.
    int write_vlq(uint32_t value);
    // Writes out the buffer, then returns the file position (-1 after an error).
    long tell();
    // Writes out the buffer, then moves to pos bytes from the start.
    void seek(long pos);

    // The size of the open file in bytes, or -1 when it cannot be told.
    long size() const;
    bool ended() const { return ended_; }
    // The first error of a write, seek or close (0 when all went well).
    vyr_err write_error() const { return write_error_; }
    // The error of a host read that failed (0 when every read worked or found the end).
    vyr_err read_error() const { return read_error_; }
    short folder() const { return folder_; }

  private:
    bool flush();
    // The buffer is used up (or nothing is open): one host read, then the next byte.
    int refill_and_read();
    // The buffer is full (or nothing can be written): write it out, then the byte.
    int flush_and_write(uint8_t b);

    vyr_filehandle handle_ = nullptr;
    short folder_ = 0;
    std::array<uint8_t, buffer_size> buffer_{};
    long cursor_ = 0;
    long read_end_ = 0;
    bool ended_ = false;
    bool writing_ = false;
    // buffer_size while the file takes writes, else 0: the one test of the inline write.
    long write_end_ = 0;
    vyr_err write_error_ = 0;
    vyr_err read_error_ = 0;
};

// The module's one buffered file.
file_io& module_file();

// Writing a 16-bit PCM WAV file through a temporary file and a rename.
#include "synth/wav_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace vyr::synth {

namespace {

// Streams samples into a hidden temporary file and gives it the asked name only at the end. create
// writes a header that claims no data, write appends samples and counts their bytes, and commit
// goes back to put the real count into the header, closes the file and renames it. The first
// failure stays in error_, which stops later writes and the rename. The destructor covers a writer
// dropped before commit.
constexpr size_t header_bytes = 44;
// The RIFF chunk's size is 32 bits: the data may take what is left of that.
constexpr uint64_t max_data_bytes = 0xFFFFFFFFull - (header_bytes - 8);

void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Low half first, each half low byte first: 0x12345678 becomes 78 56 34 12.
void put32(uint8_t* p, uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

// The 44 bytes are 12 of RIFF and WAVE, 24 of fmt chunk and 8 of data chunk head. For 100 stereo
// frames at 48000, data_bytes is 400, the RIFF size 436, the byte rate 192000 and the frame 4
// bytes.
std::array<uint8_t, header_bytes> header(int sample_rate, int channels, uint32_t data_bytes) {
    std::array<uint8_t, header_bytes> h{};
    uint8_t* p = h.data();
    std::memcpy(p, "RIFF", 4);
    put32(p + 4, static_cast<uint32_t>(header_bytes - 8 + data_bytes));
    std::memcpy(p + 8, "WAVEfmt ", 8);
    put32(p + 16, 16); // the fmt chunk's size
    put16(p + 20, 1);  // PCM
    put16(p + 22, static_cast<uint32_t>(channels));
    put32(p + 24, static_cast<uint32_t>(sample_rate));
    put32(p + 28, static_cast<uint32_t>(sample_rate * channels * 2)); // bytes per second
    put16(p + 32, static_cast<uint32_t>(channels * 2));               // bytes per frame
    put16(p + 34, 16);                                                // bits per sample
    std::memcpy(p + 36, "data", 4);
    put32(p + 40, data_bytes);
    return h;
}

// A temporary name beside the asked one, hidden, unique to this process and call.
std::string temp_name(const std::filesystem::path& path) {
    static std::atomic<unsigned> serial{0};
    std::filesystem::path temp = path;
    // Only the last part of the path changes, so the later rename stays within one folder:
    // "out/take.wav" in process 812 gives "out/.take.wav.812.0.part" on the first call.
    temp.replace_filename("." + path.filename().string() + "." + std::to_string(getpid()) + "." +
                          std::to_string(serial++) + ".part");
    return temp.string();
}

} // namespace

std::unique_ptr<WavWriter> WavWriter::create(const std::string& path, int sample_rate, int channels,
                                             std::string* error) {
    auto fail = [&](const std::string& reason) -> std::unique_ptr<WavWriter> {
        if (error) *error = "cannot write " + path + ": " + reason;
        return nullptr;
    };
    std::error_code ec;
    if (path.empty() || std::filesystem::path(path).filename().empty())
        return fail("not a file name");
    if (std::filesystem::is_directory(path, ec)) return fail("it is a folder");
    std::string temp;
    int fd = -1;
    // O_EXCL refuses a name that exists, such as one left by an earlier process with the same id;
    // each attempt then takes the next serial.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = temp_name(path);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return fail(std::strerror(errno));
    }
    if (fd < 0) return fail(std::strerror(EEXIST));
    std::FILE* file = fdopen(fd, "wb");
    if (!file) {
        // Saved first, because close and unlink may change errno.
        const int e = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return fail(std::strerror(e));
    }
    // From here the writer owns the stream and the temporary name, so a failing return cleans up
    // through its destructor.
    std::unique_ptr<WavWriter> w(new WavWriter(path, temp, file, sample_rate, channels));
    const auto h = header(sample_rate, channels, 0);
    if (std::fwrite(h.data(), 1, h.size(), file) != h.size()) {
        std::string reason = std::strerror(errno);
        return fail(reason);
    }
    return w;
}

WavWriter::WavWriter(std::string path, std::string temp, std::FILE* file, int sample_rate,
                     int channels)
    : path_(std::move(path)), temp_(std::move(temp)), file_(file), sample_rate_(sample_rate),
      channels_(channels) {}

WavWriter::~WavWriter() {
    if (file_) std::fclose(file_);
    if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

void WavWriter::fail(const std::string& reason) {
    if (error_.empty()) error_ = "cannot write " + path_ + ": " + reason;
}

void WavWriter::write(std::span<const int16_t> samples) {
    if (!error_.empty() || samples.empty()) return;
    const uint64_t bytes = samples.size() * 2;
    // Checked before writing, so a block that would pass 4294967259 bytes is refused whole and the
    // sizes in the header still fit 32 bits.
    if (data_bytes_ + bytes > max_data_bytes) {
        fail("too long for a WAV file (4 GB of samples)");
        return;
    }
    // WAV samples are little-endian, as they are in memory here.
    static_assert(std::endian::native == std::endian::little);
    if (std::fwrite(samples.data(), 2, samples.size(), file_) != samples.size()) {
        fail(std::strerror(errno));
        return;
    }
    data_bytes_ += bytes;
}

std::string WavWriter::commit() {
    if (committed_ || !file_) return "cannot write " + path_ + ": already written";
    if (error_.empty()) {
        const auto h = header(sample_rate_, channels_, static_cast<uint32_t>(data_bytes_));
        // The first flush brings out write errors still hidden in the buffer; the header then
        // overwrites the 44 bytes that create reserved.
        if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0 ||
            std::fwrite(h.data(), 1, h.size(), file_) != h.size() || std::fflush(file_) != 0)
            fail(std::strerror(errno));
    }
    // A close can be the first to learn that the data did not reach the disk.
    if (std::fclose(file_) != 0) fail(std::strerror(errno));
    // The stream is gone even when fclose fails, so neither the destructor nor a second commit may
    // use it.
    file_ = nullptr;
    if (error_.empty() && std::rename(temp_.c_str(), path_.c_str()) != 0)
        fail(std::strerror(errno));
    if (!error_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
        return error_;
    }
    committed_ = true;
    return {};
}

} // namespace vyr::synth

// A WAV file written as it is made: 16-bit PCM frames go to a temporary file beside the asked
// name, and only a complete file is renamed onto that name. A render that fails or is given up
// leaves nothing under the name, and an older file there stays whole until the new one
// replaces it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

namespace vyr::synth {

class WavWriter {
  public:
    // Creates the temporary file. Null with *error set ("cannot write FILE: REASON") when the
    // folder is missing or not writable, or the name is a folder.
    static std::unique_ptr<WavWriter> create(const std::string& path, int sample_rate, int channels,
                                             std::string* error);
    // Removes the temporary file unless commit renamed it.
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Appends interleaved samples (whole frames). A failure is kept for commit to report; what
    // follows it is dropped.
    void write(std::span<const int16_t> samples);
    // Completes the header, writes the file out and renames it onto the asked name. Returns ""
    // or the error; after an error the temporary file is gone. Once.
    std::string commit();

    uint64_t frames() const { return data_bytes_ / (2u * channels_); }
    const std::string& path() const { return path_; }

  private:
    WavWriter(std::string path, std::string temp, std::FILE* file, int sample_rate, int channels);
    void fail(const std::string& reason);

    std::string path_;
    std::string temp_;
    std::FILE* file_;
    int sample_rate_;
    int channels_;
    uint64_t data_bytes_ = 0;
    std::string error_;
    bool committed_ = false;
};

} // namespace vyr::synth

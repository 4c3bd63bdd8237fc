// A message list's text form written out as the list is made, for lists too long to hold
// (a saved sequence of millions of events): each line is formatted into a buffer that goes to
// the file whenever it holds 64 KiB, so that writing takes that much memory whatever the
// length. The file is written under a temporary name and takes its own when finish()
// succeeds; a sink destroyed unfinished (after a failure, or an exception) removes what it
// wrote, and the file that was there stays. Host-internal. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>
#include <vyr/vyr.h>

namespace vyr::files {

class text_sink {
  public:
    // Creates the file at `full_path`; null with `err` set when it cannot be created.
    static std::unique_ptr<text_sink> create(const std::string& full_path, vyr_err& err);
    ~text_sink();
    text_sink(const text_sink&) = delete;
    text_sink& operator=(const text_sink&) = delete;

    // Writes one message, given in two parts. Never throws: a failure (no memory, a failed
    // write, an atom the text form cannot hold) is remembered, and from then on nothing more
    // is written.
    void add(std::span<const vyr_atom> head, std::span<const vyr_atom> rest = {}) noexcept;
    // Remembers a failure of the caller's (a message it could not make): nothing more is
    // written and finish() fails with `err`.
    void lose(vyr_err err) noexcept;
    // The next message added opens a block (a box's saved lines): it must start with the
    // symbol `head`, and `amend` may change it before it is written (the host adds the box's
    // name and place). A first message that does not start with `head` is dropped with the
    // rest of the block.
    void begin_block(vyr_symbol* head, std::function<void(std::vector<vyr_atom>&)> amend);
    // Ends the block; true when its first message was written.
    bool end_block();

    // Writes out the rest and gives the file its name: 0, or the first failure
    // (VYR_ERR_OUT_OF_MEM for memory); the file is then removed. Only the first call acts.
    vyr_err finish() noexcept;
    // The first failure so far, 0 when none.
    vyr_err error() const { return error_; }
    // True when the failure was an atom the text form cannot hold (an object).
    bool held_an_object() const { return held_object_; }
    long messages() const { return messages_; }

  private:
    explicit text_sink(vyr_filehandle fh) : fh_(fh) {}
    bool flush() noexcept;
    void write(std::span<const vyr_atom> head, std::span<const vyr_atom> rest) noexcept;

    vyr_filehandle fh_ = nullptr;
    std::string pending_;
    vyr_err error_ = 0;
    bool held_object_ = false;
    long messages_ = 0;
    // The block being written: its head, its first message's suffix, and how it went.
    enum class block_state { none, awaiting_head, written, refused };
    block_state block_ = block_state::none;
    vyr_symbol* block_head_ = nullptr;
    std::function<void(std::vector<vyr_atom>&)> block_amend_;
};

} // namespace vyr::files

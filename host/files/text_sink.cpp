// A message list's text form written out as the list is made.
#include "files/text_sink.h"
#include "files/files_state.h"
#include "files/message_forms.h"

#include <new>

namespace vyr::files {

namespace {

// Messages pass from add() through write(), which formats them into pending_, and flush() hands
// that buffer to the file once it reaches flush_at. error_ ties the methods together: the first
// failure sets it, after which add() and flush() write nothing more and finish() discards the file
// instead of closing it. Between begin_block() and end_block(), block_ also decides whether add()
// lets a message through.
constexpr size_t flush_at = 65536;
// Room for the longest line of a saved sequence and then some: a line that fits never grows
// the buffer, so a long save allocates once.
constexpr size_t room = flush_at + 4096;

} // namespace

std::unique_ptr<text_sink> text_sink::create(const std::string& full_path, vyr_err& err) {
    vyr_filehandle fh = nullptr;
    err = create_file(full_path, &fh);
    if (err) return nullptr;
    std::unique_ptr<text_sink> sink(new (std::nothrow) text_sink(fh));
    if (!sink) {
        // No sink owns the handle yet, so no destructor would release it.
        sysfile_discard(fh);
        err = VYR_ERR_OUT_OF_MEM;
        return nullptr;
    }
    try {
        sink->pending_.reserve(room);
    } catch (const std::bad_alloc&) {
        err = VYR_ERR_OUT_OF_MEM;
        return nullptr; // the destructor removes the file
    }
    return sink;
}

text_sink::~text_sink() {
    if (fh_) sysfile_discard(fh_);
}

void text_sink::lose(vyr_err err) noexcept {
    if (!error_) error_ = err;
}

bool text_sink::flush() noexcept {
    // An earlier error gives false even with nothing pending, which is how finish() learns of it.
    if (pending_.empty() || error_) return !error_;
    long count = long(pending_.size());
    if (vyr_err err = sysfile_write(fh_, &count, pending_.data())) {
        lose(err);
        return false;
    }
    pending_.clear();
    return true;
}

void text_sink::write(std::span<const vyr_atom> head, std::span<const vyr_atom> rest) noexcept {
    // A failure part-way cuts the buffer back to this length, dropping the half-made line;
    // shrinking needs no memory, so the bad_alloc handler can do it too.
    const size_t kept = pending_.size();
    try {
        bool first = true;
        for (std::span<const vyr_atom> part : {head, rest})
            for (const vyr_atom& a : part) {
                if (!first) pending_ += ' ';
                first = false;
                if (!append_atom_text(pending_, a)) {
                    pending_.resize(kept);
                    held_object_ = true;
                    lose(VYR_ERR_GENERIC);
                    return;
                }
            }
        pending_ += ";\n";
    } catch (const std::bad_alloc&) {
        pending_.resize(kept);
        lose(VYR_ERR_OUT_OF_MEM);
        return;
    }
    ++messages_;
    // Checked after whole lines only: 65530 bytes plus a 10-byte line make 65540, which go out
    // together.
    if (pending_.size() >= flush_at) flush();
}

void text_sink::add(std::span<const vyr_atom> head, std::span<const vyr_atom> rest) noexcept {
    if (error_ || !fh_ || (head.empty() && rest.empty())) return;
    if (block_ == block_state::refused) return;
    if (block_ != block_state::awaiting_head) return write(head, rest);
    // Either part may be empty, but the check above leaves at least one atom between them.
    const vyr_atom& lead = head.empty() ? rest[0] : head[0];
    if (lead.a_type != VYR_A_SYM || lead.a_w.w_sym != block_head_) {
        block_ = block_state::refused;
        return;
    }
    block_ = block_state::written;
    try {
        std::vector<vyr_atom> first(head.begin(), head.end());
        first.insert(first.end(), rest.begin(), rest.end());
        if (block_amend_) block_amend_(first);
        write(first, {});
    } catch (const std::bad_alloc&) {
        lose(VYR_ERR_OUT_OF_MEM);
    }
}

void text_sink::begin_block(vyr_symbol* head, std::function<void(std::vector<vyr_atom>&)> amend) {
    block_ = block_state::awaiting_head;
    block_head_ = head;
    block_amend_ = std::move(amend);
}

bool text_sink::end_block() {
    const bool written = block_ == block_state::written;
    block_ = block_state::none;
    return written;
}

vyr_err text_sink::finish() noexcept {
    if (!fh_) return error_ ? error_ : VYR_ERR_GENERIC;
    const bool written = flush();
    vyr_filehandle fh = fh_;
    // Closing or discarding frees the handle, so it is forgotten first: the destructor then leaves
    // it alone, and later add() calls do nothing.
    fh_ = nullptr;
    if (!written) {
        sysfile_discard(fh);
        return error_;
    }
    if (vyr_err err = sysfile_close(fh)) lose(err);
    return error_;
}

} // namespace vyr::files

// Message lists: building, reading atoms back, the two file forms, and evaluation. No call
// throws: a list that could not keep a message for want of memory remembers it, and the calls
// that read, write or evaluate report VYR_ERR_OUT_OF_MEM.
#include "files/binbuf_eval.h"
#include "files/files_state.h"
#include "files/message_forms.h"
#include "files/text_sink.h"

#include "core/state.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <unistd.h>
#include <vyr/vyr.h>

// Builds lists of messages from C calls, hands them back atom by atom or whole, and turns them
// into text or binary files and back. The insert calls end in add_message, which appends to
// messages or, when sink is set, passes the line straight on and stores nothing. A sink is
// borrowed (binbuf_new_over) or owned (binbuf_new_textfile); an owned one is closed by
// binbuf_finish, which gives the file's result. Inserts return nothing, so one that fails for
// memory is recorded in lost for later calls to report.
struct vyr_binbuf {
    vyr_object ob;
    std::vector<vyr::files::message> messages;
    // A list that writes itself out: its messages go here and are not kept.
    vyr::files::text_sink* sink;
    std::unique_ptr<vyr::files::text_sink> owned_sink; // the sink of binbuf_new_textfile
    vyr_err lost;                                      // VYR_ERR_OUT_OF_MEM once one was lost
};

namespace vyr::files {

namespace {

// Undoes the placement news of binbuf_new by hand, so a new member with a destructor needs a line
// in both places. The raw sink pointer is left alone: it is borrowed, or points at what owned_sink
// has just released.
void binbuf_destroy(vyr_binbuf* b) {
    b->messages.~vector();
    b->owned_sink.~unique_ptr();
}

vyr_class* binbuf_class() {
    static vyr_class* c = class_new("binbuf", nullptr, as_method(binbuf_destroy),
                                    sizeof(vyr_binbuf), nullptr, VYR_A_NOTHING, 0);
    return c;
}

// Keeps (or writes out) one message given in two parts.
void add_message(vyr_binbuf* b, std::span<const vyr_atom> head, std::span<const vyr_atom> rest) {
    // A message without atoms is dropped, so an insert never stores an empty line.
    if (head.empty() && rest.empty()) return;
    if (b->sink) return b->sink->add(head, rest);
    try {
        message m;
        m.reserve(head.size() + rest.size()); // one allocation for the line
        m.insert(m.end(), head.begin(), head.end());
        m.insert(m.end(), rest.begin(), rest.end());
        // If push_back throws, the list keeps what it had; only the new message is missing, and
        // lost says so.
        b->messages.push_back(std::move(m));
    } catch (const std::bad_alloc&) {
        b->lost = VYR_ERR_OUT_OF_MEM;
    }
}

} // namespace

std::vector<message>& binbuf_messages(vyr_binbuf* b) {
    return b->messages;
}

bool binbuf_lost_any(const vyr_binbuf* b) {
    return b->lost != 0;
}

// The list only borrows the sink: owned_sink stays empty, so neither binbuf_finish nor destroying
// the list closes it.
vyr_binbuf* binbuf_new_over(text_sink& sink) {
    vyr_binbuf* b = binbuf_new();
    if (b) b->sink = &sink;
    return b;
}

} // namespace vyr::files

using namespace vyr::files;

extern "C" {

vyr_binbuf* binbuf_new(void) {
    auto* b = static_cast<vyr_binbuf*>(object_alloc(binbuf_class()));
    if (!b) return nullptr;
    // The members are constructed in place, because object_alloc hands back memory for the struct
    // without running C++ constructors; assigning to an unconstructed vector would be undefined.
    new (&b->messages) std::vector<message>();
    b->sink = nullptr;
    new (&b->owned_sink) std::unique_ptr<text_sink>();
    b->lost = 0;
    return b;
}

// Opens the file at once and returns a list that writes to it. Null means failure, with the reason
// in *err when the caller passed one.
vyr_binbuf* binbuf_new_textfile(const char* name, short path, vyr_err* err) {
    vyr_err ignored = 0;
    // Pointing err at a local lets every path below store its result without testing for null.
    if (!err) err = &ignored;
    if (!name || !*name || std::strlen(name) >= VYR_MAX_FILENAME) {
        *err = VYR_ERR_GENERIC;
        return nullptr;
    }
    try {
        const std::string full = full_path(name, path);
        if (full.empty()) {
            *err = VYR_ERR_GENERIC;
            return nullptr;
        }
        std::unique_ptr<text_sink> sink = text_sink::create(full, *err);
        if (!sink) return nullptr;
        vyr_binbuf* b = binbuf_new();
        if (!b) {
            *err = VYR_ERR_OUT_OF_MEM;
            return nullptr; // the sink removes its file
        }
        b->owned_sink = std::move(sink);
        // Taken after the move, but moving a unique_ptr does not move the sink itself, so this
        // address holds until binbuf_finish resets the owner.
        b->sink = b->owned_sink.get();
        *err = 0;
        return b;
    } catch (const std::bad_alloc&) {
        *err = VYR_ERR_OUT_OF_MEM;
        return nullptr;
    }
}

vyr_err binbuf_finish(vyr_binbuf* b) {
    if (!b) return VYR_ERR_INVALID_PTR;
    // With no sink of its own, the list has no file to close, and the answer is whether an insert
    // was lost. A second call after closing a file also ends here.
    if (!b->owned_sink) return b->lost;
    const vyr_err err = b->owned_sink->finish();
    b->owned_sink.reset();
    // Cleared together with the owner, or the next insert would go through a dangling pointer.
    // Later inserts are kept in memory.
    b->sink = nullptr;
    return err;
}

// Builds one message, one atom for each known letter of fmt: s symbol, l vyr_long, f double, a
// pointer to an atom. The arguments must have exactly these types, since va_arg cannot check them.
void binbuf_vinsert(vyr_binbuf* b, const char* fmt, ...) {
    if (!b || !fmt) return;
    // Saved lines are short: their atoms are gathered here, and a longer line in pieces of
    // this many, so that a list that writes itself out allocates nothing per line.
    constexpr size_t piece = 32;
    vyr_atom local[piece];
    size_t count = 0;
    message longer;
    va_list ap;
    va_start(ap, fmt);
    for (const char* p = fmt; *p; ++p) {
        vyr_atom a{};
        switch (*p) {
        case 's':
            atom_setsym(&a, va_arg(ap, vyr_symbol*));
            break;
        case 'l':
            atom_setlong(&a, va_arg(ap, vyr_long));
            break;
        case 'f':
            atom_setfloat(&a, va_arg(ap, double));
            break;
        case 'a':
            // A null pointer still takes its place in the message, as the zeroed atom.
            if (const vyr_atom* src = va_arg(ap, const vyr_atom*)) a = *src;
            break;
        default:
            continue; // an unknown letter takes no argument
        }
        // The flush comes before the store, so a line of exactly 32 atoms never touches the heap.
        // With 40 letters, the 33rd moves 32 atoms to longer, and 8 are left in local at the end.
        if (count == piece) {
            try {
                longer.insert(longer.end(), local, local + count);
            } catch (const std::bad_alloc&) {
                // va_end must run on this early way out too. The whole line is given up, not kept
                // in part.
                va_end(ap);
                if (b->sink)
                    b->sink->lose(VYR_ERR_OUT_OF_MEM);
                else
                    b->lost = VYR_ERR_OUT_OF_MEM;
                return;
            }
            count = 0;
        }
        local[count++] = a;
    }
    va_end(ap);
    // The order matters: longer holds the earlier atoms, local the last ones.
    add_message(b, longer, std::span<const vyr_atom>(local, count));
}

// Either part may be absent: a null s gives a message of arguments alone, and a null argv or an
// argc of 0 or less gives the symbol alone.
void binbuf_insert(vyr_binbuf* b, vyr_symbol* s, long argc, const vyr_atom* argv) {
    if (!b) return;
    vyr_atom head{};
    if (s) atom_setsym(&head, s);
    add_message(b, std::span<const vyr_atom>(&head, s ? 1 : 0),
                argv && argc > 0 ? std::span<const vyr_atom>(argv, size_t(argc))
                                 : std::span<const vyr_atom>());
}

// Steps through all atoms with *msg and *index as the cursor; start both at 0 and call until it
// returns 1. For messages of 2 and 1 atoms, the third call finds index 2 past the end of message
// 0, moves to message 1, index 0, and leaves the cursor at 1, 1.
long binbuf_getatom(vyr_binbuf* b, long* msg, long* index, vyr_atom* a) {
    if (!b || !msg || !index || !a || *msg < 0 || *index < 0) return 1;
    while (size_t(*msg) < b->messages.size() &&
           size_t(*index) >= b->messages[size_t(*msg)].size()) {
        ++*msg;
        *index = 0;
    }
    if (size_t(*msg) >= b->messages.size()) return 1;
    *a = b->messages[size_t(*msg)][size_t(*index)];
    ++*index;
    return 0;
}

long binbuf_getmessagecount(vyr_binbuf* b) {
    return b ? long(b->messages.size()) : 0;
}

// *argv points into the list's own storage: the caller must not free it, and writing through it
// changes the list.
long binbuf_getmessage(vyr_binbuf* b, long i, long* argc, vyr_atom** argv) {
    if (!b || i < 0 || size_t(i) >= b->messages.size() || !argc || !argv) return 1;
    message& m = b->messages[size_t(i)];
    *argc = long(m.size());
    *argv = m.data();
    return 0;
}

// A null `to` means no patcher. Lines that fail are reported on the console by eval_messages and
// do not change the result, which is 0 unless memory ran out.
vyr_err binbuf_eval(vyr_binbuf* b, long argc, vyr_atom* argv, void* to) {
    (void)argc;
    (void)argv; // the "#1"-style argument substitution is not used by anything here
    if (!b) return VYR_ERR_INVALID_PTR;
    try {
        eval_messages(b->messages, static_cast<vyr_object*>(to));
    } catch (const std::bad_alloc&) {
        error("out of memory: a message list's evaluation stopped");
        return VYR_ERR_OUT_OF_MEM;
    }
    return 0;
}

vyr_err binbuf_read(vyr_binbuf* b, const char* name, short path, short binary) {
    if (!b || !name) return VYR_ERR_INVALID_PTR;
    if (std::strlen(name) >= VYR_MAX_FILENAME) return VYR_ERR_GENERIC;
    // The count before parsing, so that running out of memory halfway can cut the list back to the
    // messages it had.
    const size_t kept = b->messages.size();
    try {
        std::string full = full_path(name, path);
        std::vector<uint8_t> bytes;
        if (full.empty() || !read_whole_file(full, bytes)) return VYR_ERR_GENERIC;
        bool ok =
            binary
                ? messages_from_binary(bytes, b->messages)
                : messages_from_text(
                      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                      b->messages);
        return ok ? 0 : VYR_ERR_GENERIC;
    } catch (const std::bad_alloc&) {
        b->messages.resize(kept);
        return VYR_ERR_OUT_OF_MEM;
    }
}

vyr_err binbuf_write(vyr_binbuf* b, const char* name, short path, short binary) {
    if (!b || !name) return VYR_ERR_INVALID_PTR;
    if (b->sink) return VYR_ERR_GENERIC; // it holds nothing: binbuf_finish writes it
    // A list with a lost message is refused, so an incomplete file never replaces a good one.
    if (b->lost) return b->lost;
    if (std::strlen(name) >= VYR_MAX_FILENAME) return VYR_ERR_GENERIC;
    try {
        std::string full = full_path(name, path);
        if (full.empty()) return VYR_ERR_GENERIC;
        if (binary) {
            std::vector<uint8_t> bytes;
            if (!messages_to_binary(b->messages, bytes)) return VYR_ERR_GENERIC;
            return write_whole_file(full, bytes.data(), bytes.size()) ? 0 : VYR_ERR_GENERIC;
        }
        std::string text;
        if (!messages_to_text(b->messages, text)) return VYR_ERR_GENERIC;
        return write_whole_file(full, text.data(), text.size()) ? 0 : VYR_ERR_GENERIC;
    } catch (const std::bad_alloc&) {
        return VYR_ERR_OUT_OF_MEM;
    }
}

// On success the caller owns *text, which comes from sysmem_newptr. *size leaves out the closing
// zero byte: a text of 5 bytes takes 6 and reports 5.
vyr_err binbuf_totext(vyr_binbuf* b, char** text, long* size) {
    if (!b || !text || !size) return VYR_ERR_INVALID_PTR;
    if (b->lost) return b->lost;
    try {
        std::string s;
        if (!messages_to_text(b->messages, s)) return VYR_ERR_GENERIC;
        auto* out = static_cast<char*>(sysmem_newptr(long(s.size() + 1)));
        if (!out) return VYR_ERR_OUT_OF_MEM;
        std::memcpy(out, s.c_str(), s.size() + 1);
        *text = out;
        *size = long(s.size());
        return 0;
    } catch (const std::bad_alloc&) {
        return VYR_ERR_OUT_OF_MEM;
    }
}

vyr_err binbuf_fromtext(vyr_binbuf* b, const char* text, long size) {
    if (!b || (!text && size)) return VYR_ERR_INVALID_PTR;
    // A negative size means zero-terminated text. The check above has already refused a null text
    // with any size but 0, so strlen gets a real pointer.
    if (size < 0) size = long(std::strlen(text));
    const size_t kept = b->messages.size();
    try {
        return messages_from_text(std::string_view(text ? text : "", size_t(size)), b->messages)
                   ? 0
                   : VYR_ERR_GENERIC;
    } catch (const std::bad_alloc&) {
        b->messages.resize(kept);
        return VYR_ERR_OUT_OF_MEM;
    }
}

} // extern "C"

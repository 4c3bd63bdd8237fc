// Message lists: building, reading atoms back, the two file forms, and evaluation.
#include "files/binbuf_eval.h"
#include "files/files_state.h"
#include "files/message_forms.h"

#include "core/state.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>
#include <vyr/vyr.h>

struct vyr_binbuf {
    vyr_object ob;
    std::vector<vyr::files::message> messages;
};

namespace vyr::files {

namespace {

void binbuf_destroy(vyr_binbuf* b) {
    b->messages.~vector();
}

vyr_class* binbuf_class() {
    static vyr_class* c = class_new("binbuf", nullptr, as_method(binbuf_destroy),
                                    sizeof(vyr_binbuf), nullptr, VYR_A_NOTHING, 0);
    return c;
}

} // namespace

std::vector<message>& binbuf_messages(vyr_binbuf* b) {
    return b->messages;
}

} // namespace vyr::files

using namespace vyr::files;

extern "C" {

vyr_binbuf* binbuf_new(void) {
    auto* b = static_cast<vyr_binbuf*>(object_alloc(binbuf_class()));
    if (!b) return nullptr;
    new (&b->messages) std::vector<message>();
    return b;
}

void binbuf_vinsert(vyr_binbuf* b, const char* fmt, ...) {
    if (!b || !fmt) return;
    message m;
    m.reserve(std::strlen(fmt)); // one allocation for the line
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
            if (const vyr_atom* src = va_arg(ap, const vyr_atom*)) a = *src;
            break;
        default:
            continue; // an unknown letter takes no argument
        }
        m.push_back(a);
    }
    va_end(ap);
    if (!m.empty()) b->messages.push_back(std::move(m));
}

void binbuf_insert(vyr_binbuf* b, vyr_symbol* s, long argc, const vyr_atom* argv) {
    if (!b) return;
    message m;
    if (s) {
        vyr_atom a{};
        atom_setsym(&a, s);
        m.push_back(a);
    }
    if (argv && argc > 0) m.insert(m.end(), argv, argv + argc);
    if (!m.empty()) b->messages.push_back(std::move(m));
}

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

long binbuf_getmessage(vyr_binbuf* b, long i, long* argc, vyr_atom** argv) {
    if (!b || i < 0 || size_t(i) >= b->messages.size() || !argc || !argv) return 1;
    message& m = b->messages[size_t(i)];
    *argc = long(m.size());
    *argv = m.data();
    return 0;
}

vyr_err binbuf_eval(vyr_binbuf* b, long argc, vyr_atom* argv, void* to) {
    (void)argc;
    (void)argv; // the "#1"-style argument substitution is not used by anything here
    if (!b) return VYR_ERR_INVALID_PTR;
    eval_messages(b->messages, static_cast<vyr_object*>(to));
    return 0;
}

vyr_err binbuf_read(vyr_binbuf* b, const char* name, short path, short binary) {
    if (!b || !name) return VYR_ERR_INVALID_PTR;
    if (std::strlen(name) >= VYR_MAX_FILENAME) return VYR_ERR_GENERIC;
    std::string full = full_path(name, path);
    std::vector<uint8_t> bytes;
    if (full.empty() || !read_whole_file(full, bytes)) return VYR_ERR_GENERIC;
    bool ok = binary
                  ? messages_from_binary(bytes, b->messages)
                  : messages_from_text(
                        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                        b->messages);
    return ok ? 0 : VYR_ERR_GENERIC;
}

vyr_err binbuf_write(vyr_binbuf* b, const char* name, short path, short binary) {
    if (!b || !name) return VYR_ERR_INVALID_PTR;
    if (std::strlen(name) >= VYR_MAX_FILENAME) return VYR_ERR_GENERIC;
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
}

vyr_err binbuf_totext(vyr_binbuf* b, char** text, long* size) {
    if (!b || !text || !size) return VYR_ERR_INVALID_PTR;
    std::string s;
    if (!messages_to_text(b->messages, s)) return VYR_ERR_GENERIC;
    auto* out = static_cast<char*>(sysmem_newptr(long(s.size() + 1)));
    if (!out) return VYR_ERR_OUT_OF_MEM;
    std::memcpy(out, s.c_str(), s.size() + 1);
    *text = out;
    *size = long(s.size());
    return 0;
}

vyr_err binbuf_fromtext(vyr_binbuf* b, const char* text, long size) {
    if (!b || (!text && size)) return VYR_ERR_INVALID_PTR;
    if (size < 0) size = long(std::strlen(text));
    return messages_from_text(std::string_view(text ? text : "", size_t(size)), b->messages)
               ? 0
               : VYR_ERR_GENERIC;
}

} // extern "C"

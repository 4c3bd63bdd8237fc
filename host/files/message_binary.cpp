// The binary form of message lists: writing, and a reader that checks every byte it uses.
#include "files/message_forms.h"
#include "files/symbol_cache.h"

#include <bit>
#include <cstring>
#include <optional>
#include <string_view>
#include <vyr/object.h>

namespace vyr::files {

namespace {

// Turns lists of messages into big-endian bytes and back. The put helpers append numbers most
// significant byte first, and byte_reader takes them back in the same order, so writer and reader
// must change together. Writing goes once through the list, each message led by its atom count and
// each atom by a type byte. Reading checks magic, version and counts before it makes room for
// messages, then undoes its additions if a later byte does not fit.
void put_u16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

void put_u64(std::vector<uint8_t>& out, uint64_t v) {
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

// A cursor over bytes that never reads past them.
class byte_reader {
  public:
    explicit byte_reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    // Cannot wrap below zero: pos_ moves only after a check that enough bytes are left.
    size_t left() const { return bytes_.size() - pos_; }
    // Too few bytes give nullopt and leave the position where it was. Each byte shifts the earlier
    // ones up, so 0x12 0x34 gives 0x12, then 0x1234; width may be at most 8.
    std::optional<uint64_t> take(int width) {
        if (left() < size_t(width)) return std::nullopt;
        uint64_t v = 0;
        for (int k = 0; k < width; ++k)
            v = (v << 8) | bytes_[pos_++];
        return v;
    }
    std::optional<std::span<const uint8_t>> take_bytes(size_t count) {
        if (left() < count) return std::nullopt;
        // A view into the caller's bytes, not a copy: it is good only as long as they are.
        auto s = bytes_.subspan(pos_, count);
        pos_ += count;
        return s;
    }

  private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

} // namespace

bool has_binary_magic(std::span<const uint8_t> head) {
    return head.size() >= 4 && std::memcmp(head.data(), binary_magic, 4) == 0;
}

bool messages_to_binary(std::span<const message> messages, std::vector<uint8_t>& out) {
    // The reader wants the magic at its first byte, so `out` should come in empty if it is to be
    // read back whole.
    out.insert(out.end(), binary_magic, binary_magic + 4);
    put_u16(out, binary_version);
    put_u32(out, uint32_t(messages.size()));
    for (const message& m : messages) {
        put_u32(out, uint32_t(m.size()));
        for (const vyr_atom& a : m) {
            switch (a.a_type) {
            case VYR_A_LONG:
                out.push_back('l');
                // A negative number goes out as its two's complement bits: -1 is eight 0xFF bytes.
                put_u64(out, uint64_t(a.a_w.w_long));
                break;
            case VYR_A_FLOAT:
                out.push_back('f');
                put_u64(out, std::bit_cast<uint64_t>(a.a_w.w_float));
                break;
            case VYR_A_SYM: {
                // A null symbol or name is written as an empty one, with length 0.
                const char* s = a.a_w.w_sym && a.a_w.w_sym->s_name ? a.a_w.w_sym->s_name : "";
                size_t len = std::strlen(s);
                out.push_back('s');
                put_u32(out, uint32_t(len));
                out.insert(out.end(), s, s + len);
                break;
            }
            case VYR_A_COMMA:
                out.push_back(',');
                break;
            default:
                // What was appended before this atom, the header included, stays in `out`.
                return false;
            }
        }
    }
    return true;
}

bool messages_from_binary(std::span<const uint8_t> bytes, std::vector<message>& out) {
    const size_t kept = out.size();
    // Whatever was appended goes again when the bytes turn out malformed.
    auto fail = [&] {
        out.resize(kept);
        return false;
    };
    byte_reader in(bytes);
    auto magic = in.take_bytes(4);
    // A plain return is enough until the first message is added below.
    if (!magic || !has_binary_magic(*magic)) return false;
    auto version = in.take(2);
    if (!version || *version != binary_version) return false;
    auto count = in.take(4);
    // Every message takes at least its 4-byte atom count: a larger count cannot be there.
    if (!count || *count > in.left() / 4) return false;
    // The count is bounded by now: 20 bytes left allow at most 5 messages.
    out.reserve(kept + size_t(*count));
    symbol_cache symbols;
    for (uint64_t m = 0; m < *count; ++m) {
        auto atoms = in.take(4);
        // Every atom takes at least its type byte.
        if (!atoms || *atoms > in.left()) return fail();
        // Filled in place, so a failure halfway drops this message too. An atom count of 0 keeps
        // an empty message, which the text form's parser would skip.
        message& msg = out.emplace_back();
        msg.reserve(size_t(*atoms));
        for (uint64_t k = 0; k < *atoms; ++k) {
            // The count check above is only a lower bound: 5 atoms pass with 9 bytes left, yet a
            // single 'l' uses all 9.
            auto type = in.take(1);
            if (!type) return fail();
            vyr_atom a{};
            switch (char(*type)) {
            case 'l': {
                auto v = in.take(8);
                if (!v) return fail();
                atom_setlong(&a, vyr_long(*v));
                break;
            }
            case 'f': {
                auto v = in.take(8);
                if (!v) return fail();
                atom_setfloat(&a, std::bit_cast<double>(*v));
                break;
            }
            case 's': {
                auto len = in.take(4);
                if (!len) return fail();
                auto text = in.take_bytes(size_t(*len));
                if (!text) return fail();
                const std::string_view s(reinterpret_cast<const char*>(text->data()), text->size());
                // The writer measures names with strlen, so it never produces a zero byte inside
                // one.
                if (s.find('\0') != std::string_view::npos) return fail();
                atom_setsym(&a, symbols.get(s));
                break;
            }
            case ',':
                a.a_type = VYR_A_COMMA;
                break;
            default:
                return fail();
            }
            msg.push_back(a);
        }
    }
    if (in.left() != 0) return fail();
    return true;
}

} // namespace vyr::files

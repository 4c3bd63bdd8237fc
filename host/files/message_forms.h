// The two stored forms of a message list: the text form ('TEXT') and the binary form ('vyrb').
//
// Text form: atoms separated by one blank, each message ended by ";" and a newline. Integers
// are plain decimals; floats are written in their shortest exact form and always carry a ".",
// an exponent or "inf"/"nan", so they read back as the same float; a symbol that would read as
// a number, is empty, or holds a blank, ";", ",", a backslash or a quote is written in double
// quotes with "\" before any quote or backslash inside.
//
// Binary form: the magic "vyrb", a 16-bit version, a 32-bit message count, then per message a
// 32-bit atom count and the atoms, each a type byte followed by its value: 'l' 8 bytes, 'f' an
// 8-byte IEEE double, 's' a 32-bit length and the bytes, ',' nothing. All numbers big-endian.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include <vyr/types.h>

namespace vyr::files {

using message = std::vector<vyr_atom>;

// What a bare (unquoted) word of the text form reads as.
enum class word_kind { integer, real, symbol };
word_kind classify_word(std::string_view word, vyr_long* integer, double* real);

// Appends the text of one atom; false for an atom the forms cannot hold (an object).
bool append_atom_text(std::string& out, const vyr_atom& a);
// The whole list as text; false (and `out` undefined) when an atom cannot be written.
bool messages_to_text(std::span<const message> messages, std::string& out);
// Parses text; on success appends the messages to `out` and returns true. On failure (an
// unterminated quote, a symbol holding a zero byte) returns false, `out` unchanged, and sets
// `why` when given.
bool messages_from_text(std::string_view text, std::vector<message>& out,
                        std::string* why = nullptr);
// False (with `why` set when given) for text that does not parse: an unterminated quote, a
// symbol holding a zero byte.
bool text_is_well_formed(std::string_view text, std::string* why = nullptr);
// Parses well-formed text one message at a time, handing each to `take` (valid only during the
// call) until `take` returns false.
void each_text_message(std::string_view text, const std::function<bool(const message&)>& take);

inline constexpr char binary_magic[4] = {'v', 'y', 'r', 'b'};
inline constexpr uint16_t binary_version = 1;
// True when the bytes start with the binary form's magic.
bool has_binary_magic(std::span<const uint8_t> head);
bool messages_to_binary(std::span<const message> messages, std::vector<uint8_t>& out);
// Validates every count and length against the bytes that are there; anything malformed
// (wrong magic or version, a short value, an unknown type, trailing bytes) gives false and
// leaves `out` unchanged.
bool messages_from_binary(std::span<const uint8_t> bytes, std::vector<message>& out);

} // namespace vyr::files

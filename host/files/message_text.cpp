// The text form of message lists: writing and parsing.
#include "files/message_forms.h"
#include "files/symbol_cache.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <vyr/object.h>

namespace vyr::files {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool needs_quotes(std::string_view s) {
    if (s.empty()) return true;
    for (char c : s)
        if (is_blank(c) || c == ';' || c == ',' || c == '\\' || c == '"') return true;
    vyr_long i;
    double d;
    return classify_word(s, &i, &d) != word_kind::symbol;
}

void append_quoted(std::string& out, std::string_view s) {
    out += '"';
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

void append_float(std::string& out, double f) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
    std::string_view text(buf, ec == std::errc() ? end - buf : 0);
    out += text;
    // A float whose shortest form looks like an integer ("5", "-0") would read back as one.
    if (text.find_first_of(".eEin") == std::string_view::npos) out += ".0";
}

// What ends a plain word: a blank, ";" or "," (the word is whole), or a quote, a backslash or
// a zero byte (it is read again as a word of the general form).
constexpr std::array<uint8_t, 256> word_stops = [] {
    std::array<uint8_t, 256> t{};
    for (unsigned char c : {' ', '\t', '\n', '\r', '\f', ';', ','})
        t[c] = 1;
    for (unsigned char c : {'"', '\\', '\0'})
        t[c] = 2;
    return t;
}();

bool ends_plain_word(char c) {
    return word_stops[static_cast<unsigned char>(c)] != 0;
}

bool ends_whole_word(char c) {
    return word_stops[static_cast<unsigned char>(c)] == 1;
}

// The number of digits (0 to 8) that the 8 bytes at p start with, and their value, without a
// branch per digit: the numbers of an event line are a few digits each, and a loop's exit
// after each of them is a guess the processor mostly gets wrong.
int leading_digits(const char* p, vyr_long* value) {
    uint64_t chunk;
    std::memcpy(&chunk, p, 8);
    constexpr uint64_t high = 0xF0F0F0F0F0F0F0F0ull, threes = 0x3030303030303030ull;
    // A byte is a digit when its high half is 3, and still is 3 with 6 added.
    const uint64_t other =
        ((chunk & high) ^ threes) | (((chunk + 0x0606060606060606ull) & high) ^ threes);
    const int count = other ? __builtin_ctzll(other) / 8 : 8;
    if (count == 0 || count == 8) return count;
    // The digits, as values, moved up to the top bytes (the first one highest), then summed in
    // pairs, fours and eights. The bytes after them (and any borrow from them) leave at the top.
    uint64_t d = (chunk - threes) << (8 * (8 - count));
    d = (d * 10 + (d >> 8)) & 0x00FF00FF00FF00FFull;
    d = (d * 100 + (d >> 16)) & 0x0000FFFF0000FFFFull;
    d = (d * 10000 + (d >> 32)) & 0xFFFFFFFFull;
    *value = vyr_long(d);
    return count;
}

// Whether two plain words (neither empty, or b empty) are the same text.
bool same_word(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a.size() <= 2) return a.front() == b.front() && a.back() == b.back();
    return std::memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

word_kind classify_word(std::string_view w, vyr_long* integer, double* real) {
    if (w.empty()) return word_kind::symbol;
    const char* b = w.data();
    const char* e = b + w.size();
    size_t digits_from = w[0] == '-' ? 1 : 0;
    bool all_digits = w.size() > digits_from;
    for (size_t k = digits_from; k < w.size() && all_digits; ++k)
        all_digits = w[k] >= '0' && w[k] <= '9';
    if (all_digits) {
        auto [p, ec] = std::from_chars(b, e, *integer);
        if (ec == std::errc() && p == e) return word_kind::integer;
    }
    // A real starts (after its "-") with a digit, a point, "inf" or "nan": most symbols are
    // told at their first letter.
    const char lead = w.size() > digits_from ? w[digits_from] : '\0';
    const bool may_be_real = (lead >= '0' && lead <= '9') || lead == '.' || lead == 'i' ||
                             lead == 'I' || lead == 'n' || lead == 'N';
    if (!may_be_real) return word_kind::symbol;
    auto [p, ec] = std::from_chars(b, e, *real, std::chars_format::general);
    if (ec == std::errc() && p == e) return word_kind::real;
    return word_kind::symbol;
}

bool append_atom_text(std::string& out, const vyr_atom& a) {
    switch (a.a_type) {
    case VYR_A_LONG: {
        char buf[32];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, a.a_w.w_long);
        out.append(buf, end);
        return true;
    }
    case VYR_A_FLOAT:
        append_float(out, a.a_w.w_float);
        return true;
    case VYR_A_SYM: {
        std::string_view s = a.a_w.w_sym && a.a_w.w_sym->s_name ? a.a_w.w_sym->s_name : "";
        if (needs_quotes(s))
            append_quoted(out, s);
        else
            out += s;
        return true;
    }
    case VYR_A_COMMA:
        out += ',';
        return true;
    case VYR_A_SEMI:
        out += ';';
        return true;
    default:
        return false;
    }
}

bool messages_to_text(std::span<const message> messages, std::string& out) {
    for (const message& m : messages) {
        for (size_t k = 0; k < m.size(); ++k) {
            if (k) out += ' ';
            if (!append_atom_text(out, m[k])) return false;
        }
        out += ";\n";
    }
    return true;
}

bool text_is_well_formed(std::string_view text, std::string* why) {
    // A backslash takes the character after it as it is, inside quotes or out; a quote opens
    // or closes a quoted part. Most files (a saved sequence's numbers) hold neither: the walk
    // starts at the first of them.
    bool quoted = false;
    const size_t n = text.size();
    const void* quote = n ? std::memchr(text.data(), '"', n) : nullptr;
    const void* backslash = n ? std::memchr(text.data(), '\\', n) : nullptr;
    size_t from = n;
    if (quote) from = size_t(static_cast<const char*>(quote) - text.data());
    if (backslash) from = std::min(from, size_t(static_cast<const char*>(backslash) - text.data()));
    for (size_t i = from; i < n; ++i) {
        const char c = text[i];
        if (c == '\\')
            ++i;
        else if (c == '"')
            quoted = !quoted;
    }
    const char* reason = quoted                                      ? "unterminated quote"
                         : text.find('\0') != std::string_view::npos ? "zero byte in a symbol"
                                                                     : nullptr;
    if (reason && why) *why = reason;
    return !reason;
}

bool messages_from_text(std::string_view text, std::vector<message>& out, std::string* why) {
    if (!text_is_well_formed(text, why)) return false;
    each_text_message(text, [&](const message& m) {
        out.emplace_back(m.begin(), m.end()); // one allocation, of its length
        return true;
    });
    return true;
}

void each_text_message(std::string_view text, const std::function<bool(const message&)>& take) {
    message current; // the atoms of the message being read, reused from one to the next
    symbol_cache symbols;
    size_t i = 0;
    const size_t n = text.size();
    bool going = true;
    auto end_message = [&] {
        if (current.empty()) return;
        going = take(current);
        current.clear();
    };
    // The atom is written in place: most words of a file are numbers of an event line.
    auto add_word = [&](std::string_view word, bool literal) {
        vyr_long integer = 0;
        double real = 0;
        const word_kind kind = literal ? word_kind::symbol : classify_word(word, &integer, &real);
        vyr_atom& a = current.emplace_back();
        if (kind == word_kind::integer) {
            a.a_type = VYR_A_LONG;
            a.a_w.w_long = integer;
        } else if (kind == word_kind::real) {
            a.a_type = VYR_A_FLOAT;
            a.a_w.w_float = real;
        } else {
            a.a_type = VYR_A_SYM;
            a.a_w.w_sym = symbols.get(word);
        }
    };
    // The last plain word and its atom: a file starts most of its lines with the same word
    // ("#X"), which is then neither classified nor looked up again.
    std::string_view last_word;
    vyr_atom last_atom{};
    while (going && i < n) {
        char c = text[i];
        // Most words of a file are integers of up to 18 digits, which cannot overflow: read
        // as they are scanned, before anything else is asked of the character. Others (longer,
        // or not ending where an integer would) are read again below, where classify_word
        // gives these the same value.
        if ((c >= '0' && c <= '9') || c == '-') {
            const size_t from = c == '-' ? i + 1 : i;
            size_t k = from;
            vyr_long v = 0;
            const int short_run = n - from >= 8 ? leading_digits(text.data() + from, &v) : 8;
            if (short_run < 8)
                k += size_t(short_run);
            else
                while (k < n && k - from < 18 && text[k] >= '0' && text[k] <= '9')
                    v = v * 10 + (text[k++] - '0');
            if (k > from && (k == n || ends_whole_word(text[k]))) {
                vyr_atom& a = current.emplace_back();
                a.a_type = VYR_A_LONG;
                a.a_w.w_long = c == '-' ? -v : v;
                // The space between the numbers of a line is passed over at once.
                i = k < n && text[k] == ' ' ? k + 1 : k;
                continue;
            }
        } else if (is_blank(c)) {
            ++i;
            continue;
        } else if (c == ';') {
            end_message();
            ++i;
            continue;
        } else if (c == ',') {
            vyr_atom a{};
            a.a_type = VYR_A_COMMA;
            current.push_back(a);
            ++i;
            continue;
        }
        // A plain word (no quote, no escape) is read in place.
        size_t end = i;
        while (end < n && !ends_plain_word(text[end]))
            ++end;
        if (end == n || ends_whole_word(text[end])) {
            const std::string_view word = text.substr(i, end - i);
            if (same_word(word, last_word)) {
                current.push_back(last_atom);
            } else {
                add_word(word, false);
                last_word = word;
                last_atom = current.back();
            }
            i = end < n && text[end] == ' ' ? end + 1 : end;
            continue;
        }
        // One word: quoted parts and backslash escapes make it a symbol whatever it spells.
        std::string word;
        bool literal = false;
        while (i < n) {
            c = text[i];
            if (c == '"') {
                literal = true;
                ++i;
                bool closed = false;
                while (i < n) {
                    char q = text[i++];
                    if (q == '\\' && i < n) {
                        word += text[i++];
                    } else if (q == '"') {
                        closed = true;
                        break;
                    } else {
                        word += q;
                    }
                }
                if (!closed) return; // text_is_well_formed tells it
                continue;
            }
            if (c == '\\') {
                literal = true;
                if (i + 1 < n) word += text[i + 1];
                i += 2;
                continue;
            }
            if (is_blank(c) || c == ';' || c == ',') break;
            word += c;
            ++i;
        }
        if (word.find('\0') != std::string::npos) return; // text_is_well_formed tells it
        add_word(word, literal);
    }
    if (going) end_message();
}

} // namespace vyr::files

// The text form of message lists: writing and parsing.
#include "files/message_forms.h"

#include <charconv>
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

bool messages_from_text(std::string_view text, std::vector<message>& out, std::string* why) {
    std::vector<message> parsed;
    message current;
    size_t i = 0;
    const size_t n = text.size();
    auto fail = [&](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    // Messages of a file mostly have the length of the one before: one allocation each.
    auto end_message = [&] {
        if (current.empty()) return;
        const size_t length = current.size();
        parsed.push_back(std::move(current));
        current = message();
        current.reserve(length);
    };
    auto add_word = [&](std::string_view word, bool literal) {
        vyr_atom a{};
        vyr_long integer = 0;
        double real = 0;
        word_kind kind = literal ? word_kind::symbol : classify_word(word, &integer, &real);
        if (kind == word_kind::integer)
            atom_setlong(&a, integer);
        else if (kind == word_kind::real)
            atom_setfloat(&a, real);
        else
            atom_setsym(&a, gensym(std::string(word).c_str()));
        current.push_back(a);
    };
    while (i < n) {
        char c = text[i];
        if (is_blank(c)) {
            ++i;
            continue;
        }
        if (c == ';') {
            end_message();
            ++i;
            continue;
        }
        if (c == ',') {
            vyr_atom a{};
            a.a_type = VYR_A_COMMA;
            current.push_back(a);
            ++i;
            continue;
        }
        // A plain word (no quote, no escape) is read in place: most are numbers.
        size_t end = i;
        while (end < n && !is_blank(text[end]) && text[end] != ';' && text[end] != ',' &&
               text[end] != '"' && text[end] != '\\' && text[end] != '\0')
            ++end;
        if (end == n || is_blank(text[end]) || text[end] == ';' || text[end] == ',') {
            add_word(text.substr(i, end - i), false);
            i = end;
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
                if (!closed) return fail("unterminated quote");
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
        if (word.find('\0') != std::string::npos) return fail("zero byte in a symbol");
        add_word(word, literal);
    }
    end_message();
    for (message& m : parsed)
        out.push_back(std::move(m));
    return true;
}

} // namespace vyr::files

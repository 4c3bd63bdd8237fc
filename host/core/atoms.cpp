// Atoms: setting, reading, and their text form (blank-separated words, numbers, "quoted text").
#include "core/state.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vyr {
namespace {

// Tests only the start of the word: "-.5" and "1abc" pass, "-" and "inf" do not. Whether the whole
// word is a number is left to word_atom, which requires the conversion to reach the end.
bool looks_numeric(const std::string& t) {
    size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    if (i < t.size() && t[i] == '.') ++i;
    return i < t.size() && t[i] >= '0' && t[i] <= '9';
}

// Tries an integer, then a float, then falls back to a symbol: 12 becomes a long, 1e3 a float,
// 1abc a symbol. Quoted words skip the numeric attempts, so "12" in quotes stays a symbol.
vyr_atom word_atom(const std::string& t, bool quoted) {
    vyr_atom a{};
    if (!quoted && looks_numeric(t)) {
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so a stale value would
        // reject a good number. An integer too big for long long fails here and is tried as a
        // float.
        errno = 0;
        long long n = std::strtoll(t.c_str(), &end, 10);
        if (*end == '\0' && errno == 0) {
            atom_setlong(&a, n);
            return a;
        }
        errno = 0;
        double f = std::strtod(t.c_str(), &end);
        // A word such as 1e999 overflows to infinity and is therefore kept as a symbol.
        if (*end == '\0' && std::isfinite(f)) {
            atom_setfloat(&a, f);
            return a;
        }
    }
    atom_setsym(&a, gensym(t.c_str()));
    return a;
}

} // namespace

// A quote opens quoted text only at the start of a word; inside a plain word it is an ordinary
// character, so ab"c d" gives the two words ab"c and d". A pair of quotes with nothing between
// them gives the empty symbol.
std::vector<vyr_atom> parse_atoms(std::string_view text) {
    std::vector<vyr_atom> out;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++i;
            continue;
        }
        std::string word;
        bool quoted = false;
        if (c == '"') {
            // Quoted text is one symbol; \" and \\ stand for themselves.
            quoted = true;
            ++i;
            while (i < n && text[i] != '"') {
                if (text[i] == '\\' && i + 1 < n) ++i;
                word += text[i++];
            }
            if (i < n) ++i; // the closing quote (a missing one ends at the end of the text)
        } else {
            while (i < n && text[i] != ' ' && text[i] != '\t' && text[i] != '\n' &&
                   text[i] != '\r') {
                if (text[i] == '\\' && i + 1 < n) ++i;
                word += text[i++];
            }
        }
        out.push_back(word_atom(word, quoted));
    }
    return out;
}

std::string atom_text(const vyr_atom& a) {
    char buf[64];
    switch (a.a_type) {
    case VYR_A_LONG:
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(a.a_w.w_long));
        return buf;
    case VYR_A_FLOAT:
        std::snprintf(buf, sizeof buf, "%g", a.a_w.w_float);
        return buf;
    case VYR_A_SYM:
        return a.a_w.w_sym ? a.a_w.w_sym->s_name : "";
    case VYR_A_OBJ:
        return "<object>";
    case VYR_A_SEMI:
        return ";";
    case VYR_A_COMMA:
        return ",";
    default:
        return "";
    }
}

// Symbols are joined without quotes, so one that contains a blank would be split if parse_atoms
// read the result; atom_gettext is the form that quotes.
std::string atoms_text(std::span<const vyr_atom> atoms) {
    std::string out;
    for (const vyr_atom& a : atoms) {
        if (!out.empty()) out += ' ';
        out += atom_text(a);
    }
    return out;
}

} // namespace vyr

extern "C" {

VYR_EXPORT void atom_setlong(vyr_atom* a, vyr_long n) {
    a->a_type = VYR_A_LONG;
    a->a_w.w_long = n;
}

VYR_EXPORT void atom_setfloat(vyr_atom* a, double f) {
    a->a_type = VYR_A_FLOAT;
    a->a_w.w_float = f;
}

// A null symbol is stored as the empty one, so an atom set here can have its name read without a
// null test.
VYR_EXPORT void atom_setsym(vyr_atom* a, vyr_symbol* s) {
    a->a_type = VYR_A_SYM;
    a->a_w.w_sym = s ? s : gensym("");
}

VYR_EXPORT void atom_setobj(vyr_atom* a, void* o) {
    a->a_type = VYR_A_OBJ;
    a->a_w.w_obj = static_cast<vyr_object*>(o);
}

VYR_EXPORT vyr_long atom_getlong(const vyr_atom* a) {
    if (!a) return 0;
    if (a->a_type == VYR_A_LONG) return a->a_w.w_long;
    if (a->a_type == VYR_A_FLOAT) {
        double f = a->a_w.w_float;
        // Out-of-range floats saturate instead of being undefined.
        if (!(f == f)) return 0;
        // The bound is 2^63, one more than INT64_MAX, which a double cannot represent. Below it
        // the cast truncates toward zero: -2.7 gives -2.
        if (f >= 9.2233720368547758e18) return INT64_MAX;
        if (f <= -9.2233720368547758e18) return INT64_MIN;
        return static_cast<vyr_long>(f);
    }
    return 0;
}

VYR_EXPORT double atom_getfloat(const vyr_atom* a) {
    if (!a) return 0;
    if (a->a_type == VYR_A_FLOAT) return a->a_w.w_float;
    if (a->a_type == VYR_A_LONG) return static_cast<double>(a->a_w.w_long);
    return 0;
}

VYR_EXPORT vyr_symbol* atom_getsym(const vyr_atom* a) {
    if (a && a->a_type == VYR_A_SYM && a->a_w.w_sym) return a->a_w.w_sym;
    return gensym("");
}

VYR_EXPORT void* atom_getobj(const vyr_atom* a) {
    if (a && a->a_type == VYR_A_OBJ) return a->a_w.w_obj;
    return nullptr;
}

// The value of *argv on entry picks the mode, so the caller must initialize it. Null asks for a
// new array, which the caller then owns. Otherwise *argc is the room in the caller's array and
// surplus atoms are dropped: room for 2 and the text 1 2 3 gives 1 2 and a count of 2.
VYR_EXPORT vyr_err atom_setparse(long* argc, vyr_atom** argv, const char* text) {
    if (!argc || !argv) return VYR_ERR_INVALID_PTR;
    std::vector<vyr_atom> atoms = vyr::parse_atoms(text ? text : "");
    if (!*argv) {
        // At least one slot, so that a non-null array always comes back.
        long count = static_cast<long>(atoms.size());
        auto* out = static_cast<vyr_atom*>(
            sysmem_newptr(static_cast<long>(sizeof(vyr_atom)) * (count > 0 ? count : 1)));
        if (!out) return VYR_ERR_OUT_OF_MEM;
        std::copy(atoms.begin(), atoms.end(), out);
        *argv = out;
        *argc = count;
        return VYR_ERR_NONE;
    }
    long room = *argc < 0 ? 0 : *argc;
    long count = std::min<long>(room, static_cast<long>(atoms.size()));
    std::copy(atoms.begin(), atoms.begin() + count, *argv);
    *argc = count;
    return VYR_ERR_NONE;
}

// Returns a new buffer in *text without reading the old pointer. The size includes the terminating
// zero, so the text a b reports 4, and no atoms give an empty string of size 1.
VYR_EXPORT vyr_err atom_gettext(long argc, const vyr_atom* argv, long* textsize, char** text,
                                long /*flags*/) {
    if (!textsize || !text) return VYR_ERR_INVALID_PTR;
    std::string out;
    for (long i = 0; i < argc && argv; ++i) {
        if (i) out += ' ';
        std::string word = vyr::atom_text(argv[i]);
        // An empty symbol would leave no trace in the text, and one with a blank would read as two
        // words.
        bool needs_quotes = argv[i].a_type == VYR_A_SYM &&
                            (word.empty() || word.find_first_of(" \t\n\"") != std::string::npos);
        if (needs_quotes) {
            out += '"';
            for (char c : word) {
                if (c == '"' || c == '\\') out += '\\';
                out += c;
            }
            out += '"';
        } else {
            out += word;
        }
    }
    auto* buf = static_cast<char*>(sysmem_newptr(static_cast<long>(out.size()) + 1));
    if (!buf) return VYR_ERR_OUT_OF_MEM;
    std::memcpy(buf, out.c_str(), out.size() + 1);
    *text = buf;
    *textsize = static_cast<long>(out.size()) + 1;
    return VYR_ERR_NONE;
}

} // extern "C"

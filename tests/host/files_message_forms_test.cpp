// The text and binary forms of message lists: exact round trips and refusal of bad bytes.
#include "files/message_forms.h"
#include "runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vyr/vyr.h>

using vyr::files::message;

namespace {

vyr_atom L(vyr_long n) {
    vyr_atom a{};
    atom_setlong(&a, n);
    return a;
}
vyr_atom F(double f) {
    vyr_atom a{};
    atom_setfloat(&a, f);
    return a;
}
// gensym gives one symbol for one text, so atoms made separately from equal text hold the same
// pointer. same_atom relies on this.
vyr_atom S(const char* s) {
    vyr_atom a{};
    atom_setsym(&a, gensym(s));
    return a;
}

// Types must match first, so the integer 5 and the float 5.0 differ. A form that lost the
// distinction would fail here.
bool same_atom(const vyr_atom& a, const vyr_atom& b) {
    if (a.a_type != b.a_type) return false;
    switch (a.a_type) {
    case VYR_A_LONG:
        return a.a_w.w_long == b.a_w.w_long;
    case VYR_A_FLOAT:
        // Compares the bits, because == would take -0.0 and 0.0 for the same number.
        return std::memcmp(&a.a_w.w_float, &b.a_w.w_float, sizeof(double)) == 0;
    case VYR_A_SYM:
        return a.a_w.w_sym == b.a_w.w_sym;
    default:
        // Types without a case here, such as the comma, are compared by type alone.
        return true;
    }
}

// A failed ASSERT returns from this helper only, not from the calling test. The sizes are checked
// before the atoms so that no index runs past the shorter list.
void expect_same(const std::vector<message>& a, const std::vector<message>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t m = 0; m < a.size(); ++m) {
        ASSERT_EQ(a[m].size(), b[m].size()) << "message " << m;
        for (size_t k = 0; k < a[m].size(); ++k)
            EXPECT_TRUE(same_atom(a[m][k], b[m][k])) << "message " << m << " atom " << k;
    }
}

// Every kind of atom the forms must keep exactly, including the words that look like numbers.
std::vector<message> tricky_messages() {
    // The floats include a whole number, 5.0, which must not return as an integer, a negative
    // zero, and 5e-324, the smallest positive double. Among the symbols, "60", "1e5" and "inf"
    // would read as numbers if written bare, and blanks, semicolons, commas, quotes and
    // backslashes would otherwise be taken as marks of the text form.
    return {
        {S("#N"), S("scrivlet"), S("seq1")},
        {S("#X"), L(0), L(-1), L(std::numeric_limits<vyr_long>::max()),
         L(std::numeric_limits<vyr_long>::min())},
        {S("#X"), F(0.1), F(5.0), F(-0.0), F(1e300), F(5e-324), F(-2.5e-7),
         F(std::numeric_limits<double>::infinity()), F(123456789012345678.0)},
        {S(""), S("60"), S("-3"), S("1.5"), S("1e5"), S("inf"), S("nan"), S("a b"), S("a;b"),
         S("a,b"), S("back\\slash"), S("quo\"te"), S("tab\there"), S("line\nbreak"), S("-"),
         S("99999999999999999999999"), S("+5"), S("5x")},
        {S("x"), {VYR_A_COMMA, {}}, S("y")},
    };
}

} // namespace

TEST(MessageText, WritesAtomsBlankSeparatedEachMessageEndedBySemicolonAndNewline) {
    std::string text;
    // The float 2.0 keeps its decimal part so that it reads back as a float. The symbol "60" gets
    // quotes to stay apart from the integer 60, and "a b" gets them because a blank would split
    // it.
    std::vector<message> m = {{S("#X"), L(0), L(60), F(1.5), F(2.0), S("60"), S("a b")},
                              {S("#X"), S("stop")}};
    ASSERT_TRUE(vyr::files::messages_to_text(m, text));
    EXPECT_EQ(text, "#X 0 60 1.5 2.0 \"60\" \"a b\";\n#X stop;\n");
}

TEST(MessageText, EveryAtomRoundTripsExactly) {
    std::string text;
    ASSERT_TRUE(vyr::files::messages_to_text(tricky_messages(), text));
    std::vector<message> back;
    ASSERT_TRUE(vyr::files::messages_from_text(text, back)) << text;
    expect_same(back, tricky_messages());
}

TEST(MessageText, ReadsHandWrittenTextAndRefusesAnUnterminatedQuote) {
    std::vector<message> out;
    // Blanks, tabs and newlines all separate atoms. Semicolons with nothing between them give no
    // empty message, so ";;" and the later newline and semicolon add none, and the end of the text
    // closes "last 3" without a semicolon: three messages in all.
    ASSERT_TRUE(vyr::files::messages_from_text("  a  1\t2.5 ;; b \"c d\"\n;last 3", out));
    expect_same(out, {{S("a"), L(1), F(2.5)}, {S("b"), S("c d")}, {S("last"), L(3)}});
    // Starts with a message in it to show that a refused text leaves the caller's list alone,
    // although "a" was readable before the open quote.
    std::vector<message> kept = {{S("kept")}};
    EXPECT_FALSE(vyr::files::messages_from_text("a \"open", kept));
    expect_same(kept, {{S("kept")}});
}

TEST(MessageText, QuotesEscapesAndZeroBytesAreFoundWhereverTheyStand) {
    // Each mark, at the start, the end and places between of texts of several lengths (around
    // the edges of 32-byte blocks, where a search of many bytes at a time would turn).
    struct mark_case {
        std::string mark;
        const char* why; // null: well formed
    };
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes, at which a plain literal would end. An escaped quote
    // opens nothing, and a backslash does not excuse a zero byte after it. When a text has both
    // faults, as with a zero followed by a lone quote, the unterminated quote is the one reported,
    // though the zero stands first.
    const std::vector<mark_case> marks = {
        {"\"", "unterminated quote"},
        {"\"a b\"", nullptr},
        {"\\\"", nullptr},
        {"\\\\", nullptr},
        {"\\", nullptr}, // a backslash at the very end takes nothing
        {"\0"s, "zero byte in a symbol"},
        {"\"a\0b\""s, "zero byte in a symbol"},
        {"\\\0"s, "zero byte in a symbol"},
        {"\0 \""s, "unterminated quote"},
        {"\" \\\" \"", nullptr},
    };
    for (size_t length : {0, 31, 32, 33, 64, 65, 130})
        for (size_t at : {0, 1, 30, 31, 32, 33, 63, 64, 65, 96, 129})
            for (const mark_case& m : marks) {
                // A place past the end would make insert throw. A place equal to the length is
                // kept and puts the mark at the very end.
                if (at > length) continue;
                std::string text;
                while (text.size() < length)
                    text += "12 3456;\n";
                // The filler grows by 9 bytes at a time, so it is cut back to the exact length:
                // for 31, four copies make 36 and 5 are dropped. It holds no quote, backslash or
                // zero, which leaves the inserted mark as the sole cause of a refusal.
                text.resize(length);
                text.insert(at, m.mark);
                std::string why;
                const bool good = vyr::files::text_is_well_formed(text, &why);
                EXPECT_EQ(good, m.why == nullptr) << length << " " << at << " " << m.mark;
                // The reason is compared only when a refusal was both expected and given. For
                // well-formed marks m.why is null and cannot be compared with a string.
                if (m.why && !good) {
                    EXPECT_EQ(why, m.why) << length << " " << at << " " << m.mark;
                }
            }
}

TEST(MessageText, AWordRepeatedFromLineToLineReadsAsItsOwnEachTime) {
    // Words that follow one another, alike or nearly so, each give the atom of their own text.
    const std::string text = "#X 1; #X 2; #Y 3; #X 4; 1.5 a; 1.5 b; 1.6 c; ab 1; ba 2; aa; a; "
                             "inf; inf; abc; abd; \"#X\" 5; #X 6";
    // The neighbours differ in one character (1.5 and 1.6, abc and abd), in order (ab and ba) or
    // in length (aa and a), so reusing the previous word's atom after a partial comparison would
    // show. Bare inf reads as a float, and "#X" with quotes gives the same symbol as without.
    std::vector<message> out;
    ASSERT_TRUE(vyr::files::messages_from_text(text, out));
    expect_same(out, {{S("#X"), L(1)},
                      {S("#X"), L(2)},
                      {S("#Y"), L(3)},
                      {S("#X"), L(4)},
                      {F(1.5), S("a")},
                      {F(1.5), S("b")},
                      {F(1.6), S("c")},
                      {S("ab"), L(1)},
                      {S("ba"), L(2)},
                      {S("aa")},
                      {S("a")},
                      {F(INFINITY)},
                      {F(INFINITY)},
                      {S("abc")},
                      {S("abd")},
                      {S("#X"), L(5)},
                      {S("#X"), L(6)}});
}

TEST(MessageText, NumbersOfEveryLengthReadAsTheirWordWhateverEndsThem) {
    // Short runs of digits are read eight bytes at a time: every length, sign, following
    // character and place in the text (near its end fewer than eight bytes are left) must read
    // as the word itself would.
    const std::string digits = "98765432109876543210";
    // Twenty digits are more than a signed 64-bit integer can hold, so the lengths run from one
    // digit to past that limit.
    for (size_t length = 1; length <= digits.size(); ++length)
        for (const char* sign : {"", "-"})
            for (const char* after : {"", " 7", ";", ",", "x", "\xff", ".5", "9"})
                for (const char* tail : {"", " 1 2 3 4 5 6 7 8;"}) {
                    const std::string word = sign + digits.substr(0, length) + after;
                    const std::string text = word + tail;
                    // The word ends at the first blank, semicolon or comma, or else takes in
                    // everything. "98 7" leaves "98", while "98.5", "98x" and a following 0xFF
                    // byte stay part of one word, which then may be a real or a symbol.
                    const std::string whole = word.substr(0, word.find_first_of(" ;,"));
                    vyr_atom expected{};
                    vyr_long integer = 0;
                    double real = 0;
                    // The expected atom comes from classifying the word by itself, so the test
                    // holds the reader to the same answer without writing out each value.
                    switch (vyr::files::classify_word(whole, &integer, &real)) {
                    case vyr::files::word_kind::integer:
                        expected = L(integer);
                        break;
                    case vyr::files::word_kind::real:
                        expected = F(real);
                        break;
                    default:
                        expected = S(whole.c_str());
                    }
                    std::vector<message> out;
                    ASSERT_TRUE(vyr::files::messages_from_text(text, out)) << text;
                    ASSERT_FALSE(out.empty()) << text;
                    ASSERT_FALSE(out[0].empty()) << text;
                    EXPECT_TRUE(same_atom(out[0][0], expected)) << text;
                }
}

TEST(MessageBinary, EveryAtomRoundTripsExactly) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(vyr::files::messages_to_binary(tricky_messages(), bytes));
    EXPECT_EQ(std::memcmp(bytes.data(), "vyrb", 4), 0);
    std::vector<message> back;
    ASSERT_TRUE(vyr::files::messages_from_binary(bytes, back));
    expect_same(back, tricky_messages());
}

TEST(MessageBinary, RefusesEveryTruncationAndTrailingBytesLeavingTheListUnchanged) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(vyr::files::messages_to_binary(tricky_messages(), bytes));
    // Each proper prefix is tried, from no bytes at all to all but the last one, so the cut falls
    // inside the header, counts, type bytes and values in turn.
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::vector<message> out = {{S("kept")}};
        EXPECT_FALSE(vyr::files::messages_from_binary(std::span(bytes.data(), n), out)) << n;
        ASSERT_EQ(out.size(), 1u);
    }
    // One byte too many is refused as well: the messages must use up the input exactly.
    bytes.push_back(0);
    std::vector<message> out;
    EXPECT_FALSE(vyr::files::messages_from_binary(bytes, out));
    EXPECT_TRUE(out.empty());
}

TEST(MessageBinary, RefusesLyingCountsUnknownTypesAndAZeroByteInASymbol) {
    // magic, version 1, then the rest.
    // Sized first: GCC 12 at -O3 misreads an insert onto a short literal vector as overflowing.
    auto with = [](const std::vector<uint8_t>& rest) {
        // The version takes two bytes, high byte first. The four-byte counts in the cases below
        // have the same order.
        const uint8_t head[] = {'v', 'y', 'r', 'b', 0, 1};
        std::vector<uint8_t> b(sizeof head + rest.size());
        std::copy(std::begin(head), std::end(head), b.begin());
        std::copy(rest.begin(), rest.end(), b.begin() + sizeof head);
        return b;
    };
    // After the header come the message count, each message's atom count, and for each atom a type
    // byte and its value; a symbol's value is a length and that many bytes. The huge counts claim
    // about four thousand million items with at most one byte following, so they must be refused
    // against the bytes that are left.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"huge message count", with({0xFF, 0xFF, 0xFF, 0xFF})},
        {"huge atom count", with({0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"huge symbol length", with({0, 0, 0, 1, 0, 0, 0, 1, 's', 0xFF, 0xFF, 0xFF, 0xFF, 'a'})},
        {"unknown type", with({0, 0, 0, 1, 0, 0, 0, 1, 'q'})},
        {"zero byte", with({0, 0, 0, 1, 0, 0, 0, 1, 's', 0, 0, 0, 3, 'a', 0, 'b'})},
        {"wrong version", {'v', 'y', 'r', 'b', 0, 2, 0, 0, 0, 0}},
        {"wrong magic", {'v', 'y', 'r', 'x', 0, 1, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<message> out;
        EXPECT_FALSE(vyr::files::messages_from_binary(c.bytes, out)) << c.what;
    }
    // The same header with a count of 0 is accepted as an empty list, which shows that the cases
    // built on it were refused for what follows the header.
    std::vector<message> out;
    EXPECT_TRUE(vyr::files::messages_from_binary(with({0, 0, 0, 0}), out));
}

TEST(MessageList, GetatomWalksEveryAtomOfEveryMessageThenAnswersOne) {
    vyr::Host host;
    vyr_binbuf* b = binbuf_new();
    // Each letter of the format names the type of one argument: s a symbol, l an integer, f a
    // float. The 7 is cast because a variadic call does no conversion to the type the letter
    // promises.
    binbuf_vinsert(b, "sl", gensym("#N"), vyr_long(7));
    // An empty format adds nothing that counts: two messages are reported below, and the text form
    // has two lines.
    binbuf_vinsert(b, "");
    binbuf_vinsert(b, "sf", gensym("x"), 2.5);
    // Both positions start at 0 and are moved on by binbuf_getatom itself, across the end of a
    // message too. The loop ends at its first nonzero answer.
    long msg = 0, index = 0;
    vyr_atom a;
    std::vector<std::string> seen;
    while (binbuf_getatom(b, &msg, &index, &a) == 0)
        seen.push_back(vyr::atom_text(a));
    EXPECT_EQ(seen, (std::vector<std::string>{"#N", "7", "x", "2.5"}));
    EXPECT_EQ(binbuf_getmessagecount(b), 2);
    char* text = nullptr;
    long size = 0;
    ASSERT_EQ(binbuf_totext(b, &text, &size), 0);
    EXPECT_STREQ(text, "#N 7;\nx 2.5;\n");
    // The text was allocated for the caller, who must free it. The list itself is a separate
    // object with its own free.
    sysmem_freeptr(text);
    freeobject(reinterpret_cast<vyr_object*>(b));
}

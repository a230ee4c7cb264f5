/*
 * Checks text operations on character arrays of fixed size, where a text ends at its first NUL or,
 * failing that, at the end of the array. Most tests run a table of cases: Holding and Exactly
 * build the arrays, one operation runs, and Text reads the result back for comparison. The
 * operations differ in whether they may fill the last character, and in whether a range or count
 * that does not fit is cut or refused; the tables pin this down for each. The last tests look at
 * the bytes behind a full array and at spans of no length.
 */
#include "foundation/Strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Arrays of exactly their capacity on the heap, so the address sanitizer
// catches any access one past the end. Bytes behind the text hold '#', so a
// missing NUL shows up as stray characters in the text.
std::vector<char> Holding(std::string_view text, std::size_t capacity) {
  // Holding("ab", 4) gives a, b, NUL, #. A text as long as the capacity or longer fills the array
  // and gets no NUL.
  std::vector<char> array(capacity, '#');
  const std::size_t n = std::min(text.size(), capacity);
  std::copy_n(text.begin(), n, array.begin());
  if (n < capacity) array[n] = '\0';
  return array;
}

// A source whose text ends with its array, not with a NUL.
std::vector<char> Exactly(std::string_view text) { return Holding(text, text.size()); }

// The text of an array; its length equals the capacity exactly when the array
// holds no NUL.
std::string Text(std::span<const char> s) {
  // Built from a pointer and a length, because a full array has no NUL for a string constructor to
  // stop at.
  return {s.data(), static_cast<std::size_t>(Strings::Length(s))};
}

// Longer than both a 256-character array and the 255 characters that a Pascal string's length byte
// can count.
const std::string long300(300, 'a');

// The arrays belong to the case. The loops copy each case, since the operations write into `dst`
// and the tables are const.
struct CopyCase {
  const char* what;
  std::vector<char> dst;
  std::vector<char> src;
  std::string expected;
};

TEST(StringsLength, StopsAtNulOrArrayEnd) {
  EXPECT_EQ(Strings::Length(Exactly("abcd")), 4);
  EXPECT_EQ(Strings::Length(Holding("ab", 8)), 2);
  EXPECT_EQ(Strings::Length(std::span<const char>{}), 0);
  // The literal arrives as an array of six characters, its own closing NUL included; the inner NUL
  // ends the text.
  EXPECT_EQ(Strings::Length("ab\0cd"), 2);
}

TEST(StringsAssign, KeepsAtMostHCharactersExceptInFourCharacterArrays) {
  // H is the last index of an array, its capacity less one. 256 characters thus take 255 and a
  // NUL, 5 take 4, and 1 takes none. An array of exactly 4 is the exception: it may be filled to
  // the end, so TEXT fits without a NUL.
  const std::vector<CopyCase> cases = {
      {"300 characters into 256", Holding("", 256), Exactly(long300), std::string(255, 'a')},
      {"TEXT into 4, no NUL", Holding("", 4), Exactly("TEXT"), "TEXT"},
      {"longer text into 4", Holding("", 4), Exactly("TEXTS"), "TEXT"},
      {"short text into 4", Holding("zzz", 4), Holding("AB", 3), "AB"},
      {"fills a 5-character array", Holding("", 5), Exactly("abcdefgh"), "abcd"},
      {"source ends at its NUL", Holding("", 8), Holding("abc", 6), "abc"},
      {"source ends with its array", Holding("zzzzzz", 8), Exactly("xyz"), "xyz"},
      {"empty source array", Holding("zz", 4), Exactly(""), ""},
      {"one-character array", Holding("z", 1), Exactly("x"), ""},
  };
  for (CopyCase c : cases) {
    SCOPED_TRACE(c.what);
    Strings::Assign(c.dst, c.src);
    EXPECT_EQ(Text(c.dst), c.expected);
  }
}

TEST(StringsAssign, AcceptsLiteralsAndStandardArrays) {
  char buf[16];
  Strings::Assign(buf, "abc");
  std::array<char, 4> code{};
  Strings::Assign(code, "TEXT");
  EXPECT_TRUE(Strings::Equal(buf, "abc"));
  EXPECT_EQ(Strings::Length(code), 4);
  // Built from both ends of the array, since these four characters have no NUL behind them.
  EXPECT_EQ(std::string(code.begin(), code.end()), "TEXT");
}

TEST(StringsConcat, NeverFillsTheLastCharacter) {
  // Here four-character arrays are no exception: "ab" in 4 has room for one character more before
  // the NUL, giving "abx". A text already H long or filling its array stays as it is, and a full
  // one gets no NUL.
  const std::vector<CopyCase> cases = {
      {"appends", Holding("abc", 8), Exactly("de"), "abcde"},
      {"text of length H unchanged", Holding("abc", 4), Exactly("x"), "abc"},
      {"full array unchanged", Holding("abcd", 4), Exactly("x"), "abcd"},
      {"cut before the last character", Holding("ab", 4), Exactly("xyz"), "abx"},
      {"300 characters onto an empty 256", Holding("", 256), Exactly(long300),
       std::string(255, 'a')},
      {"source ends at its NUL", Holding("a", 8), Holding("xy", 5), "axy"},
      {"one-character array", Holding("", 1), Exactly("x"), ""},
  };
  for (CopyCase c : cases) {
    SCOPED_TRACE(c.what);
    Strings::Concat(c.dst, c.src);
    EXPECT_EQ(Text(c.dst), c.expected);
  }
}

TEST(StringsConcat, AppendingATextToItselfDoublesItOnce) {
  std::vector<char> s = Holding("abc", 16);
  // Source and destination are the same array, so the source's length must be settled before the
  // first character is written. The first one copied lands on the NUL at index 3; a copy that
  // looked for that NUL as it went would chase its own output.
  Strings::Concat(s, s);
  EXPECT_EQ(Text(s), "abcabc");
}

// What a device returned reaches the notebook as one line of printable
// text: a blank serial of erased cells (no NUL in its field), control
// characters, the backslash itself.
TEST(StringsConcatEscaped, ShowsEveryByteOfADeviceFieldAsPrintableText) {
  // A byte that is not printable becomes four characters, a backslash becomes two. In the last
  // case two bytes make eight characters for an array of 8; only seven fit before the NUL, so the
  // cut falls inside the second escape.
  const std::vector<CopyCase> cases = {
      {"printable text as it is", Holding("Serial: ", 32), Exactly("123456R"), "Serial: 123456R"},
      {"erased cells, no NUL", Holding("", 32), Exactly("\xFF\xFF\xFF"), "\\xFF\\xFF\\xFF"},
      {"control characters and the backslash", Holding("", 32), Holding("a\r\n\\b\x1B", 8),
       "a\\x0D\\x0A\\\\b\\x1B"},
      {"ends at the field's NUL", Holding("", 32), Holding(std::string_view("ab\0\xFF", 4), 4), "ab"},
      {"cut to the destination", Holding("", 8), Exactly("\x01\x02"), "\\x01\\x0"},
  };
  for (CopyCase c : cases) {
    SCOPED_TRACE(c.what);
    Strings::ConcatEscaped(c.dst, c.src);
    EXPECT_EQ(Text(c.dst), c.expected);
  }
}

TEST(StringsInsert, CutsToHCharacters) {
  struct Case {
    const char* what;
    std::vector<char> dst;
    std::vector<char> src;
    int pos;
    std::string expected;
  };
  // A position from 0 up to the text's length is taken, any other leaves the text alone. The
  // result is cut to H: "abcd" in 6 with XY at 1 would be aXYbcd, and keeps five characters. In a
  // full array of 4 the result drops to three, since a NUL is now written; inserting behind it
  // therefore loses both the X and the d.
  const std::vector<Case> cases = {
      {"inside", Holding("abc", 256), Exactly("XY"), 1, "aXYbc"},
      {"at the front", Holding("abc", 8), Exactly("XY"), 0, "XYabc"},
      {"at the end", Holding("abc", 8), Exactly("XY"), 3, "abcXY"},
      {"beyond the text", Holding("abc", 256), Exactly("XY"), 4, "abc"},
      {"negative position", Holding("abc", 8), Exactly("XY"), -1, "abc"},
      {"empty source", Holding("abc", 8), Holding("", 4), 1, "abc"},
      {"tail cut", Holding("abcd", 6), Exactly("XY"), 1, "aXYbc"},
      {"source cut, tail lost", Holding("abcd", 6), Exactly("WXYZ12"), 2, "abWXY"},
      {"into a full array", Holding("abcd", 4), Exactly("X"), 0, "Xab"},
      {"behind a full array", Holding("abcd", 4), Exactly("X"), 4, "abc"},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    Strings::Insert(c.dst, c.src, c.pos);
    EXPECT_EQ(Text(c.dst), c.expected);
  }
}

TEST(StringsDelString, DeletesOnlyRangesInsideTheText) {
  struct Case {
    std::vector<char> s;
    int pos;
    int count;
    std::string expected;
  };
  // A range that runs past the end is refused whole, not shortened: 5 characters from 2 in "abcd"
  // delete nothing. A full array gains a NUL once it has become shorter.
  const std::vector<Case> cases = {
      {Holding("abcd", 8), 2, 2, "ab"},
      {Holding("abcd", 8), 2, 5, "abcd"},
      {Holding("abcdef", 8), 1, 2, "adef"},
      {Holding("abcd", 8), -1, 2, "abcd"},
      {Holding("abcd", 8), 1, 0, "abcd"},
      {Holding("abcd", 8), 4, 1, "abcd"},
      {Exactly("abcd"), 0, 1, "bcd"},
  };
  for (Case c : cases) {
    SCOPED_TRACE(testing::Message() << c.pos << "," << c.count);
    Strings::DelString(c.s, c.pos, c.count);
    EXPECT_EQ(Text(c.s), c.expected);
  }
}

TEST(StringsSubstring, CutsTheCountToTheDestination) {
  struct Case {
    const char* what;
    std::size_t capacity;
    std::vector<char> src;
    int pos;
    int count;
    std::string expected;
  };
  // The count is first cut to the destination's capacity, and only then must the range lie inside
  // the text. A count of 10 into 4 becomes 4: eight characters have them, three do not, and the
  // result is empty. A refused range clears the destination rather than leaving its old text.
  const std::vector<Case> cases = {
      {"inside", 8, Holding("hello", 8), 1, 3, "ell"},
      {"count over capacity, source has them", 4, Exactly("abcdefgh"), 0, 10, "abcd"},
      {"count over capacity, source too short", 4, Holding("abc", 8), 0, 10, ""},
      {"count of H gets a NUL", 4, Exactly("abcdef"), 1, 3, "bcd"},
      {"runs past the text", 8, Holding("hello", 8), 3, 3, ""},
      {"negative position", 8, Holding("hello", 8), -1, 2, ""},
      {"zero count", 8, Holding("hello", 8), 1, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The old text "zz" shows whether a refused call clears the destination.
    std::vector<char> dst = Holding("zz", c.capacity);
    Strings::Substring(dst, c.src, c.pos, c.count);
    EXPECT_EQ(Text(dst), c.expected);
  }
}

TEST(StringsExtract, MovesOrLeavesBothUntouched) {
  struct Case {
    const char* what;
    std::size_t capacity;
    std::vector<char> src;
    int pos;
    int count;
    std::string expectedDst;
    std::string expectedSrc;
  };
  // Unlike Substring, a count above the capacity is refused here, not cut, so no character is
  // taken out of the source without reaching the destination. A count equal to the capacity is
  // still accepted and fills it without a NUL. A refused call leaves the source whole and the
  // destination empty.
  const std::vector<Case> cases = {
      {"inside", 8, Holding("hello", 8), 1, 3, "ell", "ho"},
      {"count over capacity", 4, Exactly("abcdefgh"), 0, 10, "", "abcdefgh"},
      {"count of capacity, no NUL", 4, Exactly("abcdefgh"), 2, 4, "cdef", "abgh"},
      {"whole text", 8, Holding("hello", 8), 0, 5, "hello", ""},
      {"runs past the text", 8, Holding("hello", 8), 3, 3, "", "hello"},
      {"negative position", 8, Holding("hello", 8), -1, 2, "", "hello"},
      {"zero count", 8, Holding("hello", 8), 1, 0, "", "hello"},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<char> dst = Holding("zz", c.capacity);
    Strings::Extract(dst, c.src, c.pos, c.count);
    EXPECT_EQ(Text(dst), c.expectedDst);
    EXPECT_EQ(Text(c.src), c.expectedSrc);
  }
}

TEST(StringsSearch, FindsFirstOccurrenceFromStart) {
  struct Case {
    std::vector<char> s;
    std::vector<char> pattern;
    int start;
    bool fold;
    int expected;
  };
  // The result is an index into the whole text, not one relative to the start: "bc" from 2 is
  // found at 4. A start at or past the text's length, a negative one and an empty pattern all give
  // -1. Folding covers ASCII letters only, so the bytes E9 and C9 stay different.
  const std::vector<Case> cases = {
      {Holding("abcabc", 8), Exactly("bc"), 0, false, 1},
      {Holding("abcabc", 8), Exactly("bc"), 2, false, 4},
      {Holding("abcabc", 8), Exactly("bc"), 5, false, -1},
      {Holding("abcabc", 8), Exactly("c"), 5, false, 5},
      {Holding("abcabc", 8), Exactly("c"), 6, false, -1},
      {Holding("abcabc", 8), Exactly("a"), 7, false, -1},
      {Holding("abcabc", 8), Exactly("a"), -1, false, -1},
      {Holding("abcabc", 8), Holding("", 4), 0, false, -1},
      {Holding("abc", 8), Exactly("abcd"), 0, false, -1},
      {Exactly("abcd"), Holding("cd", 8), 0, false, 2},
      {Holding("abcabc", 8), Exactly("BC"), 0, false, -1},
      {Holding("Hello", 8), Exactly("lL"), 0, true, 2},
      {Holding("x\xE9y", 8), Exactly("\xC9"), 0, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Text(c.s) << " / " << Text(c.pattern) << " from "
                                    << c.start);
    const int found = c.fold ? Strings::SearchCap(c.s, c.pattern, c.start)
                             : Strings::Search(c.s, c.pattern, c.start);
    EXPECT_EQ(found, c.expected);
  }
}

TEST(StringsCount, CountsOverlappingOccurrences) {
  // After a match the search goes on one character later, not behind the match: "aa" lies in
  // "aaaa" at 0, 1 and 2. An empty pattern counts as not found, as in Search.
  EXPECT_EQ(Strings::Count("aaaa", "aa"), 3);
  EXPECT_EQ(Strings::Count("abab", "ab"), 2);
  EXPECT_EQ(Strings::Count("abab", ""), 0);
  EXPECT_EQ(Strings::Count("", "a"), 0);
}

TEST(StringsCompare, ComparesUnsignedBytesUpToTheText) {
  struct Case {
    std::vector<char> a;
    std::vector<char> b;
    int compare;
    bool equalCap;
  };
  // The result is exactly -1, 0 or 1, and a text that is the beginning of the other one is
  // smaller. Bytes compare unsigned: 0x80 ranks above 'a' (0x61), where a signed char would make
  // it negative. Characters behind the NUL do not count, so two empty texts in arrays of different
  // size are equal.
  const std::vector<Case> cases = {
      {Holding("abc", 8), Holding("abd", 8), -1, false},
      {Holding("abd", 8), Holding("abc", 8), 1, false},
      {Holding("abc", 8), Holding("ab", 8), 1, false},
      {Holding("ab", 8), Holding("abc", 8), -1, false},
      {Holding("ab", 8), Holding("AB", 8), 1, true},
      {Holding("", 8), Holding("", 2), 0, true},
      {Exactly("abc"), Holding("abc", 8), 0, true},
      {Holding("\x80", 4), Holding("a", 4), 1, false},
      {Holding("\xE9", 4), Holding("\xC9", 4), 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Text(c.a) << " / " << Text(c.b));
    EXPECT_EQ(Strings::Compare(c.a, c.b), c.compare);
    // Equal has to agree with Compare: true exactly where Compare gives 0.
    EXPECT_EQ(Strings::Equal(c.a, c.b), c.compare == 0);
    EXPECT_EQ(Strings::EqualCap(c.a, c.b), c.equalCap);
  }
}

TEST(StringsComp, ComparesRangesClippedToTheArrays) {
  struct Case {
    std::vector<char> a;
    std::vector<char> b;
    // Both starts come before both ends, in the order Comp takes them. An end is exclusive: 1 to 4
    // of "xabcx" is "abc".
    int startA, startB, endA, endB;
    bool fold;
    int expected;
  };
  // Ends are cut to the array and negative starts raised to 0, so 0 to 100 and -5 to 3 both mean
  // the whole of "abc". A start at or past the array's end leaves an empty range, which is smaller
  // than one with characters. A longer range that begins with the other is greater, as in the
  // second case.
  const std::vector<Case> cases = {
      {Exactly("xabcx"), Exactly("abc"), 1, 0, 4, 3, false, 0},
      {Exactly("xabcx"), Exactly("abc"), 1, 0, 5, 3, false, 1},
      {Exactly("xab"), Exactly("abc"), 1, 0, 3, 3, false, -1},
      {Exactly("ABC"), Exactly("abd"), 0, 0, 2, 2, true, 0},
      {Exactly("ABC"), Exactly("abd"), 0, 0, 3, 3, true, -1},
      {Exactly("abc"), Exactly("abc"), 0, 0, 100, 100, false, 0},
      {Exactly("abc"), Exactly("abc"), -5, -5, 3, 3, false, 0},
      {Exactly("abc"), Exactly("abc"), 3, 0, 3, 3, false, -1},
      {Exactly("abc"), Exactly("abc"), 0, 9, 3, 3, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Text(c.a) << "[" << c.startA << "," << c.endA << ") / "
                                    << Text(c.b) << "[" << c.startB << "," << c.endB << ")");
    EXPECT_EQ(Strings::Comp(c.a, c.b, c.startA, c.startB, c.endA, c.endB, c.fold), c.expected);
  }
}

TEST(StringsCapitalize, FoldsOnlyAsciiSmallLetters) {
  // The destination may be filled to its last character without a NUL, whatever its size, unlike
  // with Assign. Bytes outside ASCII, such as F6, pass unchanged.
  const std::vector<CopyCase> cases = {
      {"mixed", Holding("", 16), Exactly("Hello, w\xF6rld!"), "HELLO, W\xF6RLD!"},
      {"fills the destination", Holding("", 3), Exactly("abcdef"), "ABC"},
      {"source ends at its NUL", Holding("zzzzz", 8), Holding("az", 4), "AZ"},
  };
  for (CopyCase c : cases) {
    SCOPED_TRACE(c.what);
    // The source comes first here, the destination second, the other way round from Assign and
    // Concat.
    Strings::Capitalize(c.src, c.dst);
    EXPECT_EQ(Text(c.dst), c.expected);
  }
}

TEST(StringsReplace, ReplacesEveryCharacter) {
  // The source is copied with the character exchanged, and the copy is cut to the destination:
  // "a.b.c" into 3 keeps "a/b" and has no NUL.
  const std::vector<CopyCase> cases = {
      {"every dot", Holding("", 16), Exactly("a.b.c"), "a/b/c"},
      {"fills the destination", Holding("", 3), Exactly("a.b.c"), "a/b"},
      {"nothing to replace", Holding("zzzzz", 8), Holding("abc", 8), "abc"},
  };
  for (CopyCase c : cases) {
    SCOPED_TRACE(c.what);
    Strings::Replace(c.dst, c.src, '.', '/');
    EXPECT_EQ(Text(c.dst), c.expected);
  }
}

TEST(StringsTrim, RemovesTheCharacterWhereAsked) {
  using Trimmer = void (*)(std::span<char>, char);
  struct Case {
    const char* what;
    Trimmer trim;
    std::vector<char> s;
    char ch;
    std::string expected;
  };
  // Trim takes the character out wherever it stands, inside the text too; the other two stop at
  // the first character that differs. Full arrays matter twice: with nothing removed there is no
  // room for a NUL, and with something removed one has to be written, or the old characters would
  // still count as text.
  const std::vector<Case> cases = {
      {"Trim everywhere", Strings::Trim, Holding(" a b  c ", 16), ' ', "abc"},
      {"Trim full array", Strings::Trim, Exactly("xaxa"), 'x', "aa"},
      {"Trim nothing in full array", Strings::Trim, Exactly("abcd"), 'x', "abcd"},
      {"TrimLeading", Strings::TrimLeading, Holding("  a", 8), ' ', "a"},
      {"TrimLeading keeps inner", Strings::TrimLeading, Holding("xxaxb", 8), 'x', "axb"},
      {"TrimLeading nothing", Strings::TrimLeading, Holding("abc", 8), 'x', "abc"},
      {"TrimLeading all of full array", Strings::TrimLeading, Exactly("xxxx"), 'x', ""},
      {"TrimLeading full array", Strings::TrimLeading, Exactly("xabc"), 'x', "abc"},
      {"TrimTrailing all", Strings::TrimTrailing, Holding("xxx", 8), 'x', ""},
      {"TrimTrailing keeps inner", Strings::TrimTrailing, Holding("a b  ", 8), ' ', "a b"},
      {"TrimTrailing full array", Strings::TrimTrailing, Exactly("abxx"), 'x', "ab"},
      {"TrimTrailing empty", Strings::TrimTrailing, Holding("", 4), 'x', ""},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    c.trim(c.s, c.ch);
    EXPECT_EQ(Text(c.s), c.expected);
  }
}

TEST(StringsPascal, ToPascalKeepsAtMost255Characters) {
  Strings::PascalString p;
  p.fill('#');
  Strings::ToPascal(Exactly(long300), p);
  // The length is a single byte, so 300 characters are cut to 255.
  EXPECT_EQ(p[0], 255);
  EXPECT_TRUE(std::all_of(p.begin() + 1, p.end(), [](unsigned char c) { return c == 'a'; }));

  // Filled again, so that the zero found behind the short text must have been written by this
  // call.
  p.fill('#');
  Strings::ToPascal(Exactly("abc"), p);
  EXPECT_EQ(p[0], 3);
  EXPECT_EQ(std::string(p.begin() + 1, p.begin() + 4), "abc");
  EXPECT_EQ(p[4], 0);
}

TEST(StringsPascal, FromPascalReadsTheLengthUnsigned) {
  Strings::PascalString p;
  p.fill('b');
  // 200 does not fit a signed char, which would read it as -56 and copy nothing or far too much.
  p[0] = 200;
  std::vector<char> dst = Holding("", 256);
  Strings::FromPascal(p, dst);
  EXPECT_EQ(Text(dst), std::string(200, 'b'));

  p[0] = 255;
  std::vector<char> small = Holding("", 16);
  Strings::FromPascal(p, small);
  // Cut to the destination's 16 characters, all of them used and no NUL added.
  EXPECT_EQ(Text(small), std::string(16, 'b'));

  p[0] = 0;
  // `dst` still holds the 200 characters from above, so an empty text has to clear it.
  Strings::FromPascal(p, dst);
  EXPECT_EQ(Text(dst), "");
}

TEST(StringsPascal, RoundTrip) {
  Strings::PascalString p;
  std::vector<char> back = Holding("", 32);
  Strings::ToPascal("Tlv3 data", p);
  Strings::FromPascal(p, back);
  EXPECT_EQ(Text(back), "Tlv3 data");
}

// The text array sits right in front of a guard, so a write one past the
// array shows even without the sanitizer.
template <std::size_t N>
struct Guarded {
  std::array<char, N> text;
  std::array<char, 8> guard;
};

template <std::size_t N>
void ExpectFullArrayNeverWrittenBeyond() {
  // 22 characters, more than either array size this runs with, so operations that copy from it
  // have to cut.
  const std::vector<char> longText = Exactly("0123456789abcdefABCDEF");
  Strings::PascalString pascal;
  // Fills the length byte as well: 'p' is 112, again more than the arrays hold.
  pascal.fill('p');
  using Operation = void (*)(std::span<char>, std::span<const char>, const Strings::PascalString&);
  // The lambdas capture nothing, so they convert to plain function pointers; N is a constant and
  // needs no capture. The arguments aim at the edge: inserting behind a full text, deleting its
  // last character, asking for 1,000 characters, or trimming a character that is not there, which
  // leaves no room for a NUL.
  const std::vector<std::pair<const char*, Operation>> operations = {
      {"Assign", [](auto d, auto src, auto&) { Strings::Assign(d, src); }},
      {"Concat", [](auto d, auto src, auto&) { Strings::Concat(d, src); }},
      {"Insert front", [](auto d, auto src, auto&) { Strings::Insert(d, src, 0); }},
      {"Insert behind", [](auto d, auto src, auto&) { Strings::Insert(d, src, static_cast<int>(N)); }},
      {"DelString", [](auto d, auto, auto&) { Strings::DelString(d, static_cast<int>(N) - 1, 1); }},
      {"Substring", [](auto d, auto src, auto&) { Strings::Substring(d, src, 0, 1000); }},
      {"Extract",
       [](auto d, auto, auto&) {
         // Extract shortens its source, so it gets one of its own instead of the shared const
         // text.
         std::vector<char> src = Exactly("0123456789abcdefABCDEF");
         Strings::Extract(d, src, 0, static_cast<int>(N));
       }},
      {"Capitalize", [](auto d, auto src, auto&) { Strings::Capitalize(src, d); }},
      {"Replace", [](auto d, auto src, auto&) { Strings::Replace(d, src, 'a', 'z'); }},
      {"Trim", [](auto d, auto, auto&) { Strings::Trim(d, '!'); }},
      {"TrimLeading", [](auto d, auto, auto&) { Strings::TrimLeading(d, 'x'); }},
      {"TrimTrailing", [](auto d, auto, auto&) { Strings::TrimTrailing(d, 'x'); }},
      {"FromPascal", [](auto d, auto, auto& p) { Strings::FromPascal(p, d); }},
  };
  for (const auto& [what, operation] : operations) {
    SCOPED_TRACE(testing::Message() << what << " into " << N);
    // A fresh pair for each operation. The text starts full and without a NUL, so a search for its
    // end runs up to the guard.
    Guarded<N> g;
    g.text.fill('x');
    g.guard.fill('G');
    operation(g.text, longText, pascal);
    EXPECT_EQ(std::string(g.guard.begin(), g.guard.end()), "GGGGGGGG");
  }
}

TEST(StringsBounds, FullArrayIsNeverWrittenBeyond) {
  // Four is run as well as eight because Assign treats arrays of that size differently.
  ExpectFullArrayNeverWrittenBeyond<4>();
  ExpectFullArrayNeverWrittenBeyond<8>();
}

TEST(StringsBounds, EmptySpansAreLeftAlone) {
  // A default span has a null pointer and no length, so even writing a NUL at index 0 would be out
  // of bounds. For the calls up to the first expectation, returning at all is most of the test.
  const std::span<char> none;
  std::vector<char> s = Holding("abc", 8);
  Strings::PascalString p{};
  Strings::Clear(none);
  Strings::Assign(none, "abc");
  Strings::Concat(none, "abc");
  Strings::Insert(none, "abc", 0);
  Strings::DelString(none, 0, 1);
  Strings::Substring(none, "abc", 0, 1);
  Strings::Extract(none, s, 0, 1);
  Strings::Capitalize("abc", none);
  Strings::Trim(none, 'a');
  Strings::TrimLeading(none, 'a');
  Strings::TrimTrailing(none, 'a');
  Strings::Replace(none, "abc", 'a', 'b');
  Strings::FromPascal(p, none);
  // Extract into no room must not have taken the character out of its source.
  EXPECT_EQ(Text(s), "abc");

  // As a source, an empty span is an empty text: it clears the destination, gives a Pascal length
  // of 0, and compares as smaller than "a".
  Strings::Assign(s, none);
  EXPECT_EQ(Text(s), "");
  Strings::ToPascal(none, p);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(Strings::Search(none, "a", 0), -1);
  EXPECT_EQ(Strings::Count("a", none), 0);
  EXPECT_EQ(Strings::Compare(none, none), 0);
  EXPECT_EQ(Strings::Compare(none, "a"), -1);
}

}  // namespace

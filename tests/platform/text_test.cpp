/*
 * Pins down how the text functions count and cut UTF-8: in whole characters, with positions
 * starting at 1 and each malformed byte counting as one character. Inputs and results are mostly
 * spelled as byte escapes and compared byte for byte. Calls that may fail run inside errorOf, and
 * the expected number is 5 for a refused argument and 0 for an accepted call. The tests share only
 * the two constant words and need no order.
 */
#include <gtest/gtest.h>

#include <string>

#include "error_of.h"
#include "platform/text.h"

using namespace vorel;

namespace {

// "Größe" is 5 characters in 7 bytes; "€" takes 3 bytes, "𝄞" 4.
const std::string kUmlautWord =
    "Gr\xC3\xB6\xC3\x9F"
    "e";
// Ten bytes, five characters. The literal is split because a hex escape takes in all hex digits
// that follow, so b or c written directly behind one would become part of it.
const std::string kMixed =
    "a\xE2\x82\xAC"
    "b\xF0\x9D\x84\x9E"
    "c";  // a€b𝄞c

TEST(TextLength, CountsCharactersNotBytes) {
  EXPECT_EQ(Len(""), 0);
  EXPECT_EQ(Len("abc"), 3);
  EXPECT_EQ(Len(kUmlautWord), 5);
  EXPECT_EQ(Len(kMixed), 5);
}

TEST(TextLength, EachMalformedByteIsOneCharacter) {
  EXPECT_EQ(Len("\xC3"), 1);  // truncated sequence
  EXPECT_EQ(Len("a\x80"
                "b"),
            3);                           // stray continuation byte
  EXPECT_EQ(Len("\xC0\xAF"), 2);          // overlong encoding
  EXPECT_EQ(Len("\xED\xA0\x80"), 3);      // encoded surrogate
  EXPECT_EQ(Len("\xF4\x90\x80\x80"), 4);  // beyond U+10FFFF
  EXPECT_EQ(Len("\xE2\x82"
                "x"),
            3);  // sequence cut by an ASCII byte
  // Left counts as Len does: the two bytes of the broken sequence are two characters, so the cut
  // falls before x.
  EXPECT_EQ(Left("\xE2\x82"
                 "x",
                 2),
            "\xE2\x82");
}

struct CutCase {
  const char* name;
  std::string result;
  std::string expected;
};

TEST(TextCut, LeftRightMidKeepWholeCharacters) {
  // In kUmlautWord the fourth character, ß, is bytes 5 and 6, so Mid 4,1 must return two bytes.
  // Lengths past the end are shortened, not refused.
  const CutCase cases[] = {
      {"Left 3", Left(kUmlautWord, 3), "Gr\xC3\xB6"},
      {"Left 0", Left(kUmlautWord, 0), ""},
      {"Left past end", Left(kUmlautWord, 99), kUmlautWord},
      {"Right 2", Right(kUmlautWord, 2),
       "\xC3\x9F"
       "e"},
      {"Right past end", Right(kUmlautWord, 99), kUmlautWord},
      {"Right 0", Right(kUmlautWord, 0), ""},
      {"Mid 3", Mid(kUmlautWord, 3),
       "\xC3\xB6\xC3\x9F"
       "e"},
      {"Mid 4,1", Mid(kUmlautWord, 4, 1), "\xC3\x9F"},
      {"Mid past end", Mid(kUmlautWord, 9), ""},
      {"Mid range past end", Mid(kUmlautWord, 4, 10),
       "\xC3\x9F"
       "e"},
      {"Mid 2,3 mixed", Mid(kMixed, 2, 3),
       "\xE2\x82\xAC"
       "b\xF0\x9D\x84\x9E"},
      {"Mid 0 length", Mid("abc", 2, 0), ""},
      {"Time fields", Mid("06:30:15", 4, 2), "30"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
}

TEST(TextCut, InvalidArgumentsRaise5) {
  EXPECT_EQ(errorOf([] { Left("abc", -1); }), 5);
  EXPECT_EQ(errorOf([] { Right("abc", -1); }), 5);
  EXPECT_EQ(errorOf([] { Mid("abc", 0); }), 5);
  EXPECT_EQ(errorOf([] { Mid("abc", 0, 2); }), 5);
  EXPECT_EQ(errorOf([] { Mid("abc", -5, 2); }), 5);
  EXPECT_EQ(errorOf([] { Mid("abc", 1, -1); }), 5);
  // A start past the end is valid. Start plus length exceeds 32 bits here, 1 + 2147483647, so the
  // end must not be computed as a plain 32-bit sum.
  EXPECT_EQ(errorOf([] { Mid("", 1, 2147483647); }), 0);
  EXPECT_EQ(errorOf([] { Mid("abc", 2147483647, 2147483647); }), 0);
}

TEST(TextTrimAndCase, TrimRemovesSpacesOnly) {
  EXPECT_EQ(Trim("  a b  "), "a b");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim("\ta\t"), "\ta\t");
}

TEST(TextTrimAndCase, UpperCaseOfEuropeanLetters) {
  EXPECT_EQ(UCase("dd.mm.yyyy"), "DD.MM.YYYY");
  EXPECT_EQ(UCase(kUmlautWord),
            "GR\xC3\x96\xC3\x9F"
            "E");                                              // ß has no capital of its own
  EXPECT_EQ(UCase("\xC3\xA9t\xC3\xA9"), "\xC3\x89T\xC3\x89");  // été
  EXPECT_EQ(UCase("\xC5\x82\xC3\xB3"
                  "d\xC5\xBA"),
            "\xC5\x81\xC3\x93"
            "D\xC5\xB9");                                    // łódź
  EXPECT_EQ(UCase("\xD0\xB4\xD0\xB0"), "\xD0\x94\xD0\x90");  // да
  // The final sigma CF 82 becomes CE A3, so the lead byte changes as well as the second one.
  EXPECT_EQ(UCase("\xCE\xB1\xCF\x82"), "\xCE\x91\xCE\xA3");  // ας
  EXPECT_EQ(UCase("a\x80\xC3"), "A\x80\xC3");                // stray bytes are kept
}

TEST(TextFind, PositionsCountCharacters) {
  EXPECT_EQ(InStr("DD.MM.YYYY", "M"), 4);
  EXPECT_EQ(InStr("DD.MM.YYYY", "YYYY"), 7);
  EXPECT_EQ(InStr("DD.MM.YY", "YYYY"), 0);
  // The e is byte 7 but character 5.
  EXPECT_EQ(InStr(kUmlautWord, "e"), 5);
  EXPECT_EQ(InStr(kMixed, "c"), 5);
  EXPECT_EQ(InStr("abc", ""), 1);
  EXPECT_EQ(InStr("", "a"), 0);
  // "\xA4" alone lies inside the character "ä"; no match there, only at the stray byte.
  EXPECT_EQ(InStr("\xC3\xA4x\xA4", "\xA4"), 3);
}

}  // namespace

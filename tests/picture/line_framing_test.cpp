#include "picture/line_framing.h"

#include <gtest/gtest.h>

#include <vector>

namespace waveloom {
namespace {

using namespace std::string_literals;

const Bytes newline =
    "\x1b"
    "A\x08\n\x1b*\x04\x04\x00"s;  // count 4
const Bytes reset = "\x1b@";
const LineFormat epson{Bytes(newline), reset, 4};

// Feeds the stream in pieces of the given size and collects what is cut.
struct Cut {
  std::vector<Bytes> lines;
  bool ended = false;
  Bytes left;
};

Cut frame(const Bytes& stream, const LineFormat& format, std::size_t piece = 1 << 20) {
  Cut cut;
  Bytes buffer;
  for (std::size_t at = 0; at < stream.size() && !cut.ended; at += piece) {
    buffer += stream.substr(at, piece);
    for (Bytes line;;) {
      const FramingEvent event = next_framing_event(buffer, format, line);
      if (event == FramingEvent::need_more)
        break;
      if (event == FramingEvent::end_of_picture) {
        cut.ended = true;
        break;
      }
      cut.lines.push_back(line);
    }
  }
  cut.left = buffer;
  return cut;
}

Bytes stored(const Bytes& dots) {
  return newline + dots;
}

TEST(LineFraming, CutsCompleteLinesAndDropsWhatComesAheadOfThem) {
  const Bytes stream =
      "cmd:\r\nFAX" + stored("abcd") + "junk" + stored("efgh") + stored("ij");
  const Cut cut = frame(stream, epson);
  EXPECT_EQ(cut.lines, (std::vector<Bytes>{stored("abcd"), stored("efgh")}));
  EXPECT_FALSE(cut.ended);
  EXPECT_EQ(cut.left, stored("ij"));
}

TEST(LineFraming, AWholeStoredLineIsEnoughAndOneByteLessIsNot) {
  EXPECT_EQ(frame(stored("abcd"), epson).lines.size(), 1u);
  EXPECT_EQ(frame(stored("abc"), epson).lines.size(), 0u);
}

TEST(LineFraming, TheSameLinesComeOutWhateverThePiecesTheStreamArrivesIn) {
  Bytes stream = "prompt";
  for (char c = 'a'; c < 'z'; c += 4)
    stream += stored(Bytes{c, char(c + 1), 26, 13});
  stream += reset;
  const Cut whole = frame(stream, epson);
  for (std::size_t piece : {1u, 3u, 7u, 13u}) {
    const Cut cut = frame(stream, epson, piece);
    EXPECT_EQ(cut.lines, whole.lines) << piece;
    EXPECT_TRUE(cut.ended) << piece;
  }
  ASSERT_EQ(whole.lines.size(), 7u);
  EXPECT_EQ(whole.lines[0], stored(Bytes{'a', 'b', 24, 13}));  // 26 becomes 24
}

TEST(LineFraming, TheEndCodeInsideDotDataIsJustDots) {
  const Cut cut = frame(stored("\x1b@a\x1b") + stored("wxyz") + reset, epson);
  EXPECT_EQ(cut.lines, (std::vector<Bytes>{stored("\x1b@a\x1b"), stored("wxyz")}));
  EXPECT_TRUE(cut.ended);
}

TEST(LineFraming, LinesArrivingWithTheEndCodeAreKept) {
  const Cut cut = frame(stored("abcd") + stored("efgh") + reset + stored("late"), epson);
  EXPECT_EQ(cut.lines.size(), 2u);
  EXPECT_TRUE(cut.ended);
}

TEST(LineFraming, ALineThatLostBytesTakesTheHeadOfTheNextWhichIsThenMissing) {
  const Cut cut = frame(stored("ab") + stored("cdef") + stored("ghij"), epson);
  ASSERT_EQ(cut.lines.size(), 2u);
  EXPECT_EQ(cut.lines[0], stored("ab") + newline.substr(0, 2));
  EXPECT_EQ(cut.lines[1], stored("ghij"));
}

TEST(LineFraming, ALastLineThatLostBytesDoesNotSwallowTheEndCode) {
  // The end code and the next picture's first line complete the short line,
  // whichever of its bytes were lost and however the stream is split.
  for (const Bytes& short_line : {stored("abc"), stored("ab"), stored("a"), stored("")}) {
    const Bytes stream = stored("wxyz") + short_line + reset + stored("next");
    for (std::size_t piece : {1u, 5u, 1000u}) {
      const Cut cut = frame(stream, epson, piece);
      EXPECT_EQ(cut.lines, std::vector<Bytes>{stored("wxyz")})
          << short_line.size() << piece;
      EXPECT_TRUE(cut.ended) << short_line.size() << " " << piece;
    }
  }
  // Until the next picture comes, the short line just waits.
  EXPECT_FALSE(frame(stored("wxyz") + stored("ab") + reset, epson).ended);
  // Elsewhere in the dots the end code is dots.
  const Cut dots = frame(stored("\x1b@ab") + stored("a\x1b@b") + stored("wxyz"), epson);
  EXPECT_EQ(dots.lines.size(), 3u);
  EXPECT_FALSE(dots.ended);
}

TEST(LineFraming, AnEndCodeArrivingAcrossTheEndOfALineIsAwaitedWhateverTheReads) {
  const LineFormat format{Bytes(1, '\0'), Bytes("\0\0\x80", 3), 1};
  const Bytes stream("\0\0\0\x80\0y", 6);
  for (std::size_t piece : {1u, 2u, 6u}) {
    const Cut cut = frame(stream, format, piece);
    EXPECT_TRUE(cut.lines.empty()) << piece;
    EXPECT_TRUE(cut.ended) << piece;
  }
}

TEST(LineFraming, AnEmptyNewlineCodeStillFindsTheEndCodeInABlock) {
  const Cut cut = frame("abcde\x1b@xy", LineFormat{"", reset, 3});
  EXPECT_EQ(cut.lines, (std::vector<Bytes>{"abc"}));
  EXPECT_TRUE(cut.ended);
}

TEST(LineFraming, AnEmptyEndCodeEndsThePictureOnAnyBytes) {
  LineFormat format = epson;
  format.end_of_picture_code.clear();
  EXPECT_TRUE(frame(stored("abcd"), format).ended);
  EXPECT_FALSE(frame("", format).ended);
}

TEST(LineFraming, AnEmptyNewlineCodeCutsBlocksOfLineLength) {
  const LineFormat format{"", reset, 3};
  const Cut cut = frame("abcdefgh", format);
  EXPECT_EQ(cut.lines, (std::vector<Bytes>{"abc", "def"}));
  EXPECT_EQ(cut.left, "gh");
}

TEST(LineFraming, LinesOfNoBytesNeverStallTheLoop) {
  const LineFormat format{"", reset, 0};
  const Cut cut = frame("abc", format);
  EXPECT_EQ(cut.lines, (std::vector<Bytes>{""}));
  EXPECT_TRUE(cut.left.empty());
}

TEST(LineFraming, TextWithoutLinesKeepsOnlyWhatMightStartOne) {
  const Bytes text(100000, 'x');
  const Cut cut = frame(text + newline.substr(0, 3), epson, 997);
  EXPECT_EQ(cut.left.size(), epson.stored_line_length() - 1);
  EXPECT_EQ(cut.left.substr(cut.left.size() - 3), newline.substr(0, 3));
  EXPECT_EQ(frame(text + stored("abcd"), epson, 997).lines.size(), 1u);
}

}  // namespace
}  // namespace waveloom

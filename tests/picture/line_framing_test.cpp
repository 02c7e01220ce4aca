// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/line_framing.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>
#include <vector>

namespace waveloom {
namespace {

using namespace std::string_literals;

const Bytes newline =
    "\x1b"
    "A\x08\n\x1b*\x04\x04\x00"s;  // count 4
const Bytes reset = "\x1b@";
const LineFormat epson{Bytes(newline), reset, 4};

// Feeds the stream in pieces of the given size and collects what is cut;
// then, when asked, lets the link fall quiet.
struct Cut {
  std::vector<Bytes> lines;
  bool ended = false;
  Bytes left;
};

enum class Then { waits, falls_quiet };

Cut frame(const Bytes& stream, const LineFormat& format, std::size_t piece = 1 << 20,
          Then then = Then::waits) {
  Cut cut;
  LineFramer framer(format);
  const auto take = [&](bool silent) {
    for (Bytes line;;) {
      const FramingEvent event =
          silent ? framer.next_after_silence(line) : framer.next(line);
      if (event == FramingEvent::need_more)
        return;
      if (event == FramingEvent::end_of_picture) {
        cut.ended = true;
        return;
      }
      cut.lines.push_back(line);
    }
  };
  for (std::size_t at = 0; at < stream.size() && !cut.ended; at += piece) {
    framer.append(std::string_view(stream).substr(at, piece));
    take(false);
  }
  if (then == Then::falls_quiet && !cut.ended)
    take(true);
  cut.left = framer.unread();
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
  // whichever of its bytes were lost and however the stream is split; but
  // for as many as the end code is long, which makes a whole line.
  for (const Bytes& short_line : {stored("abc"), stored("a"), stored("")}) {
    const Bytes stream = stored("wxyz") + short_line + reset + stored("next");
    for (std::size_t piece : {1u, 5u, 1000u}) {
      const Cut cut = frame(stream, epson, piece);
      EXPECT_EQ(cut.lines, std::vector<Bytes>{stored("wxyz")})
          << short_line.size() << piece;
      EXPECT_TRUE(cut.ended) << short_line.size() << " " << piece;
    }
  }
  // Until the next picture comes or the link falls quiet, the short line
  // just waits.
  EXPECT_FALSE(frame(stored("wxyz") + stored("ab") + reset, epson).ended);
  // Elsewhere in the dots the end code is dots.
  const Cut dots = frame(stored("\x1b@ab") + stored("a\x1b@b") + stored("wxyz"), epson);
  EXPECT_EQ(dots.lines.size(), 3u);
  EXPECT_FALSE(dots.ended);
}

TEST(LineFraming, AWholeLineWhoseDotsEndWithTheEndCodeIsALine) {
  const Bytes stream = stored("wxyz") + stored("ab\x1b@") + stored("efgh") + reset;
  for (std::size_t piece : {1u, 3u, 1000u}) {
    const Cut cut = frame(stream, epson, piece);
    EXPECT_EQ(cut.lines,
              (std::vector<Bytes>{stored("wxyz"), stored("ab\x1b@"), stored("efgh")}))
        << piece;
    EXPECT_TRUE(cut.ended) << piece;
  }
  // Nor does a quiet link after it end the picture: the line is whole.
  EXPECT_EQ(frame(stored("ab\x1b@"), epson, 1000, Then::falls_quiet).lines.size(), 1u);
}

// A stream after a whole line, and how many more lines it gives and whether
// the picture ends, in pieces of each size.
struct Framed {
  const char* name;
  Bytes stream;
  std::size_t lines;
  bool ended;
};

template <std::size_t count>
void expect_framed(const Framed (&cases)[count],
                   std::initializer_list<std::size_t> pieces, Then then) {
  for (const Framed& c : cases) {
    for (const std::size_t piece : pieces) {
      const Cut cut = frame(stored("wxyz") + c.stream, epson, piece, then);
      EXPECT_EQ(cut.lines.size(), 1 + c.lines) << c.name << " " << piece;
      EXPECT_EQ(cut.ended, c.ended) << c.name << " " << piece;
    }
  }
}

// A picture whose last line lost bytes ends at its end code once the link
// falls quiet; a quiet link ends nothing else.
TEST(LineFraming, AQuietLinkAfterTheEndCodeEndsAPictureWhoseLastLineLostBytes) {
  const Framed cases[] = {
      {"short line, end code", stored("a") + reset, 0, true},
      {"only the newline code left", stored("") + reset, 0, true},
      {"the end code runs past the full length", stored("abc") + reset, 0, true},
      {"the next newline code begun", stored("a") + reset + newline.substr(0, 3), 0,
       true},
      {"a whole line, then the end code", stored("abcd") + reset, 1, true},
      {"a line still arriving", stored("ab"), 0, false},
      {"the end code inside a short line, a byte after it", stored("@") + "z", 0, true},
      {"a line still arriving after the end code", stored("@"), 0, true},
      {"the end code inside, the line whole", stored("a@") + newline.substr(0, 1), 1,
       false},
      {"half an end code", stored("abc") + "", 1, false},
  };
  expect_framed(cases, {1, 1000}, Then::falls_quiet);
}

// A controller may send more after its end code (CR LF after ESC @): a short
// line still ends the picture, whatever follows, while an end code in the dots
// of a line that the next line follows stays dots.
TEST(LineFraming, AnEndCodeInAShortLineEndsThePictureWhateverFollowsIt) {
  const Bytes tail = "\r\n";
  const Framed cases[] = {
      {"short, the end code running past", stored("abc") + reset + tail + stored("next"),
       0, true},
      {"short, the end code ending at the full length",
       stored("ab") + reset + tail + stored("next"), 0, true},
      {"short, the tail across the full length",
       stored("a") + reset + tail + stored("next"), 0, true},
      {"short, the next picture's lines after a prompt",
       stored("") + reset + tail + "cmd:" + stored("next") + stored("more"), 0, true},
      {"whole, the end code in its dots", stored("\x1b@\r\n") + stored("next") + reset, 2,
       true},
      {"whole, the end code in its dots, the picture going on",
       stored("a\x1b@b") + stored("next") + stored("more"), 3, false},
  };
  expect_framed(cases, {1, 2, 1000}, Then::waits);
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

TEST(LineFraming, AnEmptyEndCodeEndsNoPicture) {
  LineFormat format = epson;
  format.end_of_picture_code.clear();
  const Cut cut =
      frame("x" + stored("abcd") + stored("efgh"), format, 1, Then::falls_quiet);
  EXPECT_EQ(cut.lines, (std::vector<Bytes>{stored("abcd"), stored("efgh")}));
  EXPECT_FALSE(cut.ended);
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

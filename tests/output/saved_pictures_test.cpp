// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <sstream>

#include "app/headless_launch.h"
#include "base/settings_text.h"
#include "platform/cga_adapter.h"
#include "platform/headless/headless_pc.h"
#include "platform/posix/posix_file_system.h"
#include "software_controllers/simulator/simulated_serial_port.h"
#include "support/fake_ports.h"
#include "support/headless_run.h"
#include "support/worked_settings.h"

namespace waveloom {
namespace {

namespace fs = std::filesystem;

// Runs the program on a headless PC in a temporary directory with prepared picture files, and
// checks how F3 prints and F5 displays them. PictureDirectory supplies the settings, the files and
// the run; keys_for scripts an answer, and expect_in_order follows the event log, where these
// texts show which way a picture ended. Printed bytes and final screens are compared as well. The
// last test builds its own PC with the controller simulator, so that it can keep the screen of a
// reception and compare it with a later display.
const Bytes print_question =
    " ENTER THE FILE NAME YOU WISH TO PRINT OR ENTER `*' FOR DIRECTORY ";
const Bytes display_question =
    " ENTER THE FILE NAME YOU WISH TO DISPLAY OR ENTER `*' FOR DIRECTORY ";
const Bytes extension_missing = " I MUST HAVE THE EXTENSION ` .PCC ' ON THE FILE ";
const Bytes not_found = " ERROR FILE NAME NOT FOUND ";
const Bytes printing = " PRINTING PICTURE .  HIT ANY KEY TO STOP ";
const Bytes displaying = " DISPLAYING PICTURE .. HIT ANY KEY FOR MAIN MENU ";
// This text and the next differ in a single blank after the dots. That blank tells a test whether
// a print ended at the end of the file or at the reset code, so the spacing must stay exact.
const Bytes printed_to_end_of_file = " PICTURE COMPLETE ..  HIT ANY KEY TO CONTINUE ";
const Bytes printed_to_end_code = " PICTURE COMPLETE .. HIT ANY KEY TO CONTINUE ";
const Bytes displayed_to_end_of_file = " HIT ANY KEY TO CONTINUE ";
const Bytes displayed_to_end_code = " PICTURE COMPLETE .. HIT ANY KEY FOR MENU ";
const Bytes display_stopped = " HIT ANY KEY FOR MAIN MENU ";
const Bytes main_menu = " ENTER THE FUNCTION OF YOUR CHOICE ";

// A status message as the event log shows it inside its bar.
std::string bar_text(const Bytes& message) {
  // The log writes block character 219 as the four characters \xDB, hence the doubled backslash.
  // One block on each side is enough to prove that the bar holds exactly this text, its outer
  // blanks included.
  return "\\xDB" + message + "\\xDB";
}

// Three bytes of newline code (27 65, then mode GRAPHICS's code 10), and
// dot data of density x 8 bytes.
SettingsRecord picture_settings(float graphics) {
  SettingsRecord record;
  // The mode is stored here and also picks the slot of the graphics code below. The two must
  // agree, because stored_lines finds the code through graphics(). For mode 4 each stored line
  // then starts with 27 65 10.
  record.controller_parameters[3] = graphics;
  record.newline_codes = "\x1b\x41";
  record.printer_reset_code = "\x1b\x40";
  record.printer_graphics_codes[static_cast<std::size_t>(graphics)] = "\x0a";
  return record;
}

// Stored lines of the record's newline code; every line differs, and none
// holds a byte 26.
Bytes stored_lines(const SettingsRecord& record, int count, std::size_t line_length) {
  const Bytes newline_code =
      record.newline_codes +
      record.printer_graphics_codes[static_cast<std::size_t>(record.graphics())];
  Bytes lines;
  for (int i = 0; i < count; ++i) {
    lines += newline_code;
    for (std::size_t x = 0; x < line_length; ++x) {
      const auto dot =
          static_cast<char>((static_cast<std::size_t>(i) * 7 + x * 13) % 256);
      // Within the dots a 27 is followed by 40, or by 39 where it stands in for 26. The reset
      // codes 27 64 and 27 69 therefore do not turn up in the dots by accident.
      lines += dot == 26 ? '\x1b' : dot;
    }
  }
  return lines;
}

// A directory whose FAXCFG.DAT configures the reset code 27 64 and LPT1.
struct PictureDirectory {
  // The directory exists by the time this body runs, although it is declared last, because members
  // are initialised before the constructor's body.
  PictureDirectory() { put(dir / "FAXCFG.DAT", settings_text(picture_settings(4))); }

  // The header comes from the given record, which may differ from FAXCFG.DAT; some tests depend on
  // that difference to see which of the two is in force.
  void picture(const std::string& name, const SettingsRecord& record, const Bytes& body) {
    put(dir / name, settings_text(record) + body);
  }
  HeadlessRun run(const std::string& keys) {
    // Each printer port has a file of its own, so a test can tell which port the bytes went to.
    // The time limit ends a run that would not stop by itself.
    return run_headless(keys,
                        {"--lpt1=" + (dir / "printer.out").string(),
                         "--lpt2=" + (dir / "printer2.out").string(), "--max-time=3600"},
                        dir);
  }
  Bytes printed() const { return contents(dir / "printer.out"); }

  TemporaryDirectory dir;
};

// Each text is found in the log after the one before it.
void expect_in_order(const std::string& events,
                     std::initializer_list<std::string> texts) {
  // The search resumes behind each match, so a text listed twice must occur twice, while other
  // entries may lie in between. A failed assertion leaves this function but not the calling test,
  // whose later checks still run.
  std::size_t at = 0;
  for (const std::string& text : texts) {
    const std::size_t found = events.find(text, at);
    ASSERT_NE(found, std::string::npos) << "missing, in order: " << text << "\n"
                                        << events;
    at = found + text.size();
  }
}

// An empty function key leaves just the typed name and Enter, which answers a question that is
// already on the screen.
std::string keys_for(const std::string& function_key, const std::string& name) {
  return function_key + " \"" + name + "\" Enter";
}

TEST(SavedPictures, TheLastFourCharactersMustBeThePictureExtension) {
  struct Case {
    std::string answer;
    bool accepted;
  };
  // The extension counts in all capitals or all small letters, not in a mixture, and a folder
  // ahead of the name does not matter. PCC is shorter than the four characters compared.
  const Case cases[] = {
      {"PIC.PCC", true},  {"pic.pcc", true}, {"sub/PIC.PCC", true},
      {"PIC.Pcc", false}, {"PIC", false},    {"PCC", false},
  };
  for (const auto& [key, question, started] :
       {std::tuple{"F3", print_question, printing},
        std::tuple{"F5", display_question, displaying}}) {
    for (const Case& c : cases) {
      PictureDirectory pictures;
      fs::create_directory(pictures.dir / "sub");
      const SettingsRecord record = picture_settings(4);
      // The names to be refused exist on disk too, so a refusal can only come from the name and
      // not from a missing file.
      for (const char* name :
           {"PIC.PCC", "pic.pcc", "sub/PIC.PCC", "PIC.Pcc", "PIC", "PCC"})
        pictures.picture(name, record, stored_lines(record, 2, 640));
      const HeadlessRun run = pictures.run(keys_for(key, c.answer));
      // The parentheses build a std::string first; key is a plain character pointer, and two of
      // those cannot be added.
      SCOPED_TRACE(key + (" " + c.answer));
      if (c.accepted) {
        expect_in_order(run.events,
                        {"file-open \"" + c.answer + "\"", bar_text(started)});
      } else {
        // The tone comes before the message; the question comes back.
        expect_in_order(run.events,
                        {"key Enter\n", "tone 400 10\n", bar_text(extension_missing),
                         "pause 2000\n", "clear\n", bar_text(question)});
        // Without a closing quote the search also catches longer names: for the answer PIC it
        // rules out an opening of PIC.PCC as well.
        EXPECT_EQ(run.events.find("file-open \"" + c.answer), std::string::npos);
      }
    }
  }
}

TEST(SavedPictures, AnEmptyFileIsNotFoundAndDeletedAMissingOneJustNotFound) {
  for (const char* key : {"F3", "F5"}) {
    PictureDirectory pictures;
    put(pictures.dir / "EMPTY.PCC", "");
    // The question comes back after the first failure, so the second name is typed without a
    // function key. The Enter entry in the middle of the expected list separates the two rounds,
    // which otherwise log the same message, tone and pause.
    const HeadlessRun run =
        pictures.run(keys_for(key, "EMPTY.PCC") + " " + keys_for("", "NONE.PCC"));
    SCOPED_TRACE(key);
    // The message comes before its tone, each time.
    expect_in_order(run.events,
                    {"file-delete \"EMPTY.PCC\"\n", bar_text(not_found), "tone 100 10\n",
                     "pause 2000\n", "key Enter\n", bar_text(not_found), "tone 100 10\n",
                     "pause 2000\n", "clear\n"});
    EXPECT_EQ(run.events.find("file-delete \"NONE.PCC\""), std::string::npos);
    EXPECT_FALSE(fs::exists(pictures.dir / "EMPTY.PCC"));
  }
}

TEST(SavedPictures, AStarListsThePictureFilesBelowTheAnswerUntilAKey) {
  PictureDirectory pictures;
  const SettingsRecord record = picture_settings(4);
  // Just the names matter here, so the files hold nothing but a header. They are created with B
  // ahead of a, yet the list must show a.pcc first: its order ignores case. Each name takes 16
  // columns, which puts the second at column 17.
  for (const char* name : {"B.PCC", "a.pcc", "C.TXT"})
    pictures.picture(name, record, "");
  const HeadlessRun run = pictures.run("F3 \"*\" Enter wait 5 Space");
  expect_in_order(run.events, {"text 16 1 \"a.pcc           \"", "text 16 17 \"B.PCC ",
                               bar_text(" HIT ANY KEY TO CONTINUE "), "key Space\n",
                               "clear\n", bar_text(print_question)});
  EXPECT_EQ(run.events.find("C.TXT"), std::string::npos);
}

TEST(SavedPictures, AFileWithNothingAfterItsHeaderEndsAtOnce) {
  for (const auto& [key, started, ended] :
       {std::tuple{"F3", printing, printed_to_end_of_file},
        std::tuple{"F5", displaying, displayed_to_end_of_file}}) {
    PictureDirectory pictures;
    pictures.picture("HEAD.PCC", picture_settings(4), "");
    const HeadlessRun run = pictures.run(keys_for(key, "HEAD.PCC"));
    SCOPED_TRACE(key);
    // No key follows the file name, so the run must reach the closing message by itself and then
    // go idle waiting for one.
    expect_in_order(run.events, {bar_text(started), bar_text(ended), "idle\n"});
    EXPECT_EQ(pictures.printed(), "");
  }
}

// A file as reception writes it is printed whole, however its line count
// compares with its line length; a last line cut short is dropped.
TEST(SavedPictures, EveryCompleteStoredLineIsPrintedInOrder) {
  struct Case {
    float graphics;  // density 80 or 120: 640 or 960 dot bytes
    int lines;
    std::size_t line_length;
    Bytes tail;
  };
  // The first two cases put the line count below and above the line length: 500 against 640 and
  // 1200 against 960. The tails stop one dot byte short of a line, inside the newline code, and
  // after 100 dots with no complete line ahead of them.
  const Case cases[] = {
      {4, 500, 640, ""},
      {1, 1200, 960, ""},
      {4, 3, 640, Bytes("\x1b\x41\x0a") + Bytes(639, '\x55')},
      {4, 1, 640, "\x1b\x41"},
      {4, 0, 640, Bytes("\x1b\x41\x0a") + Bytes(100, '\x55')},
  };
  for (const Case& c : cases) {
    PictureDirectory pictures;
    const SettingsRecord record = picture_settings(c.graphics);
    const Bytes lines = stored_lines(record, c.lines, c.line_length);
    pictures.picture("WX.PCC", record, lines + c.tail);
    const HeadlessRun run = pictures.run(keys_for("F3", "WX.PCC"));
    SCOPED_TRACE(c.lines);
    // The printer gets the newline codes together with the dots, so its output equals the stored
    // lines byte for byte, without the tail.
    EXPECT_EQ(pictures.printed(), lines);
    expect_in_order(run.events, {bar_text(printed_to_end_of_file), "idle\n"});
  }
}

// A 26 in a picture file is dot data, not the end of a DOS text file: the
// lines print and draw as the same lines with 24 there would, to the end.
TEST(SavedPictures, AByte26InTheDotsEndsNeitherAPrintNorADisplay) {
  const SettingsRecord record = picture_settings(4);
  const Bytes lines = stored_lines(record, 3, 640);
  const std::size_t stored = 3 + 640;
  Bytes with_26 = lines;
  Bytes with_24 = lines;
  // The first, a middle and the last column, so that a 26 is met right behind the newline code,
  // within the dots and right ahead of the next line.
  for (const std::size_t dot : {0u, 320u, 639u}) {
    for (std::size_t line = 0; line < 3; ++line) {
      with_26[line * stored + 3 + dot] = 26;
      with_24[line * stored + 3 + dot] = 24;
    }
  }
  for (const auto& [key, ended] : {std::pair{"F3", printed_to_end_of_file},
                                   std::pair{"F5", displayed_to_end_of_file}}) {
    SCOPED_TRACE(key);
    PictureDirectory pictures;
    pictures.picture("WX.PCC", record, with_26);
    pictures.picture("WY.PCC", record, with_24);
    const HeadlessRun run = pictures.run(keys_for(key, "WX.PCC"));
    expect_in_order(run.events, {bar_text(ended), "idle\n"});
    if (std::string(key) == "F3") {
      // The file holds 26 but the printer must receive 24 in its place, and all three lines of it.
      EXPECT_EQ(pictures.printed(), with_24);
    } else {
      // The display has no byte output to compare, so a second run shows the file with 24 and the
      // final screens must be equal.
      const HeadlessRun same = pictures.run(keys_for(key, "WY.PCC"));
      EXPECT_EQ(run.screen, same.screen);
    }
  }
}

// The port and the reset code in force are those of the settings, not of the
// picture's header.
TEST(SavedPictures, APictureIsPrintedOnThePrinterInForceAndEndsAtTheCodeInForce) {
  PictureDirectory pictures;
  SettingsRecord record = picture_settings(4);
  record.printer_reset_code = "\x1b\x45";
  record.printer_port_digit = "2";
  // Three lines of 643 bytes each. The cut at 643 below falls exactly between the first and the
  // second, so the header's reset code lies between lines and not among the dots.
  const Bytes first = stored_lines(record, 3, 640);
  // The header's own reset code between lines is just bytes to drop.
  const Bytes body = first.substr(0, 643) + "\x1b\x45" + first.substr(643) + "\x1b\x40" +
                     stored_lines(record, 2, 640);
  pictures.picture("WX.PCC", record, body);
  const HeadlessRun run = pictures.run(keys_for("F3", "WX.PCC"));
  // Just the three lines arrive: the header's 27 69 is dropped, and the 27 64 from FAXCFG.DAT ends
  // the print ahead of the last two lines. Port 2, named in the header, gets nothing.
  EXPECT_EQ(pictures.printed(), first);
  EXPECT_EQ(contents(pictures.dir / "printer2.out"), "");
  expect_in_order(run.events,
                  {"printer-open \"LPT1:\"", bar_text(printed_to_end_code), "idle\n"});
}

TEST(SavedPictures, TheEndCodeEndsADisplayAtOnceButLinesAheadOfItAreDrawn) {
  PictureDirectory pictures;
  const SettingsRecord record = picture_settings(4);
  pictures.picture(
      "WX.PCC", record,
      stored_lines(record, 2, 640) + "\x1b\x40" + stored_lines(record, 30, 640));
  // Thirty more lines follow the code. A display that ran on through them would close with the
  // end-of-file text instead of the one expected here.
  const HeadlessRun run = pictures.run(keys_for("F5", "WX.PCC"));
  expect_in_order(run.events, {"mode g640\n", bar_text(displaying),
                               bar_text(displayed_to_end_code), "idle\n"});
}

TEST(SavedPictures, TheKeyThatStopsAPrintLeadsStraightToTheMainMenu) {
  PictureDirectory pictures;
  const SettingsRecord record = picture_settings(4);
  // Long enough that the print is still under way when Space comes after 0.1 seconds.
  const Bytes lines = stored_lines(record, 2000, 640);
  pictures.picture("WX.PCC", record, lines);
  const HeadlessRun run = pictures.run(keys_for("F3", "WX.PCC") + " wait 0.1 Space");
  expect_in_order(run.events, {bar_text(printing), "key Space\n", "printer-close\n",
                               bar_text(main_menu)});
  // Both completion texts of a print contain these words, so one search rules out either ending.
  EXPECT_EQ(run.events.find("PICTURE COMPLETE"), std::string::npos);
  const Bytes printed = pictures.printed();
  // Some lines were printed but not all of them, which shows that the key came in the middle. The
  // checks below require whole lines of 643 bytes, taken unchanged from the start of the picture.
  EXPECT_GT(printed.size(), 0u);
  EXPECT_LT(printed.size(), lines.size());
  EXPECT_EQ(printed.size() % 643, 0u);
  EXPECT_TRUE(lines.starts_with(printed));
}

TEST(SavedPictures, TheKeyThatStopsADisplayIsTakenAndASecondOneLeaves) {
  PictureDirectory pictures;
  const SettingsRecord record = picture_settings(4);
  pictures.picture("WX.PCC", record, stored_lines(record, 2000, 640));
  // Unlike a print, a stopped display keeps its picture up: Space brings the message, and the
  // return to text mode must wait for Enter, five seconds later.
  const HeadlessRun run =
      pictures.run(keys_for("F5", "WX.PCC") + " wait 0.1 Space wait 5 Enter");
  expect_in_order(run.events,
                  {bar_text(displaying), "key Space\n", bar_text(display_stopped),
                   "key Enter\n", "mode text\n", bar_text(main_menu)});
}

TEST(SavedPictures, TheKeyAfterACompletionMessageIsTakenForTheMainMenu) {
  for (const auto& [key, ended] : {std::pair{"F3", printed_to_end_of_file},
                                   std::pair{"F5", displayed_to_end_of_file}}) {
    PictureDirectory pictures;
    const SettingsRecord record = picture_settings(4);
    pictures.picture("WX.PCC", record, stored_lines(record, 40, 640));
    // The wait gives the 40 lines time to finish, so Space answers the completion message instead
    // of stopping the picture. The idle entry behind the menu shows that the same key was not also
    // taken as a menu choice.
    const HeadlessRun run = pictures.run(keys_for(key, "WX.PCC") + " wait 30 Space");
    SCOPED_TRACE(key);
    expect_in_order(run.events,
                    {bar_text(ended), "key Space\n", bar_text(main_menu), "idle\n"});
  }
}

// The picture's header stays in force: a reception afterwards would work
// with it. The device strings stay as they were derived.
TEST(SavedPictures, TheHeaderStaysInForceAfterThePrint) {
  PictureDirectory pictures;
  SettingsRecord record = picture_settings(1);
  record.printer_port_digit = "2";
  pictures.picture("WX.PCC", record, stored_lines(record, 2, 960));
  // F6 F10 of the printer menu saves the settings in force.
  const HeadlessRun run =
      pictures.run(keys_for("F3", "WX.PCC") + " wait 30 Space F6 F10");
  // FAXCFG.DAT began with mode 4. Reading back the picture's whole record, mode 1 and port digit 2
  // included, proves that the saved settings came from the header.
  EXPECT_EQ(read_settings_text(contents(pictures.dir / "FAXCFG.DAT"), {}).record, record);
}

// None of these may hang or crash: each is reported or refused, and the
// program comes back to the question or the main menu.
TEST(SavedPictures, FilesThatAreNoPicturesEndInTheMainMenu) {
  SettingsRecord beyond_the_modes = picture_settings(4);
  // Set afterwards because picture_settings also uses the mode as an index for the graphics code.
  // For the same reason the dot lines of these files are built from the mode 4 settings.
  beyond_the_modes.controller_parameters[3] = 9;
  SettingsRecord past_the_table = beyond_the_modes;
  past_the_table.controller_parameters[0] = 50;  // the last row
  // A density of 0 makes a line of 0 dots, so a stored line is nothing but its three bytes of
  // newline code. The file made from it holds two of those and the reset code.
  SettingsRecord no_density = picture_settings(6);
  no_density.controller_parameters[0] = 24;  // mode 6 of this row is 0
  // With no newline code and no dots a stored line is 0 bytes long. Reading line by line would
  // make no headway through the 5000 bytes, which is the case that could hang.
  SettingsRecord nothing_at_all = no_density;
  nothing_at_all.newline_codes.clear();
  nothing_at_all.printer_graphics_codes = {};
  const Bytes header = settings_text(picture_settings(4));
  const Bytes cases[] = {
      header.substr(0, header.size() / 2),
      "This is a letter, not a picture.\r\n",
      Bytes(100000, '7'),
      settings_text(beyond_the_modes) + stored_lines(picture_settings(4), 3, 640),
      settings_text(past_the_table) + stored_lines(picture_settings(4), 3, 640),
      settings_text(no_density) + Bytes("\x1b\x41\x0a") + "\x1b\x41\x0a" + "\x1b\x40",
      settings_text(nothing_at_all) + Bytes(5000, '\x55'),
  };
  for (const char* key : {"F3", "F5"}) {
    for (const Bytes& file : cases) {
      PictureDirectory pictures;
      put(pictures.dir / "ODD.PCC", file);
      const HeadlessRun run = pictures.run(keys_for(key, "ODD.PCC") + " wait 30 Space");
      SCOPED_TRACE(key + (" " + file.substr(0, 20)));
      // What is said about each file is left open; the test asks that the file was opened and that
      // the main menu came back.
      expect_in_order(run.events,
                      {"file-open \"ODD.PCC\"", bar_text(main_menu), "idle\n"});
    }
  }
}

TEST(SavedPictures, AStarWithNoPictureFilesIsReportedAndLeadsToTheMainMenu) {
  PictureDirectory pictures;
  const HeadlessRun run = pictures.run("F5 \"*\" Enter");
  // The directory holds FAXCFG.DAT but no picture. The failure entry gives the place first and
  // then the code.
  expect_in_order(run.events, {"failure 401 53\n", bar_text(main_menu), "idle\n"});
}

TEST(SavedPictures, ANameThatNamesNoFileIsReportedAndAskedAgain) {
  // Both names end in .PCC and so pass the check of the extension. The first is 255 characters
  // long and does not exist; the second is a folder.
  for (const std::string& name :
       {std::string(251, 'N') + ".PCC", std::string("DIR.PCC")}) {
    PictureDirectory pictures;
    fs::create_directory(pictures.dir / "DIR.PCC");
    const HeadlessRun run = pictures.run(keys_for("F3", name));
    SCOPED_TRACE(name);
    expect_in_order(run.events, {"key Enter\n", bar_text(not_found),
                                 bar_text(print_question), "idle\n"});
  }
}

// Remembers the screen as it stands whenever a file is closed in the 640
// mode: at the end of a reception, that is the picture as received.
class ScreenAtClose : public PosixFileSystem {
 public:
  // The adapter is held by reference and must outlive this object.
  ScreenAtClose(const fs::path& dir, const CgaAdapter& adapter)
      : PosixFileSystem(dir), adapter_(adapter) {}
  void close(FileHandle file) override {
    // The copy is made ahead of the close, while the picture is still up. Each later close in the
    // 640 mode replaces it, so the last one counts.
    remember();
    PosixFileSystem::close(file);
  }
  void close_all() override {
    remember();
    PosixFileSystem::close_all();
  }
  // Stays null if no file was closed in the 640 mode, so a test must check it before use.
  std::unique_ptr<CgaAdapter> screen;

 private:
  void remember() {
    if (adapter_.mode() == ScreenMode::g640)
      screen = std::make_unique<CgaAdapter>(adapter_);
  }
  const CgaAdapter& adapter_;
};

// One run of the headless PC with the controller simulator in a directory.
struct SimulatedRun {
  // The whole run takes place in this constructor; afterwards a test reads the results from the
  // members.
  SimulatedRun(const fs::path& dir, const std::string& keys)
      : pc(HeadlessSettings{keys, 1000, {}}), files(dir, pc.adapter()) {
    // The simulator takes its time from the PC's clock and is also registered with it as a source,
    // so both work to one time.
    auto simulator =
        make_simulated_serial_port("lines=30", [this] { return pc.clock().now_us(); });
    pc.clock().add_source(*simulator);
    run_on_headless_pc(pc, *simulator, printer, files);
  }
  // Must stay ahead of files, which takes a reference to this PC's adapter when it is constructed.
  HeadlessPc pc;
  ScreenAtClose files;
  FakePrinterPort printer;
};

TEST(SavedPictures, AReceivedPictureIsShownAsReceivedAndPrintedLineForLine) {
  PictureDirectory pictures;
  // Replaces the settings that PictureDirectory wrote, so that reception, display and print all
  // work with the same ones.
  put(pictures.dir / "FAXCFG.DAT", settings_text(worked_settings()));
  const SimulatedRun reception(pictures.dir, R"(F2 F6 "WX" Enter "N" "N")");
  ASSERT_TRUE(reception.files.screen);
  const Bytes file = contents(pictures.dir / "WX.PCC");
  const std::size_t header = settings_text(worked_settings()).size();
  // Each of the 30 lines takes 649 bytes: 640 dots and 9 bytes of newline code.
  ASSERT_EQ(file.size(), header + 30 * 649);
  ASSERT_EQ(reception.printer.lines.size(), 30u);

  // No key follows the name, so the run ends with the picture still on the screen, as the check of
  // the mode confirms.
  const SimulatedRun display(pictures.dir, keys_for("F5", "WX.PCC"));
  const CgaAdapter& received = *reception.files.screen;
  const CgaAdapter& shown = display.pc.adapter();
  ASSERT_EQ(shown.mode(), ScreenMode::g640);
  // The picture area, every row above the status bar: a picture, not an
  // empty screen, dot for dot.
  int inked = 0;
  for (int y = 0; y < 192; ++y) {
    for (int x = 0; x < CgaAdapter::raster_width; ++x) {
      ASSERT_EQ(shown.dot(x, y), received.dot(x, y)) << x << "," << y;
      // Colour 0 counts as ink. The two limits after the loops rule out an entirely blank and an
      // entirely solid area, which would match each other without showing any picture.
      inked += received.dot(x, y) == 0;
    }
  }
  EXPECT_GT(inked, 0);
  EXPECT_LT(inked, 192 * CgaAdapter::raster_width);

  const SimulatedRun print(pictures.dir, keys_for("F3", "WX.PCC"));
  // Compares the printer's lines one by one, so a different division of the same bytes would fail.
  // Joined together, they must also equal the file without its header.
  EXPECT_EQ(print.printer.lines, reception.printer.lines);
  Bytes printed;
  for (const Bytes& line : print.printer.lines)
    printed += line;
  EXPECT_EQ(printed, file.substr(header));
}

}  // namespace
}  // namespace waveloom

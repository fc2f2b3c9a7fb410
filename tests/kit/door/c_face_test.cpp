// The C face through the fakes: the same calls as the C++ face, with C
// types; a C door's arguments are as inert as a C++ door's.
#include <dudazir/dudazir_c.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include <dudazir/dudazir.h>
#include "kit/door/door_fixture.h"

namespace dudazir {

namespace {

// Adds nothing to DoorTest; it gives these tests their own suite name.
class CFaceTest : public DoorTest {};

// Formats a C compiler warns of, sent all the same: the face must take them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-overflow"
void NullText() { dz_emit_format("[%s]", static_cast<const char*>(nullptr)); }
// These two calls stand in functions of their own so that the warnings are off for them alone and
// stay on for the table below.
void EndsInsideAConversion() { dz_emit_format("100%"); }
#pragma GCC diagnostic pop

// Codes act in the format and not in an argument: "@USERFIRST@ %s" turns its own code into John,
// while the same code passed as the argument is sent as it stands. An escape character in an
// argument goes out as the two characters ^[.
TEST_F(CFaceTest, EmitFormatTakesPrintfsConversionsAndKeepsArgumentsInert) {
  LoadRecords("John Smith");
  struct Case {
    const char* name;
    std::function<void()> emit;
    std::string sent;
  };
  const Case cases[] = {
      {"texts and numbers", [] { dz_emit_format("%s has %d minutes", "Ada", 42); }, "Ada has 42 minutes"},
      {"widths, flags, precisions",
       [] {
         // Variable arguments carry no types, so each one must have the size its conversion names:
         // 5L for %ld, an unsigned long long for %llu, a size_t for %zu. The closing 4 is the size
         // of an int here.
         dz_emit_format("[%-5s|%5.1f|%03d|%x|%#X|%c|%%|%+ld|%llu|%zu]", "ab", 3.14159, 7, 255, 255, 'Q', 5L,
                        18446744073709551615ull, sizeof(int));
       },
       "[ab   |  3.1|007|ff|0XFF|Q|%|+5|18446744073709551615|4]"},
      {"a width from the arguments", [] { dz_emit_format("[%*d][%-*d][%.*s]", 4, 1, 3, 2, 2, "abc"); },
       "[   1][2  ][ab]"},
      {"a width past 255 counts as 255", [] { dz_emit_format("%1000d", 1); }, std::string(254, ' ') + "1"},
      {"no text", NullText, "[(null)]"},
      {"the format's codes act", [] { dz_emit_format("@USERFIRST@ %s", "@USERFIRST@"); }, "John @USERFIRST@"},
      {"an argument's colour code and terminal sequence", [] { dz_emit_format("%s|%s", "@X1Fx", "\x1b[2J"); },
       "@X1Fx|^[[2J"},
      {"a format that ends inside a conversion", EndsInsideAConversion, "100%"},
      {"literal text", [] { dz_emit_literal("@X1F@NAME@"); }, "@X1F@NAME@"},
      {"text with its codes", [] { dz_emit_text("@USERFIRST@!"); }, "John!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    line.sent.clear();
    c.emit();
    EXPECT_EQ(line.sent, c.sent);
  }
  // %n writes nothing and takes its argument, so the ones after it stay in place.
  int written = 12345;
  line.sent.clear();
  dz_emit_format("ab%nc%d", &written, 9);
  EXPECT_EQ(line.sent, "abc9");
  // C's own printf would have stored 2 here, the number of characters before %n.
  EXPECT_EQ(written, 12345);
}

TEST_F(CFaceTest, RecordFieldsByName) {
  LoadRecords("Ada Lindqvist");
  TestState().host.Record.SetU16(ExitInfo::security, 20);
  TestState().host.Config.SetStr(ConfigRa::system_name, "Mox BBS");
  char buf[8];
  // The result is the length of the whole value, so a result not below the buffer's size tells
  // that the text was cut: 13 against 8 leaves 7 characters and the NUL.
  EXPECT_EQ(dz_caller_text("user_name", buf, sizeof buf), 13) << "the whole length";
  EXPECT_STREQ(buf, "Ada Lin") << "cut to the room, NUL-terminated";
  EXPECT_EQ(dz_caller_text("security", buf, sizeof buf), 2);
  EXPECT_STREQ(buf, "20");
  EXPECT_EQ(dz_caller_number("security"), 20);
  // A text field, like an unknown or null name, reads as 0, which looks the same as a real zero;
  // dz_caller_text tells an unknown name apart with -1.
  EXPECT_EQ(dz_caller_number("user_name"), 0);
  EXPECT_EQ(dz_caller_text("no_such_field", buf, sizeof buf), -1);
  EXPECT_EQ(dz_caller_number(nullptr), 0);

  EXPECT_EQ(dz_set_caller_number("security", 99), 0);
  EXPECT_EQ(CallerRecord().U16(ExitInfo::security), 99);
  EXPECT_EQ(dz_set_caller_text("location", "Dundee"), 0);
  EXPECT_EQ(CallerRecord().Str(ExitInfo::location), "Dundee");
  // The setters return 0 when the value was stored and -1 when the field is of the other kind.
  EXPECT_EQ(dz_set_caller_text("security", "1"), -1) << "a number field takes no text";
  EXPECT_EQ(dz_set_caller_number("user_name", 1), -1);

  char board[32];
  EXPECT_EQ(dz_config_text("system_name", board, sizeof board), 7);
  EXPECT_STREQ(board, "Mox BBS");
  EXPECT_EQ(dz_config_number("inactivity_timeout"), 300);
}

TEST_F(CFaceTest, FieldsChoicesAndScreens) {
  LoadRecords();
  char out[16] = "stale";
  dz_field field = dz_field_of_width(10);
  field.allowed = "0123456789";
  // The x is not among the allowed characters, so it is dropped and 4 and 2 remain; the old
  // "stale" is replaced.
  Script({"4", "x", "2", "\r"});
  EXPECT_EQ(dz_input_line(&field, out, sizeof out), 1);
  EXPECT_STREQ(out, "42");

  Restart();
  char value[16] = "Ada";
  dz_field plain = dz_field_of_width(10);
  // Editing starts with the cursor after the present value, so the key is added to Ada.
  Script({"!", "\r"});
  EXPECT_EQ(dz_edit_field(&plain, value, sizeof value), 1);
  EXPECT_STREQ(value, "Ada!");
  // Escape makes the call return 0 and leaves the buffer alone, though three keys had been typed.
  Script({"xyz", "\x1b"});
  EXPECT_EQ(dz_edit_field(&plain, value, sizeof value), 0);
  EXPECT_STREQ(value, "Ada!") << "given up: the value kept";
  // Room for two characters and the NUL, less than the field's width of 10; the call still returns
  // 1.
  char tiny[3];
  Script({"abcdef", "\r"});
  EXPECT_EQ(dz_input_line(&plain, tiny, sizeof tiny), 1);
  EXPECT_STREQ(tiny, "ab") << "cut to the room given";

  Restart();
  LoadRecords();
  // q is not one of the choices and is passed over; the small n comes back as the capital from the
  // list.
  Script({"q", "n"});
  EXPECT_EQ(dz_ask_choice("YN", 'Y'), 'N');

  Restart();
  TestState().host.Record.SetU8(ExitInfo::attribute, 0);
  LoadRecords();
  // LoadRecords gives the caller ANSI, so the attribute has to be cleared after it.
  TestState().host.Record.SetU8(ExitInfo::attribute, 0);
  EXPECT_EQ(dz_caller_has_ansi(), 0);
  WriteFile("HELLO.ASC", "plain\r\n");
  // The screen is asked for without an extension, and HELLO.ASC is found for this caller without
  // ANSI; dz_show_text_file below takes the full file name.
  EXPECT_EQ(dz_show_screen("HELLO", 0), DZ_SCREEN_SHOWN);
  EXPECT_EQ(line.sent, "plain\r\n");
  EXPECT_EQ(dz_show_screen("NOPE", 0), DZ_SCREEN_NOT_FOUND);
  EXPECT_EQ(dz_show_text_file("HELLO.ASC", ""), 1);
  EXPECT_EQ(dz_show_text_file("NOPE.ASC", ""), 0);
}

TEST_F(CFaceTest, AWindowAndALock) {
  LoadRecords();
  GotoRowCol(1, 1);
  EmitText("under the window");
  const CellModel before = LocalScreen;
  dz_window* w = dz_open_window(1, 1, 5, 30, "Hi", nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(LocalScreen.CellAt(1, 1).ch, 0xDA);
  dz_window_goto(w, 1, 1);
  // Window rows count inside the frame, so row 1 of a window opened at row 1 is screen row 2.
  EXPECT_EQ(LocalScreen.CursorRow(), 2);
  dz_close_window(w);
  EXPECT_EQ(RowText(LocalScreen, 1, 1, 16), "under the window");
  EXPECT_TRUE(LocalScreen == before);
  dz_close_window(nullptr);

  // Starts at a value other than 0, so the 0 checked below must come from the call.
  int error = -1;
  dz_lock* lock = dz_lock_acquire((dir / "wall.lck").c_str(), 0, &error);
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(error, 0);
  // Another node (another open file description) cannot have it meanwhile.
  const int other = ::open((dir / "wall.lck").c_str(), O_RDWR);
  // Zeroed, the start and length cover the whole file, and F_OFD_SETLK requires l_pid to be 0.
  // Such a lock belongs to the open file description, so a second open in this same process can
  // stand for another node.
  struct flock want {};
  want.l_type = F_WRLCK;
  want.l_whence = SEEK_SET;
  EXPECT_NE(::fcntl(other, F_OFD_SETLK, &want), 0);
  dz_lock_release(lock);
  EXPECT_EQ(::fcntl(other, F_OFD_SETLK, &want), 0);
  ::close(other);

  // The length is given in bytes without the NUL: seven characters and the CR LF make 9.
  EXPECT_EQ(dz_replace_file((dir / "votes.txt").c_str(), "1 2 Ada\r\n", 9), 0);
  EXPECT_EQ(ReadFile("votes.txt"), "1 2 Ada\r\n");
}

TEST_F(CFaceTest, HooksByNumber) {
  // A lambda that captures nothing can become a plain C function pointer, so the counter has to be
  // static; it is set to 0 again because it outlives a run of the test.
  static int idles = 0;
  idles = 0;
  EXPECT_EQ(dz_set_hook(DZ_HOOK_ON_IDLE, [] { ++idles; }), 0);
  DoorHooks().OnIdle();
  EXPECT_EQ(idles, 1);
  EXPECT_EQ(dz_set_hook(DZ_HOOK_ON_IDLE, nullptr), 0);
  DoorHooks().OnIdle();  // an empty slot does nothing
  EXPECT_EQ(idles, 1);
  EXPECT_EQ(dz_set_hook(99, nullptr), -1);
}

}  // namespace

}  // namespace dudazir

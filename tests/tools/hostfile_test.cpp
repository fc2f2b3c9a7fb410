// The hostfile tool as the demo and the sysop use it: a description made into
// files, read by the kit, and dumped back.
#include <sys/wait.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "kit/session/host_files.h"
#include "kit/state/kit_state.h"
#include "support/kit_fixture.h"
#include "support/test_state.h"
#include "util/formatting.h"

namespace dudazir {

namespace {

const char kDescription[] = R"([EXITINFO.BBS]
baud = 19200
total_calls = 123456
last_caller = Previous Caller
user_name = Mary Ann Jones
location = Springfield
handle = Maz
data_phone = 555-0100
voice_phone = 555-0199
last_time_on = 21:30
last_date_on = 12-20-26
attribute = -XXX----
flags = X------X -X------ -------- XXXXXXXX
credit = -250
msgs_posted = 42
security = 20
last_read = 9876
times_on = 77
uploads = 5
downloads = 9
upload_kb = 1024
download_kb = 2048
today_kb = 64
time_used_today = 15
first_date = 01-02-90
birth_date = 03-04-70
subscription_date = 12-31-27
language = 2
msg_area = 3
file_area = 2
file_group = 1
msg_group = 1
door_baud = 19200
event_time = 04:00
minutes_left = 45
user_record = -3
creation_time = 11:58
wants_chat = 1
page_reason = Help with \x01 a \\x path C:\RA
status_line = 3
[CONFIG.RA]
text_path = C:\RA\TXT\
system_name = Mox BBS
sysop_name = The Sysop
log_file = C:\RA\RA.LOG
inactivity_timeout = 300
status_fg = 14
status_bg = 1
useron_enabled = 1
alt_f1_command = #NEWS
alt_f10_command = C:\UTIL\TEN.EXE *N
alt_c_command = C:\CHAT\CHAT.EXE
userdoes_path = C:\RA\NODES
[LIMITS.RA]
security = 10
daily_minutes = 30
dl_limit_4 = 100
[LIMITS.RA]
security = 20
daily_minutes = 60
dl_limit_4 = 200
dl_limit_26 = 260
file_ratio = 5
kb_ratio = 10
dl_limit_38 = 380
dl_limit_65 = 650
[files.rdx]
record = 1
[files.rdx]
record = 3
[files.RA]
name = Uploads
path = C:\FILES\UP
[files.RA]
name = Never read
[files.RA]
name = Downloads
path = C:\FILES\DOWN
[FGROUPS.RA]
name = All files
[MESSAGES.RA]
name = Local
[MESSAGES.RA]
name = Echo
[MESSAGES.RA]
name = Sysop only
[MGROUPS.RA]
name = Messages
[USERON.BBS]
name = Jane Doe
handle = JD
line = 2
baud = 2400
city = Shelbyville
status = 1
attribute = X-X-----
calls = 12
[MOXRUN.CFG]
entry_1 = C:\UTIL\EDIT.EXE *F
entry_20 = LAST ONE
)";

// Runs a command line; its exit code, its standard output in `out`.
int RunShell(const std::string& command, std::string* out = nullptr) {
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) text.append(buf, n);
  const int status = ::pclose(p);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A field's value as the kit's record accessors read it, in the text form.
template <std::size_t N>
std::string KitValue(const Record<N>& r, const FieldDef& f) {
  switch (f.type) {
    case FieldType::kU8:
      return std::to_string(r.U8(f));
    case FieldType::kU16:
      return std::to_string(r.U16(f));
    case FieldType::kS16:
      return std::to_string(r.S16(f));
    case FieldType::kS32:
      return std::to_string(r.S32(f));
    case FieldType::kString:
      return r.Str(f).str();
    case FieldType::kFlags: {
      std::string s;
      for (int b = 0; b < f.width; ++b) {
        if (b) s += ' ';
        s += FlagString(r.bytes[f.offset + b]).view();
      }
      return s;
    }
  }
  return {};
}

// The fields of a section in the description ("name" -> value, escapes undone the way the text form says).
std::map<std::string, std::string> SectionFields(const std::string& header, int occurrence = 1) {
  std::istringstream in(kDescription);
  std::map<std::string, std::string> fields;
  std::string line;
  int seen = 0;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.starts_with("[")) {
      inside = line == "[" + header + "]" && ++seen == occurrence;
      continue;
    }
    if (!inside) continue;
    const std::size_t eq = line.find(" = ");
    fields[line.substr(0, eq)] = line.substr(eq + 3);
  }
  return fields;
}

class HostfileToolTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    ASSERT_STRNE(HOSTFILE_BINARY, "") << "the hostfile tool is not built";
    std::ofstream(dir / "node.txt") << kDescription;
  }
  std::string Tool() const { return std::string("'") + HOSTFILE_BINARY + "'"; }
};

TEST_F(HostfileToolTest, MadeFilesReadByTheKitGiveEveryDescribedValue) {
  ASSERT_EQ(RunShell(Tool() + " make '" + (dir / "node.txt").string() + "' '" + dir.string() + "'"), 0);
  ::setenv("RA", dir.c_str(), 1);
  TestState().session.LocalMode = true;
  TestState().session.SessionSpeed = 19200;  // so door_baud reads back as written
  ReadHostFiles();
  ASSERT_TRUE(Host.HostFilesLoaded);

  const std::string pageReason = Host.Record.Str(ExitInfo::page_reason).str();
  EXPECT_EQ(pageReason, std::string("Help with \x01 a \\x path C:\\RA"));
  for (const FieldDef& f : ExitInfo::kFields) {
    SCOPED_TRACE(f.name);
    const std::string want = SectionFields("EXITINFO.BBS")[f.name];
    if (f.type == FieldType::kString && std::string_view(f.name) == "page_reason") continue;  // escapes: above
    EXPECT_EQ(KitValue(Host.Record, f), want);
  }
  auto config = SectionFields("CONFIG.RA");
  for (const FieldDef& f : ConfigRa::kFields) {
    SCOPED_TRACE(f.name);
    const std::string want = config.count(f.name) ? config[f.name] : (f.type == FieldType::kString ? "" : "0");
    EXPECT_EQ(KitValue(Host.Config, f), want);
  }
  // Security 20 takes the second limits record.
  auto limits = SectionFields("LIMITS.RA", 2);
  EXPECT_EQ(KitValue(Host.LimitsEntry, Limits::security), "20");
  for (const auto& [name, value] : limits) {
    SCOPED_TRACE(name);
    FieldDef f = Limits::security;
    if (name == "daily_minutes")
      f = Limits::daily_minutes;
    else if (name == "file_ratio")
      f = Limits::file_ratio;
    else if (name == "kb_ratio")
      f = Limits::kb_ratio;
    else if (name.starts_with("dl_limit_"))
      f = Limits::DownloadLimit(std::stoi(name.substr(9)));
    EXPECT_EQ(KitValue(Host.LimitsEntry, f), value);
  }
  // File area 2 is record 3 through the index; message area 3 has no index file.
  EXPECT_EQ(Host.FileAreaName, "Downloads");
  EXPECT_EQ(Host.FileAreaPath, "C:\\FILES\\DOWN");
  EXPECT_EQ(Host.FileGroupName, "All files");
  EXPECT_EQ(Host.MsgAreaName, "Sysop only");
  EXPECT_EQ(Host.MsgGroupName, "Messages");
  EXPECT_EQ(Host.RunTable[0], "C:\\UTIL\\EDIT.EXE *F");
  EXPECT_EQ(Host.RunTable[19], "LAST ONE");

  std::ifstream in(dir / "USERON.BBS", std::ios::binary);
  UserOnRecord node;
  in.read(reinterpret_cast<char*>(node.bytes.data()), UserOnRecord::kSize);
  ASSERT_EQ(in.gcount(), static_cast<std::streamsize>(UserOnRecord::kSize));
  auto useron = SectionFields("USERON.BBS");
  for (const FieldDef& f : UserOn::kFields) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(KitValue(node, f), useron[f.name]);
  }
}

TEST_F(HostfileToolTest, DumpOfTheMadeFilesGivesTheDescriptionBack) {
  ASSERT_EQ(RunShell(Tool() + " make '" + (dir / "node.txt").string() + "' '" + (dir / "out").string() + "'"), 0);
  std::string all;
  for (const char* name : {"EXITINFO.BBS", "CONFIG.RA", "LIMITS.RA", "files.rdx", "files.RA", "FGROUPS.RA",
                           "MESSAGES.RA", "MGROUPS.RA", "USERON.BBS", "MOXRUN.CFG"}) {
    SCOPED_TRACE(name);
    std::string out;
    EXPECT_EQ(RunShell(Tool() + " dump '" + (dir / "out" / name).string() + "'", &out), 0);
    all += out;
  }
  EXPECT_EQ(all, kDescription);
}

TEST_F(HostfileToolTest, FaultyDescriptionsAreRefusedWithTheirLine) {
  const struct {
    const char* name;
    const char* text;
    const char* message;
  } cases[] = {
      {"unknown field", "[LIMITS.RA]\nsecurity = 1\nbogus = 2\n", "line 3: unknown field \"bogus\""},
      {"bad number", "# c\n[EXITINFO.BBS]\nbaud = fast\n", "line 3: bad number"},
      {"number too big", "[EXITINFO.BBS]\nlanguage = 256\n", "line 2:"},
      {"negative unsigned", "[EXITINFO.BBS]\nsecurity = -1\n", "line 2:"},
      {"string too long", "[EXITINFO.BBS]\nlast_time_on = 123456\n", "line 2: last_time_on holds at most 5"},
      {"bad flags", "[EXITINFO.BBS]\nflags = X\n", "line 2: flags needs 32 flags"},
      {"unknown file", "[NOTES.TXT]\n", "line 1: unknown host file"},
      {"field before a file", "security = 1\n", "line 1: a field before"},
      {"one record only", "[CONFIG.RA]\n[config.ra]\n", "line 2: CONFIG.RA holds one record"},
      {"a path in the name", "[../EXITINFO.BBS]\n", "line 1: a section names a file"},
      {"no equals sign", "[LIMITS.RA]\nsecurity 1\n", "line 2: expected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir / "bad.txt", std::ios::trunc) << c.text;
    std::string err;
    const int code =
        RunShell(Tool() + " make '" + (dir / "bad.txt").string() + "' '" + (dir / "bad").string() + "' 2>&1", &err);
    EXPECT_EQ(code, 1);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(dir / "bad" / "EXITINFO.BBS"));
  }
}

// Bytes that look like the escapes themselves survive dump and make.
TEST_F(HostfileToolTest, StringsWithBackslashesAndControlBytesSurviveDumpAndMake) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"DOS path", "C:\\RA\\FILES\\"},
      {"backslash before x", "C:\\xfer\\x41"},
      {"backslash before a control byte", std::string("a\\\x01b")},
      {"two backslashes before x", "\\\\x"},
      {"two backslashes before a control byte", std::string("\\\\\x02")},
      {"written escape text", "\\x41\\\\x42"},
      {"high and low bytes", std::string("\xff\x80\x1b[0m\x7f\x00", 9)},
      {"trailing blanks", "name  "},
      {"hash sign", "# not a comment"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SessionRecord rec;
    rec.SetStr(ExitInfo::page_reason, c.bytes);
    WriteFile("in/EXITINFO.BBS", std::string(reinterpret_cast<const char*>(rec.bytes.data()), rec.bytes.size()));
    std::string text;
    ASSERT_EQ(RunShell(Tool() + " dump '" + (dir / "in" / "EXITINFO.BBS").string() + "'", &text), 0);
    std::ofstream(dir / "dumped.txt", std::ios::trunc) << text;
    ASSERT_EQ(RunShell(Tool() + " make '" + (dir / "dumped.txt").string() + "' '" + (dir / "out").string() + "'"), 0)
        << text;
    std::ifstream in(dir / "out" / "EXITINFO.BBS", std::ios::binary);
    SessionRecord back;
    in.read(reinterpret_cast<char*>(back.bytes.data()), SessionRecord::kSize);
    EXPECT_EQ(back.Str(ExitInfo::page_reason).str(), c.bytes) << text;
  }
}

// hostfile(1) carries the field list: every field the tool knows, of every
// file, is named on the page (a numbered run such as alt_f1_command ...
// alt_f10_command counts by its first and last names' shape).
TEST_F(HostfileToolTest, TheManualPageNamesEveryFieldOfEveryFile) {
  std::ifstream pageIn(std::string(SOURCE_DIR) + "/docs/man/hostfile.1");
  std::stringstream page;
  page << pageIn.rdbuf();
  auto shape = [](std::string name) {
    for (char& c : name)
      if (c >= '0' && c <= '9') c = '#';
    name.erase(std::unique(name.begin(), name.end(), [](char a, char b) { return a == '#' && b == '#'; }), name.end());
    return name;
  };
  std::set<std::string> shapesOnThePage;
  {
    std::string word;
    for (const char c : page.str() + " ") {
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
        word += c;
      } else if (!word.empty()) {
        shapesOnThePage.insert(shape(word));
        word.clear();
      }
    }
  }
  const char* files[] = {"EXITINFO.BBS", "CONFIG.RA",   "LIMITS.RA", "FILES.RDX",  "FGROUP.RDX",
                         "MESSAGES.RDX", "MGROUPS.RDX", "FILES.RA",  "FGROUPS.RA", "MGROUPS.RA",
                         "MESSAGES.RA",  "USERON.BBS",  "MOXRUN.CFG"};
  std::string description;
  for (const char* f : files) description += std::string("[") + f + "]\n";
  std::ofstream(dir / "every.txt") << description;
  ASSERT_EQ(std::system((Tool() + " make every.txt out >/dev/null").c_str()), 0);
  for (const char* f : files) {
    SCOPED_TRACE(f);
    EXPECT_NE(page.str().find(f), std::string::npos) << "the file itself";
    std::FILE* p = ::popen((Tool() + " dump --all out/" + f).c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string dump;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) dump.append(buf, n);
    ASSERT_EQ(::pclose(p), 0) << dump;
    std::istringstream lines(dump);
    int fields = 0;
    for (std::string line; std::getline(lines, line);) {
      const std::size_t eq = line.find(" = ");
      if (eq == std::string::npos || line.starts_with("#") || line.starts_with("[")) continue;
      ++fields;
      const std::string name = line.substr(0, eq);
      EXPECT_TRUE(shapesOnThePage.count(shape(name))) << name;
    }
    EXPECT_GT(fields, 0) << dump;
  }
}

TEST_F(HostfileToolTest, DumpRefusesFilesItCannotRead) {
  WriteFile("NOTES.TXT", "x");
  WriteFile("LIMITS.RA", std::string(81, '\0'));
  WriteFile("EXITINFO.BBS", std::string(2362, '\0'));
  for (const char* name : {"NOTES.TXT", "LIMITS.RA", "EXITINFO.BBS", "MISSING.RA"}) {
    SCOPED_TRACE(name);
    std::string err;
    EXPECT_EQ(RunShell(Tool() + " dump '" + (dir / name).string() + "' 2>&1", &err), 1);
    EXPECT_NE(err.find(name), std::string::npos) << err;
  }
}

}  // namespace

}  // namespace dudazir

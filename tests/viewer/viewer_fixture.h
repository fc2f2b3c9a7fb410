// A kit test with the viewer's own state reset and a remote caller on the
// fake line, plus helpers to lay out news and prompt files.
#pragma once

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "kit/screen/cell_model.h"
#include "kit/state/kit_state.h"
#include "platform/platform.h"
#include "support/kit_fixture.h"
#include "support/test_state.h"
#include "viewer/viewer.h"

namespace moxnews {

// The fake clock with things to do at given moments of its time: a key that
// arrives while the door waits.
class ScheduledClock : public FakeClock {
 public:
  void Wait(int maxMs, const WaitSet& set) override {
    FakeClock::Wait(maxMs, set);
    for (auto& [when, what] : events_)
      if (what && ElapsedMs() >= when) std::exchange(what, nullptr)();
  }
  void After(long long ms, std::function<void()> what) { events_.emplace_back(ElapsedMs() + ms, std::move(what)); }

 private:
  std::vector<std::pair<long long, std::function<void()>>> events_;
};

class ViewerTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    Platform p = Plat();
    p.clock = &timer;
    InstallPlatform(p);
    Viewer = {};
  }
  void TearDown() override {
    Viewer = {};
    KitTest::TearDown();
  }

  static void SetParams(std::initializer_list<const char*> params) {
    TestProgram().Params.clear();
    for (const char* p : params) TestProgram().Params.emplace_back(p);
  }

  // Lines joined with CR LF, the last one ended too.
  static std::string Lines(std::initializer_list<std::string> lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
  }

  // A prompt directory below the test's directory, named by PROMPTS.
  void UsePromptDir(const std::string& relative = "prompts") {
    promptDir = (dir / relative).string() + "/";
    ::setenv("PROMPTS", promptDir.c_str(), 1);
  }
  void WritePrompt(const std::string& name, const std::string& header, const std::vector<std::string>& frames) {
    std::string text = header + "\r\n";
    for (const std::string& f : frames) text += f + "\r\n";
    WriteFile("prompts/" + name, text);
  }

  // Answers every prompt frame that ends in `marker` with Enter from the caller.
  void AnswerFramesEndingIn(const std::string& marker) {
    line.onWrite = [this, marker] {
      if (line.input.empty() && line.sent.size() >= marker.size() &&
          line.sent.compare(line.sent.size() - marker.size(), marker.size(), marker) == 0)
        line.Type("\r");
    };
  }

  // The local screen's 25 rows, one text line each.
  static std::string LocalText() {
    std::string out;
    for (int row = 1; row <= CellModel::kRows; ++row) {
      for (int col = 1; col <= CellModel::kCols; ++col) out += static_cast<char>(LocalScreen.CellAt(row, col).ch);
      out += '\n';
    }
    return out;
  }

  static int Occurrences(const std::string& text, const std::string& needle) {
    int n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
    return n;
  }

  std::string promptDir;
  ScheduledClock timer;  // the clock the kit runs on in these tests
};

}  // namespace moxnews

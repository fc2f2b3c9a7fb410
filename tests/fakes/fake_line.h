// A caller's line that records what is sent and hands out scripted input.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace dudazir {

class FakeLine : public Line {
 public:
  std::size_t Write(std::span<const std::uint8_t> bytes) override {
    ++writeCalls;
    writeSizes.push_back(bytes.size());
    std::size_t n = bytes.size();
    if (acceptPerCall >= 0 && n > static_cast<std::size_t>(acceptPerCall)) n = static_cast<std::size_t>(acceptPerCall);
    sent.append(reinterpret_cast<const char*>(bytes.data()), n);
    if (onWrite) onWrite();
    return n;
  }
  bool InputReady() override { return !input.empty(); }
  int Read() override {
    if (input.empty()) return -1;
    const int c = static_cast<unsigned char>(input.front());
    input.pop_front();
    if (input.empty() && hangUpWhenDrained) carrier = false;
    return c;
  }
  bool Carrier() override {
    ++carrierQueries;
    return carrier;
  }
  void SetDtr(bool raise) override {
    dtrChanges.push_back(raise);
    if (!raise && dropCarrierOnDtr) carrier = false;
  }
  void PurgeInput() override {
    ++inputPurges;
    input.clear();
  }
  void PurgeOutput() override { ++outputPurges; }
  void FlushOutput() override { ++flushes; }
  int Fd() const override { return fd; }
  void Reclaim() override { ++reclaims; }
  LineTraits Traits() const override { return traits; }

  void Type(const std::string& bytes) { input.insert(input.end(), bytes.begin(), bytes.end()); }

  int fd = -1;  // what Fd() names
  // Written through by default, so that what EmitText sent is in `sent` at
  // once; traits.gather makes the kit gather output as on a real line.
  LineTraits traits;
  std::string sent;
  std::deque<char> input;
  bool carrier = true;
  bool dropCarrierOnDtr = true;
  bool hangUpWhenDrained = false;  // the caller goes once everything typed was read
  long acceptPerCall = -1;         // -1: takes everything
  int writeCalls = 0;
  std::vector<std::size_t> writeSizes;
  std::vector<bool> dtrChanges;
  int inputPurges = 0, outputPurges = 0, flushes = 0, carrierQueries = 0, reclaims = 0;
  std::function<void()> onWrite;
};

// Opens the test's FakeLine for every port (it stays owned by the test).
class FakeLineOpener : public LineOpener {
 public:
  explicit FakeLineOpener(FakeLine* line) : line_(line) {}
  std::unique_ptr<Line> Open(int port) override {
    opened.push_back(port);
    if (fail) return nullptr;
    return std::make_unique<Proxy>(line_);
  }
  std::unique_ptr<Line> OpenNamed(std::string_view name) override {
    openedNames.emplace_back(name);
    if (fail) return nullptr;
    return std::make_unique<Proxy>(line_);
  }
  std::string DefaultDeviceOf(int) const override { return defaultDevice; }
  std::string Why() const override { return fail ? why : std::string(); }
  std::vector<int> opened;
  std::vector<std::string> openedNames;
  bool fail = false;
  std::string defaultDevice;  // as the real opener says for a port no setting names
  std::string why;            // what Why() says after a failed open

 private:
  class Proxy : public Line {
   public:
    explicit Proxy(FakeLine* l) : l_(l) {}
    std::size_t Write(std::span<const std::uint8_t> b) override { return l_->Write(b); }
    bool InputReady() override { return l_->InputReady(); }
    int Read() override { return l_->Read(); }
    bool Carrier() override { return l_->Carrier(); }
    void SetDtr(bool r) override { l_->SetDtr(r); }
    void PurgeInput() override { l_->PurgeInput(); }
    void PurgeOutput() override { l_->PurgeOutput(); }
    void FlushOutput() override { l_->FlushOutput(); }
    int Fd() const override { return l_->Fd(); }
    void Reclaim() override { l_->Reclaim(); }
    LineTraits Traits() const override { return l_->Traits(); }

   private:
    FakeLine* l_;
  };
  FakeLine* line_;
};

}  // namespace dudazir

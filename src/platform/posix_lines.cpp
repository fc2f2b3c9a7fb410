#include "platform/posix_lines.h"

namespace {
class NoLines : public LineOpener {
 public:
  std::unique_ptr<Line> Open(int) override { return nullptr; }
};
}  // namespace

std::unique_ptr<LineOpener> MakeLineOpener() { return std::make_unique<NoLines>(); }

#include "platform/posix_children.h"

namespace {
class NoChildren : public Children {
 public:
  std::uint16_t Run(const ChildCommand&, int) override { return 0x0302; }
};
}  // namespace

std::unique_ptr<Children> MakeChildren() { return std::make_unique<NoChildren>(); }

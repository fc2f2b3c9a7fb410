// The sysop terminal's key decoder over any bytes, split and timed as the
// input says: every key it gives is a kit code, whole and split input agree,
// and nothing is held once the escape wait has passed.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "fuzz_target.h"
#include "platform/terminal_keys.h"

using namespace dudazir;

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks where the bytes are split.
  const std::size_t step = 1 + data[0] % 7;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  KeyDecoder whole;
  whole.Feed(bytes, 0);
  std::vector<int> a;
  for (int k; (k = whole.Next(KeyDecoder::kEscapeWaitMs)) >= 0;) a.push_back(k);
  Check(!whole.Pending());

  KeyDecoder split;
  std::vector<int> b;
  for (std::size_t at = 0; at < bytes.size(); at += step) {
    split.Feed(bytes.substr(at, step), 0);
    for (int k; (k = split.Next(0)) >= 0;) b.push_back(k);
  }
  for (int k; (k = split.Next(KeyDecoder::kEscapeWaitMs)) >= 0;) b.push_back(k);
  Check(!split.Pending());
  Check(a == b);
  for (int k : a) Check(k >= 0 && k < 512);
  return 0;
}

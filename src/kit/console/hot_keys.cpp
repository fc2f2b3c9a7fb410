#include "kit/console/hot_keys.h"

#include "kit/input/keys.h"

std::int32_t SysopKey() {
  std::int32_t k = ReadLocalKey();
  if (k == 0) k = 256 + ReadLocalKey();
  return k;
}

#include "daderuvid/protocol/generated/head_module.h"

#include "daderuvid/protocol/dartint.h"
#include "daderuvid/protocol/generated/head_module_util.h"

namespace daderuvid {

std::int64_t LibHeadModule::append_checksum(std::span<std::int64_t> ptr, std::int64_t len) {
  std::int64_t sum = 0;
  for (std::int64_t i = 0; i < len; ++i) sum = i64_add(sum, at(ptr, i) & 0xFF);
  LibHeadModuleUtil::put16b(ptr, len, sum);
  return 0;
}

}  // namespace daderuvid

#include "platform/toolkit/platform_records.h"

#include "platform/toolkit/skin.h"
#include "platform/core/workers.h"

namespace platform {

void ResetPlatformRecords() {
  // The workers first: they may still write into what the others hold.
  Workers::Instance().AbortAndJoin();
  dsExitSkin();
}

}  // namespace platform

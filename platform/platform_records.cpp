#include "platform/platform_records.h"

#include "platform/skin.h"
#include "platform/workers.h"

namespace platform {

void ResetPlatformRecords() {
  // The workers first: they may still write into what the others hold.
  Workers::Instance().AbortAndJoin();
  dsExitSkin();
}

}  // namespace platform

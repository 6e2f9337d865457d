#include "platform/toolkit/no_wait_scope.h"

namespace platform {

namespace {
// Scopes nest: a callback may run inside an engine call made from another.
thread_local int depth = 0;
}  // namespace

NoWaitScope::NoWaitScope() { ++depth; }
NoWaitScope::~NoWaitScope() { --depth; }

bool InNoWaitScope() { return depth > 0; }

}  // namespace platform

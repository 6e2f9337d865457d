// A stall of a whole process, as a busy machine gives one: every thread
// stopped (SIGSTOP) for a while, then let go (SIGCONT). A small child does
// it, so a process can stall itself; the call returns once it is over.
#pragma once

#include <sys/types.h>

bool StallProcess(pid_t pid, int ms);

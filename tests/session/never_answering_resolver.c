/* A name server that never answers, for the process it is preloaded into:
 * a lookup of a name under "never.test" never returns, as one that waits on
 * an unreachable server for ever. KIVOLA_LOOKUP_STARTED_FD names a
 * descriptor that hears a byte each time such a lookup starts. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <netdb.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int NeverAnswered(const char* node) {
  static const char kZone[] = ".never.test";
  const size_t length = node ? strlen(node) : 0;
  return length >= sizeof kZone - 1 && strcmp(node + length - (sizeof kZone - 1), kZone) == 0;
}

int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** found) {
  /* A lookup of addresses only asks no name server. */
  const int numeric = hints && (hints->ai_flags & AI_NUMERICHOST);
  if (!numeric && NeverAnswered(node)) {
    const char* fd = getenv("KIVOLA_LOOKUP_STARTED_FD");
    if (fd) {
      const ssize_t written = write(atoi(fd), "l", 1);
      (void)written;
    }
    for (;;) pause();
  }
  int (*real)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
  /* The POSIX way to take a function from dlsym. */
  *(void**)(&real) = dlsym(RTLD_NEXT, "getaddrinfo");
  return real(node, service, hints, found);
}

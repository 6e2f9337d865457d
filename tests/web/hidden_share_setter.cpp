// Preloaded into a test: the program's run-time look-ups (dlsym) find no
// qt_gl_set_global_share_context, as with a Qt that no longer exports it.
// Every other name is found as ever.
#include <dlfcn.h>

#include <cstring>

namespace {

using Lookup = void* (*)(void*, const char*);

Lookup RealLookup() {
  static const auto real = [] {
    void* found = dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.34");
    if (!found) found = dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.2.5");
    return reinterpret_cast<Lookup>(found);
  }();
  return real;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void* dlsym(void* handle, const char* name) {
  if (std::strcmp(name, "_Z30qt_gl_set_global_share_contextP14QOpenGLContext") == 0) return nullptr;
  const Lookup real = RealLookup();
  return real ? real(handle, name) : nullptr;
}

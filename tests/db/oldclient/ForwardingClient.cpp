// A client library that exports only the entries of an older Firebird client, each forwarding to
// the same entry of a real client (libfbclient.so.2, or the file UC_REAL_FBCLIENT names). The list
// of names and the forwarding entries are generated from a list file (see tests/CMakeLists.txt):
// the program finds in it exactly what an older client would offer, and the work is done by a
// real client against the real server. Clients before Firebird 2.5 do not shut their connections
// down on SIGINT and SIGTERM, which the real client does unless asked not to: it is asked.

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <ibase.h>

extern "C" {
extern void* uc_forward_table[];
extern const char* const uc_forward_names[];
}

namespace {

int refuseSignalShutdown(const int reason, const int, void*) {
    return reason == fb_shutrsn_signal ? 1 : 0;
}

__attribute__((constructor)) void loadRealClient() {
    const char* path = std::getenv("UC_REAL_FBCLIENT");
    if (!path || !*path)
        path = "libfbclient.so.2";
    void* real = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!real) {
        std::fprintf(stderr, "forwarding client: %s\n", dlerror());
        std::abort();
    }
    for (int i = 0; uc_forward_names[i]; ++i) {
        uc_forward_table[i] = dlsym(real, uc_forward_names[i]);
        // Every name of the list is one the real client has: a missing one is a broken fixture.
        if (!uc_forward_table[i]) {
            std::fprintf(stderr, "forwarding client: %s lacks %s\n", path, uc_forward_names[i]);
            std::abort();
        }
    }
    auto callback = reinterpret_cast<decltype(&fb_shutdown_callback)>(dlsym(real, "fb_shutdown_callback"));
    ISC_STATUS_ARRAY status = {};
    if (!callback || callback(status, refuseSignalShutdown, fb_shut_confirmation, nullptr) != 0) {
        std::fprintf(stderr, "forwarding client: the real client's shutdown on signals stays\n");
        std::abort();
    }
}

} // namespace

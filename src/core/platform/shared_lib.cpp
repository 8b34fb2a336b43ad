/*
 * Keeps at most one dlopen handle: open lets go of the previous library before it checks the new
 * path, so a failed open leaves nothing loaded.
 */
#include "core/platform/shared_lib.h"

#include <dlfcn.h>

namespace ferrant::platform {

bool TSharedLibrary::open(const std::string& path) {
    close();
    if (path.empty() || path.front() != '/') return false;
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle_ != nullptr;
}

void TSharedLibrary::close() {
    if (handle_ != nullptr) ::dlclose(handle_);
    handle_ = nullptr;
}

void* TSharedLibrary::symbol(const char* name) const {
    return handle_ != nullptr ? ::dlsym(handle_, name) : nullptr;
}

} // namespace ferrant::platform

/*
 * Hands out the build's version macro through one plain function.
 */
#include "core/version.h"

namespace ferrant {

const char* versionText() {
    return FERRANT_VERSION;
}

} // namespace ferrant

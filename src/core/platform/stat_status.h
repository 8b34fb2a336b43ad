#pragma once
// TFileStatus from a struct stat, for the platform code that has one from lstat, fstat or fstatat.

#include "core/platform/file_ops.h"

#include <sys/stat.h>

namespace ferrant::platform {

TFileStatus statusFrom(const struct stat& st);

} // namespace ferrant::platform

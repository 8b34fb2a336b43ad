#pragma once
// The job of a search mode: mode 1 the file search, 2 the duplicate search, 3 the text search.
// nullptr for a mode without a job.

#include "core/host/modes.h"

#include <memory>

namespace ferrant {
class TFunc;
struct EasyPar;
struct ExtPar;
} // namespace ferrant

namespace ferrant::gui {

std::unique_ptr<TFunc> makeSearchJob(TMode mode, bool fromSimplePage, const EasyPar& easy, const ExtPar& ext);

} // namespace ferrant::gui

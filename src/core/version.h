#pragma once

namespace ferrant {

// The program's version text, such as "0.1.0".
const char* versionText();

} // namespace ferrant

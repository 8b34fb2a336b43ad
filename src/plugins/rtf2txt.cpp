// RTF2TXT.so: the plain text of an RTF document.

#include "plugins/filter_stream.h"
#include "plugins/rtf_text.h"

namespace {
const uint16_t kExtensions[] = {'R', 'T', 'F', 0, 0};
}

FERRANT_DOC_FILTER(kExtensions, ferrant::filters::rtfToText)

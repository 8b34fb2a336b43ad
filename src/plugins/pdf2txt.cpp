// PDF2TXT.so: the text of a PDF document, page after page, through poppler.

#include "plugins/filter_stream.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <memory>

namespace {

const uint16_t kExtensions[] = {'P', 'D', 'F', 0, 0};

void quiet(const std::string&, void*) {}

bool convertPdf(const std::string& document, std::string& text) {
    // poppler reports the faults of broken documents on stderr otherwise.
    poppler::set_debug_error_function(quiet, nullptr);
    if (document.empty() || document.size() > 0x7fffffff) return false;
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(document.data(), static_cast<int>(document.size())));
    if (!doc || doc->is_locked()) return false;
    for (int i = 0; i < doc->pages(); ++i) {
        std::unique_ptr<poppler::page> page(doc->create_page(i));
        if (!page) continue;
        const poppler::byte_array utf8 = page->text().to_utf8();
        text.append(utf8.begin(), utf8.end());
        text += '\n';
    }
    return true;
}

} // namespace

FERRANT_DOC_FILTER(kExtensions, convertPdf)

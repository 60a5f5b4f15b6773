#pragma once
// poppler-glib, opened the first time a PDF is read rather than with the program: linked in,
// it and what it pulls in (NSS, OpenJPEG...) were mapped and set up at every start although
// most runs never show a manual.

#include <poppler.h>

namespace Platform::PopplerLibrary {

struct Functions {
    decltype(&poppler_document_new_from_bytes) documentNewFromBytes;
    decltype(&poppler_document_get_n_pages) documentPageCount;
    decltype(&poppler_document_get_page) documentPage;
    decltype(&poppler_page_get_size) pageSize;
    decltype(&poppler_page_render) pageRender;
};

// The library's functions, opened on the first call (from any thread); nullptr when the
// library or one of them cannot be found.
const Functions *functions();

} // namespace Platform::PopplerLibrary

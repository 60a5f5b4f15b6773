#include "Platform/UI/PopplerLibrary.hpp"

#include <dlfcn.h>
#include <glib.h>
#include <mutex>

namespace Platform::PopplerLibrary {

namespace {

template <typename Function> bool findPopplerSymbol(void *library, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

const Functions *openPopplerGlib()
{
    // Kept open for the rest of the process: documents may outlive any one window.
    void *library = dlopen(ORVELLE_POPPLER_GLIB_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // Manuals then show as unreadable: say why once.
        g_warning("cannot open %s: %s", ORVELLE_POPPLER_GLIB_SONAME, dlerror());
        return nullptr;
    }
    static Functions functions{};
    const bool found =
        findPopplerSymbol(library, "poppler_document_new_from_bytes", functions.documentNewFromBytes) &&
        findPopplerSymbol(library, "poppler_document_get_n_pages", functions.documentPageCount) &&
        findPopplerSymbol(library, "poppler_document_get_page", functions.documentPage) &&
        findPopplerSymbol(library, "poppler_page_get_size", functions.pageSize) &&
        findPopplerSymbol(library, "poppler_page_render", functions.pageRender);
    if (!found)
        g_warning("%s lacks a function manuals need", ORVELLE_POPPLER_GLIB_SONAME);
    return found ? &functions : nullptr;
}

} // namespace

const Functions *functions()
{
    static std::once_flag once;
    static const Functions *opened = nullptr;
    std::call_once(once, [] { opened = openPopplerGlib(); });
    return opened;
}

} // namespace Platform::PopplerLibrary

/*
 * Ties a table of curl function pointers to an import list built on first use, so that loading
 * resolves each symbol into the slot that callers reach through Curl().
 */
#include "data/curl_library.h"

#include "platform/dynamic_imports.h"

// The library's runtime file (its SONAME name), found when the build is configured.
#ifndef ZANTHER_LIBCURL_PATH
#error "the build names libcurl's runtime file (ZANTHER_LIBCURL_PATH)"
#endif

namespace {

CurlFunctions g_functions;

CDynamicImports& Imports() {
// For curl_easy_init this gives {"curl_easy_init", &g_functions.curl_easy_init}, so name and slot
// cannot drift apart.
#define ZANTHER_CURL_SYMBOL(name) DynamicSymbol{#name, &g_functions.name},
    static CDynamicImports imports({{ZANTHER_LIBCURL_PATH, {ZANTHER_CURL_FUNCTIONS(ZANTHER_CURL_SYMBOL)}}});
#undef ZANTHER_CURL_SYMBOL
    return imports;
}

}  // namespace

bool Curl_Load(std::string* failure) { return Imports().Load(failure); }

const CurlFunctions& Curl() { return g_functions; }

void Curl_SetLibraryPathForTest(const char* path) { Imports().SetPathForTest(0, path); }

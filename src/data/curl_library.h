// libcurl's functions that the HTTP transfers call. The runner does not link libcurl: it is opened
// by the first transfer (on its thread), so that a start-up does not map and relocate it and the
// libraries under it for games that never make a request. The transfers compile against curl's
// header (types, options, codes) and call through this table: `Curl().curl_easy_init()`.
#pragma once

#include <curl/curl.h>

#include <string>

#define ZANTHER_CURL_FUNCTIONS(X)                                                                          \
    X(curl_easy_cleanup) X(curl_easy_getinfo) X(curl_easy_init) X(curl_easy_perform) X(curl_easy_setopt) \
    X(curl_easy_strerror) X(curl_global_init) X(curl_slist_append) X(curl_slist_free_all)

struct CurlFunctions {
#define ZANTHER_CURL_SLOT(name) decltype(&::name) name = nullptr;
    ZANTHER_CURL_FUNCTIONS(ZANTHER_CURL_SLOT)
#undef ZANTHER_CURL_SLOT
};

// Opens libcurl and fills the table the first time (on any thread; it does not initialise the
// library). False when the library or one of the functions is missing, with "<library path>: <the
// loader's reason>" in *failure; the library is not looked for again.
bool Curl_Load(std::string* failure);
// The table: its functions are there once Curl_Load has returned true.
const CurlFunctions& Curl();

// Test seam (a test cannot take a system library away): libcurl is opened from `path` (null: its
// own again) and the next Curl_Load opens it anew. Only while no transfer runs.
void Curl_SetLibraryPathForTest(const char* path);

/*
 * Wraps the dynamic loader and turns its per-thread error text into a DynamicLibraryError. A
 * handle from the open call serves symbol lookups until it is closed.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include <cerrno>

void* DynamicLibrary_Open(const char* absolutePath, DynamicLibraryError* error) {
    if (absolutePath == nullptr || absolutePath[0] != '/') {
        if (error) *error = {ENOENT, "not an absolute path"};
        return nullptr;
    }
    // Clears what an earlier failure left, so the code and text read below belong to this dlopen.
    dlerror();
    errno = 0;
    void* handle = dlopen(absolutePath, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr && error) {
        error->code = errno;
        const char* text = dlerror();
        error->message = text ? text : "";
    }
    return handle;
}

void* DynamicLibrary_Symbol(void* library, const char* name, DynamicLibraryError* error) {
    // This early return leaves error untouched.
    if (library == nullptr || name == nullptr) return nullptr;
    dlerror();
    void* address = dlsym(library, name);
    if (address == nullptr && error) {
        const char* text = dlerror();
        *error = {0, text ? text : ""};
    }
    return address;
}

void DynamicLibrary_Close(void* library) {
    if (library) dlclose(library);
}

#include "platform/dynamic_imports.h"

#include <cstring>

#include "platform/dynamic_library.h"

namespace {

// Addresses are copied into function-pointer variables.
static_assert(sizeof(void*) == sizeof(void (*)()));

// "<path>: <reason>". The loader's texts start with the name of the object they are about (for a
// symbol, the name it was loaded under, which may differ from the path asked for): that prefix is
// replaced by the path the module asked for, so that the message reads the same either way.
std::string Describe(const std::string& path, const std::string& loaderText, const char* fallback) {
    std::string reason = loaderText.empty() ? fallback : loaderText;
    if (!reason.empty() && reason[0] == '/') {
        const size_t colon = reason.find(": ");
        if (colon != std::string::npos) reason.erase(0, colon + 2);
    }
    return path + ": " + reason;
}

}  // namespace

CDynamicImports::CDynamicImports(std::vector<DynamicImport> libraries) : m_libraries(std::move(libraries)) {
    for (const DynamicImport& library : m_libraries) m_paths.emplace_back(library.path);
}

bool CDynamicImports::Load(std::string* failure) {
    if (Loaded()) return true;
    std::lock_guard<std::mutex> hold(m_mutex);
    if (!m_tried) {
        m_tried = true;
        m_failure = Open();
        m_loaded.store(m_failure.empty(), std::memory_order_release);
    }
    if (!m_failure.empty() && failure) *failure = m_failure;
    return m_failure.empty();
}

std::string CDynamicImports::Open() {
    std::vector<void*> handles;
    std::vector<void*> addresses;
    auto fail = [&](const std::string& message) {
        for (void* handle : handles) DynamicLibrary_Close(handle);
        return message;
    };
    for (size_t i = 0; i < m_libraries.size(); ++i) {
        const std::string& path = m_paths[i];
        DynamicLibraryError error;
        void* handle = DynamicLibrary_Open(path.c_str(), &error);
        if (!handle) return fail(Describe(path, error.message, "cannot be opened"));
        handles.push_back(handle);
        for (const DynamicSymbol& symbol : m_libraries[i].symbols) {
            void* address = DynamicLibrary_Symbol(handle, symbol.name, &error);
            if (!address) return fail(Describe(path, error.message, "undefined symbol"));
            addresses.push_back(address);
        }
    }
    size_t next = 0;
    for (const DynamicImport& library : m_libraries)
        for (const DynamicSymbol& symbol : library.symbols) std::memcpy(symbol.slot, &addresses[next++], sizeof(void*));
    return {};
}

void CDynamicImports::SetPathForTest(size_t index, const char* path) {
    std::lock_guard<std::mutex> hold(m_mutex);
    if (index >= m_libraries.size()) return;
    m_paths[index] = path ? path : m_libraries[index].path;
    m_tried = false;
    m_failure.clear();
    m_loaded.store(false, std::memory_order_release);
}

/*
 * Builds a std::recursive_mutex by placement new in malloc memory, so teardown runs the destructor
 * by hand before free, and each Lock needs its own Unlock.
 */
#include "runtime/named_mutex.h"

#include <cstdlib>
#include <mutex>
#include <new>

struct CNamedMutexImpl {
    std::recursive_mutex mutex;
};

CNamedMutex::CNamedMutex(const char* /*name*/) {
    void* block = std::malloc(sizeof(CNamedMutexImpl));
    if (!block) std::abort();
    m_impl = new (block) CNamedMutexImpl();
}

CNamedMutex::~CNamedMutex() {
    m_impl->~CNamedMutexImpl();
    std::free(m_impl);
}

bool CNamedMutex::Lock() {
    m_impl->mutex.lock();
    return true;
}

void CNamedMutex::Unlock() { m_impl->mutex.unlock(); }

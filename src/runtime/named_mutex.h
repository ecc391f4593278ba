// CNamedMutex: the recursive lock used throughout the runner.
//
// The lock lives in its own block taken straight from the C heap, so that the memory
// manager can create and use its own locks without recursing into itself. The name is
// only documentation and is not stored.
#pragma once

struct CNamedMutexImpl;

class CNamedMutex {
public:
    explicit CNamedMutex(const char* name = nullptr);
    ~CNamedMutex();
    CNamedMutex(const CNamedMutex&) = delete;
    CNamedMutex& operator=(const CNamedMutex&) = delete;

    bool Lock();
    void Unlock();

private:
    CNamedMutexImpl* m_impl;
};

// Scoped hold of a CNamedMutex (null does nothing).
class CNamedMutexLock {
public:
    explicit CNamedMutexLock(CNamedMutex* m) : m_mutex(m) {
        if (m_mutex) m_mutex->Lock();
    }
    explicit CNamedMutexLock(CNamedMutex& m) : CNamedMutexLock(&m) {}
    ~CNamedMutexLock() {
        if (m_mutex) m_mutex->Unlock();
    }
    CNamedMutexLock(const CNamedMutexLock&) = delete;
    CNamedMutexLock& operator=(const CNamedMutexLock&) = delete;

private:
    CNamedMutex* m_mutex;
};

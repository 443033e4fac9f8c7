#include "support/LockCounter.h"

#include <dlfcn.h>
#include <pthread.h>

namespace
{
thread_local bool counting = false;
thread_local std::size_t lockCount = 0;

/** The system's function of that name, looked up on first use, without a
    guarded static: the guard itself may lock a mutex. */
template <typename Function>
Function next (Function& cached, const char* name)
{
    auto function = __atomic_load_n (&cached, __ATOMIC_ACQUIRE);

    if (function == nullptr)
    {
        function = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
        __atomic_store_n (&cached, function, __ATOMIC_RELEASE);
    }

    return function;
}

void count()
{
    if (counting)
        ++lockCount;
}

using MutexFunction = int (*) (pthread_mutex_t*);
using TimedMutexFunction = int (*) (pthread_mutex_t*, const timespec*);
using RwLockFunction = int (*) (pthread_rwlock_t*);

MutexFunction systemLock = nullptr, systemTryLock = nullptr;
TimedMutexFunction systemTimedLock = nullptr;
RwLockFunction systemReadLock = nullptr, systemWriteLock = nullptr, systemTryReadLock = nullptr,
               systemTryWriteLock = nullptr;
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    count();
    return next (systemLock, "pthread_mutex_lock") (mutex);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    count();
    return next (systemTryLock, "pthread_mutex_trylock") (mutex);
}

extern "C" int pthread_mutex_timedlock (pthread_mutex_t* mutex, const timespec* until)
{
    count();
    return next (systemTimedLock, "pthread_mutex_timedlock") (mutex, until);
}

// Reader-writer locks: std::shared_mutex, and the framework's ReadWriteLock's own mutex.
extern "C" int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
{
    count();
    return next (systemReadLock, "pthread_rwlock_rdlock") (lock);
}

extern "C" int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
{
    count();
    return next (systemWriteLock, "pthread_rwlock_wrlock") (lock);
}

extern "C" int pthread_rwlock_tryrdlock (pthread_rwlock_t* lock)
{
    count();
    return next (systemTryReadLock, "pthread_rwlock_tryrdlock") (lock);
}

extern "C" int pthread_rwlock_trywrlock (pthread_rwlock_t* lock)
{
    count();
    return next (systemTryWriteLock, "pthread_rwlock_trywrlock") (lock);
}

namespace Tavo::Testing
{
LockCounter::LockCounter()
    : countAtStart (lockCount)
    , wasCounting (counting)
{
    counting = true;
}

LockCounter::~LockCounter()
{
    counting = wasCounting;
}

std::size_t LockCounter::locks() const
{
    return lockCount - countAtStart;
}
} // namespace Tavo::Testing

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

/** Counts a lock on this thread, then takes it with the system's function. */
template <typename Function, typename... Arguments>
int counted (Function& cached, const char* name, Arguments... arguments)
{
    if (counting)
        ++lockCount;

    return next (cached, name) (arguments...);
}

int (*systemLock) (pthread_mutex_t*) = nullptr;
int (*systemTryLock) (pthread_mutex_t*) = nullptr;
int (*systemTimedLock) (pthread_mutex_t*, const timespec*) = nullptr;
int (*systemReadLock) (pthread_rwlock_t*) = nullptr;
int (*systemWriteLock) (pthread_rwlock_t*) = nullptr;
int (*systemTryReadLock) (pthread_rwlock_t*) = nullptr;
int (*systemTryWriteLock) (pthread_rwlock_t*) = nullptr;
} // namespace

// Mutexes (std::mutex, the framework's critical sections, condition
// variables' waits) and reader-writer locks (std::shared_mutex).
extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    return counted (systemLock, "pthread_mutex_lock", m);
}
extern "C" int pthread_mutex_trylock (pthread_mutex_t* m)
{
    return counted (systemTryLock, "pthread_mutex_trylock", m);
}
extern "C" int pthread_mutex_timedlock (pthread_mutex_t* m, const timespec* until)
{
    return counted (systemTimedLock, "pthread_mutex_timedlock", m, until);
}
extern "C" int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    return counted (systemReadLock, "pthread_rwlock_rdlock", l);
}
extern "C" int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    return counted (systemWriteLock, "pthread_rwlock_wrlock", l);
}
extern "C" int pthread_rwlock_tryrdlock (pthread_rwlock_t* l)
{
    return counted (systemTryReadLock, "pthread_rwlock_tryrdlock", l);
}
extern "C" int pthread_rwlock_trywrlock (pthread_rwlock_t* l)
{
    return counted (systemTryWriteLock, "pthread_rwlock_trywrlock", l);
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

#include "support/LockCounter.h"

#include <dlfcn.h>
#include <pthread.h>

namespace
{
thread_local bool counting = false;
thread_local std::size_t lockCount = 0;

using LockFunction = int (*) (pthread_mutex_t*);

// Looked up on first use, without a guarded static: the guard itself may
// lock a mutex.
LockFunction next (LockFunction& cached, const char* name)
{
    auto function = __atomic_load_n (&cached, __ATOMIC_ACQUIRE);

    if (function == nullptr)
    {
        function = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, name));
        __atomic_store_n (&cached, function, __ATOMIC_RELEASE);
    }

    return function;
}

LockFunction systemLock = nullptr, systemTryLock = nullptr;
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (counting)
        ++lockCount;

    return next (systemLock, "pthread_mutex_lock") (mutex);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    if (counting)
        ++lockCount;

    return next (systemTryLock, "pthread_mutex_trylock") (mutex);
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

#pragma once

#include <sys/resource.h>

#include <csignal>

namespace Tavo::Testing
{
/** A disk that fills: while it lives, no file this process writes grows past
    `bytes` (a write that would is cut short or refused, as on a full disk,
    and its signal is ignored). */
struct FileSizeLimit
{
    explicit FileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &before);
        auto limit = before;
        limit.rlim_cur = bytes;
        previous = std::signal (SIGXFSZ, SIG_IGN);
        set = setrlimit (RLIMIT_FSIZE, &limit) == 0;
    }

    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &before);
        std::signal (SIGXFSZ, previous);
    }

    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;

    rlimit before{};
    void (*previous) (int) = nullptr;
    bool set = false;
};
} // namespace Tavo::Testing

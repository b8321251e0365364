#pragma once
// A disk that fills up at the next write, without root: for the life of the
// object this process may write no file past the given size (RLIMIT_FSIZE), so
// a write beyond it fails (EFBIG) as a full disk's does; SIGXFSZ is ignored
// meanwhile, so the write returns its error instead of ending the process.
// Only this process is limited, and only while the object lives: a program it
// starts afterwards (korvane-sql) writes freely.
#include <csignal>

#include <sys/resource.h>

namespace kvtest {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t ABytes = 0)
    {
        FSignal = std::signal(SIGXFSZ, SIG_IGN);
        FArmed = ::getrlimit(RLIMIT_FSIZE, &FOld) == 0;
        if (!FArmed)
            return;
        rlimit limit = FOld;
        limit.rlim_cur = ABytes < FOld.rlim_max ? ABytes : FOld.rlim_max;
        FArmed = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool armed() const { return FArmed; }

    // Ends the limit before the object does.
    void lift()
    {
        if (FArmed)
            ::setrlimit(RLIMIT_FSIZE, &FOld);
        FArmed = false;
        if (FSignal != SIG_ERR) {
            std::signal(SIGXFSZ, FSignal);
            FSignal = SIG_ERR;
        }
    }

private:
    rlimit FOld {};
    bool FArmed = false;
    void (*FSignal)(int) = SIG_ERR;
};

} // namespace kvtest

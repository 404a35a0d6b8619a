// A lock for the look-up objects, which hosts may share between threads.
// MinGW-w64's win32 thread model has no std::mutex: there, a slim
// reader/writer lock of the system's.
#pragma once

#if defined(_WIN32)
namespace zarv::station::core {

class lock {
public:
    void acquire() noexcept;
    void release() noexcept;

private:
    void *slim_ = nullptr;  // an SRWLOCK, which starts as zero
};

}  // namespace zarv::station::core
#else
#include <mutex>

namespace zarv::station::core {

class lock {
public:
    void acquire() { mutex_.lock(); }
    void release() noexcept { mutex_.unlock(); }

private:
    std::mutex mutex_;
};

}  // namespace zarv::station::core
#endif

namespace zarv::station::core {

// Holds a lock while it lives.
class held {
public:
    explicit held(lock &l) : lock_(l) { lock_.acquire(); }
    ~held() { lock_.release(); }
    held(const held &) = delete;
    held &operator=(const held &) = delete;

private:
    lock &lock_;
};

}  // namespace zarv::station::core

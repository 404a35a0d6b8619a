// A lock for the look-up objects, which hosts may share between threads: the
// system's own (see platform::mutex).
#pragma once

#include "platform/platform.h"

namespace zarv::station::core {

class lock {
public:
    void acquire() noexcept { mutex_.acquire(); }
    void release() noexcept { mutex_.release(); }

private:
    platform::mutex mutex_;
};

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

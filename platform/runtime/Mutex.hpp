#pragma once

#include "platform/runtime/ThreadAnnotations.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>

namespace velmora {

// A std::mutex the thread-safety analysis knows about: fields it guards say so with
// GUARDED_BY(theMutex), and clang's -Wthread-safety checks every access. It meets the standard's
// Lockable requirements, so std::lock_guard and std::unique_lock still work with it, but only
// MutexLock (or lock()/unlock() called directly) is seen by the analysis.
class CAPABILITY("mutex") Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }

    // Tells the analysis the caller holds this lock (a callback run under it, for instance).
    void assertHeld() const ASSERT_CAPABILITY(this) {}

private:
    friend class MutexUniqueLock;
    std::mutex mutex_;
};

// A std::recursive_mutex the analysis knows about, for the rare lock a callback run under it may
// take again (the analysis itself does not follow that re-entry, which happens out of its sight).
class CAPABILITY("mutex") RecursiveMutex {
public:
    RecursiveMutex() = default;
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }

private:
    std::recursive_mutex mutex_;
};

// Holds a RecursiveMutex for the rest of the scope.
class SCOPED_CAPABILITY RecursiveMutexLock {
public:
    explicit RecursiveMutexLock(RecursiveMutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    ~RecursiveMutexLock() RELEASE() { mutex_.unlock(); }
    RecursiveMutexLock(const RecursiveMutexLock&) = delete;
    RecursiveMutexLock& operator=(const RecursiveMutexLock&) = delete;

private:
    RecursiveMutex& mutex_;
};

// A std::shared_mutex the analysis knows about: readers share it (SharedMutexReadLock), a writer
// holds it alone (SharedMutexLock). A field it guards may be read under either, written only alone.
class CAPABILITY("mutex") SharedMutex {
public:
    SharedMutex() = default;
    SharedMutex(const SharedMutex&) = delete;
    SharedMutex& operator=(const SharedMutex&) = delete;

    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }
    void lock_shared() ACQUIRE_SHARED() { mutex_.lock_shared(); }
    void unlock_shared() RELEASE_SHARED() { mutex_.unlock_shared(); }

private:
    std::shared_mutex mutex_;
};

// Holds a SharedMutex alone for the rest of the scope.
class SCOPED_CAPABILITY SharedMutexLock {
public:
    explicit SharedMutexLock(SharedMutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    ~SharedMutexLock() RELEASE() { mutex_.unlock(); }
    SharedMutexLock(const SharedMutexLock&) = delete;
    SharedMutexLock& operator=(const SharedMutexLock&) = delete;

private:
    SharedMutex& mutex_;
};

// Shares a SharedMutex with the other readers for the rest of the scope.
class SCOPED_CAPABILITY SharedMutexReadLock {
public:
    explicit SharedMutexReadLock(SharedMutex& mutex) ACQUIRE_SHARED(mutex) : mutex_(mutex) { mutex_.lock_shared(); }
    ~SharedMutexReadLock() RELEASE() { mutex_.unlock_shared(); }
    SharedMutexReadLock(const SharedMutexReadLock&) = delete;
    SharedMutexReadLock& operator=(const SharedMutexReadLock&) = delete;

private:
    SharedMutex& mutex_;
};

// Holds a Mutex for the rest of the scope.
class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    ~MutexLock() RELEASE() { mutex_.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& mutex_;
};

// Holds a Mutex for the rest of the scope and can wait on a condition variable with it, which
// lets go of the lock while waiting. Unlock and lock again early with unlock()/lock().
class SCOPED_CAPABILITY MutexUniqueLock {
public:
    explicit MutexUniqueLock(Mutex& mutex) ACQUIRE(mutex) : lock_(mutex.mutex_) {}
    ~MutexUniqueLock() RELEASE() {}
    MutexUniqueLock(const MutexUniqueLock&) = delete;
    MutexUniqueLock& operator=(const MutexUniqueLock&) = delete;

    void lock() ACQUIRE() { lock_.lock(); }
    void unlock() RELEASE() { lock_.unlock(); }

    template <typename Predicate>
    void wait(std::condition_variable& condition, Predicate predicate) {
        condition.wait(lock_, std::move(predicate));
    }
    void wait(std::condition_variable& condition) { condition.wait(lock_); }
    template <typename Clock, typename Duration>
    std::cv_status waitUntil(std::condition_variable& condition,
                             const std::chrono::time_point<Clock, Duration>& deadline) {
        return condition.wait_until(lock_, deadline);
    }
    template <typename Clock, typename Duration, typename Predicate>
    bool waitUntil(std::condition_variable& condition, const std::chrono::time_point<Clock, Duration>& deadline,
                   Predicate predicate) {
        return condition.wait_until(lock_, deadline, std::move(predicate));
    }
    template <typename Rep, typename Period>
    std::cv_status waitFor(std::condition_variable& condition, const std::chrono::duration<Rep, Period>& timeout) {
        return condition.wait_for(lock_, timeout);
    }
    template <typename Rep, typename Period, typename Predicate>
    bool waitFor(std::condition_variable& condition, const std::chrono::duration<Rep, Period>& timeout,
                 Predicate predicate) {
        return condition.wait_for(lock_, timeout, std::move(predicate));
    }

private:
    std::unique_lock<std::mutex> lock_;
};

} // namespace velmora

/*
 * Serializes all access to the one device behind a mutex, so wires and links on their own threads
 * can share it. write hands the device a message, drops any unread answer and wakes readers. read
 * polls the device for an answer, keeps it in output_ with a trailing LF, and hands it out in
 * pieces until it is empty. lockOwner_ holds the VXI-11 link that has the lock, or 0 for none, and
 * unlock wakes those waiting in lock or mayUse.
 */
#include "tools/gateway/bus.h"

#include <chrono>

namespace gateway {

void Bus::write(std::string_view message)
{
    std::lock_guard guard(mutex_);
    output_.clear();
    answering_ = false;
    device_->write(message);
    changed_.notify_all();
}

bool Bus::read(std::string &piece, std::size_t most, bool &end, unsigned timeoutMs)
{
    std::unique_lock guard(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // A reader that wakes without an answer polls the device again, and only the passing of the
    // deadline ends the wait.
    while (!answering_) {
        if (auto answer = device_->read()) {
            output_ = std::move(*answer) + "\n";
            answering_ = true;
            break;
        }
        if (changed_.wait_until(guard, deadline) == std::cv_status::timeout) {
            if (auto answer = device_->read()) {
                output_ = std::move(*answer) + "\n";
                answering_ = true;
                break;
            }
            return false;
        }
    }
    // For example, a 10-byte answer read with most 4 comes out as 4, 4 and 2 bytes, with end set
    // only on the last piece.
    const std::size_t n = most < output_.size() ? most : output_.size();
    piece.assign(output_, 0, n);
    output_.erase(0, n);
    end = output_.empty();
    if (end)
        answering_ = false;
    return true;
}

bool Bus::waitUnlocked(std::unique_lock<std::mutex> &guard, std::int32_t lid, unsigned timeoutMs)
{
    return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                             [&] { return lockOwner_ == 0 || lockOwner_ == lid; });
}

bool Bus::lock(std::int32_t lid, unsigned timeoutMs)
{
    std::unique_lock guard(mutex_);
    if (!waitUnlocked(guard, lid, timeoutMs))
        return false;
    lockOwner_ = lid;
    return true;
}

bool Bus::unlock(std::int32_t lid)
{
    std::lock_guard guard(mutex_);
    if (lockOwner_ != lid)
        return false;
    lockOwner_ = 0;
    changed_.notify_all();
    return true;
}

bool Bus::mayUse(std::int32_t lid, unsigned timeoutMs)
{
    std::unique_lock guard(mutex_);
    return waitUnlocked(guard, lid, timeoutMs);
}

} // namespace gateway

// The one GPIB device the gateway serves, at its primary and secondary
// address, shared by every wire and link: its messages in, its answer out in
// pieces (each answer ends with LF, sent with EOI), and VXI-11's lock.
#pragma once

#include "tools/gateway/message_device.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace gateway {

class Bus {
public:
    Bus(std::unique_ptr<MessageDevice> device, int pad, int sad)
        : device_(std::move(device)), pad_(pad), sad_(sad)
    {
    }

    int pad() const { return pad_; }
    int sad() const { return sad_; }

    // One whole message; an answer not read yet is dropped, as a device
    // does when a new message comes.
    void write(std::string_view message);
    // Up to `most` bytes of the waiting answer, `end` set with its last
    // byte. Waits at most `timeoutMs` for an answer; false when none came.
    bool read(std::string &piece, std::size_t most, bool &end, unsigned timeoutMs);

    // VXI-11's lock, held by one link at a time (links are numbered from 1).
    // lock() waits at most `timeoutMs` for another link's lock: false if it
    // is still held. mayUse() tells whether a link may use the device now,
    // waiting the same way.
    bool lock(std::int32_t lid, unsigned timeoutMs);
    bool unlock(std::int32_t lid);
    bool mayUse(std::int32_t lid, unsigned timeoutMs);

private:
    bool waitUnlocked(std::unique_lock<std::mutex> &guard, std::int32_t lid, unsigned timeoutMs);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::unique_ptr<MessageDevice> device_;
    int pad_;
    int sad_;
    std::string output_;
    bool answering_ = false;
    std::int32_t lockOwner_ = 0;
};

} // namespace gateway

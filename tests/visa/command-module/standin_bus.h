// The bus behind the stand-in libraries of a GPIB board (libgpib_standin.cpp
// for linux-gpib, visa_standin.cpp for a vendor's VISA): the test gateway's
// simulated command module, in the library's own process, on the bundled
// mainframe of the file TMV72_STANDIN_MAINFRAME names, its system instrument
// at primary 9 secondary 0. A message reaches it only when its END was sent;
// its answer goes out with the device's LF and END on the last byte; a read
// with nothing to answer waits the session's timeout (at most 5 s, the guard
// of a session that has none) and times out, as on a real bus.
#pragma once

#include "tools/gateway/simulated_command_module.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace standin {

class Bus {
public:
    static Bus &instance()
    {
        static Bus bus;
        return bus;
    }

    std::mutex mutex;

    // The device, loaded at the first call; null when the file is not named
    // or not loaded.
    gateway::SimulatedCommandModule *device()
    {
        if (!device_) {
            const char *file = std::getenv("TMV72_STANDIN_MAINFRAME");
            std::string error;
            if (file && *file)
                device_ = gateway::SimulatedCommandModule::load(file, error);
        }
        return device_.get();
    }

    static bool systemInstrument(int pad, int sad) { return pad == 9 && sad == 0; }

    // One whole message, its END seen: what was left unread is dropped.
    void message(const std::string &text)
    {
        output_.clear();
        position_ = 0;
        device()->write(text);
    }

    // Up to `most` bytes of the answer into `to`; `end` when its last byte
    // went. False when there is nothing to answer.
    bool answer(char *to, std::size_t most, std::size_t &count, bool &end)
    {
        if (!ready())
            return false;
        count = std::min(most, output_.size() - position_);
        std::copy_n(output_.data() + position_, count, to);
        position_ += count;
        end = position_ == output_.size();
        return true;
    }
    // An answer is there to read (the device's next, when the last is read).
    bool ready()
    {
        if (position_ < output_.size())
            return true;
        std::optional<std::string> a = device()->read();
        if (!a)
            return false;
        output_ = *a + "\n";
        position_ = 0;
        return true;
    }
    // The answer's bytes not read yet: for a VISA ending reads at LF.
    std::string_view unread() const
    {
        return std::string_view(output_).substr(std::min(position_, output_.size()));
    }

    void clear()
    {
        output_.clear();
        position_ = 0;
        if (device())
            (void)device()->read();
    }

    static void waitOut(unsigned long long microseconds)
    {
        std::this_thread::sleep_for(std::chrono::microseconds(std::min(microseconds, 5000000ULL)));
    }

    // The last timeout a session was given, for the tests.
    long lastTimeout = -1;

private:
    std::unique_ptr<gateway::SimulatedCommandModule> device_;
    std::string output_;
    std::size_t position_ = 0;
};

} // namespace standin

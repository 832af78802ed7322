// The journal: a bounded, in-memory record of what happened between the
// panel and the module. It is told of every driver call by the driver's
// observer (see driver_feed.h) and of the start-up's VISA choice, keeps the last `capacity` events (the
// oldest are dropped and counted), and never writes a file by itself.
//
// Not thread-safe: it is fed and read on the panel's one thread.
#pragma once

#include "journal/event.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace journal {

class Journal {
public:
    static constexpr std::size_t kDefaultCapacity = 10000;

    explicit Journal(std::size_t capacity = kDefaultCapacity);

    // What a listener is told, after the change.
    enum class Change {
        Added,     // a new last event (and perhaps the oldest dropped)
        Amended,   // the last event got the driver's text for its failure
        StateRead, // a successful state read that changed nothing
    };
    using Listener = std::function<void(Change)>;
    int addListener(Listener listener); // returns an id for removeListener
    void removeListener(int id);

    // A driver call has returned.
    void record(const rktmv72_call &call);
    // The start-up's VISA choice (a tmv72visa_source and its detail).
    void recordVisaChoice(int source, const std::string &detail, Nanos when);

    // The kept events, 0 the oldest.
    std::size_t size() const { return count_; }
    std::size_t capacity() const { return capacity_; }
    const Event &at(std::size_t i) const { return ring_[(head_ + i) % ring_.size()]; }
    const Event *last() const { return count_ ? &at(count_ - 1) : nullptr; }
    std::uint64_t dropped() const { return dropped_; }
    std::uint64_t recorded() const { return next_ - 1; }

    // The last successful state read (0: none yet), and the states the
    // channels are known to be in: as that read saw them, or as a reset, a
    // self-test or a new session left them since.
    Nanos lastStateRead() const { return lastStateRead_; }
    const std::array<std::uint16_t, kChannels> &lastStates() const { return lastStates_; }
    // The session the last successful rktmv72_init opened, until it is
    // closed; 0 when none is open.
    ViSession openSession() const { return openSession_; }
    // The last VisaChoice event's source and detail (source 0: none yet).
    int visaSource() const { return visaSource_; }
    const std::string &visaDetail() const { return visaDetail_; }

    // Wall-clock time of a monotonic time, from the pair taken when the
    // journal was made.
    std::chrono::system_clock::time_point wallTime(Nanos t) const;

private:
    struct Module { // what the journal knows of the module behind a session
        ViSession session = 0;
        std::array<double, kChannels> times{};
        std::array<std::uint16_t, kChannels> states{};
    };
    Module &module(ViSession session);
    void moduleReset(Module &m);
    // The module has switched every channel off (a reset, a self-test, a
    // new session): an event of the channels known to be on until then,
    // with `why`, right after the event that did it.
    void allOff(Module &m, const char *why, Nanos when);
    Event &append(EventKind kind, Nanos start, Nanos end, ViSession session, ViStatus status);
    Event &append(EventKind kind, const rktmv72_call &call)
    {
        return append(kind, call.start_ns, call.end_ns, call.session, call.status);
    }
    void notify(Change change);
    void recordState(const rktmv72_call &call);

    std::size_t capacity_;
    std::vector<Event> ring_; // grows to capacity_, then the oldest is overwritten
    std::size_t head_ = 0, count_ = 0;
    std::uint64_t next_ = 1, dropped_ = 0;

    std::vector<Module> modules_;
    ViSession openSession_ = 0;
    Nanos lastStateRead_ = 0;
    std::array<std::uint16_t, kChannels> lastStates_{};
    // The channels known to be on (any non-zero word): as the last read saw
    // them, switched on or off by hand since. A timed pulse ends by itself,
    // so only a read that saw it counts.
    std::uint16_t knownOn_ = 0;
    int visaSource_ = 0;
    std::string visaDetail_;
    // The number of the last event, while it is a failure still waiting for
    // the driver's text (the error_message call that reports it comes next).
    std::uint64_t awaitingText_ = 0;

    Nanos anchorMono_;
    std::chrono::system_clock::time_point anchorWall_;

    std::vector<std::pair<int, Listener>> listeners_;
    int nextListener_ = 1;
};

} // namespace journal

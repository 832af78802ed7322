/*
 * Keeps the journal's ring of events and turns each returned driver call into zero, one or two
 * events. record dispatches on the call's function. append claims a slot and resets it, then
 * notify tells the listeners. A Module for each session tracks the accepted channel times and the
 * last read states, so a start can show the times set before it and a state read can be compared
 * with what was known. knownOn_ and lastStates_ follow the channels, and allOff adds a States
 * event when a reset, a self-test or a new session switches off channels known to be on.
 * awaitingText_ links a failed event to the error_message call that follows it.
 */
#include "journal/journal.h"

#include <algorithm>

namespace journal {

namespace {

// Every channel's own time after power-on and after a reset of the module.
constexpr double kModuleDefaultTime = RKTMV72_DEFAULT_TIME;

// A channel number outside 1..kChannels gives an empty mask, so the event then concerns no
// channel.
std::uint16_t channelBit(ViInt16 channel)
{
    return channel >= 1 && channel <= kChannels ? static_cast<std::uint16_t>(1u << (channel - 1))
                                                : 0;
}

// A null flags array means no channels. Otherwise a non-zero flags[n] sets bit n: flags
// {1,0,1,0,…} give 5.
std::uint16_t flagMask(const ViInt16 *flags)
{
    std::uint16_t mask = 0;
    if (flags)
        for (int n = 0; n < kChannels; ++n)
            if (flags[n] != 0)
                mask = static_cast<std::uint16_t>(mask | (1u << n));
    return mask;
}

} // namespace

Nanos monotonicNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A capacity of 0 is raised to 1 so that the ring's modulo never divides by zero. Both clocks are
// read once here, and wallTime maps every monotonic time through this pair.
Journal::Journal(std::size_t capacity)
    : capacity_(std::max<std::size_t>(capacity, 1)), anchorMono_(monotonicNow()),
      anchorWall_(std::chrono::system_clock::now())
{
}

int Journal::addListener(Listener listener)
{
    listeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}

void Journal::removeListener(int id)
{
    std::erase_if(listeners_, [id](const auto &l) { return l.first == id; });
}

void Journal::notify(Change change)
{
    for (auto &[id, listener] : listeners_)
        listener(change);
}

std::chrono::system_clock::time_point Journal::wallTime(Nanos t) const
{
    // An event 2.5 s of monotonic time after construction maps to anchorWall_ plus 2.5 s, whatever
    // the wall clock has done since.
    return anchorWall_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                             std::chrono::nanoseconds(t - anchorMono_));
}

// An unknown session gets a new Module with the module's default times and all states 0, so a
// session first heard of through a later call still has defaults.
Journal::Module &Journal::module(ViSession session)
{
    for (Module &m : modules_)
        if (m.session == session)
            return m;
    Module &m = modules_.emplace_back();
    m.session = session;
    moduleReset(m);
    return m;
}

void Journal::moduleReset(Module &m)
{
    m.times.fill(kModuleDefaultTime);
    m.states.fill(0);
}

void Journal::allOff(Module &m, const char *why, Nanos when)
{
    m.states.fill(0);
    const std::uint16_t on = knownOn_;
    knownOn_ = 0;
    lastStates_.fill(0);
    // With no channel known to be on, the states are still zeroed but no event is added.
    if (!on)
        return;
    // The event that did it may still wait for the driver's text.
    const std::uint64_t awaiting = awaitingText_;
    Event &e = append(EventKind::States, when, when, m.session, 0);
    // append cleared awaitingText_ because this event's status is 0. Restoring it keeps the
    // earlier failure linkable to its error_message call, which searches two events back for
    // exactly this case.
    awaitingText_ = awaiting;
    e.channels = on;
    e.detail = why;
    notify(Change::Added);
}

Event &Journal::append(EventKind kind, Nanos start, Nanos end, ViSession session, ViStatus status)
{
    Event *slot;
    // Until the ring is full, reserve doubles from 64 and is capped at capacity_: with 10000 it
    // reserves 64, 128, …, 8192 and then 10000.
    if (count_ < capacity_) {
        // The ring grows with the events until it is full (the oldest is
        // still the first then), so a short run keeps little.
        if (ring_.size() == ring_.capacity())
            ring_.reserve(std::min(capacity_, std::max<std::size_t>(64, 2 * ring_.size())));
        slot = &ring_.emplace_back();
        ++count_;
    } else {
        // Once full, head_ is the oldest slot. The new event overwrites it and head_ moves on, so
        // at(0) stays the oldest. With capacity 3 holding events 1 to 3, event 4 goes into slot 0
        // and head_ becomes 1.
        slot = &ring_[head_];
        head_ = (head_ + 1) % ring_.size();
        ++dropped_;
    }
    Event &e = *slot;
    e.number = next_++;
    e.kind = kind;
    e.time = end;
    e.callStart = start;
    e.session = session;
    e.status = status;
    // Every field is reset because a reused slot still holds an older event's data.
    e.channels = 0;
    e.times.fill(0.0);
    e.states.fill(0);
    e.selfTestResult = 0;
    e.visaSource = 0;
    e.text.clear();
    e.detail.clear();
    // Any new event ends the wait for an earlier failure's text. A failed one starts a wait of its
    // own.
    awaitingText_ = e.failed() ? e.number : 0;
    return e;
}

void Journal::record(const rktmv72_call &call)
{
    switch (call.function) {
    case RKTMV72_FN_init: {
        Event &e = append(EventKind::SessionOpen, call);
        if (call.rsrc_name)
            e.detail = call.rsrc_name;
        // Whoever hears of the event finds the session it opened open.
        if (call.status >= 0 && call.session != 0)
            openSession_ = call.session;
        notify(Change::Added);
        // Only a successful init that returned a session gets a module. When the init also reset
        // the module, the channels known to be on are reported off after the SessionOpen event.
        if (call.status >= 0 && call.session != 0) {
            Module &m = module(call.session);
            if (call.reset) {
                moduleReset(m);
                allOff(m, "при подключении", call.end_ns);
            }
        }
        return;
    }
    case RKTMV72_FN_close:
        append(EventKind::SessionClose, call);
        if (call.status >= 0) {
            if (openSession_ == call.session)
                openSession_ = 0;
            // The session's module is forgotten, so a later session with the same handle starts
            // again from the defaults.
            std::erase_if(modules_, [&](const Module &m) { return m.session == call.session; });
        }
        break;
    case RKTMV72_FN_reset:
        append(EventKind::Reset, call);
        notify(Change::Added);
        if (call.status >= 0) {
            Module &m = module(call.session);
            moduleReset(m);
            allOff(m, "после сброса", call.end_ns);
        }
        return;
    case RKTMV72_FN_self_test: {
        Event &e = append(EventKind::SelfTest, call);
        if (call.status == 0) {
            if (call.result)
                e.selfTestResult = *call.result;
            if (call.message)
                e.text = call.message;
        }
        notify(Change::Added);
        // The test drives every output in turn and leaves them all off.
        if (call.status == 0)
            allOff(module(call.session), "после самоконтроля", call.end_ns);
        return;
    }
    case RKTMV72_FN_revision_query:
        return; // asks the module nothing worth keeping
    case RKTMV72_FN_error_message: {
        // The failure is the last event, or the one before the states it
        // left the channels in.
        Event *e = nullptr;
        // Only the last event and the one before it are candidates; with a single kept event, only
        // that one is checked.
        for (std::size_t back = 1; back <= std::min<std::size_t>(count_, 2) && !e; ++back) {
            Event &candidate = ring_[(head_ + count_ - back) % ring_.size()];
            if (candidate.number == awaitingText_)
                e = &candidate;
        }
        // The text is dropped unless the awaited failure is found and its status equals the code
        // that error_message was asked about.
        if (!awaitingText_ || !e || e->status != call.code || !call.message)
            return;
        awaitingText_ = 0;
        e->text = call.message;
        notify(Change::Amended);
        return;
    }
    case RKTMV72_FN_set_cmd_time: {
        const std::uint16_t bit = channelBit(call.channel);
        // A time accepted with a warning (positive status) is still kept for the start that uses
        // it. Only a failed set produces an event here.
        if (call.status >= 0 && bit)
            module(call.session).times[call.channel - 1] = call.time;
        if (call.status == 0)
            return; // journalled with the start that uses it
        // The panel sets the channels' times as the first steps of a start:
        // the start has failed.
        Event &e = append(EventKind::Start, call);
        e.channels = bit;
        if (bit)
            e.times[call.channel - 1] = call.time;
        e.detail = "не принято время канала " + std::to_string(call.channel);
        break;
    }
    case RKTMV72_FN_start: {
        // The times are those of the session's last accepted set_cmd_time calls, or the defaults
        // after a reset or a new session.
        const std::array<double, kChannels> times = module(call.session).times;
        Event &e = append(EventKind::Start, call);
        e.channels = flagMask(call.flags);
        for (int n = 0; n < kChannels; ++n)
            if (e.hasChannel(n + 1))
                e.times[n] = times[n];
        // A timed start no longer counts its channels as known to be on, since the pulse ends by
        // itself.
        if (call.status >= 0)
            knownOn_ = static_cast<std::uint16_t>(knownOn_ & ~e.channels);
        break;
    }
    case RKTMV72_FN_command: {
        Event &e = append(EventKind::Command, call);
        e.channels = channelBit(call.channel);
        if (e.channels)
            e.times[call.channel - 1] = call.time;
        if (call.status >= 0)
            knownOn_ = static_cast<std::uint16_t>(knownOn_ & ~e.channels);
        break;
    }
    case RKTMV72_FN_group_command: {
        Event &e = append(EventKind::GroupCommand, call);
        e.channels = flagMask(call.flags);
        for (int n = 0; n < kChannels; ++n)
            if (e.hasChannel(n + 1))
                e.times[n] = call.time;
        if (call.status >= 0)
            knownOn_ = static_cast<std::uint16_t>(knownOn_ & ~e.channels);
        break;
    }
    case RKTMV72_FN_manual_cmd:
    case RKTMV72_FN_manual_group_cmd: {
        // A non-zero call.state means switched on. The single-channel form uses call.channel, the
        // group form its flags.
        Event &e = append(call.state ? EventKind::ManualOn : EventKind::ManualOff, call);
        e.channels = call.function == RKTMV72_FN_manual_cmd ? channelBit(call.channel)
                                                             : flagMask(call.flags);
        if (call.status >= 0)
            knownOn_ = static_cast<std::uint16_t>(call.state ? knownOn_ | e.channels
                                                             : knownOn_ & ~e.channels);
        break;
    }
    case RKTMV72_FN_state:
        recordState(call);
        return;
    default:
        return;
    }
    notify(Change::Added);
}

void Journal::recordState(const rktmv72_call &call)
{
    // A failed read, or one without states, leaves the module's states and knownOn_ as they were.
    if (call.status != 0 || !call.states) {
        append(EventKind::StateReadFailed, call);
        notify(Change::Added);
        return;
    }
    Module &m = module(call.session);
    std::uint16_t changed = 0;
    // Each channel whose word differs from the kept one sets its bit: channel 3 reading 1 where 0
    // was kept gives changed = 4.
    for (int n = 0; n < kChannels; ++n)
        if (call.states[n] != m.states[n])
            changed = static_cast<std::uint16_t>(changed | (1u << n));
    std::copy(call.states, call.states + kChannels, m.states.begin());
    lastStates_ = m.states;
    knownOn_ = 0;
    for (int n = 0; n < kChannels; ++n)
        if (m.states[n] != 0)
            knownOn_ = static_cast<std::uint16_t>(knownOn_ | (1u << n));
    lastStateRead_ = call.end_ns;
    // An unchanged read adds no event, so repeated polling does not fill the ring; listeners still
    // hear StateRead.
    if (!changed) {
        notify(Change::StateRead);
        return;
    }
    Event &e = append(EventKind::States, call);
    e.channels = changed;
    e.states = m.states;
    notify(Change::Added);
}

void Journal::recordVisaChoice(int source, const std::string &detail, Nanos when)
{
    // A VisaChoice has no session or status, and it starts and ends at `when`.
    Event &e = append(EventKind::VisaChoice, when, when, 0, 0);
    e.visaSource = source;
    e.detail = detail;
    visaSource_ = source;
    visaDetail_ = detail;
    notify(Change::Added);
}

} // namespace journal

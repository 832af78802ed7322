/*
 * Connects a journal to the driver's observer hook and records the VISA layer's start-up choice.
 * `attached` remembers which journal holds the observer. Detaching any other journal leaves the
 * observer in place.
 */
#include "journal/driver_feed.h"

#include "visa/visa_choice.h"

namespace journal {

namespace {

Journal *attached = nullptr;

void observe(const rktmv72_call *call, void *user)
{
    static_cast<Journal *>(user)->record(*call);
}

} // namespace

void attachToDriver(Journal &journal)
{
    attached = &journal;
    rktmv72_set_observer(observe, &journal);
}

void detachFromDriver(Journal &journal)
{
    if (attached != &journal)
        return;
    attached = nullptr;
    rktmv72_set_observer(nullptr, nullptr);
}

void recordVisaChoice(Journal &journal)
{
    char detail[1024];
    const int source = tmv72visa_choice(detail, sizeof detail);
    if (source != TMV72VISA_NOT_CHOSEN)
        journal.recordVisaChoice(source, detail, monotonicNow());
}

} // namespace journal

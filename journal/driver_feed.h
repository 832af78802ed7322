// How the journal hears of what happens: the driver's observer (every
// driver call, as it returns) and the VISA layer's choice at start-up.
#pragma once

#include "journal/journal.h"

namespace journal {

// Registers the driver's observer so that every driver call is recorded in
// `journal`; one journal at a time. Detaching removes the observer.
void attachToDriver(Journal &journal);
void detachFromDriver(Journal &journal);

// Records the VISA choice that start-up's discovery made (nothing when no
// choice has been made yet).
void recordVisaChoice(Journal &journal);

} // namespace journal

// What one call of tmv72ctl asks for: the module to use, the output form,
// and the verbs in the order given.
#pragma once

#include <string>
#include <vector>

enum class Verb { List, State, On, Off, Command, Group, Time, Start, SelfTest, Reset, Revision };

struct Step {
    Verb verb;
    std::string words;         // the verb and its arguments as given, for messages
    int channel = 0;           // On, Off, Command, Time
    std::vector<int> channels; // Group, Start
    double seconds = 0;        // Command, Group, Time
};

struct Request {
    std::string resource; // --resource; empty: by discovery
    int slot = 0;         // --slot; 0: the first module found
    bool json = false;
    std::vector<Step> steps;
};

// Whether the step needs a session with a module (all but List).
inline bool needsModule(const Step &step)
{
    return step.verb != Verb::List;
}

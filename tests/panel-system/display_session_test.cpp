// Whether a window can be shown, from the session's environment (X11 or
// Wayland).
#include "panel-system/display_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// One row of the table. display and wayland are the values given to DISPLAY and WAYLAND_DISPLAY:
// null unsets the variable, and "" sets it to empty. missing says whether missingDisplay should
// return a message.
struct Session {
    const char *name;
    const char *display; // null: not set
    const char *wayland;
    bool missing;
};

// The environment variables as they were, put back after each case.
class DisplaySession : public ::testing::TestWithParam<Session> {
protected:
    void SetUp() override
    {
        // Slot 0 keeps DISPLAY and slot 1 keeps WAYLAND_DISPLAY. A variable that was unset leaves
        // its slot empty, so TearDown unsets it again instead of setting it to "".
        for (const char *v : {"DISPLAY", "WAYLAND_DISPLAY"})
            if (const char *value = std::getenv(v))
                saved[v == std::string("DISPLAY") ? 0 : 1] = value;
    }
    void TearDown() override
    {
        set("DISPLAY", saved[0] ? saved[0]->c_str() : nullptr);
        set("WAYLAND_DISPLAY", saved[1] ? saved[1]->c_str() : nullptr);
    }
    static void set(const char *variable, const char *value)
    {
        if (value)
            ::setenv(variable, value, 1);
        else
            ::unsetenv(variable);
    }
    std::optional<std::string> saved[2];
};

TEST_P(DisplaySession, MissingOnlyWithoutEither)
{
    const Session &c = GetParam();
    set("DISPLAY", c.display);
    set("WAYLAND_DISPLAY", c.wayland);
    const std::optional<std::string> missing = panelsystem::missingDisplay();
    EXPECT_EQ(missing.has_value(), c.missing);
    // When there is a message it must read exactly "DISPLAY is not set". value_or gives the same
    // text when there is none, so this check only bites in the missing cases.
    EXPECT_EQ(missing.value_or("DISPLAY is not set"), "DISPLAY is not set");
}

// "BothEmpty" and "Wayland" show that an empty value counts as unset, so only a non-empty one of
// the two makes a window possible.
INSTANTIATE_TEST_SUITE_P(Table, DisplaySession,
                         ::testing::Values(Session{"NeitherSet", nullptr, nullptr, true},
                                           Session{"BothEmpty", "", "", true},
                                           Session{"X11", ":0", nullptr, false},
                                           Session{"Wayland", "", "wayland-0", false}),
                         [](const ::testing::TestParamInfo<Session> &info) {
                             return info.param.name;
                         });

} // namespace

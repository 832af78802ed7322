// Our own VISA named as the vendor's (TMV72_VISA_LIBRARY), by its path or by
// its file's name, which the loader answers with the library already loaded:
// refused, for it would only call itself.
#include "platform/visa.h"
#include "visa/visa_choice.h"
#include "visa/visa_control.h"

#include "tests/support/environment_variable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A file of the build. The Windows tests run under Wine on the machine that
// built them, whose paths are on Wine's drive Z:.
std::string buildFile(const std::string &path)
{
#if defined(_WIN32)
    if (!path.empty() && path[0] == '/') {
        std::string native = "Z:" + path;
        for (char &c : native)
            if (c == '/')
                c = '\\';
        return native;
    }
#endif
    return path;
}

TEST(OwnLibrary, NamedAsTheVendorsIsRefused)
{
    SavedVariable saved("TMV72_VISA_LIBRARY");
    for (const std::string &name : {buildFile(TMV72VISA_PATH), std::string(TMV72VISA_NAME)}) {
        tmv72visa_reset();
        setVariable("TMV72_VISA_LIBRARY", name);
        ViSession rm = 5;
        EXPECT_EQ(viOpenDefaultRM(&rm), VI_ERROR_LIBRARY_NFOUND) << name;
        EXPECT_EQ(rm, VI_NULL);
        char detail[1024] = {};
        EXPECT_EQ(tmv72visa_choice(detail, sizeof detail), TMV72VISA_NONE) << name;
        EXPECT_NE(std::string(detail).find("TMV72_VISA_LIBRARY=" + name), std::string::npos)
            << detail;
        EXPECT_NE(std::string(detail).find(
                      "not a vendor's VISA library (its functions are this dispatcher's)"),
                  std::string::npos)
            << detail;
    }
    tmv72visa_reset();
}

} // namespace

// A library opened at run time by its path: its symbols, and a clear answer
// for a file that is not there.
#include "panel-system/shared_library.h"

#include <gtest/gtest.h>

namespace {

TEST(SharedLibrary, OpenedByPathGivesItsSymbolsAndNoOthers)
{
    std::string why;
    panelsystem::SharedLibrary *library = panelsystem::openSharedLibrary(TMV72_MSPACK_LIBRARY, why);
    ASSERT_NE(library, nullptr) << why;
    EXPECT_NE(panelsystem::sharedLibrarySymbol(library, "mspack_create_chm_decompressor"), nullptr);
    EXPECT_EQ(panelsystem::sharedLibrarySymbol(library, "no_such_function_here"), nullptr);
    panelsystem::closeSharedLibrary(library);
}

TEST(SharedLibrary, AMissingFileIsNamedInTheAnswer)
{
    const std::string path = ::testing::TempDir() + "no-such-library.so.0";
    std::string why;
    EXPECT_EQ(panelsystem::openSharedLibrary(path.c_str(), why), nullptr);
    EXPECT_NE(why.find(path), std::string::npos) << why;
    panelsystem::closeSharedLibrary(nullptr); // nothing to close, nothing done
}

} // namespace

// A scratch folder for a test: made empty under the test's temporary folder
// before each test, removed with all it holds after it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

// A new empty folder under the test's temporary folder, named at random so
// that tests running side by side never share one; empty when none could be
// made.
inline std::filesystem::path makeScratchFolder(const std::string &stem = "tmv72-test-")
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate =
            std::filesystem::path(::testing::TempDir()) / (stem + std::to_string(random()));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error))
            return candidate;
    }
    return {};
}

class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = makeScratchFolder();
        ASSERT_FALSE(dir_.empty()) << "no scratch folder under " << ::testing::TempDir();
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // Writes `content` as the file `name` in the folder; its path.
    std::string write(const std::string &name, const std::string &content) const
    {
        const std::filesystem::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }

    std::filesystem::path dir_;
};

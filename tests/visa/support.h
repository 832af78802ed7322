// Helpers of the VISA tests: temporary files, captured standard error, and a
// fixture that starts every case from the environment's defaults.
#pragma once

#include "platform/visa.h"
#include "visa/visa_choice.h"
#include "visa/visa_control.h"

#include "tests/support/environment_variable.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace visatest {

// A file with the given text that disappears with the object.
class TempFile {
public:
    explicit TempFile(const std::string &text, const char *suffix = ".yaml")
    {
        // A name of its own, made with O_EXCL so that tests running side by
        // side never share one.
        std::random_device random;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const std::string candidate =
                ::testing::TempDir() + "visa_test_" + std::to_string(random()) + suffix;
            const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            if (fd >= 0) {
                ::close(fd);
                path_ = candidate;
            }
        }
        if (path_.empty())
            throw std::runtime_error("no temporary file could be made in " + ::testing::TempDir());
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~TempFile() { ::unlink(path_.c_str()); }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    const std::string &path() const { return path_; }
    std::string read() const
    {
        std::ifstream in(path_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::string path_;
};

// Standard error, while the object lives, goes to a file.
class CapturedStderr {
public:
    CapturedStderr() : file_("", ".txt")
    {
        fflush(stderr);
        saved_ = dup(2);
        const int fd = ::open(file_.path().c_str(), O_WRONLY | O_TRUNC);
        dup2(fd, 2);
        ::close(fd);
    }
    ~CapturedStderr() { restore(); }
    // Everything written so far; standard error is back from now on.
    std::string text()
    {
        restore();
        return file_.read();
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        fflush(stderr);
        dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    TempFile file_;
    int saved_ = -1;
};

inline std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> result;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);)
        result.push_back(line);
    return result;
}

// Whether a vendor's VISA is installed where the dispatcher looks for one:
// with the environment's VISA settings unset, as every case starts, the
// dispatcher chooses a vendor's library or names one it could not use.
inline bool vendorInstalled()
{
    tmv72visa_reset();
    ViSession rm = VI_NULL;
    viOpenDefaultRM(&rm);
    char detail[2] = "";
    const int source = tmv72visa_choice(detail, sizeof detail);
    tmv72visa_reset();
    return source == TMV72VISA_VENDOR || (source == TMV72VISA_NONE && detail[0] != '\0');
}

// Every case starts with no VISA settings in the environment and the
// dispatcher back at the environment's choice.
class VisaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearVariable("TMV72_VISA_LIBRARY");
        clearVariable("TMV72_VISA_SIM");
        clearVariable("TMV72_VISA_TRACE");
        // No command modules, whatever the files say: a list that names none
        // (a blank, as an empty value removes a variable on Windows).
        setVariable("TMV72_GPIB_VXI", " ");
        tmv72visa_reset();
    }
    void TearDown() override
    {
        clearVariable("TMV72_VISA_LIBRARY");
        clearVariable("TMV72_VISA_SIM");
        clearVariable("TMV72_VISA_TRACE");
        // No command modules, whatever the files say: a list that names none
        // (a blank, as an empty value removes a variable on Windows).
        setVariable("TMV72_GPIB_VXI", " ");
        tmv72visa_reset();
    }

    // The simulated system of `yaml`, for the dispatcher alone.
    void simulate(const std::string &yaml)
    {
        sim_ = std::make_unique<TempFile>(yaml);
        tmv72visa_use_simulator_only(sim_->path().c_str());
    }

    ViSession openRM()
    {
        ViSession rm = VI_NULL;
        EXPECT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
        return rm;
    }

    std::unique_ptr<TempFile> sim_;
};

} // namespace visatest

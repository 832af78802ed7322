// Python's csv module as the reader of the journal's CSV files in the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace journaltest {

// Runs python3 on `script` with the file `arg`; its standard output.
inline std::string python(const std::string &script, const std::string &arg)
{
    static int n = 0;
    const std::string file = ::testing::TempDir() + "journal_py_" + std::to_string(getpid()) + "_" +
                             std::to_string(++n) + ".py";
    std::ofstream(file) << script;
    std::string out;
    if (FILE *p = popen(("python3 " + file + " '" + arg + "'").c_str(), "r")) {
        char buf[4096];
        for (size_t got; (got = fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, got);
        pclose(p);
    }
    unlink(file.c_str());
    return out;
}

} // namespace journaltest

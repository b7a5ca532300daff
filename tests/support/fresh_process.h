#pragma once
// A check of what the whole process has done so far (the libraries it mapped, the plug-ins it loaded) holds
// only in a process that ran nothing else: under ctest each test has a process of its own, but the
// executable run whole shares one among all its tests, and an earlier test's plug-ins are still mapped.
// inFreshProcess runs the body in the test executable started again for this test alone (GoogleTest's
// "threadsafe" death-test style executes the program anew; its "fast" style forks, and the child would
// inherit this process's mappings). The child runs the fixture's set-up, then the body, and the test
// passes when every assertion of the body held there; the parent shows the child's failed assertions.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace qv::test {

// The child's side: runs the body with its assertions collected, writes the failed ones to the error
// output, which the parent shows, and ends the process with 0 when none failed.
[[noreturn]] inline void runAndExit(const std::function<void()>& body)
{
    ::testing::TestPartResultArray results;
    {
        const ::testing::ScopedFakeTestPartResultReporter collect(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        body();
    }
    int failed = 0;
    for (int i = 0; i < results.size(); ++i) {
        const ::testing::TestPartResult& result = results.GetTestPartResult(i);
        if (!result.failed())
            continue;
        ++failed;
        std::fprintf(stderr, "%s:%d: %s\n", result.file_name() ? result.file_name() : "?", result.line_number(), result.message());
    }
    std::fflush(nullptr);
    std::_Exit(failed == 0 ? 0 : 1);
}

inline void inFreshProcess(const std::function<void()>& body)
{
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runAndExit(body), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace qv::test

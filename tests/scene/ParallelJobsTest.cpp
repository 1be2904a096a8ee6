// The job runner behind mesh building: every job runs exactly once, whatever
// the thread count, what the jobs wrote is there when the call returns, and a
// failing job is reported only after all the others have run.
#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "scene/src/ParallelJobs.h"

namespace {

using scene::detail::RunJobs;

TEST(ParallelJobs, EveryJobRunsOnceAndItsResultIsThereOnReturn) {
    struct Case {
        std::size_t jobs;
        std::size_t threads;
    };
    const Case cases[] = {{0, 4}, {1, 4}, {3, 8}, {1000, 1}, {1000, 8}, {5000, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.jobs << " jobs on " << c.threads << " threads");
        for (int round = 0; round < 20; ++round) {
            std::vector<std::size_t> written(c.jobs, 0);  // plain memory: the return must publish it
            std::vector<std::atomic<int>> runs(c.jobs);
            RunJobs(c.jobs, c.threads, [&](std::size_t j) {
                runs[j].fetch_add(1);
                written[j] = j + 1;
            });
            for (std::size_t j = 0; j < c.jobs; ++j) {
                ASSERT_EQ(runs[j].load(), 1) << "job " << j;
                ASSERT_EQ(written[j], j + 1) << "job " << j;
            }
        }
    }
}

TEST(ParallelJobs, AFailingJobIsRethrownAfterAllJobsRan) {
    for (const std::size_t threads : {1u, 2u, 8u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        constexpr std::size_t kJobs = 200;
        std::vector<std::atomic<int>> runs(kJobs);
        const auto failing = [&](std::size_t j) {
            runs[j].fetch_add(1);
            if (j % 50 == 7) throw std::runtime_error("job failed");
        };
        EXPECT_THROW(RunJobs(kJobs, threads, failing), std::runtime_error);
        for (std::size_t j = 0; j < kJobs; ++j) EXPECT_EQ(runs[j].load(), 1) << "job " << j;
    }
}

}  // namespace

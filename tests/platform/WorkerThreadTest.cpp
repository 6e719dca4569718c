#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/Event.h"
#include "platform/WorkerThread.h"

using namespace platform;

// Every job runs on the same thread, started with the first job; a job handed over while
// another runs waits for it and replaces any job still waiting; the end runs the waiting job.
TEST(WorkerThreadTest, RunsJobsOneAtATimeOnOneThread) {
    const uint64_t started = Thread::StartedCount();
    std::vector<std::thread::id> threads;
    std::vector<int> runs;
    Event release(true), running;
    {
        WorkerThread worker;
        EXPECT_EQ(Thread::StartedCount(), started);
        for (int i = 0; i < 3; ++i) {
            Event done;
            ASSERT_TRUE(worker.Post([&, i] {
                threads.push_back(std::this_thread::get_id());
                runs.push_back(i);
                done.Set();
            }));
            ASSERT_TRUE(done.Wait(5000));
        }
        EXPECT_EQ(Thread::StartedCount(), started + 1);

        // The worker is held inside job 3 while jobs 4 and 5 are handed over: 4 never runs.
        ASSERT_TRUE(worker.Post([&] {
            running.Set();
            release.Wait(INFINITE);
            runs.push_back(3);
        }));
        ASSERT_TRUE(running.Wait(5000));
        ASSERT_TRUE(worker.Post([&] { runs.push_back(4); }));
        ASSERT_TRUE(worker.Post([&] { runs.push_back(5); }));
        release.Set();
    }
    EXPECT_EQ(runs, (std::vector<int>{0, 1, 2, 3, 5}));
    ASSERT_EQ(threads.size(), 3u);
    EXPECT_NE(threads[0], std::this_thread::get_id());
    EXPECT_EQ(threads[1], threads[0]);
    EXPECT_EQ(threads[2], threads[0]);
    EXPECT_EQ(Thread::StartedCount(), started + 1);
}

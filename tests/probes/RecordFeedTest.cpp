// The feed a reader fills while a pass runs: bounded read-ahead, records in
// input order, and an end or a cancel that frees everyone waiting.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "probes/RecordFeed.h"

namespace {

// Gives each n its own loopback IP; index is left unset, since the first test expects the feed to
// number records in push order.
std::unique_ptr<CProxyRecord> Record(int n) {
    auto record = std::make_unique<CProxyRecord>();
    record->SetIp("127.0.0." + std::to_string(n));
    record->SetPort("8080");
    return record;
}

}  // namespace

TEST(RecordFeed, TheReaderWaitsWhileTheWindowIsFullAndRecordsKeepTheirOrder) {
    // With a window of 2, the reader's third Push blocks until something is taken, so after 200 ms
    // exactly two pushes have returned.
    RecordFeed feed(2);
    std::atomic<int> pushed{0};
    std::thread reader([&] {
        for (int i = 0; i < 5; ++i) {
            if (!feed.Push(Record(i))) return;
            ++pushed;
        }
        feed.End();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(pushed.load(), 2);  // the window holds two untaken records
    std::vector<CProxyRecord*> queue;
    RecordFeed::Take take = RecordFeed::Take::kLater;
    // MoveInto is polled: kLater means nothing new yet, so the loop sleeps 1 ms; kEnded comes only
    // after End, once every record has been moved.
    while (take != RecordFeed::Take::kEnded) {
        take = feed.MoveInto(queue);
        if (take == RecordFeed::Take::kLater) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    reader.join();
    ASSERT_EQ(queue.size(), 5u);
    for (std::size_t i = 0; i < queue.size(); ++i) {
        EXPECT_EQ(queue[i]->index, i);
        EXPECT_EQ(feed.At(i), queue[i]);
    }
    // TakeAll returns the same pointers in the same order, and the test deletes them itself, so
    // ownership leaves the feed here.
    const std::vector<CProxyRecord*> all = feed.TakeAll();
    EXPECT_EQ(all, queue);
    for (CProxyRecord* record : all) delete record;
}

TEST(RecordFeed, CancelFreesAWaitingReaderAndLaterPushesFail) {
    // With a window of 1 and one record already pushed, the reader's second Push waits until
    // Cancel makes it return false.
    RecordFeed feed(1);
    ASSERT_TRUE(feed.Push(Record(1)));
    std::atomic<bool> refused{false};
    std::thread reader([&] { refused = !feed.Push(Record(2)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    feed.Cancel();
    reader.join();
    EXPECT_TRUE(refused.load());
    EXPECT_FALSE(feed.Push(Record(3)));
    std::vector<CProxyRecord*> queue;
    // The record pushed before Cancel is still handed out once, and only then does the feed report
    // its end.
    EXPECT_EQ(feed.MoveInto(queue), RecordFeed::Take::kTaken);
    EXPECT_EQ(feed.MoveInto(queue), RecordFeed::Take::kEnded);
    EXPECT_EQ(feed.WaitForFirst(), 1u);
}

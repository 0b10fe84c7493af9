// The acquisition engine on its own thread against the scripted device: it
// queues every read in order with its own bytes, keeps no buffer for an
// empty or failed read, reads nothing while held or while its queue is full,
// and stops at End once a read under way is queued.
#include "acquisition/acquisition_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>

#include "acquisition/sample_store.h"
#include "support/fake_device_library.h"

namespace trelvan {
namespace {

using testing::SequenceCycles;

constexpr uint32_t EngineTestBufferBytes = 64 * 16;

template <class Done>
bool EventuallyTrue(Done&& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

struct EngineFixture : ::testing::Test {
  testing::FakeDeviceLibrary device;  // touched by the engine's thread only while it runs
  FifoReadQueue reads{EngineTestBufferBytes, 4 * EngineTestBufferBytes};
  std::atomic<int64_t> clockUs{1'000};
  AcquisitionEngine engine{device, reads, [this] { return clockUs.fetch_add(100); }};

  // Exactly `n` reads, paced by hand.
  void RunUntilReads(uint64_t n) {
    engine.PaceByHand(true);
    engine.Run(3, 1);
    for (uint64_t i = 0; i < n; ++i) ASSERT_TRUE(engine.StepRead()) << i;
    engine.End();
    EXPECT_EQ(engine.readsTaken(), n);
  }
};

TEST_F(EngineFixture, ReadsAreQueuedInOrderEachWithItsOwnBytes) {
  device.fifoLeft = 7;
  device.fifoChunks.push_back(SequenceCycles(3, 0));
  device.fifoChunks.push_back({});  // an empty read
  device.fifoChunks.push_back(SequenceCycles(2, 3));
  RunUntilReads(3);
  EXPECT_FALSE(engine.running());
  EXPECT_EQ(device.calls[0].op, "GetFIFOLeft");
  EXPECT_EQ(device.calls[0].index, 3);
  EXPECT_EQ(device.calls[1].arg, EngineTestBufferBytes);

  FifoRead first, empty, second;
  ASSERT_TRUE(reads.Pop(first));
  ASSERT_TRUE(reads.Pop(empty));
  ASSERT_TRUE(reads.Pop(second));
  EXPECT_EQ(first.bytes, 48u);
  EXPECT_EQ(first.fifoLeft, 7);
  ASSERT_NE(first.buffer, nullptr);
  EXPECT_EQ(testing::SequenceOf(reinterpret_cast<const int16_t*>(first.buffer.get() + 32)), 2u);
  EXPECT_TRUE(empty.ok);
  EXPECT_EQ(empty.bytes, 0u);
  EXPECT_EQ(empty.buffer, nullptr) << "an empty read keeps no buffer";
  EXPECT_EQ(testing::SequenceOf(reinterpret_cast<const int16_t*>(second.buffer.get())), 3u);
  EXPECT_LT(first.atUs, empty.atUs);
  EXPECT_LT(empty.atUs, second.atUs);
}

TEST_F(EngineFixture, AFailedReadIsQueuedWithoutBytesOrLevel) {
  device.readFifoResult = 0;
  device.fifoLeftResult = 0;
  device.reportedBytes = 4096;  // a failed call's count is never used
  RunUntilReads(1);
  FifoRead read;
  ASSERT_TRUE(reads.Pop(read));
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.bytes, 0u);
  EXPECT_EQ(read.cycles(), 0u);
  EXPECT_FALSE(read.fifoLeft.has_value());
  EXPECT_EQ(read.fifoLeftShown, 0);
  EXPECT_EQ(read.buffer, nullptr);
}

// A read that finds no memory for its buffer waits for the next one, reaches
// no device call, and is counted for the window's red line; the engine goes
// on once memory is there.
TEST(EngineMemory, AReadWithoutMemoryWaitsAndIsCounted) {
  testing::FakeDeviceLibrary device;
  std::atomic<int> failuresLeft{2};
  FifoReadQueue reads{EngineTestBufferBytes, 4 * EngineTestBufferBytes,
                      [&](uint32_t bytes) -> std::unique_ptr<uint8_t[]> {
                        if (failuresLeft.fetch_sub(1) > 0) throw std::bad_alloc();
                        return FifoReadQueue::NewBuffer(bytes);
                      }};
  std::atomic<int64_t> clockUs{1'000};
  AcquisitionEngine engine{device, reads, [&] { return clockUs.fetch_add(100); }};
  device.fifoLeft = 3;
  device.fifoChunks.push_back(SequenceCycles(3, 0));
  engine.PaceByHand(true);
  engine.Run(0, 1);
  ASSERT_TRUE(engine.StepRead());
  ASSERT_TRUE(engine.StepRead());
  EXPECT_TRUE(reads.Empty());
  EXPECT_TRUE(device.calls.empty()) << "no call without a buffer";
  EXPECT_EQ(engine.TakeAllocationFailures(), 2u);
  EXPECT_EQ(engine.TakeAllocationFailures(), 0u);
  ASSERT_TRUE(engine.StepRead());
  engine.End();
  FifoRead read;
  ASSERT_TRUE(reads.Pop(read));
  EXPECT_EQ(read.cycles(), 3u);
  EXPECT_EQ(AllocationFailedMessage(2), "No memory for the FIFO's next read (2 times): the cycles wait in the module's FIFO!");
}

// Paced by hand, so that what it must not do is seen, not waited for.
TEST_F(EngineFixture, HeldOrFullItReadsNothingUntilReleased) {
  for (int i = 0; i < 8; ++i) device.fifoChunks.push_back(SequenceCycles(64, 64 * i));  // a whole buffer each
  engine.PaceByHand(true);
  EXPECT_FALSE(engine.StepRead()) << "not running";
  engine.Hold(true);
  engine.Run(0, 1);
  EXPECT_FALSE(engine.StepRead()) << "held";
  EXPECT_EQ(engine.readsTaken(), 0u);
  engine.Hold(false);
  // Four full buffers fill the queue: no fifth read until one is taken.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(engine.StepRead()) << i;
  EXPECT_TRUE(reads.Full());
  EXPECT_FALSE(engine.StepRead()) << "full";
  EXPECT_EQ(engine.readsTaken(), 4u);
  FifoRead read;
  ASSERT_TRUE(reads.Pop(read));
  reads.GiveBack(std::move(read.buffer));
  EXPECT_TRUE(engine.StepRead());
  EXPECT_EQ(engine.readsTaken(), 5u);
  engine.End();
  EXPECT_FALSE(engine.StepRead()) << "ended";
  EXPECT_EQ(reads.Cycles(), 4u * 64);
  EXPECT_EQ(reads.Drop(), 4u * 64);
  EXPECT_TRUE(reads.Empty());
}

// Paced on its own again, it reads at its interval without being stepped.
TEST_F(EngineFixture, PacedByHandItReadsOnlyWhenStepped) {
  device.fifoChunks.push_back(SequenceCycles(3, 0));
  device.fifoChunks.push_back(SequenceCycles(3, 3));
  engine.PaceByHand(true);
  engine.Run(0, 1);
  ASSERT_TRUE(engine.StepRead());
  EXPECT_EQ(engine.readsTaken(), 1u);
  EXPECT_EQ(reads.Cycles(), 3u);
  engine.PaceByHand(false);
  ASSERT_TRUE(EventuallyTrue([&] { return reads.Cycles() == 6u; }));
  engine.End();
}

}  // namespace
}  // namespace trelvan

namespace trelvan {
namespace {

// A read that leaves at least what it brought is followed at once; a read
// that empties the FIFO, an empty or failed read, or an unknown level waits
// for its interval.
TEST(FifoReadBehind, ReadsAgainAtOnceOnlyWhileTheFifoHoldsMoreThanAReadBrings) {
  const struct {
    bool ok;
    std::optional<int64_t> left;
    uint32_t cycles;
    bool again;
  } cases[] = {
      {true, 1'000'000, 131'072, true},   // a library that gives 2 MiB a call, far behind
      {true, 262'144, 131'072, true},     // exactly a read's worth left
      {true, 262'143, 131'072, false},
      {true, 100'000, 100'000, false},    // caught up
      {true, 5'000'000, 0, false},        // gave nothing: no spinning
      {false, 5'000'000, 131'072, false}, // failed
      {true, std::nullopt, 131'072, false},
  };
  for (const auto& c : cases) {
    FifoRead read;
    read.ok = c.ok;
    read.fifoLeft = c.left;
    read.bytes = c.cycles * CycleBytes;
    EXPECT_EQ(MoreThanAReadLeft(read), c.again) << c.left.value_or(-1) << " " << c.cycles;
  }
}

}  // namespace
}  // namespace trelvan

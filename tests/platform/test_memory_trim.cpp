// Freed heap memory held by a worker thread's arena goes back to the system on a trim, and large
// blocks keep pages of their own.

#include "platform/TMemoryTrim.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

long ResidentKb() {
  long pages = 0, resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return -1;
  const int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
  std::fclose(statm);
  return read == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

}  // namespace

TEST(MemoryTrimTest, GivesBackWhatAWorkerThreadFreedBetweenLiveBlocks) {
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
  GTEST_SKIP() << "trimming applies to glibc's own allocator only";
#else
  constexpr std::size_t kBlock = 4096, kBlocks = 64 * 256;  // 64 MB in small blocks
  std::vector<void*> kept;
  long before = 0, afterFree = 0;
  // Like a decoder thread: many small buffers, most freed at the end, a few still alive between
  // them, so the allocator cannot shrink the arena by itself.
  std::thread worker([&] {
    std::vector<void*> blocks;
    for (std::size_t i = 0; i < kBlocks; ++i) {
      blocks.push_back(std::malloc(kBlock));
      std::memset(blocks.back(), 0x5a, kBlock);
    }
    before = ResidentKb();
    for (std::size_t i = 0; i < kBlocks; ++i) {
      if (i % 32 == 31)
        kept.push_back(blocks[i]);
      else
        std::free(blocks[i]);
    }
    afterFree = ResidentKb();
  });
  worker.join();
  ASSERT_GT(afterFree, before - 16 * 1024) << "the allocator gave the memory back unasked; the fixture shows nothing";

  EXPECT_TRUE(TMemoryTrim::Trim());
  EXPECT_LT(ResidentKb(), afterFree - 48 * 1024) << "resident before the trim: " << afterFree << " kB";
  for (void* block : kept) std::free(block);
#endif
}

TEST(MemoryTrimTest, LargeBlocksStayMappedAfterALargerOneWasFreed) {
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
  GTEST_SKIP() << "the threshold applies to glibc's own allocator only";
#else
  TMemoryTrim::KeepLargeBlocksMapped();
  // Left to itself, glibc would raise its threshold to 8 MB when this block is freed, and the
  // 2 MB block after it would come from the heap.
  void* big = std::malloc(8 * 1024 * 1024);
  ASSERT_NE(big, nullptr);
  std::memset(big, 0x5a, 8 * 1024 * 1024);
  std::free(big);
  const std::size_t mapped = mallinfo2().hblks;
  void* frame = std::malloc(2 * TMemoryTrim::kLargeBlock);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(mallinfo2().hblks, mapped + 1) << "a 2 MB block came from the heap";
  std::free(frame);
  EXPECT_EQ(mallinfo2().hblks, mapped) << "a 2 MB block was not given back when freed";
#endif
}

TEST(MemoryTrimTest, TrimsOnItsIntervalAndStopsAtOnce) {
  using namespace std::chrono_literals;
  {
    const TMemoryTrim trim(10ms);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (trim.Trims() < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    EXPECT_GE(trim.Trims(), 3);
  }
  // The terminal's exit must not wait for the next trim.
  const auto start = std::chrono::steady_clock::now();
  { const TMemoryTrim trim(1h); }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

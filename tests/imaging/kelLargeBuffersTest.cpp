// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelLargeBuffers.h"

#include "ResidentMemory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quadrel {
namespace {

// Views of one zoom after another drawn on a worker, each freed once the next is drawn, with a
// little bookkeeping made between them that outlives them: the first, 32 MB, raises glibc's
// threshold, and the later ones would then stay resident in the worker's arena.
TEST(LargeBuffersTest, FreedViewsDoNotStayResident) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer's allocator stands in for glibc's and keeps freed memory";
#endif
  ReturnLargeBuffersToTheSystem();
  const double Before = ResidentMb();
  double Most = 0;
  std::thread Worker([&] {
    std::vector<void *> Kept;
    void *Shown = nullptr;
    for (const std::size_t Mb : {32, 24, 20, 16, 12, 8}) {
      void *View = std::malloc(Mb * 1'000'000);
      ASSERT_NE(View, nullptr);
      std::memset(View, 1, Mb * 1'000'000);
      Kept.push_back(std::malloc(4096));
      std::memset(Kept.back(), 1, 4096);
      std::free(Shown);
      Shown = View;
    }
    std::free(Shown);
    Most = ResidentMb();
    for (void *Small : Kept) {
      std::free(Small);
    }
  });
  Worker.join();
  EXPECT_LT(Most - Before, 4.0) << "MB still resident after the views were freed";
}

} // namespace
} // namespace quadrel

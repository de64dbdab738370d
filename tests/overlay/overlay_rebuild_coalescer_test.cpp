#include <gtest/gtest.h>

#include <memory>

#include "core/overlay/rebuild_coalescer.h"
#include "support/runtime/manual_executor.h"

namespace mistvale {
namespace {

TEST(RebuildCoalescer, ABurstOfReportsRebuildsOnceOnTheMainThread) {
  ManualExecutor main;
  int rebuilds = 0;
  RebuildCoalescer coalescer(main, [&] { ++rebuilds; });
  coalescer.request();
  coalescer.request();
  coalescer.request();
  EXPECT_TRUE(coalescer.isPending());
  EXPECT_EQ(rebuilds, 0);
  EXPECT_EQ(main.runPending(), 1u);
  EXPECT_EQ(rebuilds, 1);
  EXPECT_FALSE(coalescer.isPending());

  coalescer.request();
  main.runPending();
  EXPECT_EQ(rebuilds, 2);
}

TEST(RebuildCoalescer, AReportDuringTheRebuildRebuildsAgainAfterwards) {
  ManualExecutor main;
  int rebuilds = 0;
  std::unique_ptr<RebuildCoalescer> coalescer;
  coalescer = std::make_unique<RebuildCoalescer>(main, [&] {
    if (++rebuilds == 1) coalescer->request();
  });
  coalescer->request();
  EXPECT_EQ(main.runPending(), 2u);
  EXPECT_EQ(rebuilds, 2);
}

TEST(RebuildCoalescer, APendingRebuildDoesNotRunOnceTheCoalescerIsGone) {
  ManualExecutor main;
  int rebuilds = 0;
  auto coalescer = std::make_unique<RebuildCoalescer>(main, [&] { ++rebuilds; });
  coalescer->request();
  coalescer.reset();
  EXPECT_EQ(main.runPending(), 1u);
  EXPECT_EQ(rebuilds, 0);
}

}  // namespace
}  // namespace mistvale

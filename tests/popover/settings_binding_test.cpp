/*
 * Checks that an update reads the record through one callback, changes a single field and hands
 * the whole result to the other callback once.
 */
#include "core/popover/settings_binding.h"

#include <gtest/gtest.h>

#include <vector>

namespace mistvale {
namespace {

TEST(SettingsBinding, UpdateWritesTheCurrentRecordWithOneFieldChanged) {
  SnowSettings current;
  current.theme = SnowTheme::auroraNight;
  current.density = 0.8;
  std::vector<SnowSettings> written;
  // The reader returns a copy, so the update leaves current untouched and it can serve as the base
  // of the expected record.
  const SettingsBinding binding{[&] { return current; },
                                [&](const SnowSettings& s) { written.push_back(s); }};

  binding.update([](SnowSettings& s) { s.isPaused = true; });

  ASSERT_EQ(written.size(), 1u);
  SnowSettings expected = current;
  expected.isPaused = true;
  EXPECT_EQ(written[0], expected);
}

}  // namespace
}  // namespace mistvale

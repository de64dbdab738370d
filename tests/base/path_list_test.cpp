/*
 * Feeds splitPathList colon-separated lists from a table and compares the directories it returns,
 * as strings and in order, with the expected ones. Each row runs as a test of its own, named after
 * the row. A null list gives the same empty result as an empty string.
 */
#include "core/base/path_list.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace mistvale {
namespace {

struct PathListCase {
  const char* name;
  const char* value;
  std::vector<std::string> directories;
};

// Entries that do not begin with a slash are dropped, not resolved against a folder: of five
// entries in "relative entries" only "/usr/share" stays.
const PathListCase kPathListCases[] = {
    {"unset", nullptr, {}},
    {"empty", "", {}},
    {"one", "/etc/xdg", {"/etc/xdg"}},
    {"in order", "/usr/local/share:/usr/share", {"/usr/local/share", "/usr/share"}},
    {"empty entries", "::/a::/b:", {"/a", "/b"}},
    {"relative entries", "share:/usr/share:./local:../up:~/x", {"/usr/share"}},
    {"only relative", "bin:.", {}},
    {"spaces kept", "/opt/My Apps:/b", {"/opt/My Apps", "/b"}},
    {"trailing slash kept", "/usr/share/", {"/usr/share/"}},
};

class PathListTest : public testing::TestWithParam<PathListCase> {};

TEST_P(PathListTest, KeepsTheAbsoluteEntriesInOrder) {
  const PathListCase& testCase = GetParam();
  std::vector<std::string> directories;
  for (const std::filesystem::path& path : splitPathList(testCase.value)) {
    directories.push_back(path.string());
  }
  EXPECT_EQ(directories, testCase.directories);
}

INSTANTIATE_TEST_SUITE_P(Lists, PathListTest, testing::ValuesIn(kPathListCases),
                         [](const testing::TestParamInfo<PathListCase>& info) {
                           // GoogleTest wants letters, digits and underscores in a name, so "in
                           // order" becomes "in_order"; names that then match would collide.
                           std::string name;
                           for (const char c : std::string(info.param.name)) {
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace mistvale

#include "private_x_server.h"

#include <gtest/gtest.h>

#include "platform/desktop/xcb_handles.h"

namespace mistvale::testing {
namespace {

// Servers that other tests start meanwhile look for the first free display: the number of a
// killed server is not free while it is down, where nothing answers, nor after its restart.
TEST(PrivateXServer, AKilledServersDisplayStaysItsOwn) {
  PrivateXServer server(320, 240);
  ASSERT_TRUE(server.running());
  ASSERT_TRUE(server.kill());
  EXPECT_FALSE(XcbConnection::connect(server.displayName()).has_value());

  PrivateXServer whileDown(320, 240);
  ASSERT_TRUE(whileDown.running());
  EXPECT_NE(whileDown.displayName(), server.displayName());
  EXPECT_FALSE(XcbConnection::connect(server.displayName()).has_value());

  ASSERT_TRUE(server.restart());
  EXPECT_TRUE(XcbConnection::connect(server.displayName()).has_value());
  PrivateXServer afterRestart(320, 240);
  ASSERT_TRUE(afterRestart.running());
  EXPECT_NE(afterRestart.displayName(), server.displayName());

  // Killed again, as a test that kills it twice would.
  ASSERT_TRUE(server.kill());
  EXPECT_FALSE(XcbConnection::connect(server.displayName()).has_value());
  ASSERT_TRUE(server.restart());
  EXPECT_TRUE(XcbConnection::connect(server.displayName()).has_value());
}

}  // namespace
}  // namespace mistvale::testing

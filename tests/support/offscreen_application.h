#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>
#include <memory>

namespace mistvale::testing {

// One Qt application on the offscreen platform for a whole test program, made before the first
// test and destroyed after the last. `Application` is QGuiApplication or QApplication; a scale
// factor other than 1 draws that many pixels per point, which makes saved pictures sharper
// while every length a test checks stays in points. Register it once per program:
//   const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(
//       new OffscreenApplication<QApplication>("program_name"));
template <typename Application>
class OffscreenApplication : public ::testing::Environment {
public:
  explicit OffscreenApplication(const char* programName, int scaleFactor = 1)
      : programName_(programName), scaleFactor_(scaleFactor) {}

  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (scaleFactor_ != 1) qputenv("QT_SCALE_FACTOR", QByteArray::number(scaleFactor_));
    argv_[0] = programName_.data();
    application_ = std::make_unique<Application>(argc_, argv_);
  }
  void TearDown() override { application_.reset(); }

private:
  QByteArray programName_;
  int scaleFactor_;
  // Qt keeps references to both for the application's lifetime.
  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
  std::unique_ptr<Application> application_;
};

}  // namespace mistvale::testing

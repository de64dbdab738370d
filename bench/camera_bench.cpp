// What air gestures cost while the camera runs: the whole capture-and-analysis path of the
// camera gesture engine fed a 30 fps stream of 640×480 frames (a photograph of a hand, as a
// camera's 32-bit frames), the analysis capped at eleven frames a second, with the hand-pose
// networks following the hand as the application runs them. One iteration is one second of
// camera time; the counter `core_share` is the process CPU time spent per second of camera
// time, as a share of one core (1 = one core fully busy). The camera itself is a stand-in that
// delivers the frames; converting a real camera's frames comes on top.
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/gestures/camera_gesture_engine.h"
#include "core/handpose/hand_pose_analysis.h"
#include "gestures/camera_engine_fakes.h"
#include "images/jpeg_image.h"
#include "support/runtime/manual_executor.h"

namespace mistvale {
namespace {

double processCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The photograph scaled (nearest pixel) into a 640×480 frame of B, G, R, unused bytes.
std::vector<std::uint8_t> cameraFrame(const testing::RgbImage& image) {
  std::vector<std::uint8_t> frame(640 * 480 * 4, 0);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const int sx = x * image.width / 640;
      const int sy = y * image.height / 480;
      const std::uint8_t* rgb =
          &image.pixels[(static_cast<std::size_t>(sy) * image.width + sx) * 3];
      std::uint8_t* out = &frame[(static_cast<std::size_t>(y) * 640 + x) * 4];
      out[0] = rgb[2];
      out[1] = rgb[1];
      out[2] = rgb[0];
    }
  }
  return frame;
}

void BM_CameraCaptureAndAnalysis(benchmark::State& state) {
  auto photo = testing::loadJpeg(std::string(MISTVALE_HAND_PHOTO_DIR) + "/four-1.jpg");
  auto analysis = HandPoseAnalysis::load(MISTVALE_HAND_MODEL_DIR, HandTracking::on);
  if (!photo || !analysis) {
    state.SkipWithError("the photograph or the hand-pose models are missing");
    return;
  }
  const std::vector<std::uint8_t> pixels = cameraFrame(*photo);
  const HandPoseImageView frame{pixels.data(), 640, 480, 640 * 4, PixelLayout::bgrx8888};

  ManualExecutor main;
  testing::SharedManualClock clock;
  auto camera = std::make_shared<testing::FakeCameraState>();
  CameraGestureEngine engine(main, clock, std::make_unique<testing::FakeCameraSource>(camera),
                             std::make_unique<ModelHandPoseReading>(std::move(*analysis)));
  engine.start();
  engine.drainCaptureQueue();
  main.runPending();

  double cpuSeconds = 0;
  std::int64_t delivered = 0;
  for (auto _ : state) {
    const double before = processCpuSeconds();
    for (int i = 0; i < 30; ++i) {
      if (camera->pushFrame(frame)) ++delivered;
      // The analysis finishes within the camera's frame time, so no frame is dropped as late.
      engine.drainCaptureQueue();
      main.runPending();
      clock.advance(1.0 / 30.0);
    }
    cpuSeconds += processCpuSeconds() - before;
  }
  engine.stop({});
  engine.drainCaptureQueue();
  main.runPending();
  const double iterations = static_cast<double>(state.iterations());
  state.counters["core_share"] = cpuSeconds / iterations;
  state.counters["analysed_per_s"] = static_cast<double>(delivered) / iterations;
}
BENCHMARK(BM_CameraCaptureAndAnalysis)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace mistvale

BENCHMARK_MAIN();

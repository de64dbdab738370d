// libFuzzer target: reads arbitrary bytes as a TensorFlow Lite file and, when that succeeds,
// builds the graph from it. Neither may crash, read outside the bytes or hang; the sanitizers
// the target is built with report any such fault.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/base/log.h"
#include "core/handpose/tflite_graph.h"
#include "core/handpose/tflite_model.h"

namespace {
// Swallows log lines, so that the fuzzer's output stays readable.
class SilentSink final : public mistvale::LogSink {
public:
  void write(mistvale::LogLevel, std::string_view) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static SilentSink sink;
  mistvale::setLogSink(&sink);
  auto model = mistvale::TfLiteModel::parse(std::vector<std::uint8_t>(data, data + size));
  if (!model) return 0;
  auto graph = mistvale::TfLiteGraph::build(*model);
  if (graph) graph->run();
  return 0;
}

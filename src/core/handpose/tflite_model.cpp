/*
 * Decodes a TensorFlow Lite flatbuffer held in memory into tensors, operators and the graph's
 * input and output lists, refusing a file whose offsets, shapes or indices are inconsistent.
 * FlatBufferReader does the raw reading: it keeps the first error and lets later code carry on
 * with fallbacks or empty results, so parse() has to ask failed() before it relies on what it
 * read. parse() goes in dependency order: operator codes and buffers first, then the tensors that
 * name buffers, then the operators that name codes and tensors. Constant data is not copied; the
 * tensors hold views into the bytes that the model itself owns.
 */
#include "core/handpose/tflite_model.h"

#include <cstring>
#include <optional>
#include <utility>

namespace mistvale {
namespace {

// Field numbers of the tables of the TensorFlow Lite schema that we read.
namespace model_field {
// A field number is the position of the field's entry in a table's field table, so these values
// are fixed by the file format and the gaps between them are deliberate: renumbering one would
// silently read a different field.
constexpr int kOperatorCodes = 1;
constexpr int kSubgraphs = 2;
constexpr int kBuffers = 4;
}  // namespace model_field
namespace operator_code_field {
constexpr int kDeprecatedBuiltinCode = 0;
constexpr int kBuiltinCode = 3;
}  // namespace operator_code_field
namespace subgraph_field {
constexpr int kTensors = 0;
constexpr int kInputs = 1;
constexpr int kOutputs = 2;
constexpr int kOperators = 3;
}  // namespace subgraph_field
namespace tensor_field {
constexpr int kShape = 0;
constexpr int kType = 1;
constexpr int kBuffer = 2;
constexpr int kName = 3;
}  // namespace tensor_field
namespace operator_field {
constexpr int kOpcodeIndex = 0;
constexpr int kInputs = 1;
constexpr int kOutputs = 2;
constexpr int kBuiltinOptions = 4;
}  // namespace operator_field

// The largest tensor we accept: every dimension and the element count of the networks we run are
// far below it, and it keeps size arithmetic far from overflow.
constexpr std::int64_t kMaxElements = std::int64_t{1} << 28;
constexpr std::size_t kMaxRank = 6;

// A position in the file that has been checked to lie inside it.
using Offset = std::uint64_t;

// Reads little-endian scalars, tables and vectors of a flatbuffer, checking every position and
// length against the file size first. The first failure is kept; later reads return nothing.
class FlatBufferReader {
public:
  // Keeps only a view, so the bytes must outlive the reader and every span it hands out.
  explicit FlatBufferReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // Both sizes are in bytes and include their headers: vtableSize counts the two 16-bit sizes at
  // its start, and objectSize the 32-bit offset to the field table. A vtableSize of 8 therefore
  // leaves room for two entries, fields 0 and 1.
  struct Table {
    Offset position = 0;
    Offset vtable = 0;
    std::uint16_t vtableSize = 0;
    std::uint16_t objectSize = 0;
  };
  struct Vector {
    Offset first = 0;
    std::uint32_t length = 0;
  };

  [[nodiscard]] bool failed() const { return !error_.empty(); }
  [[nodiscard]] const std::string& error() const { return error_; }

  // An empty error_ means that nothing has failed, so a message must never be empty. Keeping the
  // first one reports the cause rather than errors that follow from it.
  void fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
  }

  template <typename T>
  [[nodiscard]] std::optional<T> scalar(Offset at) {
    // The first test must come before the subtraction, which is unsigned and would wrap round to a
    // huge remainder for a position past the end.
    if (at > bytes_.size() || bytes_.size() - at < sizeof(T)) {
      fail("read past the end of the file at " + std::to_string(at));
      return std::nullopt;
    }
    T value;
    // Copied rather than read through a cast pointer, since nothing here guarantees that the
    // position is aligned for T.
    std::memcpy(&value, bytes_.data() + at, sizeof(T));
    return value;
  }

  // The table an offset field at `at` points to.
  [[nodiscard]] std::optional<Table> tableAt(Offset at) {
    auto target = follow(at);
    if (!target) return std::nullopt;
    return tableHere(*target);
  }

  [[nodiscard]] std::optional<Table> tableHere(Offset position) {
    auto soffset = scalar<std::int32_t>(position);
    if (!soffset) return std::nullopt;
    // The stored offset is signed and is subtracted, so the field table may lie before or after
    // its table: at position 200, an offset of 60 gives 140 and one of -60 gives 260. The
    // arithmetic is signed so that a result before the start of the file shows up as negative.
    const std::int64_t vtable = static_cast<std::int64_t>(position) - *soffset;
    if (vtable < 0 || static_cast<std::uint64_t>(vtable) >= bytes_.size()) {
      fail("table at " + std::to_string(position) + " has its field table outside the file");
      return std::nullopt;
    }
    auto vtableSize = scalar<std::uint16_t>(static_cast<Offset>(vtable));
    auto objectSize = scalar<std::uint16_t>(static_cast<Offset>(vtable) + 2);
    if (!vtableSize || !objectSize) return std::nullopt;
    // Once these bounds hold, field() can compare an entry with vtableSize and objectSize alone
    // and still stay inside the file. The minimum of 4 covers the header of each part, and the
    // size must be even because the entries are 16-bit.
    if (*vtableSize < 4 || *vtableSize % 2 != 0 ||
        static_cast<Offset>(vtable) + *vtableSize > bytes_.size() || *objectSize < 4 ||
        position + *objectSize > bytes_.size()) {
      fail("table at " + std::to_string(position) + " has a malformed field table");
      return std::nullopt;
    }
    return Table{position, static_cast<Offset>(vtable), *vtableSize, *objectSize};
  }

  // Where field `id` of a table lies, or nothing when the table omits it. The field must fit in
  // the table's object.
  [[nodiscard]] std::optional<Offset> field(const Table& table, int id, std::size_t size) {
    // Entries follow the 4-byte header, two bytes each: field 3 has its entry at byte 10, so it
    // exists only if vtableSize is at least 12. A shorter field table or a zero entry means the
    // field was omitted, which returns nothing without recording an error.
    const Offset entry = table.vtable + 4 + 2 * static_cast<Offset>(id);
    if (entry + 2 > table.vtable + table.vtableSize) return std::nullopt;
    auto relative = scalar<std::uint16_t>(entry);
    if (!relative || *relative == 0) return std::nullopt;
    if (*relative + size > table.objectSize) {
      fail("field " + std::to_string(id) + " of the table at " + std::to_string(table.position) +
           " lies outside its object");
      return std::nullopt;
    }
    return table.position + *relative;
  }

  // The fallback comes back both for an omitted field and for a malformed one. Only the second
  // sets the error, so failed() is what tells them apart.
  template <typename T>
  [[nodiscard]] T fieldScalar(const Table& table, int id, T fallback) {
    auto at = field(table, id, sizeof(T));
    if (!at) return fallback;
    return scalar<T>(*at).value_or(fallback);
  }

  [[nodiscard]] std::optional<Table> fieldTable(const Table& table, int id) {
    auto at = field(table, id, 4);
    if (!at) return std::nullopt;
    return tableAt(*at);
  }

  // The vector an offset field points to; its elements of `elementSize` bytes must fit the file.
  [[nodiscard]] std::optional<Vector> fieldVector(const Table& table, int id,
                                                  std::size_t elementSize) {
    auto at = field(table, id, 4);
    if (!at) return std::nullopt;
    auto target = follow(*at);
    if (!target) return std::nullopt;
    auto length = scalar<std::uint32_t>(*target);
    if (!length) return std::nullopt;
    const Offset first = *target + 4;
    // Dividing the bytes that remain avoids multiplying a length taken from the file. With 10
    // bytes left and elements of 4, at most 2 elements are accepted. The element size must not be
    // zero.
    if (first > bytes_.size() || (bytes_.size() - first) / elementSize < *length) {
      fail("vector at " + std::to_string(*target) + " runs past the end of the file");
      return std::nullopt;
    }
    return Vector{first, *length};
  }

  [[nodiscard]] std::vector<std::int32_t> fieldInts(const Table& table, int id) {
    std::vector<std::int32_t> values;
    auto vector = fieldVector(table, id, 4);
    if (!vector) return values;
    // The length has already been checked against the file size, so a forged count cannot cause a
    // huge reservation; for the same reason the reads below stay in bounds.
    values.reserve(vector->length);
    for (std::uint32_t i = 0; i < vector->length; ++i) {
      values.push_back(scalar<std::int32_t>(vector->first + 4 * Offset{i}).value_or(0));
    }
    return values;
  }

  // Returns a view into the file, not a copy. An omitted field, an empty vector and a failed read
  // all give an empty span.
  [[nodiscard]] std::span<const std::uint8_t> fieldBytes(const Table& table, int id) {
    auto vector = fieldVector(table, id, 1);
    if (!vector) return {};
    return bytes_.subspan(static_cast<std::size_t>(vector->first), vector->length);
  }

  [[nodiscard]] std::string fieldString(const Table& table, int id) {
    auto bytes = fieldBytes(table, id);
    return std::string(bytes.begin(), bytes.end());
  }

  // Element `index` of a vector of tables.
  [[nodiscard]] std::optional<Table> tableElement(const Vector& vector, std::uint32_t index) {
    // Each element is a 32-bit offset counted from its own position, not from the start of the
    // vector. Element 2 of a vector whose elements start at 100 is read at 108; if it holds 40,
    // the table is at 148.
    return tableAt(vector.first + 4 * Offset{index});
  }

private:
  // Offsets here are unsigned, so a target never lies before the field that names it. The sum is
  // formed in 64 bits, where a 32-bit offset added to a position inside the file cannot wrap.
  [[nodiscard]] std::optional<Offset> follow(Offset at) {
    auto relative = scalar<std::uint32_t>(at);
    if (!relative) return std::nullopt;
    const Offset target = at + *relative;
    if (target >= bytes_.size()) {
      fail("offset at " + std::to_string(at) + " points outside the file");
      return std::nullopt;
    }
    return target;
  }

  std::span<const std::uint8_t> bytes_;
  std::string error_;
};

std::size_t elementSize(TfLiteElementType type) {
  switch (type) {
    case TfLiteElementType::float32: return 4;
    case TfLiteElementType::float16: return 2;
    case TfLiteElementType::int32: return 4;
    // Zero marks a type whose data cannot be sized; parse() refuses a tensor of such a type if it
    // carries data.
    case TfLiteElementType::other: return 0;
  }
  return 0;
}

TfLiteElementType elementType(std::int8_t code) {
  switch (code) {
    case 0: return TfLiteElementType::float32;
    case 1: return TfLiteElementType::float16;
    case 2: return TfLiteElementType::int32;
    default: return TfLiteElementType::other;
  }
}

// The cast relies on the enumerators having the same numbers as the codes in the file, so
// supporting another operator takes both an enumerator with its code and a case here. Other codes
// are not an error at this point; parse() keeps the number in rawCode.
TfLiteOpCode opCode(std::int32_t code) {
  switch (code) {
    case 0:
    case 2:
    case 3:
    case 4:
    case 6:
    case 9:
    case 14:
    case 17:
    case 22:
    case 23:
    case 34:
    case 40:
    case 54: return static_cast<TfLiteOpCode>(code);
    default: return TfLiteOpCode::other;
  }
}

TfLiteActivation activation(std::uint8_t code) {
  return code <= 4 ? static_cast<TfLiteActivation>(code) : TfLiteActivation::other;
}

// Reads the options table of one operator into the record, by the operator's kind.
void readOptions(FlatBufferReader& reader, const FlatBufferReader::Table& options,
                 TfLiteOperation& op) {
  // Field numbers belong to each operator's own options table, so the same number means different
  // things below: 3 is the activation of conv2d but the depth multiplier of depthwiseConv2d. An
  // omitted padding field reads as 0 and so gives same.
  auto padding = [&](int id) {
    return reader.fieldScalar<std::uint8_t>(options, id, 0) == 1 ? TfLitePadding::valid
                                                                 : TfLitePadding::same;
  };
  auto fused = [&](int id) { return activation(reader.fieldScalar<std::uint8_t>(options, id, 0)); };
  switch (op.code) {
    case TfLiteOpCode::conv2d:
      op.padding = padding(0);
      op.strideWidth = reader.fieldScalar<std::int32_t>(options, 1, 1);
      op.strideHeight = reader.fieldScalar<std::int32_t>(options, 2, 1);
      op.activation = fused(3);
      op.dilationWidth = reader.fieldScalar<std::int32_t>(options, 4, 1);
      op.dilationHeight = reader.fieldScalar<std::int32_t>(options, 5, 1);
      break;
    case TfLiteOpCode::depthwiseConv2d:
      op.padding = padding(0);
      op.strideWidth = reader.fieldScalar<std::int32_t>(options, 1, 1);
      op.strideHeight = reader.fieldScalar<std::int32_t>(options, 2, 1);
      op.depthMultiplier = reader.fieldScalar<std::int32_t>(options, 3, 1);
      op.activation = fused(4);
      op.dilationWidth = reader.fieldScalar<std::int32_t>(options, 5, 1);
      op.dilationHeight = reader.fieldScalar<std::int32_t>(options, 6, 1);
      break;
    case TfLiteOpCode::maxPool2d:
      op.padding = padding(0);
      op.strideWidth = reader.fieldScalar<std::int32_t>(options, 1, 1);
      op.strideHeight = reader.fieldScalar<std::int32_t>(options, 2, 1);
      op.filterWidth = reader.fieldScalar<std::int32_t>(options, 3, 1);
      op.filterHeight = reader.fieldScalar<std::int32_t>(options, 4, 1);
      op.activation = fused(5);
      break;
    case TfLiteOpCode::fullyConnected: op.activation = fused(0); break;
    case TfLiteOpCode::concatenation:
      op.axis = reader.fieldScalar<std::int32_t>(options, 0, 0);
      op.activation = fused(1);
      break;
    case TfLiteOpCode::add: op.activation = fused(0); break;
    case TfLiteOpCode::resizeBilinear:
      op.alignCorners = reader.fieldScalar<std::uint8_t>(options, 2, 0) != 0;
      op.halfPixelCenters = reader.fieldScalar<std::uint8_t>(options, 3, 0) != 0;
      break;
    case TfLiteOpCode::mean:
      op.keepDims = reader.fieldScalar<std::uint8_t>(options, 0, 0) != 0;
      break;
    default: break;
  }
}

}  // namespace

Result<TfLiteModel> TfLiteModel::parse(std::vector<std::uint8_t> bytes) {
  TfLiteModel model;
  model.bytes_ = std::move(bytes);
  // Taken after the move, because the views stored in the tensors must point into the model's own
  // storage. Moving a vector hands over its buffer, so they remain valid when the model is moved.
  const std::span<const std::uint8_t> file(model.bytes_);
  auto failure = [](const std::string& why) { return makeError("TfLiteModel::parse(): " + why); };

  // The first 4 bytes are the offset of the root table and the next 4 the identifier, hence the
  // minimum of 8.
  if (file.size() < 8 || std::memcmp(file.data() + 4, "TFL3", 4) != 0) {
    return failure("not a TensorFlow Lite file (no TFL3 identifier)");
  }
  FlatBufferReader reader(file);
  auto root = reader.tableAt(0);
  if (!root) return failure(reader.error());

  // Operator codes: the larger of the old one-byte code and the newer 32-bit one.
  std::vector<std::int32_t> codes;
  if (auto list = reader.fieldVector(*root, model_field::kOperatorCodes, 4)) {
    for (std::uint32_t i = 0; i < list->length && !reader.failed(); ++i) {
      auto entry = reader.tableElement(*list, i);
      // A table that cannot be read has always recorded an error, so leaving the loop is enough;
      // the check of failed() after the loops turns it into a failure.
      if (!entry) break;
      const auto old =
          reader.fieldScalar<std::int8_t>(*entry, operator_code_field::kDeprecatedBuiltinCode, 0);
      const auto current =
          reader.fieldScalar<std::int32_t>(*entry, operator_code_field::kBuiltinCode, 0);
      // An omitted field reads as 0, so whichever field is filled in wins: 40 and nothing give 40,
      // while 127 and 150 give 150.
      codes.push_back(std::max<std::int32_t>(old, current));
    }
  }

  std::vector<std::span<const std::uint8_t>> buffers;
  if (auto list = reader.fieldVector(*root, model_field::kBuffers, 4)) {
    for (std::uint32_t i = 0; i < list->length && !reader.failed(); ++i) {
      auto entry = reader.tableElement(*list, i);
      if (!entry) break;
      // A buffer without data is still added, as an empty span, so that positions in this list
      // match the buffer numbers that the tensors use.
      buffers.push_back(reader.fieldBytes(*entry, 0));
    }
  }
  if (reader.failed()) return failure(reader.error());

  auto subgraphs = reader.fieldVector(*root, model_field::kSubgraphs, 4);
  if (!subgraphs || subgraphs->length == 0) {
    return failure(reader.failed() ? reader.error() : "the file holds no subgraph");
  }
  // Only the first subgraph is read; any others are ignored.
  auto graph = reader.tableElement(*subgraphs, 0);
  if (!graph) return failure(reader.error());

  if (auto list = reader.fieldVector(*graph, subgraph_field::kTensors, 4)) {
    for (std::uint32_t i = 0; i < list->length && !reader.failed(); ++i) {
      auto entry = reader.tableElement(*list, i);
      if (!entry) break;
      TfLiteTensor tensor;
      tensor.shape = reader.fieldInts(*entry, tensor_field::kShape);
      tensor.type = elementType(reader.fieldScalar<std::int8_t>(*entry, tensor_field::kType, 0));
      tensor.name = reader.fieldString(*entry, tensor_field::kName);
      const auto buffer = reader.fieldScalar<std::uint32_t>(*entry, tensor_field::kBuffer, 0);
      // Number 0 is also what an omitted field reads as, so it is accepted even when the file
      // lists no buffers, and the tensor is then left without data.
      if (buffer >= buffers.size() && buffer != 0) {
        return failure("tensor " + std::to_string(i) + " names buffer " + std::to_string(buffer) +
                       " of " + std::to_string(buffers.size()));
      }
      if (buffer < buffers.size()) tensor.data = buffers[buffer];
      if (tensor.shape.size() > kMaxRank) {
        return failure("tensor " + std::to_string(i) + " has rank " +
                       std::to_string(tensor.shape.size()));
      }
      // An empty shape counts as one element. The limit is tested after every factor, so a product
      // is at most 2^28 times 2^28, or 2^56, which fits in 64 bits.
      std::int64_t elements = 1;
      for (std::int32_t dimension : tensor.shape) {
        if (dimension <= 0 || dimension > kMaxElements) {
          return failure("tensor " + std::to_string(i) + " has a dimension of " +
                         std::to_string(dimension));
        }
        elements *= dimension;
        if (elements > kMaxElements) {
          return failure("tensor " + std::to_string(i) + " is too large");
        }
      }
      // A tensor without data is accepted whatever its type. Data that is present must match the
      // shape exactly: a float16 tensor of 3 x 3 x 8 x 16 has 1152 elements and needs 2304 bytes.
      if (!tensor.data.empty() &&
          (elementSize(tensor.type) == 0 ||
           tensor.data.size() != static_cast<std::size_t>(elements) * elementSize(tensor.type))) {
        return failure("tensor " + std::to_string(i) + " has " +
                       std::to_string(tensor.data.size()) + " bytes of data for its shape");
      }
      model.tensors_.push_back(std::move(tensor));
    }
  }
  if (reader.failed()) return failure(reader.error());

  const auto tensorCount = static_cast<std::int32_t>(model.tensors_.size());
  // Must run after the tensors are read, since it checks against their final count. An index of -1
  // stands for an omitted optional tensor and is allowed only for operator inputs, so code that
  // walks those inputs has to expect it.
  auto checkIndices = [&](const std::vector<std::int32_t>& indices, bool optionalAllowed,
                          const std::string& what) -> Result<void> {
    for (std::int32_t index : indices) {
      if ((index == -1 && optionalAllowed) || (index >= 0 && index < tensorCount)) continue;
      return failure(what + " names tensor " + std::to_string(index) + " of " +
                     std::to_string(tensorCount));
    }
    return {};
  };

  model.inputs_ = reader.fieldInts(*graph, subgraph_field::kInputs);
  model.outputs_ = reader.fieldInts(*graph, subgraph_field::kOutputs);
  if (auto checked = checkIndices(model.inputs_, false, "the graph's input"); !checked) {
    return Unexpected{checked.error()};
  }
  if (auto checked = checkIndices(model.outputs_, false, "the graph's output"); !checked) {
    return Unexpected{checked.error()};
  }

  if (auto list = reader.fieldVector(*graph, subgraph_field::kOperators, 4)) {
    for (std::uint32_t i = 0; i < list->length && !reader.failed(); ++i) {
      auto entry = reader.tableElement(*list, i);
      if (!entry) break;
      TfLiteOperation op;
      const auto codeIndex =
          reader.fieldScalar<std::uint32_t>(*entry, operator_field::kOpcodeIndex, 0);
      // An omitted index reads as 0, so in a file without operator codes any operator ends here.
      if (codeIndex >= codes.size()) {
        return failure("operator " + std::to_string(i) + " names operator code " +
                       std::to_string(codeIndex) + " of " + std::to_string(codes.size()));
      }
      op.rawCode = codes[codeIndex];
      op.code = opCode(op.rawCode);
      op.inputs = reader.fieldInts(*entry, operator_field::kInputs);
      op.outputs = reader.fieldInts(*entry, operator_field::kOutputs);
      const std::string what = "operator " + std::to_string(i);
      if (auto checked = checkIndices(op.inputs, true, what); !checked) {
        return Unexpected{checked.error()};
      }
      if (auto checked = checkIndices(op.outputs, false, what); !checked) {
        return Unexpected{checked.error()};
      }
      // Without an options table the operation keeps the defaults of its members. A malformed
      // table does too, but it also records an error, which stops the loop and is returned below.
      if (auto options = reader.fieldTable(*entry, operator_field::kBuiltinOptions)) {
        readOptions(reader, *options, op);
      }
      model.operations_.push_back(std::move(op));
    }
  }
  // Catches reads in the loop that failed but yielded a fallback, such as an unreadable input
  // list, which comes back empty and passes checkIndices().
  if (reader.failed()) return failure(reader.error());
  if (model.operations_.empty()) return failure("the graph has no operators");
  return model;
}

}  // namespace mistvale

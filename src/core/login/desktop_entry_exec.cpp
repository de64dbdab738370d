#include "core/login/desktop_entry_exec.h"

#include "core/base/utf8_text.h"

namespace mistvale {
namespace {

// The characters that make an Exec argument need quotes.
constexpr std::string_view kReservedCharacters = " \t\n\"'\\><~|&;$*?#()`";
// The characters that a backslash escapes inside a quoted Exec argument.
constexpr std::string_view kEscapedInQuotes = "\"`$\\";

bool isControlCharacter(unsigned char c) {
  return c < 0x20 || c == 0x7f;
}

}  // namespace

Result<std::string> execValueForProgram(std::string_view program) {
  if (program.empty()) return makeError("execValueForProgram(): the path is empty");
  for (const char c : program) {
    if (isControlCharacter(static_cast<unsigned char>(c))) {
      return makeError("execValueForProgram(): the path holds a control character");
    }
  }
  if (!isValidUtf8(program)) return makeError("execValueForProgram(): the path is not UTF-8");

  // First layer: one Exec argument.
  const bool quoted = program.find_first_of(kReservedCharacters) != std::string_view::npos;
  std::string argument;
  if (quoted) argument.push_back('"');
  for (const char c : program) {
    if (quoted && kEscapedInQuotes.find(c) != std::string_view::npos) argument.push_back('\\');
    if (c == '%') argument.push_back('%');
    argument.push_back(c);
  }
  if (quoted) argument.push_back('"');

  // Second layer: the argument as a string value.
  return escapedStringValue(argument);
}

std::string escapedStringValue(std::string_view text) {
  std::string value;
  value.reserve(text.size());
  for (const char c : text) {
    if (c == '\\') value.push_back('\\');
    value.push_back(c);
  }
  return value;
}

std::optional<std::string> execProgram(std::string_view exec) {
  std::size_t i = 0;
  while (i < exec.size() && (exec[i] == ' ' || exec[i] == '\t'))
    ++i;
  std::string argument;
  // The argument's text before %% is read, as the launchers split the line first and then
  // expand the field codes of each argument.
  for (; i < exec.size() && exec[i] != ' ' && exec[i] != '\t'; ++i) {
    const char c = exec[i];
    if (c == '\\') {
      if (++i == exec.size()) return std::nullopt;
      argument.push_back(exec[i]);
    } else if (c == '"') {
      for (++i;; ++i) {
        if (i == exec.size()) return std::nullopt;
        if (exec[i] == '"') break;
        if (exec[i] == '\\' && i + 1 < exec.size() &&
            kEscapedInQuotes.find(exec[i + 1]) != std::string_view::npos) {
          ++i;
        }
        argument.push_back(exec[i]);
      }
    } else if (c == '\'') {
      const std::size_t close = exec.find('\'', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      argument.append(exec.substr(i + 1, close - i - 1));
      i = close;
    } else {
      argument.push_back(c);
    }
  }
  if (argument.empty()) return std::nullopt;

  std::string program;
  program.reserve(argument.size());
  for (std::size_t k = 0; k < argument.size(); ++k) {
    program.push_back(argument[k]);
    if (argument[k] == '%' && k + 1 < argument.size() && argument[k + 1] == '%') ++k;
  }
  return program;
}

}  // namespace mistvale

// Runs a piece of a test in a child process under a time bound, so that a
// call that would wait for good fails the test instead of hanging it: the
// child is ended by SIGALRM when the bound passes.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kestran {

// The text `run` gives back, or nothing when it did not end within
// `seconds` (or ended otherwise than by returning).
std::optional<std::string> within_seconds(unsigned seconds, const std::function<std::string()>& run);

}  // namespace kestran

// The folder the running program was started from, where the programs and
// the module it brings along stand beside it.
#pragma once

#include <filesystem>
#include <optional>

namespace kestran {

// The folder of the running binary; nothing when the system does not say,
// so that a caller never falls back to the current folder, the operator's
// workspace, to find code to run or load.
std::optional<std::filesystem::path> program_folder();

}  // namespace kestran

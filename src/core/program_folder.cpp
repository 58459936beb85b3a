/*
 * Finds the binary through the link /proc/self/exe, which Linux provides, so the current folder
 * plays no part.
 */
#include "core/program_folder.h"

#include <system_error>

namespace kestran {

std::optional<std::filesystem::path> program_folder() {
    std::error_code failed;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (failed || self.empty()) return std::nullopt;
    return self.parent_path();
}

}  // namespace kestran

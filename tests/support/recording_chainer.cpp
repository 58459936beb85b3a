/*
 * Replaces real chaining with bookkeeping: locate gives back the name itself as the path unless
 * missing lists it, and replace_process returns after recording.
 */
#include "support/recording_chainer.h"

#include <algorithm>

namespace kestran {

std::optional<std::string> recording_chainer::locate(std::string_view program) {
    if (std::find(missing.begin(), missing.end(), program) != missing.end()) return std::nullopt;
    return std::string(program);
}

void recording_chainer::replace_process(const std::string&, std::string_view program) { chained.emplace_back(program); }

}  // namespace kestran

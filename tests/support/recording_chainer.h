// The chainer for tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/chain.h"

namespace kestran {

// The chainer for tests: every program is found (unless listed as missing);
// chaining records the name.
class recording_chainer : public program_chainer {
public:
    std::optional<std::string> locate(std::string_view program) override;
    void replace_process(const std::string& path, std::string_view program) override;
    std::vector<std::string> chained;
    std::vector<std::string> missing;
};

}  // namespace kestran

// Chaining: running another program of the suite in place of this one. The
// program is looked for first in the folder of the running kestran binary,
// then on PATH, by its exact name (ZORB.EXE) or by its lower-case name
// without ".EXE" (zorb). Only files pass between the programs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestran {

class program_chainer {
public:
    virtual ~program_chainer() = default;
    // Where the program would be started from, or nothing when it cannot be.
    virtual std::optional<std::string> locate(std::string_view program) = 0;
    // Replaces this process with the program found at `path`. The real one
    // does not return; the one for tests records the name and returns.
    virtual void replace_process(const std::string& path, std::string_view program) = 0;
};

// The real chainer: execv after the caller has restored the terminal.
class exec_chainer : public program_chainer {
public:
    std::optional<std::string> locate(std::string_view program) override;
    [[noreturn]] void replace_process(const std::string& path, std::string_view program) override;
};

// The names a program is looked for by, in order, inside each folder.
std::vector<std::string> chain_candidate_names(std::string_view program);

}  // namespace kestran

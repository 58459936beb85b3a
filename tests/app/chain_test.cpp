/*
 * Checks which file names a DOS program name is turned into, and which files exec_chainer accepts
 * for them. The lookups run against real files in a scratch folder that is the whole PATH, so
 * programs installed on the machine cannot affect the result.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/chain.h"
#include "support/scratch_folder.h"

using namespace kestran;

namespace {

// A scratch folder standing alone on PATH while the test runs.
struct path_folder {
    scratch_folder scratch;
    // Refers into scratch, so it must be declared after it.
    const std::filesystem::path& folder = scratch.path;
    std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    path_folder() { ::setenv("PATH", folder.c_str(), 1); }
    ~path_folder() { ::setenv("PATH", saved_path.c_str(), 1); }
    void put(const std::string& name, const std::string& bytes, bool executable = true) const {
        scratch.write(name, bytes);
        ::chmod((folder / name).c_str(), executable ? 0755 : 0644);
    }
};

}  // namespace

TEST(chaining, candidate_names) {
    EXPECT_EQ(chain_candidate_names("ZORB.EXE"), (std::vector<std::string>{"ZORB.EXE", "zorb"}));
    EXPECT_EQ(chain_candidate_names("TANVORI2.EXE"), (std::vector<std::string>{"TANVORI2.EXE", "tanvori2"}));
}

TEST(chaining, locates_runnable_programs_on_path) {
    path_folder path;
    exec_chainer chainer;
    EXPECT_FALSE(chainer.locate("ZORB.EXE"));
    path.put("zorb", "#!/bin/sh\nexit 0\n");
    // Found under the second candidate, the lower-case name without its extension.
    EXPECT_EQ(chainer.locate("ZORB.EXE"), (path.folder / "zorb").string());
    path.put("ZORB.EXE", "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(chainer.locate("ZORB.EXE"), (path.folder / "ZORB.EXE").string());  // the exact name first
    // A DOS program, and a file without the execute bit, cannot be started.
    path.put("SORVA.EXE", std::string("MZ\x90\x00", 4) + std::string(60, '\0'));
    // put sets the execute bit by default, so the refusal comes from the content.
    EXPECT_FALSE(chainer.locate("SORVA.EXE"));
    path.put("meldax", "#!/bin/sh\n", false);
    // Here the name matches a candidate and the mode 0644 is what rules it out.
    EXPECT_FALSE(chainer.locate("MELDAX.EXE"));
    EXPECT_FALSE(chainer.locate("../zorb"));
}

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/chain.h"

using namespace kestran;

namespace {

struct path_folder {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kestran-chain-" + std::to_string(::getpid()));
    std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    path_folder() {
        std::filesystem::create_directories(folder);
        ::setenv("PATH", folder.c_str(), 1);
    }
    ~path_folder() {
        ::setenv("PATH", saved_path.c_str(), 1);
        std::filesystem::remove_all(folder);
    }
    void put(const std::string& name, const std::string& bytes, bool executable = true) const {
        const auto path = folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        ::chmod(path.c_str(), executable ? 0755 : 0644);
    }
};

}  // namespace

TEST(Chaining, CandidateNames) {
    EXPECT_EQ(chain_candidate_names("ZORB.EXE"), (std::vector<std::string>{"ZORB.EXE", "zorb"}));
    EXPECT_EQ(chain_candidate_names("TANVORI2.EXE"), (std::vector<std::string>{"TANVORI2.EXE", "tanvori2"}));
}

TEST(Chaining, LocatesRunnableProgramsOnPath) {
    path_folder path;
    exec_chainer chainer;
    EXPECT_FALSE(chainer.locate("ZORB.EXE"));
    path.put("zorb", "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(chainer.locate("ZORB.EXE"), (path.folder / "zorb").string());
    path.put("ZORB.EXE", "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(chainer.locate("ZORB.EXE"), (path.folder / "ZORB.EXE").string());  // the exact name first
    // A DOS program, and a file without the execute bit, cannot be started.
    path.put("SORVA.EXE", std::string("MZ\x90\x00", 4) + std::string(60, '\0'));
    EXPECT_FALSE(chainer.locate("SORVA.EXE"));
    path.put("meldax", "#!/bin/sh\n", false);
    EXPECT_FALSE(chainer.locate("MELDAX.EXE"));
    EXPECT_FALSE(chainer.locate("../zorb"));
}

// Running varnolt-burn itself, as the end-to-end tests do, and looking at what it left.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"

namespace varnolt::testing {

// The command line that starts the program under test with these arguments.
inline std::vector<std::string> burnCommand(std::vector<std::string> args) {
    args.insert(args.begin(), VARNOLT_BURN_PATH);
    return args;
}

inline ProgramResult burn(std::vector<std::string> args) {
    return runProgram(burnCommand(std::move(args)));
}

// The names in a folder, sorted.
inline std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace varnolt::testing

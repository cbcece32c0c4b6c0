// Burns pictures of 1 x 1, 800 x 600 and 1366 x 768 pixels with varnolt-burn, smaller than,
// and wider than the frame, for VARNOLT_BURN_FRAMES frames (default 200), and checks that
// each run ends cleanly with its PNG and GIF files and the frame hashes of the record.
// Usage: burn_sizes VARNOLT_BURN WORK_FOLDER HASH_RECORD
//
// The record holds the first 5000 frames of each size as lines "WIDTHxHEIGHT k HASH"; a
// shorter run checks its prefix. A run leaves its pictures in WORK_FOLDER; in that folder
//   for s in 1x1 800x600 1366x768; do
//     varnolt-burn --desktop $s.png --frames 5000 --hashes | sed "s/^/$s /"; done
// prints the record again.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "test_pictures.h"

namespace {

using namespace varnolt::testing;

long framesToRun() {
    const char* text = std::getenv("VARNOLT_BURN_FRAMES");
    if (text == nullptr || *text == '\0') {
        return 200;
    }
    char* end = nullptr;
    long frames = std::strtol(text, &end, 10);
    return (*end == '\0' && frames > 0) ? frames : -1;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The recorded "k HASH" lines of each size, by "WIDTHxHEIGHT"; empty when the file is unreadable.
std::map<std::string, std::vector<std::string>> readRecord(const char* path) {
    std::map<std::string, std::vector<std::string>> record;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const std::size_t space = line.find(' ');
        if (space != std::string::npos) {
            record[line.substr(0, space)].push_back(line.substr(space + 1));
        }
    }
    return record;
}

// Whether the run's hash lines are the record's first lines, one per frame 0..frames; frames
// beyond the record are reported and left unchecked.
bool hashesMatch(const std::vector<std::string>& got, const std::vector<std::string>& recorded,
                 long frames) {
    const std::size_t wanted = static_cast<std::size_t>(frames) + 1;
    if (got.size() != wanted) {
        std::printf("%zu hash lines, expected %zu\n", got.size(), wanted);
        return false;
    }
    if (recorded.empty()) {
        std::printf("no recorded hashes for this size\n");
        return false;
    }
    const std::size_t checked = wanted < recorded.size() ? wanted : recorded.size();
    for (std::size_t k = 0; k < checked; ++k) {
        if (got[k] != recorded[k]) {
            std::printf("frame %zu: got \"%s\", recorded \"%s\"\n", k, got[k].c_str(),
                        recorded[k].c_str());
            return false;
        }
    }
    if (checked < wanted) {
        std::printf("frames %zu to %ld are beyond the record and unchecked\n", checked, frames);
    }
    return true;
}

bool burnOne(const std::string& burn, const std::filesystem::path& work, int width, int height,
             long frames, const std::vector<std::string>& recorded) {
    namespace fs = std::filesystem;
    std::string label = std::to_string(width) + "x" + std::to_string(height);
    fs::path picture = work / (label + ".png");
    fs::path out = work / label;
    fs::path gif = work / (label + ".gif");
    writeFile(picture.string(), encodePng(patternPicture(width, height)));
    fs::remove_all(out);

    // The saved frames are the first and the last, so that the writers run on a picture
    // that has burnt for the whole run.
    std::string count = std::to_string(frames);
    // A sanitizer build on a slow machine takes about 10 ms a frame; allow ten times that.
    auto timeout = std::chrono::milliseconds(60000 + frames * 100);
    ProgramResult run =
        runProgram({burn, "--desktop", picture.string(), "--frames", count, "--every", count,
                    "--out", out.string(), "--gif", gif.string(), "--hashes"},
                   timeout);
    bool ok = run.exited && run.exitStatus == 0 && run.err.empty() &&
              fs::exists(out / "frame-00000.png") && fs::file_size(gif) > 0;
    ok = hashesMatch(splitLines(run.out), recorded, frames) && ok;
    std::printf("%s: %s after %ld frames%s%s\n", label.c_str(), ok ? "ok" : "FAILED", frames,
                run.timedOut ? " (timed out)" : "", run.signal ? " (killed by a signal)" : "");
    if (!ok) {
        std::printf("exit status %d, standard error:\n%s\n", run.exitStatus, run.err.c_str());
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: burn_sizes VARNOLT_BURN WORK_FOLDER HASH_RECORD\n");
        return 2;
    }
    long frames = framesToRun();
    if (frames < 0) {
        std::fprintf(stderr, "burn_sizes: VARNOLT_BURN_FRAMES must be a positive number\n");
        return 2;
    }
    const auto record = readRecord(argv[3]);
    if (record.empty()) {
        std::fprintf(stderr, "burn_sizes: cannot read the hash record %s\n", argv[3]);
        return 2;
    }
    std::filesystem::create_directories(argv[2]);
    bool ok = true;
    for (auto [width, height] : {std::pair{1, 1}, std::pair{800, 600}, std::pair{1366, 768}}) {
        const std::string label = std::to_string(width) + "x" + std::to_string(height);
        const auto recorded = record.find(label);
        ok = burnOne(argv[1], argv[2], width, height, frames,
                     recorded == record.end() ? std::vector<std::string>{} : recorded->second) &&
             ok;
    }
    return ok ? 0 : 1;
}

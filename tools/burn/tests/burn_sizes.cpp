// Burns pictures of 1 x 1, 800 x 600 and 1366 x 768 pixels with varnolt-burn, smaller than,
// and wider than the frame, for VARNOLT_BURN_FRAMES frames (default 200), and checks that
// each run ends cleanly with one hash line per frame and its PNG and GIF files.
// Usage: burn_sizes VARNOLT_BURN WORK_FOLDER
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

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

std::size_t countLines(const std::string& text) {
    std::size_t lines = 0;
    for (char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    return lines;
}

bool burnOne(const std::string& burn, const std::filesystem::path& work, int width, int height,
             long frames) {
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
    ProgramResult run = runProgram({burn, "--desktop", picture.string(), "--frames", count,
                                    "--every", count, "--out", out.string(), "--gif",
                                    gif.string(), "--hashes"},
                                   timeout);
    bool ok = run.exited && run.exitStatus == 0 && run.err.empty() &&
              countLines(run.out) == static_cast<std::size_t>(frames) + 1 &&
              fs::exists(out / "frame-00000.png") &&
              fs::file_size(gif) > 0;
    std::printf("%s: %s after %ld frames%s%s\n", label.c_str(), ok ? "ok" : "FAILED", frames,
                run.timedOut ? " (timed out)" : "", run.signal ? " (killed by a signal)" : "");
    if (!ok) {
        std::printf("exit status %d, %zu hash lines, standard error:\n%s\n", run.exitStatus,
                    countLines(run.out), run.err.c_str());
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: burn_sizes VARNOLT_BURN WORK_FOLDER\n");
        return 2;
    }
    long frames = framesToRun();
    if (frames < 0) {
        std::fprintf(stderr, "burn_sizes: VARNOLT_BURN_FRAMES must be a positive number\n");
        return 2;
    }
    std::filesystem::create_directories(argv[2]);
    bool ok = true;
    for (auto [width, height] : {std::pair{1, 1}, std::pair{800, 600}, std::pair{1366, 768}}) {
        ok = burnOne(argv[1], argv[2], width, height, frames) && ok;
    }
    return ok ? 0 : 1;
}

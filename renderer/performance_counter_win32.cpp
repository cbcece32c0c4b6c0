// The effect's timer source on Windows: the system's performance counter.
#include "renderer_win32.h"

#include <windows.h>

namespace varnolt {

namespace {

class QpcCounter final : public PerformanceCounter {
public:
    bool read(int64_t* count) const override {
        LARGE_INTEGER value;
        if (!QueryPerformanceCounter(&value)) {
            return false;
        }
        *count = value.QuadPart;
        return true;
    }
    bool frequency(int64_t* ticksPerSecond) const override {
        LARGE_INTEGER value;
        if (!QueryPerformanceFrequency(&value)) {
            return false;
        }
        *ticksPerSecond = value.QuadPart;
        return true;
    }
};

}  // namespace

const PerformanceCounter& qpcCounter() {
    static const QpcCounter counter;
    return counter;
}

}  // namespace varnolt

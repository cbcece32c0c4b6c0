// The burn front: the list of burning plane pixels that eats the desktop.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "effect_geometry.h"
#include "heat.h"
#include "random.h"

namespace varnolt {

struct BurnNode {
    int32_t offset = 0;
    BurnNode* next = nullptr;
};

// Hands out list nodes from chunks it keeps, so that the per-frame additions and removals
// do not go to the general allocator one node at a time.
class BurnNodePool {
public:
    BurnNodePool() = default;
    BurnNodePool(const BurnNodePool&) = delete;
    BurnNodePool& operator=(const BurnNodePool&) = delete;

    BurnNode* make(int32_t offset, BurnNode* next);
    void release(BurnNode* node);
    // Copies the list from head on, in its order, to the start of the pool's spare chunks,
    // which then take the place of the others, and returns the copy's head and tail. Freed
    // nodes are reused in any order, so that after many frames consecutive nodes lie anywhere
    // in the chunks; the walk reads them one after another again. Every other node pointer
    // into the pool is left dangling.
    BurnNode* compact(BurnNode* head, BurnNode*& tail);

private:
    static constexpr int kChunkNodes = 4096;
    using Chunks = std::vector<std::unique_ptr<BurnNode[]>>;
    // Node `index` of the chunks counted in order, a chunk added when index is the first past them.
    static BurnNode& nodeAt(Chunks& chunks, std::size_t index);
    Chunks chunks_;
    Chunks spare_;
    std::size_t used_ = 0;  // nodes handed out from the chunks in order, freed ones aside
    BurnNode* free_ = nullptr;
};

struct BurnFrontList {
    BurnNode* head = nullptr;
    BurnNode* walkEnd = nullptr;
    BurnNode* tail = nullptr;
    BurnNode* previous = nullptr;
    BurnNodePool pool;

    void appendBurnNode(int32_t offset);
    BurnNode* removeBurnNode(BurnNode* node);
    std::size_t length() const;
};

// What one step of the burn front reads and writes besides its list.
struct BurnFrontPlanes {
    Plane& heat;
    Plane& burntMap;
    CellGrid& cells;
    Random& random;
};

// One step: ignitions, then the walk over the burning pixels. Returns the offset at the head
// of the list, or the centre when the list ran dry.
int32_t advanceBurnFront(BurnFrontList& front, BurnFrontPlanes planes, const Spark& firstSpark,
                         int32_t ignitionOffset);

// The offset at which a spark ignition starts burning, for the spark slot's last position.
int32_t sparkIgnitionOffset(const Spark& spark);

}  // namespace varnolt

// The burn front: ignitions at the first spark and near the corners, then one walk over the
// burning pixels in which each marks itself burnt and now and then spreads to its neighbours.
#include "burn_front.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "numeric.h"

namespace varnolt {

namespace {

constexpr int kIgnitionThreshold = 32350;
constexpr int kSpreadThreshold = 29950;
constexpr int kCornerPixels[4][2] = {{3, 3}, {509, 3}, {3, 381}, {509, 381}};

void resetBurntMap(Plane& burntMap) {
    std::fill(burntMap.bytes.begin(), burntMap.bytes.begin() + kPlaneSize, 0);
    uint8_t* map = burntMap.data();
    std::fill(map, map + kPlaneWidth, 1);
    std::fill(map + 382 * kPlaneWidth, map + 383 * kPlaneWidth, 1);
    for (int y = 0; y < kPlaneHeight; ++y) {
        map[y * kPlaneWidth] = 1;
        map[y * kPlaneWidth + kPlaneWidth - 1] = 1;
    }
}

}  // namespace

inline BurnNode& BurnNodePool::nodeAt(Chunks& chunks, std::size_t index) {
    if (index == chunks.size() * kChunkNodes) {
        chunks.push_back(std::make_unique<BurnNode[]>(kChunkNodes));
    }
    return chunks[index / kChunkNodes][index % kChunkNodes];
}

BurnNode* BurnNodePool::make(int32_t offset, BurnNode* next) {
    BurnNode* node = free_;
    if (node != nullptr) {
        free_ = node->next;
    } else {
        node = &nodeAt(chunks_, used_++);
    }
    node->offset = offset;
    node->next = next;
    return node;
}

BurnNode* BurnNodePool::compact(BurnNode* head, BurnNode*& tail) {
    std::size_t count = 0;
    BurnNode* last = nullptr;
    for (BurnNode* node = head; node != nullptr; node = node->next, ++count) {
        BurnNode* copy = &nodeAt(spare_, count);
        copy->offset = node->offset;
        copy->next = nullptr;
        if (last != nullptr) {
            last->next = copy;
        }
        last = copy;
    }
    std::swap(chunks_, spare_);
    used_ = count;
    free_ = nullptr;
    tail = last;
    return count == 0 ? nullptr : &chunks_[0][0];
}

void BurnNodePool::release(BurnNode* node) {
    node->next = free_;
    free_ = node;
}

void BurnFrontList::appendBurnNode(int32_t offset) {
    BurnNode* node = pool.make(offset, nullptr);
    tail->next = node;
    tail = node;
}

BurnNode* BurnFrontList::removeBurnNode(BurnNode* node) {
    if (node == head) {
        if (walkEnd == head) {
            walkEnd = head->next;
        }
        if (tail == head) {
            tail = head->next;
        }
        head = head->next;
        pool.release(node);
        return head;
    }
    if (node != walkEnd) {
        previous->next = node->next;
        // A visited node always lies before walkEnd and so is never the tail.
        assert(tail != node);
        pool.release(node);
        return previous->next;
    }
    // The walk's last node stays in the list; its successor ends the walk.
    return node->next;
}

std::size_t BurnFrontList::length() const {
    std::size_t n = 0;
    for (const BurnNode* node = head; node != nullptr; node = node->next) {
        ++n;
    }
    return n;
}

int32_t sparkIgnitionOffset(const Spark& spark) {
    // A spark that died at the top edge can leave its slot above row 1 and, after a spawn in
    // column 0, left of the plane. Its pixel is moved into rows 1..381 and columns 0..511 so
    // that the walk's neighbour tests stay inside the plane.
    const int x = std::clamp(floorToInt(spark.x), 0, kPlaneWidth - 1);
    const int y = std::clamp(floorToInt(spark.y), 1, 381);
    return x + y * kPlaneWidth;
}

int32_t advanceBurnFront(BurnFrontList& front, BurnFrontPlanes planes, const Spark& firstSpark,
                         int32_t ignitionOffset) {
    if (front.head == nullptr) {
        resetBurntMap(planes.burntMap);
        BurnNode* node = front.pool.make(ignitionOffset, nullptr);
        front.head = front.walkEnd = front.tail = node;
    }

    if (planes.random.next() > kIgnitionThreshold) {
        front.head = front.pool.make(sparkIgnitionOffset(firstSpark), front.head);
    }
    if (planes.random.next() > kIgnitionThreshold) {
        const int* corner = kCornerPixels[planes.random.next() >> 13];
        planes.cells.activateAround(corner[0], corner[1]);
        front.head = front.pool.make(corner[1] * kPlaneWidth + corner[0], front.head);
    }

    uint8_t* heat = planes.heat.data();
    uint8_t* burnt = planes.burntMap.data();
    BurnNode* cur = front.head;
    while (cur != nullptr && cur != front.walkEnd->next) {
        const int32_t offset = cur->offset;
        heat[offset] = 255;
        burnt[offset] = 1;
        if (planes.random.next() > kSpreadThreshold) {
            for (int32_t neighbour :
                 {offset + 1, offset - 1, offset - kPlaneWidth, offset + kPlaneWidth}) {
                if (burnt[neighbour] == 0) {
                    front.appendBurnNode(neighbour);
                }
            }
            cur = front.removeBurnNode(cur);
        } else {
            front.previous = cur;
            cur = cur->next;
        }
    }

    const int32_t result = front.head != nullptr ? front.head->offset : kCentreOffset;
    front.head = front.pool.compact(front.head, front.tail);
    front.walkEnd = front.tail;
    front.previous = nullptr;
    return result;
}

}  // namespace varnolt

// Blob finding, matching and reporting of the motion tracker (no GL).
#include "render/motion/GPUMotionTracking.h"

#include "Utils/Atomic.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kGrid = GPUMotionTracking::kGrid;
// Seeds come from these columns only; a seed's 10-column window then stays on the grid.
constexpr int kFirstSeedColumn = 5;
constexpr int kLastSeedColumn = 44;
// Half the edge of the box a blob is re-centred into.
constexpr int kHalfBox = 5;

bool Marked(const uint8_t* map, int x, int y)
{
    const uint8_t* p = map + (static_cast<size_t>(y) * kGrid + x) * 4;
    return p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255;
}

bool Contains(const MotionBox& box, int x, int y)
{
    return box.x0 <= x && x <= box.x1 && box.y0 <= y && y <= box.y1;
}

// A overlaps B when one of B's corners lies inside A.
bool Overlaps(const MotionBox& a, const MotionBox& b)
{
    return Contains(a, b.x0, b.y0) || Contains(a, b.x1, b.y0) || Contains(a, b.x0, b.y1) || Contains(a, b.x1, b.y1);
}

int CountMarked(const uint8_t* map, const MotionBox& box)
{
    int count = 0;
    for (int j = box.y0; j <= box.y1; ++j) {
        for (int i = box.x0; i <= box.x1; ++i) {
            count += Marked(map, i, j) ? 1 : 0;
        }
    }
    return count;
}

bool ColumnMarked(const uint8_t* map, int x, int rowFirst, int rowLast)
{
    for (int j = rowFirst; j <= rowLast; ++j) {
        if (Marked(map, x, j)) {
            return true;
        }
    }
    return false;
}

bool RowMarked(const uint8_t* map, int y, int columnFirst, int columnLast)
{
    for (int i = columnFirst; i <= columnLast; ++i) {
        if (Marked(map, i, y)) {
            return true;
        }
    }
    return false;
}

// The box of the marked cells in the window of columns x - 5 .. x + 4 and rows
// y .. y + 9 (cut at the grid's top) around a marked seed in a seed column.
MotionBox GrowBox(const uint8_t* map, int x, int y, int channel)
{
    const int left = x - kHalfBox;
    const int right = x + kHalfBox - 1;
    const int bottom = y;
    const int top = std::min(y + 10, kGrid) - 1;
    MotionBox box;
    box.channel = channel;
    box.x0 = left;
    while (box.x0 < right && !ColumnMarked(map, box.x0, bottom, top)) {
        ++box.x0;
    }
    box.x1 = right;
    while (box.x1 > box.x0 && !ColumnMarked(map, box.x1, bottom, top)) {
        --box.x1;
    }
    box.y0 = bottom;
    while (box.y0 < top && !RowMarked(map, box.y0, left, right)) {
        ++box.y0;
    }
    box.y1 = top;
    while (box.y1 > box.y0 && !RowMarked(map, box.y1, left, right)) {
        --box.y1;
    }
    box.count = CountMarked(map, box);
    return box;
}

// The blobs of the map, merged where a grown box overlaps an earlier one.
std::vector<MotionBox> FindCandidates(const uint8_t* map, int channel)
{
    std::vector<MotionBox> candidates;
    for (int y = 0; y < kGrid; ++y) {
        for (int x = kFirstSeedColumn; x <= kLastSeedColumn; ++x) {
            if (!Marked(map, x, y)) {
                continue;
            }
            const bool known = std::any_of(candidates.begin(), candidates.end(),
                                           [x, y](const MotionBox& c) { return Contains(c, x, y); });
            if (known) {
                continue;
            }
            const MotionBox grown = GrowBox(map, x, y, channel);
            auto hit = std::find_if(candidates.begin(), candidates.end(),
                                    [&grown](const MotionBox& c) { return Overlaps(c, grown); });
            if (hit == candidates.end()) {
                candidates.push_back(grown);
                continue;
            }
            hit->x0 = std::min(hit->x0, grown.x0);
            hit->y0 = std::min(hit->y0, grown.y0);
            hit->x1 = std::max(hit->x1, grown.x1);
            hit->y1 = std::max(hit->y1, grown.y1);
            hit->seen = 1;
            hit->missed = 0;
            hit->count = CountMarked(map, *hit);
        }
    }
    return candidates;
}

}  // namespace

void GPUMotionTracking::TrackMap(int channel, const uint8_t* map)
{
    if (channel < 0 || channel >= kChannels || !map) {
        return;
    }
    // Boxes are kept per channel: a channel's map is matched against, marks unseen and
    // reports only its own boxes. With one list for every channel, a blob in one
    // window would take over a box that another window follows, and that window would
    // be turned toward motion in a picture it does not show.
    for (auto it = boxes_.rbegin(); it != boxes_.rend(); ++it) {
        if (it->channel == channel) {
            it->seen = 0;
        }
    }

    std::vector<MotionBox> candidates = FindCandidates(map, channel);
    while (!candidates.empty()) {
        MotionBox candidate = candidates.back();
        candidates.pop_back();
        // The blob's own count decides; the re-centred box is only where it is followed.
        const int cx = (candidate.x0 + candidate.x1) / 2;
        const int cy = (candidate.y0 + candidate.y1) / 2;
        candidate.x0 = std::max(cx - kHalfBox, 0);
        candidate.x1 = std::min(cx + kHalfBox, kGrid - 1);
        candidate.y0 = std::max(cy - kHalfBox, 0);
        candidate.y1 = std::min(cy + kHalfBox, kGrid - 1);
        if (candidate.count < minimumBlobSize_) {
            continue;
        }
        // Only a box of this channel is the same moving thing (see above).
        auto match = std::find_if(boxes_.begin(), boxes_.end(), [&candidate, channel](const MotionBox& b) {
            return b.channel == channel && Overlaps(b, candidate);
        });
        MotionBox* box = nullptr;
        if (match == boxes_.end()) {
            std::printf("new Frame\n");
            boxes_.push_back(MotionBox());
            box = &boxes_.back();
            box->channel = channel;
            box->id = -1;
        } else {
            box = &*match;
        }
        box->x0 = candidate.x0;
        box->y0 = candidate.y0;
        box->x1 = candidate.x1;
        box->y1 = candidate.y1;
        box->seen = 1;
        box->missed = 0;
        box->count = CountMarked(map, *box);
    }

    for (size_t i = boxes_.size(); i-- > 0;) {
        MotionBox& box = boxes_[i];
        if (box.channel != channel) {
            continue;
        }
        if (!box.seen) {
            ++box.missed;
            if (box.missed > lifetime_) {
                std::printf("delete frame\n");
                Report(box, channel, true);
                boxes_.erase(boxes_.begin() + static_cast<std::ptrdiff_t>(i));
            }
            continue;
        }
        if (callback_) {
            Report(box, channel, false);
            if (box.id < 0) {
                boxes_.erase(boxes_.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
}

void GPUMotionTracking::Report(MotionBox& box, int channel, bool lost)
{
    if (!callback_) {
        return;
    }
    box.id = callback_(static_cast<float>(box.x0), static_cast<float>(box.y0), static_cast<float>(box.x1),
                       static_cast<float>(box.y1), static_cast<float>(kGrid), static_cast<float>(kGrid), box.id,
                       channel, user_, lost);
}

void GPUMotionTracking::DropChannel(int channel)
{
    if (drawn_ == channel) {
        // Its map waits unread: it is not tracked any more.
        drawn_ = -1;
        AtomicDecrement(&ready_[channel]);
    }
    for (size_t i = boxes_.size(); i-- > 0;) {
        if (boxes_[i].channel == channel) {
            Report(boxes_[i], channel, true);
            boxes_.erase(boxes_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

std::vector<MotionBox> GPUMotionTracking::Boxes(int channel) const
{
    // The worker tracks under this lock in thread mode; in synchronous mode it is free.
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<MotionBox> out;
    for (const MotionBox& box : boxes_) {
        if (box.channel == channel) {
            out.push_back(box);
        }
    }
    return out;
}

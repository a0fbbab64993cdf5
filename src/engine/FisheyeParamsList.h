#pragma once
// The distortion tables of one wall, owned by its context (mFisheyeParams). The lens
// sink fills the list (GLES_V2_FisheyeParams.h) and the windows keep pointers into its
// tables, so a table stays, unchanged, until the list is cleared or destroyed: the
// context frees its windows first.
//
// Lock: the context lock (mMutex) guards the list; the destructor runs when nothing
// else can reach the context any more.
#include "Utils/LinkedList.h"

#include <vector>

// One cached table: `count` (x, y) pairs and the y of the last pair, its key with the
// count.
struct FisheyeParams {
    std::vector<float> points;  // 2 x count floats
    int count = 0;
    float value = 0.0f;
};

class FisheyeParamsList : public LinkedList<FisheyeParams*> {
public:
    FisheyeParamsList() = default;
    ~FisheyeParamsList() { Clear(); }
    FisheyeParamsList(const FisheyeParamsList&) = delete;
    FisheyeParamsList& operator=(const FisheyeParamsList&) = delete;

    // Frees every table and empties the list.
    void Clear()
    {
        for (auto* node = head; node; node = node->next) {
            delete node->value;
        }
        release();
    }
};

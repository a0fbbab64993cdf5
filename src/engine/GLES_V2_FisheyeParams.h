#pragma once
// The wall's cache of distortion tables, which the lens sink (GLES_OnFishEyeParameter,
// declared with the other sinks) fills and hands to the windows. A window keeps only a
// pointer to its table, so every table stays in the cache, unchanged, for the life of
// the wall context, whose FisheyeParamsList frees them.
//
// Lock: the context lock (mMutex) guards mFisheyeParams; the find and add functions
// below expect the caller to hold it.
#include "engine/FisheyeParamsList.h"

#include <cstdint>

struct GLES_V2_Context;

// Most points a table from a device may have, and most distinct tables one wall keeps
// (the cache only grows, so a device that sends ever new tables must not fill memory).
constexpr int kMaxDistortionPoints = 1024;
constexpr int kMaxFisheyeParamSets = 32;

// True for a point count the sink copies: 1..kMaxDistortionPoints.
bool IsAcceptableDistortionCount(int count);

// The cached table with that count and last-point y, or null. Context lock held.
FisheyeParams* GLES_V2_FindFisheyeParams(GLES_V2_Context* context, int count, float value);
// The cached table for `count` (x, y) float pairs at points (any alignment): the one
// with the same key, else a new copy of them. Null for no points, a count IsAcceptableDistortionCount refuses, or a full
// cache. Context lock held.
const FisheyeParams* GLES_V2_CacheFisheyeParams(GLES_V2_Context* context, const void* points, int count);
// Frees every cached table (no window may draw with one afterwards). Null does nothing.
void GLES_V2_ClearFisheyeParams(GLES_V2_Context* context);

// Return their last argument; nothing calls them.
void* GLES_V2_ReturnArg5(void* a, void* b, void* c, void* d, void* e);
void* GLES_V2_ReturnArg2(void* a, void* b);

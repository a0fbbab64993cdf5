/*
 * Carries coordinates and extents from the host's C structs to the C++ side. Explicit constructors
 * copy PP_Point, PP_FloatPoint and PP_Rect field by field, and a rectangle is held as a point plus
 * a size. Values are stored as given, without clamping or sorting, and a default-constructed
 * object is all zeros.
 */
#pragma once
// Value types of the binding: points, sizes and rectangles in plug-in pixels.
#include "pepper/c/pp_types.h"

namespace pp {

class Point {
public:
    Point() = default;
    Point(int32_t x, int32_t y) : x_(x), y_(y) {}
    explicit Point(const PP_Point& p) : x_(p.x), y_(p.y) {}
    int32_t x() const { return x_; }
    int32_t y() const { return y_; }

private:
    int32_t x_ = 0;
    int32_t y_ = 0;
};

class FloatPoint {
public:
    FloatPoint() = default;
    FloatPoint(float x, float y) : x_(x), y_(y) {}
    explicit FloatPoint(const PP_FloatPoint& p) : x_(p.x), y_(p.y) {}
    float x() const { return x_; }
    float y() const { return y_; }

private:
    float x_ = 0;
    float y_ = 0;
};

class Size {
public:
    Size() = default;
    Size(int32_t width, int32_t height) : width_(width), height_(height) {}
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    void set_width(int32_t w) { width_ = w; }
    void set_height(int32_t h) { height_ = h; }
    // One zero side is enough: 640 by 0 is empty. The test is equality with zero, so a negative
    // side does not count as empty.
    bool IsEmpty() const { return width_ == 0 || height_ == 0; }

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
};

class Rect {
public:
    Rect() = default;
    Rect(int32_t x, int32_t y, int32_t width, int32_t height) : point_(x, y), size_(width, height) {}
    explicit Rect(const PP_Rect& r) : point_(r.point.x, r.point.y), size_(r.size.width, r.size.height) {}
    int32_t x() const { return point_.x(); }
    int32_t y() const { return point_.y(); }
    int32_t width() const { return size_.width(); }
    int32_t height() const { return size_.height(); }
    // Refers into this rectangle, so copy it to keep it longer.
    const Point& point() const { return point_; }
    const Size& size() const { return size_; }

private:
    Point point_;
    Size size_;
};

}  // namespace pp

#include "SceneRenderer.h"

#include <cmath>

namespace devicesim {

void renderScene(Scene scene, const Circle& circle, int width, int height, int frameNumber,
                 uint8_t* y, int yStride, uint8_t* u, uint8_t* v, int uvStride)
{
    const double r2 = double(circle.radius) * circle.radius;
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            uint8_t luma;
            if (scene == Scene::Pattern) {
                luma = uint8_t(32 + ((col + row + 4 * frameNumber) % 192));
            } else {
                const double dx = col - circle.x, dy = row - circle.y;
                if (dx * dx + dy * dy > r2) {
                    luma = 16;
                } else {
                    const double a = std::atan2(dy, dx) + M_PI;  // 0..2pi
                    luma = (int(a / (M_PI / 4)) & 1) ? 60 : 200;
                }
            }
            y[row * yStride + col] = luma;
        }
    }
    for (int row = 0; row < height / 2; ++row) {
        for (int col = 0; col < width / 2; ++col) {
            uint8_t cu = 128, cv = 128;
            if (scene == Scene::Pattern) {
                cu = uint8_t(64 + (col * 2 + frameNumber) % 128);
                cv = uint8_t(64 + (row * 2) % 128);
            } else {
                const double dx = col * 2 - circle.x, dy = row * 2 - circle.y;
                if (dx * dx + dy * dy <= r2) {
                    const double a = std::atan2(dy, dx);
                    cu = uint8_t(128 + 60 * std::cos(a));
                    cv = uint8_t(128 + 60 * std::sin(a));
                }
            }
            u[row * uvStride + col] = cu;
            v[row * uvStride + col] = cv;
        }
    }
    // The counter goes on top of either scene.
    for (int bit = 0; bit < kCounterBits; ++bit) {
        const bool on = (frameNumber >> (kCounterBits - 1 - bit)) & 1;
        for (int row = 0; row < kCounterBlock && row < height; ++row)
            for (int col = bit * kCounterBlock; col < (bit + 1) * kCounterBlock && col < width; ++col)
                y[row * yStride + col] = on ? 235 : 16;
        for (int row = 0; row < kCounterBlock / 2 && row < height / 2; ++row)
            for (int col = bit * kCounterBlock / 2;
                 col < (bit + 1) * kCounterBlock / 2 && col < width / 2; ++col) {
                u[row * uvStride + col] = 128;
                v[row * uvStride + col] = 128;
            }
    }
}

}  // namespace devicesim

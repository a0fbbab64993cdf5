/*
 * Test pictures are built as plain byte arrays, uploaded by MakeTexture and drawn by the code
 * under test, while CpuCamera works out without GL where a model point should land. The byte
 * layout is the same throughout: pixel (x, y) starts at (y * width + x) * 4.
 */
#include "support/render_Pictures.h"

#include <cmath>

std::vector<uint8_t> RampPicture(int width, int height)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            // Rounds to nearest: at width 5, x = 1 gives 63.75, stored as 64. Both sides must be
            // at least 2, as each ramp divides by its side minus one.
            p[0] = static_cast<uint8_t>(std::lround(x * 255.0 / (width - 1)));
            p[1] = static_cast<uint8_t>(std::lround(y * 255.0 / (height - 1)));
            p[2] = 0;
            p[3] = 255;
        }
    }
    return rgba;
}

std::vector<uint8_t> SolidPicture(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = a;
    }
    return rgba;
}

std::vector<uint8_t> TwoColourPicture(int width, int height, const uint8_t left[4], const uint8_t right[4])
{
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Integer division gives an odd middle column to the right: at width 5, columns 0 and
            // 1 are left, 2 to 4 right.
            const uint8_t* c = x < width / 2 ? left : right;
            for (int k = 0; k < 4; ++k) {
                rgba[(static_cast<size_t>(y) * width + x) * 4 + k] = c[k];
            }
        }
    }
    return rgba;
}

GLuint MakeTexture(int width, int height, const std::vector<uint8_t>& rgba)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // Only level 0 is uploaded, so the default mipmapped filter would leave the texture
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

bool CpuCamera::Project(double x, double y, double z, double& px, double& py) const
{
    const double ex = x * sx + tx;
    const double ey = y * sy + ty;
    const double ez = z * sz + tz + cameraDistance;
    // A point level with the eye also fails, which keeps the divisions below from dividing by
    // zero; px and py stay untouched.
    if (ez >= 0) {
        return false;
    }
    const double f = 1.0 / std::tan(30.0 * M_PI / 180.0);
    const double ndcX = f / aspect * ex / -ez;
    const double ndcY = f * ey / -ez;
    px = (ndcX + 1) / 2 * width;
    py = (ndcY + 1) / 2 * height;
    return true;
}

/*
 * Works out on the CPU which picture coordinate each pixel of a de-warped view looks up. Corners
 * of a 3-degree grid become 3D positions chosen by type, then go through scale, rotation,
 * translation and camera to clip space, where a morph blends in a second type's result. Each
 * triangle is then sampled, and samples inside the view volume are mapped through the lens circle
 * into their pixel. No state outlives a call, but triangle order matters because a later sample
 * overwrites an earlier one.
 */
#include "DewarpModel.h"

#include <cmath>

namespace {

const double kPi = M_PI;
double Rad(double d) { return d * kPi / 180.0; }

struct V4 {
    double x, y, z, w;
};

// Types 2 and 6 share the curved-wall formula, the camera distance of 1 and the scaling of z; they
// differ only in how rows are spaced in height.
bool Bent(int type) { return type == 2 || type == 6; }

// The position the vertex program feeds to the matrices, for grid point (u, v).
V4 ModelPosition(const DewarpView& view, int type, double u, double v)
{
    const double R = view.meshRadius;
    const double vcut = view.videoHeight > 0 ? double(view.videoWidth) / view.videoHeight : 1.0;
    switch (type) {
    case 0:
        return {R * std::cos(Rad(u)) * std::cos(Rad(v)), R * std::sin(Rad(u)) * std::cos(Rad(v)), R * std::sin(Rad(v)), 1};
    case 1: {
        // Rows 180 to 250 run from y = 1.17 down to -1.17. Rows past 250 stay at that lower edge,
        // so their triangles have no height.
        const double y = v <= 250 ? (215 - v) / 180 * 6 : (215 - 250.0) / 180 * 6;
        return {(180 - u) / 180 * view.aspect, y, 1, 1};
    }
    case 2:
    case 6: {
        const double d = view.diameter;
        // A larger d opens the wall around a fixed middle: u = 180 gives 90 degrees for any d,
        // while the covered arc is 360 / d. With d = 2, u = 0..360 maps to 0..180 degrees.
        const double theta = Rad(u) / d - 0.5 * kPi + (d - 1) / d * kPi;
        double y;
        if (v > 250) {
            y = -35.0 / 180 * kPi * 1.1;
        } else if (type == 6) {
            // Type 6 spaces rows by the cosine: v = 240 has |cos| = 0.5 and is placed like row
            // 225.
            y = (215 - (180 + (1 - std::fabs(std::cos(Rad(v)))) * 90)) / 180 * kPi * 1.1;
        } else {
            y = (215 - v) / 180 * kPi * 1.1;
        }
        return {std::cos(theta) * 0.8 * d, y, std::sin(theta) * 0.8 * d - (std::sqrt(d) - 1 / d), 1};
    }
    case 3: {
        double d = 2 * std::sin(Rad(v - 180));
        if (d == 0) {
            // At v = 180 the sine is 0. The tiny divisor keeps u = 90 near x = 0; a true zero
            // would send it to an edge.
            d = 1e-7;
        }
        const double x = std::atan(2 * std::cos(Rad(u)) * std::cos(Rad(v)) / d) * 2 / kPi;
        return {x * view.aspect, -std::sin(Rad(u)) * std::sin(Rad(270 - v)) * vcut, 1.265, 1};
    }
    case 4:
        return {(u - 180) / 360 * 2 * view.aspect, (v - 225) / 90 * 2, 1.265, 1};
    case 5: {
        double d = std::sin(Rad(v - 180));
        if (d == 0) {
            d = 1e-7;
        }
        const double x = std::atan(std::cos(Rad(u)) * std::cos(Rad(v)) / d) * 2 / kPi;
        // With a 60-degree field, z = 1.265 lies 1.735 from the camera, so x = 1 lands at 1.732 /
        // 1.735 = 0.998, just inside the view.
        return {x, -std::sin(Rad(u)) * std::sin(Rad(270 - v)), 1.265, 1};
    }
    }
    return {0, 0, 0, 1};
}

// Rotation by -angle about an axis (the renderer's sense), applied to a point.
void RotateMinus(double angleDeg, int axis, double p[3])
{
    const double a = -Rad(angleDeg), c = std::cos(a), s = std::sin(a);
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    // Both old values are saved first, because writing p[i] would otherwise spoil the input for
    // p[j].
    const double pi = p[i], pj = p[j];
    p[i] = c * pi - s * pj;
    p[j] = s * pi + c * pj;
}

// Eye-space point to clip space for a type's camera.
// useK: the current type's hemisphere and sphere keep their apparent size over the
// field of view; the morph target's camera does not.
V4 ToClip(const DewarpView& view, int type, const V4& p, const double translate[3], const double scale[3],
          const double rotate[3], bool useK)
{
    double q[3] = {p.x, p.y, p.z};
    double cam = ModelCameraDistance(type);
    double t[3] = {translate[0], translate[1], translate[2]};
    const bool perspective = type == 0 || type == 5;
    if (perspective && useK) {
        // Moves the camera to offset the wider field. At fov 90, k = 0.577: the distance drops
        // from 3 to 1.73 as the focal factor drops from 1.73 to 1, so a point at model z = 0 keeps
        // its size.
        const double k = std::tan(Rad(30)) / std::tan(Rad(view.fov / 2));
        cam *= k;
        t[2] *= k;
    }
    // Only the orthographic types scale the mesh. Perspective types zoom by narrowing the field
    // with scale[0] below and ignore scale[1] and scale[2].
    if (!perspective) {
        q[0] *= scale[0];
        q[1] *= scale[1];
        q[2] *= Bent(type) ? scale[2] : 1;
    }
    // model = Rx Ry Rz (each by minus its angle): z first.
    RotateMinus(rotate[2], 2, q);
    RotateMinus(rotate[1], 1, q);
    RotateMinus(rotate[0], 0, q);
    // Translation is added after the rotations, so it moves along the view's axes, not the turned
    // model's.
    const double e[3] = {q[0] + t[0], q[1] + t[1], q[2] + t[2] + cam};
    if (perspective) {
        const double f = 1 / std::tan(Rad(view.fov / scale[0] / 2));
        const double n = 0.0001, fa = 1200;
        return {f / view.aspect * e[0], f * e[1], (fa + n) / (n - fa) * e[2] + 2 * fa * n / (n - fa), -e[2]};
    }
    // Orthographic: w is 1, so z cannot change the size, only whether a point falls within the
    // depth range from -0.0001 to -1200.
    return {e[0] / view.aspect, e[1], -2 / 1199.9999 * e[2] - 1200.0001 / 1199.9999, 1};
}

}  // namespace

double ModelCameraDistance(int type)
{
    return Bent(type) ? 1.0 : -3.0;
}

void ModelTexCoord(int type, double meshRadius, double u, double v, double& s, double& t)
{
    if (type == 4) {
        s = u / 360;
        t = (270 - v) / 90;
        return;
    }
    const double px = std::cos(Rad(u)) * std::cos(Rad(v)), py = std::sin(Rad(u)) * std::cos(Rad(v));
    const double len = std::hypot(px, py);  // the unit vector's x, y part
    if (len == 0) {
        s = t = 0.5;
        return;
    }
    // Rounding can push the length just above 1, where asin would give NaN.
    const double w = std::asin(std::min(len, 1.0)) * 0.5;
    // The rim, length 1, gives sin(45) * 0.7071 = 0.5, the edge of the texture; length 0.5 gives
    // 0.183, not 0.25.
    const double k = std::sin(w) * 2 * (0.5 / std::sqrt(2.0));
    s = px / len * k + 0.5;
    t = 1 - (py / len * k + 0.5);
}

std::vector<ModelPixel> RenderDewarpModel(const DewarpView& view, int width, int height)
{
    std::vector<ModelPixel> out(static_cast<size_t>(width) * height);
    const int lattice = 10;
    // Each step draws the cell below and left of (u, v), so starting at 3 and 183 covers u 0..360
    // and v 180..270.
    for (int vi = 183; vi < 273; vi += 3) {
        for (int ui = 3; ui < 363; ui += 3) {
            const double u = ui, v = vi, st = 3;
            const double corners[6][2] = {{u, v}, {u - st, v}, {u, v - st}, {u, v - st}, {u - st, v}, {u - st, v - st}};
            for (int tri = 0; tri < 2; ++tri) {
                V4 clip[3];
                double tex[3][2];
                for (int k = 0; k < 3; ++k) {
                    const double cu = corners[tri * 3 + k][0], cv = corners[tri * 3 + k][1];
                    V4 a = ToClip(view, view.type, ModelPosition(view, view.type, cu, cv), view.translate, view.scale,
                                  view.rotate, true);
                    const double rot = view.texRotate;
                    if (view.morph) {
                        // The morph target is drawn with the same transforms here.
                        const V4 b = ToClip(view, view.morphType, ModelPosition(view, view.morphType, cu, cv),
                                            view.translate, view.scale, view.rotate, false);
                        const double f = view.morphFraction;
                        // Blending includes w and comes before the divide: a w of 3 and a w of 1
                        // meet at 2 halfway.
                        a = {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f, a.w + (b.w - a.w) * f};
                    }
                    clip[k] = a;
                    double s, t;
                    ModelTexCoord(view.type, view.meshRadius, cu, cv, s, t);
                    const double dx = s - 0.5, dy = t - 0.5;
                    tex[k][0] = std::cos(rot) * dx - std::sin(rot) * dy + 0.5;
                    tex[k][1] = std::sin(rot) * dx + std::cos(rot) * dy + 0.5;
                }
                // 66 samples per triangle, a tenth of an edge apart; an edge longer than about ten
                // pixels can leave uncovered gaps.
                for (int i = 0; i <= lattice; ++i) {
                    for (int j = 0; j <= lattice - i; ++j) {
                        const double b0 = double(i) / lattice, b1 = double(j) / lattice, b2 = 1 - b0 - b1;
                        // Clip space is linear in the triangle; texture coordinates are
                        // interpolated perspective-correctly, i.e. linearly in clip space too.
                        const double x = b0 * clip[0].x + b1 * clip[1].x + b2 * clip[2].x;
                        const double y = b0 * clip[0].y + b1 * clip[1].y + b2 * clip[2].y;
                        const double z = b0 * clip[0].z + b1 * clip[1].z + b2 * clip[2].z;
                        const double w = b0 * clip[0].w + b1 * clip[1].w + b2 * clip[2].w;
                        // Testing w first rejects points behind the camera and keeps the divisions
                        // below away from zero.
                        if (w <= 0 || std::fabs(x) > w || std::fabs(y) > w || std::fabs(z) > w) {
                            continue;
                        }
                        const int px = static_cast<int>(std::floor((x / w + 1) / 2 * width));
                        const int py = static_cast<int>(std::floor((y / w + 1) / 2 * height));
                        // A sample exactly on the right or top edge passes the clip test but
                        // yields index width or height.
                        if (px < 0 || py < 0 || px >= width || py >= height) {
                            continue;
                        }
                        const double s = b0 * tex[0][0] + b1 * tex[1][0] + b2 * tex[2][0];
                        const double t = b0 * tex[0][1] + b1 * tex[1][1] + b2 * tex[2][1];
                        ModelPixel& m = out[static_cast<size_t>(py) * width + px];
                        m.covered = true;
                        double ls = s, lt = t;
                        if (view.type != 4) {
                            const double W = view.videoWidth, H = view.videoHeight;
                            const double cx = W > 0 ? view.centreX / W - 0.5 : 0;
                            const double cy = H > 0 ? view.centreY / H - 0.5 : 0;
                            // The radius is relative to half the width, and shape converts it for
                            // the height. For a 1920 x 1080 picture with a centred radius of 540,
                            // r = 0.5625, so s = 1 looks up 0.78125, pixel 1500, and t = 1 looks
                            // up 1.
                            const double r = W > 0 && H > 0 ? view.radius / (W / 2) : 1;
                            const double shape = H > 0 ? W / H : 1;
                            ls = (s - 0.5) * r + cx + 0.5;
                            lt = (t - 0.5) * r * shape + 0.5 + cy;
                        }
                        m.transparent = lt > 1 || lt < 0;
                        m.s = ls;
                        m.t = lt;
                    }
                }
            }
        }
    }
    return out;
}

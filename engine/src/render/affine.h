// Affine transforms in double precision and the rounding helpers the rasterizer's set-up and
// row loops share. Internal to the renderer.
#pragma once

#include <cmath>
#include <cstdint>

#include "trellis/base/geometry.h"

namespace trellis::raster {

/// x' = a x + c y + tx, y' = b x + d y + ty, in double precision.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    /// The same transform widened from float.
    static Affine from(const AffineTransform& t) { return {t.a, t.b, t.c, t.d, t.tx, t.ty}; }
    /// This transform followed by `then`.
    Affine concat(const Affine& then) const {
        return {a * then.a + b * then.c,
                a * then.b + b * then.d,
                c * then.a + d * then.c,
                c * then.b + d * then.d,
                tx * then.a + ty * then.c + then.tx,
                tx * then.b + ty * then.d + then.ty};
    }
    /// The determinant of the linear part.
    double det() const { return a * d - b * c; }
    /// The inverse; callers check det() first.
    Affine inverse() const {
        double id = 1.0 / det();
        return {d * id, -b * id, -c * id, a * id, (c * ty - d * tx) * id, (b * tx - a * ty) * id};
    }
    /// The transformed x of (px, py).
    double x(double px, double py) const { return a * px + c * py + tx; }
    /// The transformed y of (px, py).
    double y(double px, double py) const { return b * px + d * py + ty; }
};

/// Coefficients within rounding noise of a whole number (cos 90° in float, for one) made whole,
/// so that turned and mirrored pictures sample exactly on texel centres.
inline double snap(double v) {
    double r = std::round(v);
    return std::fabs(v - r) < 1e-6 ? r : v;
}

/// The smallest integer not below v. Inlined into the row loops (the library call is not, on
/// baseline x86-64); callers keep v well inside the integer range.
inline int ceilToInt(double v) {
    int i = static_cast<int>(v);
    return i + (i < v);
}

/// v rounded half away from zero to an integer (v in 16.16 fixed units, well inside range).
inline int64_t roundToFixed(double v) {
    return static_cast<int64_t>(v < 0 ? v - 0.5 : v + 0.5);
}

/// True when every coefficient is finite.
inline bool finite(const Affine& m) {
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.tx) && std::isfinite(m.ty);
}

/// True when origin and size are finite.
inline bool finite(const Rect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

}  // namespace trellis::raster

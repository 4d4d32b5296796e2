// Span walking: every draw is reduced to per-row runs of destination pixels whose centres lie
// inside the drawn shape. Internal to the renderer.
#pragma once

#include <algorithm>
#include <cmath>

#include "affine.h"
#include "trellis/render/renderer.h"

namespace trellis::raster {

/// Where along a frame row a local coordinate k x + (c y + t) lies in [0, len): for k != 0 the
/// range of x between two lines in y, precomputed so that rows need no division.
struct EdgePair {
    bool flat = false;                     // k == 0: the coordinate does not change along a row
    double c = 0, t = 0;                   // flat: the coordinate is c y + t
    double slope = 0, at0 = 0, width = 0;  // else: x from slope y + at0, over width (signed)
    double len = 0;

    EdgePair(double k, double c_, double t_, double len_) : c(c_), t(t_), len(len_) {
        if (std::fabs(k) < 1e-12) {
            flat = true;
            return;
        }
        slope = -c_ / k;
        at0 = -t_ / k;
        width = len_ / k;
    }
    /// Narrows [lo, hi) to the part of row centre cy that lies inside.
    void limit(double cy, double& lo, double& hi) const {
        if (flat) {
            double m = c * cy + t;
            if (m < 0 || m >= len) hi = lo;
            return;
        }
        double e0 = slope * cy + at0, e1 = e0 + width;
        if (e0 > e1) std::swap(e0, e1);
        lo = std::max(lo, e0);
        hi = std::min(hi, e1);
    }
};

/// Calls row(y, x0, x1) for every pixel row whose pixels [x0, x1) have centres inside the
/// rectangle [0, w) x [0, h) of the space that pixelToLocal maps frame pixels into. Nothing is
/// drawn when the mapping or the shape's extent is undefined.
template <class RowFn>
void forEachSpan(const Affine& pixelToLocal, double w, double h, const Renderer::PixelClip& clip,
                 RowFn&& row) {
    if (!finite(pixelToLocal)) return;
    Affine localToPixel = pixelToLocal.inverse();
    double ys[4] = {localToPixel.y(0, 0), localToPixel.y(w, 0), localToPixel.y(0, h),
                    localToPixel.y(w, h)};
    double top = *std::min_element(ys, ys + 4), bottom = *std::max_element(ys, ys + 4);
    if (!std::isfinite(top) || !std::isfinite(bottom)) return;
    // Rows a billion pixels away are as good as infinitely far; the bounds keep the casts exact.
    int y0 = std::max(clip.y0, static_cast<int>(std::clamp(std::floor(top), -1e9, 1e9)));
    int y1 = std::min(clip.y1, static_cast<int>(std::clamp(std::ceil(bottom), -1e9, 1e9)));
    const EdgePair across(pixelToLocal.a, pixelToLocal.c, pixelToLocal.tx, w);
    const EdgePair down(pixelToLocal.b, pixelToLocal.d, pixelToLocal.ty, h);
    if (pixelToLocal.b == 0 && pixelToLocal.c == 0) {
        // Neither turned nor sheared: the run along a row is the same on every row (c = 0),
        // and a row is either wholly in or out (b = 0), so it is worked out once.
        double lo = clip.x0 + 0.5, hi = clip.x1 - 0.5 + 1e-9;
        across.limit(0.5, lo, hi);
        if (hi <= lo) return;
        const int x0 = std::max(clip.x0, ceilToInt(lo - 0.5));
        const int x1 = std::min(clip.x1, ceilToInt(hi - 0.5));
        if (x1 <= x0) return;
        for (int y = y0; y < y1; ++y) {
            double rowLo = lo, rowHi = hi;
            down.limit(y + 0.5, rowLo, rowHi);
            if (rowHi > rowLo) row(y, x0, x1);
        }
        return;
    }
    for (int y = y0; y < y1; ++y) {
        double cy = y + 0.5;
        double lo = clip.x0 + 0.5, hi = clip.x1 - 0.5 + 1e-9;
        across.limit(cy, lo, hi);
        down.limit(cy, lo, hi);
        if (hi <= lo) continue;
        // Pixel i belongs when its centre i + 0.5 lies in [lo, hi).
        int x0 = std::max(clip.x0, ceilToInt(lo - 0.5));
        int x1 = std::min(clip.x1, ceilToInt(hi - 0.5));
        if (x1 > x0) row(y, x0, x1);
    }
}

}  // namespace trellis::raster

namespace trellis::raster {

/// For a mapping that neither turns nor shears (b = c = 0), whose spans therefore form one
/// rectangle: that rectangle, unclipped but limited to ±limit pixels, exactly the pixels
/// forEachSpan visits when the clip contains it. False when it is empty or undefined.
inline bool spanRectangle(const Affine& pixelToLocal, double w, double h, int limit,
                          Renderer::PixelClip& out) {
    if (!finite(pixelToLocal) || pixelToLocal.b != 0 || pixelToLocal.c != 0) return false;
    const Affine localToPixel = pixelToLocal.inverse();
    if (!finite(localToPixel)) return false;
    const double ya = localToPixel.y(0, 0), yb = localToPixel.y(0, h);
    const double top = std::clamp(std::floor(std::min(ya, yb)), -double(limit), double(limit));
    const double bottom = std::clamp(std::ceil(std::max(ya, yb)), -double(limit), double(limit));
    const EdgePair across(pixelToLocal.a, 0, pixelToLocal.tx, w);
    const EdgePair down(pixelToLocal.b, pixelToLocal.d, pixelToLocal.ty, h);
    // The rows forEachSpan keeps: the row test is linear in y, so they are contiguous.
    auto rowInside = [&](int y) {
        double lo = 0, hi = 1;
        down.limit(y + 0.5, lo, hi);
        return hi > lo;
    };
    int y0 = static_cast<int>(top), y1 = static_cast<int>(bottom);
    while (y0 < y1 && !rowInside(y0)) ++y0;
    while (y1 > y0 && !rowInside(y1 - 1)) --y1;
    double lo = -limit + 0.5, hi = limit - 0.5 + 1e-9;
    across.limit(0.5, lo, hi);
    if (y1 <= y0 || hi <= lo) return false;
    out.x0 = std::max(-limit, ceilToInt(lo - 0.5));
    out.x1 = std::min(limit, ceilToInt(hi - 0.5));
    out.y0 = y0, out.y1 = y1;
    return out.x1 > out.x0;
}

}  // namespace trellis::raster

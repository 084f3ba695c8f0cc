// StretchBlt: maps every visible destination pixel to the source pixels it
// covers, reads source rows as R, G, B and writes destination rows through
// the writer of the destination's depth.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gdi/gdi_objects.h"

using namespace zendra::gdi;

namespace {

// Source coordinates [first, last) behind one destination coordinate.
struct SourceRange {
    int first = 0;
    int last = 0;
    bool Empty() const { return last <= first; }
};

// The visible destination coordinates along one axis and their sources.
struct AxisMap {
    int dest_first = 0;
    std::vector<SourceRange> sources;
};

// Destination extent `dest_n` from `dest0`, source extent `src_n` from
// `src0`, both positive. Nearest sampling takes the source pixel under the
// centre of the destination pixel; averaging takes every source pixel the
// destination pixel covers (at least one).
AxisMap MapAxis(std::int64_t dest0, std::int64_t dest_n, std::int64_t src0, std::int64_t src_n,
                int dest_limit, int src_limit, bool average) {
    AxisMap map;
    const std::int64_t lo = std::max<std::int64_t>(dest0, 0);
    const std::int64_t hi = std::min<std::int64_t>(dest0 + dest_n, dest_limit);
    if (hi <= lo)
        return map;
    map.dest_first = int(lo);
    map.sources.resize(std::size_t(hi - lo));
    for (std::int64_t d = lo; d < hi; ++d) {
        const std::int64_t i = d - dest0;
        std::int64_t a, b;
        if (average) {
            a = i * src_n / dest_n;
            b = std::max((i + 1) * src_n / dest_n, a + 1);
        } else {
            a = (2 * i + 1) * src_n / (2 * dest_n);
            b = a + 1;
        }
        a = std::max<std::int64_t>(a + src0, 0);
        b = std::min<std::int64_t>(b + src0, src_limit);
        if (a < b)
            map.sources[std::size_t(d - lo)] = SourceRange{int(a), int(b)};
    }
    return map;
}

// Sums the source pixels under each destination pixel of one row.
void Average(const PixelView& sv, SourceRange rows, const AxisMap& cols, int span_first,
             std::vector<Rgb>& line, std::vector<std::uint64_t>& sums) {
    std::fill(sums.begin(), sums.end(), 0);
    for (int y = rows.first; y < rows.last; ++y) {
        ReadSpan(sv, span_first, y, int(line.size()), line.data());
        for (std::size_t i = 0; i < cols.sources.size(); ++i) {
            const SourceRange cr = cols.sources[i];
            for (int x = cr.first; x < cr.last; ++x) {
                const Rgb& c = line[std::size_t(x - span_first)];
                sums[3 * i] += c.r, sums[3 * i + 1] += c.g, sums[3 * i + 2] += c.b;
            }
        }
    }
}

} // namespace

BOOL StretchBlt(HDC dest, int x_dest, int y_dest, int w_dest, int h_dest, HDC src, int x_src,
                int y_src, int w_src, int h_src, DWORD rop) {
    Dc* d = FindDc(dest);
    const Dc* s = FindDc(src);
    PixelView dv, sv;
    if (rop != SRCCOPY || w_dest < 0 || h_dest < 0 || w_src < 0 || h_src < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!d || !s || !TargetView(*d, dv) || !TargetView(*s, sv)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (w_dest == 0 || h_dest == 0 || w_src == 0 || h_src == 0)
        return TRUE;

    const bool average = GetStretchBltMode(dest) == HALFTONE;
    const AxisMap cols = MapAxis(x_dest, w_dest, x_src, w_src, dv.width, sv.width, average);
    const AxisMap rows = MapAxis(y_dest, h_dest, y_src, h_src, dv.height, sv.height, average);
    int span_first = sv.width, span_last = 0;
    for (const SourceRange& r : cols.sources) {
        if (r.Empty())
            continue;
        span_first = std::min(span_first, r.first);
        span_last = std::max(span_last, r.last);
    }
    if (span_last <= span_first || rows.sources.empty())
        return TRUE;

    // Copying within one bitmap reads from a snapshot of it.
    std::vector<BYTE> snapshot;
    if (sv.bits == dv.bits) {
        snapshot.assign(sv.bits, sv.bits + sv.stride * std::size_t(sv.height));
        sv.bits = snapshot.data();
    }

    const std::size_t n = cols.sources.size();
    std::vector<Rgb> line(std::size_t(span_last - span_first));
    std::vector<Rgb> out(n);
    std::vector<std::uint64_t> sums(3 * n);
    std::vector<char> valid(n);
    int drawn_left = -1, drawn_right = -1;
    for (std::size_t i = 0; i < n; ++i) {
        valid[i] = !cols.sources[i].Empty();
        if (!valid[i])
            continue;
        if (drawn_left < 0)
            drawn_left = cols.dest_first + int(i);
        drawn_right = cols.dest_first + int(i) + 1;
    }
    PixelWriter writer(dv);
    int drawn_top = -1, drawn_bottom = -1;
    for (std::size_t j = 0; j < rows.sources.size(); ++j) {
        const SourceRange rr = rows.sources[j];
        if (rr.Empty())
            continue;
        if (!average) {
            ReadSpan(sv, span_first, rr.first, span_last - span_first, line.data());
            for (std::size_t i = 0; i < n; ++i)
                if (valid[i])
                    out[i] = line[std::size_t(cols.sources[i].first - span_first)];
        } else {
            Average(sv, rr, cols, span_first, line, sums);
            for (std::size_t i = 0; i < n; ++i) {
                if (!valid[i])
                    continue;
                const SourceRange cr = cols.sources[i];
                const std::uint64_t k = std::uint64_t(cr.last - cr.first) * (rr.last - rr.first);
                out[i] = Rgb{BYTE((sums[3 * i] + k / 2) / k), BYTE((sums[3 * i + 1] + k / 2) / k),
                             BYTE((sums[3 * i + 2] + k / 2) / k)};
            }
        }
        // Write each run of destination pixels that has a source.
        const int y = rows.dest_first + int(j);
        for (std::size_t i = 0; i < n;) {
            if (!valid[i]) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < n && valid[end])
                ++end;
            writer.WriteSpan(cols.dest_first + int(i), y, int(end - i), &out[i]);
            i = end;
        }
        if (drawn_top < 0)
            drawn_top = y;
        drawn_bottom = y + 1;
    }
    if (drawn_top >= 0)
        MarkDrawn(*d, RECT{drawn_left, drawn_top, drawn_right, drawn_bottom});
    return TRUE;
}

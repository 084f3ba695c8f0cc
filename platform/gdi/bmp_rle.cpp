/*
 * Expands RLE4 and RLE8 streams: DecodeRle interprets the codes, and RleTarget holds the write
 * position, counted from the bottom row. Put does no checking, so Fits must first have accepted
 * the whole run. While decoding goes on, x_ may equal width_ and y_ may equal height_ but not
 * exceed them, which keeps the unsigned differences in Fits and Move from wrapping.
 */
#include "platform/gdi/bmp_rle.h"

namespace zendra::gdi {

namespace {

class RleTarget {
  public:
    RleTarget(int bits, BYTE* rows, std::size_t stride, int width, int height)
        : bits_(bits), rows_(rows), stride_(stride), width_(width), height_(height) {}

    // Whether n pixels fit from the current position on.
    bool Fits(unsigned n) const { return y_ < height_ && n <= unsigned(width_ - x_); }
    void Put(BYTE index) {
        BYTE* row = rows_ + std::size_t(y_) * stride_;
        if (bits_ == 8) {
            row[x_] = index;
        } else {
            // Two pixels share a byte, the even column in the high nibble, and the neighbour's
            // nibble is kept. Column 5 is the low nibble of byte 2.
            BYTE& b = row[x_ >> 1];
            b = (x_ & 1) ? BYTE((b & 0xF0) | (index & 15)) : BYTE((b & 0x0F) | (index << 4));
        }
        ++x_;
    }
    bool NextRow() {
        x_ = 0;
        // Reaching height_ is allowed, because a stream may end its last row before the
        // end-of-bitmap code; Fits then refuses further pixels.
        return ++y_ <= height_;
    }
    bool Move(unsigned dx, unsigned dy) {
        if (dx > unsigned(width_ - x_) || dy > unsigned(height_ - y_))
            return false;
        x_ += int(dx);
        y_ += int(dy);
        return true;
    }

  private:
    int bits_;
    BYTE* rows_;
    std::size_t stride_;
    int width_, height_;
    int x_ = 0, y_ = 0;
};

} // namespace

bool DecodeRle(const BYTE* data, std::size_t size, int bits, BYTE* rows, std::size_t stride,
               int width, int height) {
    RleTarget target(bits, rows, stride, width, height);
    std::size_t pos = 0;
    while (size - pos >= 2) {
        const unsigned n = data[pos], c = data[pos + 1];
        pos += 2;
        if (n > 0) {
            if (!target.Fits(n))
                return false;
            for (unsigned i = 0; i < n; ++i)
                target.Put(bits == 8 ? BYTE(c) : BYTE((i & 1) ? c & 15 : c >> 4));
        } else if (c == 0) {
            if (!target.NextRow())
                return false;
        } else if (c == 1) {
            return true;
        } else if (c == 2) {
            if (size - pos < 2 || !target.Move(data[pos], data[pos + 1]))
                return false;
            pos += 2;
        } else {
            // Five RLE4 indices take (5 + 1) / 2 = 3 bytes, padded to 4.
            const std::size_t bytes = bits == 8 ? c : (c + 1) / 2;
            const std::size_t padded = bytes + (bytes & 1);
            if (size - pos < padded || !target.Fits(c))
                return false;
            for (unsigned i = 0; i < c; ++i) {
                const BYTE b = data[pos + (bits == 8 ? i : i / 2)];
                target.Put(bits == 8 ? b : BYTE((i & 1) ? b & 15 : b >> 4));
            }
            pos += padded;
        }
    }
    return false;
}

} // namespace zendra::gdi

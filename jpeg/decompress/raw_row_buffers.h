// Row buffers a caller hands to decompress_raw_rows: per component one MCU
// row of samples, every block of the component across and `v_sampling` x
// `dct_v_size` rows down. Made after begin_decompression, when the scaled
// block sizes are known.
#pragma once

#include <cstdint>
#include <vector>

#include "../common/decompress_record.h"

namespace zendra::jpeg {

struct RawRowBuffers {
    std::vector<std::vector<Sample>> samples;
    std::vector<std::vector<SampleRow>> rows; // per component, into `samples`
    std::vector<SampleArray> arrays;          // what decompress_raw_rows takes
    uint32_t mcu_height = 0;                  // rows of output one call returns

    explicit RawRowBuffers(const DecompressRecord* record)
        : samples(static_cast<size_t>(record->component_count)), rows(samples.size()),
          arrays(samples.size()),
          mcu_height(static_cast<uint32_t>(record->max_v_sampling * record->min_dct_v_size)) {
        for (size_t ci = 0; ci < samples.size(); ++ci) {
            const ComponentInfo& component = record->components[ci];
            const size_t width = size_t{component.block_columns} * component.dct_h_size;
            const size_t height = size_t(component.v_sampling) * component.dct_v_size;
            samples[ci].resize(width * height);
            for (size_t r = 0; r < height; ++r)
                rows[ci].push_back(samples[ci].data() + r * width);
            arrays[ci] = rows[ci].data();
        }
    }
};

} // namespace zendra::jpeg
